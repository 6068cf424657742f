// The engine's finer rules: heights the script reads, header and title
// order, line counters of groups, group conditions, breaks and keeping.
#include "tests/report/engine/engine_fixture.h"

namespace {

using V = std::vector<std::string>;

Variant S(const char* s) { return Variant(AnsiString(s)); }

// A page of 100 mm is 377.953 units high.
constexpr double kPage = 100 * 3.77953;

TEST_F(EngineTest, HeightsReadByTheScript) {
    // The heights are scaled by 1000 and rounded before they become text, so the comparison does
    // not depend on a decimal separator or on the last digits of a float.
    Script({"procedure BB(Sender: TfrxComponent);", "begin",
            "  M.Text := FloatToStr(Round(Engine.FreeSpace * 1000)) + ' ' +",
            "    FloatToStr(Round(Engine.PageHeight * 1000)) + ' ' +",
            "    FloatToStr(Round(Engine.CurY * 1000));", "end;", "begin", "end."});
    auto* ph = Band<TfrxPageHeader>("PH", 0, 15);
    Memo(ph, "PHM", "ph");
    ph->SetChild(Band<TfrxChild>("PHC", 20, 5));
    Memo(Band<TfrxColumnFooter>("CF", 300, 10), "CFM", "cf");
    auto* pf = Band<TfrxPageFooter>("PF", 340, 20);
    Memo(pf, "PFM", "pf");
    pf->SetChild(Band<TfrxChild>("PFC", 360, 7));
    auto* d = Band<TfrxMasterData>("D", 100, 10);
    d->SetRowCount(1);
    d->OnBeforePrint = "BB";
    Memo(d, "M", "");
    ASSERT_TRUE(Build()) << Errors();
    // Footers count the column and page footers without their children.
    const long height = std::lround(kPage * 1000);
    const long cury = 20000;  // page header 15 and its child 5
    // The page is 377953 high in these units. The footers take 10 + 20 and the page header with
    // its child 15 + 5, which leaves 327953. If the 7 of PFC counted as well, it would be 320953.
    const std::string want =
        std::to_string(height - 30000 - cury) + " " + std::to_string(height) + " " + std::to_string(cury);
    bool found = false;
    // The text of M is looked for among all texts, since the page header and both footers print
    // texts of their own.
    for (const std::string& t : Texts())
        if (t == want) found = true;
    EXPECT_TRUE(found) << "want " << want;
}

TEST_F(EngineTest, TitleAfterThePageHeaderWhenAsked) {
    Memo(Band<TfrxReportTitle>("T", 0, 10), "TM", "title");
    Memo(Band<TfrxPageHeader>("PH", 20, 15), "PHM", "ph");
    auto* d = Band<TfrxMasterData>("D", 40, 10);
    Memo(d, "DM", "d");
    d->SetRowCount(1);
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(Dump(0), (V{"T@0:title", "PH@10:ph", "D@25:d"}));
    // The same report is built again with only this flag changed. The title of 10 and the header
    // of 15 trade places, and the data band stays at 25.
    Page->TitleBeforeHeader = false;
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(Dump(0), (V{"PH@0:ph", "T@15:title", "D@25:d"}));
}

TEST_F(EngineTest, LineCountersOfGroupsAndRows) {
    Source("G", {"a"}, {{S("x")}, {S("x")}, {S("y")}, {S("z")}, {S("z")}});
    auto* g = Band<TfrxGroupHeader>("GH", 0, 10);
    g->Condition = "G.\"a\"";
    // Nothing encloses the groups, so both counters of their header run alike: 1, 2, 3. Those of
    // the rows part at the second group, whose only row is the third overall and prints "d1 3".
    Memo(g, "GM", "g[Line] [Line#]");
    auto* d = Band<TfrxMasterData>("D", 20, 10);
    d->SetDataSetName("G");
    Memo(d, "DM", "d[Line] [Line#]");
    ASSERT_TRUE(Build()) << Errors();
    // Rows count within the group, the through counter never resets.
    EXPECT_EQ(Texts(), (V{"g1 1", "d1 1", "d2 2", "g2 2", "d1 3", "g3 3", "d1 4", "d2 5"}));
}

TEST_F(EngineTest, GroupConditionsCompareByValue) {
    struct TCase {
        const char* Name;
        std::vector<std::vector<Variant>> Rows;
        // One "g" for each group started and one "d" for each row, in printing order.
        V Want;
    };
    const std::vector<TCase> cases{
        // A field empty on every row is one group.
        {"null", {{Variant::Null()}, {Variant::Null()}}, {"g", "d", "d"}},
        {"same", {{Variant(1)}, {Variant(1)}, {Variant(2)}}, {"g", "d", "d", "g", "d"}},
        // The same number read once as an integer and once as a float.
        {"mixed", {{Variant(1)}, {Variant(1.0)}, {Variant(2.5)}}, {"g", "d", "d", "g", "d"}},
    };
    for (const TCase& c : cases) {
        // Each case gets a new report and new data, since SetUp runs by itself only once for the
        // whole test.
        R.reset();
        Data.clear();
        SetUp();
        Source("G", {"a"}, c.Rows);
        auto* g = Band<TfrxGroupHeader>("GH", 0, 10);
        g->Condition = "G.\"a\"";
        Memo(g, "GM", "g");
        auto* d = Band<TfrxMasterData>("D", 20, 10);
        d->SetDataSetName("G");
        Memo(d, "DM", "d");
        ASSERT_TRUE(Build()) << Errors();
        EXPECT_EQ(Texts(), c.Want) << c.Name;
    }
}

TEST_F(EngineTest, GroupStartingANewPageRestartsPageNumbers) {
    Source("G", {"a"}, {{S("x")}, {S("x")}, {S("y")}});
    auto* g = Band<TfrxGroupHeader>("GH", 0, 10);
    g->Condition = "G.\"a\"";
    // The first group opens no page of its own: its header prints on page 1, so the two groups
    // make two pages.
    g->StartNewPage = true;
    g->ResetPageNumbers = true;
    Memo(g, "GM", "[Page] [Page#]");
    auto* d = Band<TfrxMasterData>("D", 20, 10);
    d->SetDataSetName("G");
    Memo(d, "DM", "[Page] [Page#]");
    ASSERT_TRUE(Build()) << Errors();
    // Page starts again at 1 with group y, while Page# goes on to 2. Without the reset, below,
    // both read 2.
    EXPECT_EQ(Texts(), (V{"1 1", "1 1", "1 1", "1 2", "1 2"}));
    g->ResetPageNumbers = false;
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(Texts(), (V{"1 1", "1 1", "1 1", "2 2", "2 2"}));
}

TEST_F(EngineTest, InvisibleBandTakesNoSpace) {
    // The hidden second row still moves the line counter on, so the next row prints 3, yet it
    // stands at 10, right under the first.
    Script({"procedure BB(Sender: TfrxComponent);", "begin", "  D.Visible := <Line> <> 2;", "end;",
            "begin", "end."});
    auto* d = Band<TfrxMasterData>("D", 0, 10);
    d->SetRowCount(3);
    d->OnBeforePrint = "BB";
    Memo(d, "DM", "[Line]");
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(Dump(0), (V{"D@0:1", "D@10:3"}));
}

TEST_F(EngineTest, SecondComputationAtABreakIsMarked) {
    // The handler runs whenever the band is computed, so M2 tells which computation a printed row
    // comes from.
    Script({"procedure BB(Sender: TfrxComponent);", "begin",
            "  if Engine.SecondScriptCall then M2.Text := 'second' else M2.Text := 'first';", "end;", "begin",
            "end."});
    auto* d = Band<TfrxMasterData>("D", 0, 100);
    d->SetRowCount(4);
    d->OnBeforePrint = "BB";
    // On page one the repeats print M empty. Row four is the first row of page two, where the
    // value has to show again, so it must not keep the empty text it got before the break.
    Memo(d, "M", "same")->SuppressRepeated = true;
    Memo(d, "M2", "", 20);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    // The fourth row moves on and is computed again with the value shown.
    EXPECT_EQ(Dump(0), (V{"D@0:same|first", "D@100:|first", "D@200:|first"}));
    // Three rows fill 300 of 377.95; the fourth would end at 400.
    EXPECT_EQ(Dump(1), (V{"D@0:same|second"}));
}

TEST_F(EngineTest, PageOutlineOnEveryNewPage) {
    // OutlineText is an expression, evaluated for each page, which is why the P stands in quotes
    // of its own.
    Page->OutlineText = "'P' + IntToStr(<Page#>)";
    auto* d = Band<TfrxMasterData>("D", 0, 200);
    // A page of 377.95 holds one row of 200, so three rows give three pages.
    d->SetRowCount(3);
    ASSERT_TRUE(Build()) << Errors();
    TfrxXMLItem* root = R->PreviewPages()->Outline()->Root();
    ASSERT_EQ(root->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(root->Items(i)->Prop("text"), "P" + std::to_string(i + 1));
        // The page property is an index from 0 while the number in the text counts from 1, so P1
        // points to page 0.
        EXPECT_EQ(root->Items(i)->Prop("page"), std::to_string(i));
        EXPECT_EQ(root->Items(i)->Prop("top"), "0");
    }
}

TEST_F(EngineTest, KeepChildMovesTheBandWithItsChild) {
    auto* d = Band<TfrxMasterData>("D", 0, 100);
    d->SetRowCount(3);
    Memo(d, "DM", "d[Line]");
    auto* c = Band<TfrxChild>("C", 120, 100);
    Memo(c, "CM", "c[Line]");
    d->SetChild(c);
    // Row one ends at 200. The second band would end at 300, inside the page, but its child at
    // 400. Without this setting d2 could stay on page one with c2 alone on page two.
    d->KeepChild = true;
    ASSERT_TRUE(Build()) << Errors();
    // A row's band fits where its child does not: both move on.
    EXPECT_EQ(DumpAll(), (V{"D@0:d1", "C@100:c1", "--", "D@0:d2", "C@100:c2", "--", "D@0:d3", "C@100:c3"}));
}

TEST_F(EngineTest, GroupHeaderStartedInColumnTwoReprintsOverColumnOne) {
    Page->SetColumns(2);
    // Column one takes the header and three rows of x. The fourth row opens column two, group y
    // begins below it, and the last row of y goes on to page two.
    Source("G", {"a"}, {{S("x")}, {S("x")}, {S("x")}, {S("x")}, {S("y")}, {S("y")}, {S("y")}});
    auto* g = Band<TfrxGroupHeader>("GH", 0, 10);
    g->Condition = "G.\"a\"";
    g->ReprintOnNewPage = true;
    Memo(g, "GM", "g[G.\"a\"]");
    auto* d = Band<TfrxMasterData>("D", 20, 100);
    d->SetDataSetName("G");
    Memo(d, "DM", "d");
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    TfrxReportPage* p = R->PreviewPages()->PageAt(1);
    ASSERT_GE(p->Children().size(), 2u);
    std::vector<long> lefts;
    // The header of y began in column two. Reprinted at that left edge it would stand about 189
    // units to the right of its row, which prints in column one.
    for (TfrxComponent* c : p->Children()) lefts.push_back(std::lround(static_cast<double>(c->Left())));
    EXPECT_EQ(Dump(1).front(), "GH@0:gy");
    EXPECT_EQ(lefts[0], lefts[1]) << "the header stands over its rows";
    EXPECT_EQ(lefts[0], 0);
}

TEST_F(EngineTest, SummaryOfAnEndlessPageKeepsItsEndlessWidth) {
    Page->EndlessWidth = Page->EndlessHeight = true;
    Numbers("Nums", 1);
    // Made without the Band helper, which is given only a top and a height: a vertical band needs
    // its left edge and width set as well.
    auto* vd = TfrxComponent::Create<TfrxMasterData>(Page);
    vd->SetName("VD");
    vd->Vertical = true;
    vd->SetBounds(100, 0, 50, 300);
    // Eight columns of 50 make 400, more than the 377.95 of the plain page, so a width cut back to
    // the page would show.
    vd->SetRowCount(8);
    auto* row = Band<TfrxMasterData>("Row", 30, 20);
    row->SetDataSetName("Nums");
    Memo(row, "RCell", "[Line]", 0, 20, 100, 50);
    Memo(Band<TfrxReportSummary>("Sum", 100, 10), "SM", "sum");
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 1);
    // The page ends at its last column (8 * 50) and below the summary.
    EXPECT_EQ(R->PreviewPages()->PageSize(0).first, 400);
    // One row of 20 and the summary of 10.
    EXPECT_EQ(R->PreviewPages()->PageSize(0).second, 30);
}

TEST_F(EngineTest, PageVariablesInOneAndTwoPasses) {
    Script({"procedure BB(Sender: TfrxComponent);", "begin",
            "  M.Text := IntToStr(<Page>) + ' ' + IntToStr(<Page#>) + ' ' + IntToStr(<TotalPages>) + ' ' +",
            "    IntToStr(<TotalPages#>) + ' ' + IntToStr(<Line>) + ' ' + IntToStr(<Line#>);", "end;", "begin",
            "end."});
    auto* d = Band<TfrxMasterData>("D", 0, 200);
    d->SetRowCount(3);
    d->OnBeforePrint = "BB";
    // No memo here suppresses repeats, unlike in SecondComputationAtABreakIsMarked, and a row
    // keeps the values computed before the break: row three prints on page three but reads 2.
    Memo(d, "M", "");
    // Each row is computed before it breaks the page: row two reads page one.
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(Texts(), (V{"1 1 0 0 1 1", "1 1 0 0 2 2", "2 2 0 0 3 3"}));
    // In a single pass the total is not known while the rows are computed, and it reads 0. With
    // two passes the first has counted the pages, so the printed rows read 3.
    R->EngineOptions()->DoublePass = true;
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(Texts(), (V{"1 1 3 3 1 1", "1 1 3 3 2 2", "2 2 3 3 3 3"}));
}

TEST_F(EngineTest, StartDateAndTimeAreTheRunsStart) {
    // The comparison is exact, so <Date> and <Time> have to hold the very values the engine keeps;
    // a clock read anew would differ by the time passed. A start time below 1 is a fraction of a
    // day, with no date in it.
    Script({"procedure BB(Sender: TfrxComponent);", "begin",
            "  if (<Date> = Engine.StartDate) and (<Time> = Engine.StartTime) and (Engine.StartTime < 1) then",
            "    M.Text := 'same' else M.Text := 'differs';", "end;", "begin", "end."});
    auto* d = Band<TfrxMasterData>("D", 0, 10);
    d->SetRowCount(1);
    d->OnBeforePrint = "BB";
    Memo(d, "M", "");
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(Texts(), (V{"same"}));
}

TEST_F(EngineTest, ColumnPositionsReadWithEitherSeparator) {
    for (const char* second : {"50,5", "50.5", " 50,5"}) {
        R.reset();
        Data.clear();
        SetUp();
        Page->SetColumns(2);
        // Emptied so that the list holds just the two positions added here, the second in the
        // spelling under test.
        Page->ColumnPositions()->Clear();
        Page->ColumnPositions()->Add("0");
        Page->ColumnPositions()->Add(second);
        auto* d = Band<TfrxMasterData>("D", 0, 200);
        // Two rows of 200 do not fit below each other, so the second lands in column two and its
        // left edge shows the position that was read.
        d->SetRowCount(2);
        ASSERT_TRUE(Build()) << Errors();
        ASSERT_EQ(Pages(), 1) << second;
        TfrxReportPage* p = R->PreviewPages()->PageAt(0);
        ASSERT_EQ(p->Children().size(), 2u) << second;
        // Positions are in millimetres: 50.5 * 3.77953 is about 190.87. A text read as 50 would
        // give 188.98 and fail.
        EXPECT_NEAR(static_cast<double>(p->Children()[1]->Left()), 50.5 * 3.77953, 0.01) << second;
    }
}

TEST_F(EngineTest, KeptGroupHeaderReprintsOnLaterPages) {
    std::vector<std::vector<Variant>> rows{{S("x")}};
    // Group y needs 10 + 50 * 10 = 510 units, more than a page, so it cannot stay whole even after
    // it has moved.
    for (int i = 0; i < 50; ++i) rows.push_back({S("y")});
    Source("G", {"a"}, rows);
    auto* g = Band<TfrxGroupHeader>("GH", 0, 10);
    g->Condition = "G.\"a\"";
    g->KeepTogether = true;
    g->ReprintOnNewPage = true;
    Memo(g, "GM", "g[G.\"a\"]");
    auto* d = Band<TfrxMasterData>("D", 20, 10);
    d->SetDataSetName("G");
    Memo(d, "DM", "d[Line]");
    Band<TfrxReportTitle>("T", 100, 300);
    ASSERT_TRUE(Build()) << Errors();
    // Group y moves whole to page two, then breaks where it ends: page
    // three starts with its header again.
    ASSERT_EQ(Pages(), 3);
    EXPECT_EQ(Dump(1).front(), "GH@0:gy");
    EXPECT_EQ(Dump(2).front(), "GH@0:gy");
    // On page two the header and 36 rows end at 370; a 37th row would end at 380, past 377.95.
    EXPECT_EQ(Dump(2)[1], "D@10:d37");
}

TEST_F(EngineTest, SecondPageColumnStartsBelowThePageHeadersChild) {
    Page->SetColumns(2);
    auto* ph = Band<TfrxPageHeader>("PH", 0, 15);
    Memo(ph, "PHM", "ph");
    auto* c = Band<TfrxChild>("PHC", 20, 5);
    Memo(c, "PHCM", "phc");
    ph->SetChild(c);
    auto* d = Band<TfrxMasterData>("D", 40, 100);
    d->SetRowCount(12);
    Memo(d, "DM", "d[Line]");
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    // Both pages: the header and its child, then three rows a column.
    for (int i = 0; i < 2; ++i) {
        TfrxReportPage* p = R->PreviewPages()->PageAt(i);
        // Entries 0 and 1 are the header and its child, 2 to 4 the rows of column one, 5 to 7
        // those of column two. Twelve rows, six to a page, fill both pages.
        ASSERT_EQ(p->Children().size(), 8u) << i;
        EXPECT_EQ(std::lround(static_cast<double>(p->Children()[2]->Top())), 20) << i;
        // Starting at 15, below the header alone, the second column would ignore the height of the
        // child.
        EXPECT_EQ(std::lround(static_cast<double>(p->Children()[5]->Top())), 20) << i;
        EXPECT_GT(p->Children()[5]->Left(), 100) << i;
    }
}

TEST_F(EngineTest, DrillNamesFollowTheRowsAbove) {
    // GB appends the drill name of each group header as it is computed, so Names lists them in
    // order. The main block empties the variable when the script starts.
    Script({"var Names: String;", "procedure GB(Sender: TfrxComponent);",
            "begin Names := Names + GH.DrillName + ';'; end;", "begin", "Names := '';", "end."});
    R->EngineOptions()->DestroyForms = false;
    Numbers("Ms", 2);
    Source("Ds", {"a"}, {{S("x")}, {S("y")}});
    auto* m = Band<TfrxMasterData>("M", 0, 10);
    m->SetDataSetName("Ms");
    auto* g = Band<TfrxGroupHeader>("GH", 20, 10);
    g->Condition = "Ds.\"a\"";
    g->DrillDown = true;
    g->ExpandDrillDown = true;
    g->OnBeforePrint = "GB";
    auto* d = Band<TfrxDetailData>("DD", 40, 10);
    d->SetDataSetName("Ds");
    Memo(d, "DM", "[Ds.\"a\"]");
    ASSERT_TRUE(Build()) << Errors();
    // A name joins band and number for each level: M.2.GH.1 is the first group under the second
    // master row. The group numbers start again under each master row, so only the master part
    // keeps the names apart.
    EXPECT_EQ(R->Evaluator()->Script()->GetVariableValue("Names").AsString(),
              "M.1.GH.1;M.1.GH.2;M.2.GH.1;M.2.GH.2;");
    EXPECT_EQ(Texts(), (V{"x", "y", "x", "y"}));
    // A name in the list collapses its group: the rows go, the header stays.
    static_cast<TfrxEngine*>(R->Engine())->DrillDownList = {"M.2.GH.1"};
    ASSERT_TRUE(Build()) << Errors();
    // The collapsed group held the x of the second master row, so x y x y loses its third text.
    EXPECT_EQ(Texts(), (V{"x", "y", "y"}));
}

TEST_F(EngineTest, FailedRunStillStopsTheReport) {
    Script({"var Stops: Integer;", "procedure RE(Sender: TfrxComponent); begin Stops := Stops + 1; end;",
            "begin", "Stops := 0;", "end."});
    R->EngineOptions()->DestroyForms = false;
    R->OnStopReport = "RE";
    // The second row holds 0, so "10 div 0" fails in the middle of the run, after the first row
    // has been computed.
    Source("D", {"n"}, {{Variant(1)}, {Variant(0)}});
    auto* d = Band<TfrxMasterData>("Data", 0, 20);
    d->SetDataSetName("D");
    Memo(d, "Calc", "[10 div <D.\"n\">]");
    EXPECT_FALSE(Build());
    // The stop event has to run although Build fails, and just once: skipped it would leave 0, run
    // twice it would give 2.
    EXPECT_EQ(R->Evaluator()->Script()->GetVariableValue("Stops").AsInteger(), 1);
    EXPECT_FALSE(R->Engine()->Running());
    // Failed checks end before the report starts: no stop event.
    Band<TfrxDetailData>("Lone", 200, 10)->SetDataSetName("D");
    // Moves the master from 0 to 300, below the detail at 200, which then has no master above it.
    d->SetTop(300);
    EXPECT_FALSE(Build());
    EXPECT_TRUE(HasError("Incorrect band position: Lone")) << Errors();
    EXPECT_EQ(R->Evaluator()->Script()->GetVariableValue("Stops").AsInteger(), 0);
}

TEST_F(EngineTest, ReportPageRestartingPageNumbers) {
    // The footers print TotalPages, which is known only once a first pass has counted the pages.
    R->EngineOptions()->DoublePass = true;
    TfrxReportPage* second = AddPage("Page2");
    for (TfrxReportPage* p : {Page, second}) {
        auto* d = Band<TfrxMasterData>(p == Page ? "D1" : "D2", 0, 200, p);
        // Two rows of 200 need two printed pages, so the two report pages make four.
        d->SetRowCount(2);
        Memo(Band<TfrxPageFooter>(p == Page ? "F1" : "F2", 300, 20, p), p == Page ? "M1" : "M2",
             "[Page] of [TotalPages]");
    }
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(Texts(), (V{"1 of 4", "2 of 4", "3 of 4", "4 of 4"}));
    // The restart splits the total as well: the last two pages read "1 of 2" and "2 of 2", and the
    // first two no longer count them in.
    second->ResetPageNumbers = true;
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(Texts(), (V{"1 of 2", "2 of 2", "1 of 2", "2 of 2"}));
}

TEST_F(EngineTest, SecondPageColumnStartsAtTheTopWithoutAPageHeader) {
    Page->SetColumns(2);
    Memo(Band<TfrxReportTitle>("T", 0, 30), "TM", "title");
    auto* d = Band<TfrxMasterData>("D", 40, 100);
    d->SetRowCount(12);
    Memo(d, "DM", "d[Line]");
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_GE(Pages(), 2);
    // Page two has no title: both its columns start at the top.
    TfrxReportPage* p = R->PreviewPages()->PageAt(1);
    // Page one takes three rows in each column, so page two gets rows 7 to 12: entries 0 to 2 in
    // column one and 3 to 5 in column two.
    ASSERT_EQ(p->Children().size(), 6u);
    EXPECT_EQ(std::lround(static_cast<double>(p->Children()[0]->Top())), 0);
    // A column start remembered from below the title of page one would put this row at 30.
    EXPECT_EQ(std::lround(static_cast<double>(p->Children()[3]->Top())), 0);
    EXPECT_GT(p->Children()[3]->Left(), 100);
}

TEST_F(EngineTest, EndlessPageEndsWithItsColumnAndPageFooters) {
    Page->EndlessHeight = true;
    auto* d = Band<TfrxMasterData>("D", 0, 20);
    d->SetRowCount(30);
    Memo(Band<TfrxColumnFooter>("CF", 280, 10), "CM", "cf");
    Memo(Band<TfrxPageFooter>("PF", 300, 20), "PM", "pf");
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 1);
    // The rows take 600 and the footers 10 and 20. The 630 is well over the 377.95 at which a
    // plain page would break.
    EXPECT_EQ(R->PreviewPages()->PageSize(0).second, 30 * 20 + 10 + 20);
    const V dump = Dump(0);
    ASSERT_GE(dump.size(), 2u);
    // The footers follow the last row, at 600 and 610, instead of standing at the foot of a page
    // of fixed height.
    EXPECT_EQ(dump[dump.size() - 2], "CF@600:cf");
    EXPECT_EQ(dump.back(), "PF@610:pf");
}

TEST_F(EngineTest, EndlessPagesBrokenByTheReportEndWithTheirFooters) {
    Page->EndlessHeight = true;
    auto* d = Band<TfrxMasterData>("D", 0, 20);
    d->SetRowCount(2);
    // The first row stays on the page already open, so two rows make two pages and not three.
    d->StartNewPage = true;
    Memo(d, "DM", "d[Line]");
    Memo(Band<TfrxPageFooter>("PF", 300, 20), "PM", "pf");
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    for (int i = 0; i < 2; ++i) {
        // One row of 20 and the footer of 20. This has to hold for the first page too, which is
        // ended by the break and not by the end of the report.
        EXPECT_EQ(R->PreviewPages()->PageSize(i).second, 40) << i;
        EXPECT_EQ(Dump(i), (V{"D@0:d" + std::to_string(i + 1), "PF@20:pf"})) << i;
    }
}

TEST_F(EngineTest, KeptGroupMovesUnderTheReprintedDataHeader) {
    std::vector<std::vector<Variant>> rows;
    // Under the header of 10, group x ends at 320. Group y needs 10 + 5 * 15 = 85 and would end at
    // 405, so it runs out of room among its rows and moves whole.
    for (int i = 0; i < 20; ++i) rows.push_back({S("x")});
    for (int i = 0; i < 5; ++i) rows.push_back({S("y")});
    Source("G", {"a"}, rows);
    auto* h = Band<TfrxHeader>("H", 0, 10);
    h->ReprintOnNewPage = true;
    Memo(h, "HM", "head");
    auto* g = Band<TfrxGroupHeader>("GH", 20, 10);
    g->Condition = "G.\"a\"";
    g->KeepTogether = true;
    Memo(g, "GM", "g[G.\"a\"]");
    auto* d = Band<TfrxMasterData>("D", 40, 15);
    d->SetDataSetName("G");
    Memo(d, "DM", "d[Line]");
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    const V page2 = Dump(1);
    ASSERT_GE(page2.size(), 2u);
    EXPECT_EQ(page2[0], "H@0:head");
    EXPECT_EQ(page2[1], "GH@10:gy");
}

// Three kept masters of four details each, under a detail header that
// reprints on a new page: a block is 20 + 10 + 4 * 30 = 150 high.
class KeptMasterTest : public EngineTest {
protected:
    // Only fills the page. The tests call Build themselves, after setting what differs between
    // them, such as the page columns.
    void KeptMasterWithReprintedDetailHeader() {
        Numbers("Ms", 3);
        Numbers("Ds", 4);
        auto* m = Band<TfrxMasterData>("M", 0, 20);
        m->SetDataSetName("Ms");
        m->KeepTogether = true;
        Memo(m, "MM", "m[Ms.\"n\"]");
        auto* h = Band<TfrxHeader>("DH", 30, 10);
        h->ReprintOnNewPage = true;
        Memo(h, "HM", "dh");
        auto* d = Band<TfrxDetailData>("DD", 50, 30);
        d->SetDataSetName("Ds");
        Memo(d, "DM", "d[Line]");
    }
};

TEST_F(KeptMasterTest, TakesItsDetailHeaderAlongOnce) {
    KeptMasterWithReprintedDetailHeader();
    ASSERT_TRUE(Build()) << Errors();
    // Each master block is 20 + 10 + 4 * 30 = 150: the third moves whole,
    // its detail header with it, not reprinted over it.
    ASSERT_EQ(Pages(), 2);
    // Six texts for each master: its own, one detail header and four rows. A header printed once
    // more for the new page would make 19.
    EXPECT_EQ(Texts().size(), 3u * 6u);
    const V page2 = Dump(1);
    ASSERT_GE(page2.size(), 2u);
    EXPECT_EQ(page2[0], "M@0:m3");
    EXPECT_EQ(page2[1], "DH@20:dh");
}

TEST_F(KeptMasterTest, MovingToTheNextColumnTakesItsDetailHeaderOnce) {
    Page->SetColumns(2);
    KeptMasterWithReprintedDetailHeader();
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 1);
    // Two blocks of 150 fill column one; the third moves whole to column two.
    EXPECT_EQ(Texts().size(), 3u * 6u);
    TfrxReportPage* p = R->PreviewPages()->PageAt(0);
    std::vector<std::string> second;
    const V dump = Dump(0);
    // Dump lists its lines in the order of the page's children, so index i joins a line to its
    // left edge. Column one starts at 0 and column two at about 189; 100 divides them.
    for (size_t i = 0; i < p->Children().size() && i < dump.size(); ++i)
        if (p->Children()[i]->Left() > 100) second.push_back(dump[i]);
    ASSERT_GE(second.size(), 2u);
    EXPECT_EQ(second[0], "M@0:m3");
    EXPECT_EQ(second[1], "DH@20:dh");
}

TEST_F(EngineTest, EndlessPageHasRoomForEverything) {
    Script({"procedure BB(Sender: TfrxComponent);", "begin",
            "  M.Text := FloatToStr(Engine.FreeSpace) + ' ' + FloatToStr(Round(Engine.PageHeight));", "end;",
            "begin", "end."});
    Page->EndlessHeight = true;
    Band<TfrxPageFooter>("PF", 300, 20);
    auto* d = Band<TfrxMasterData>("D", 0, 10);
    // Row one is computed with nothing placed, so the height is the 20 of the footer alone. Row
    // two finds a row of 10 above it and reads 30, while the free space does not shrink by that
    // row.
    d->SetRowCount(2);
    d->OnBeforePrint = "BB";
    Memo(d, "M", "");
    ASSERT_TRUE(Build()) << Errors();
    // The page's height is its footers and what is placed so far.
    EXPECT_EQ(Texts(), (V{"1000000 20", "1000000 30"}));
}

}  // namespace
