// The engine over data: groups, master and detail, keeping together,
// script events, the band tree's errors, stopping, and threads.
#include <thread>

#include "tests/report/engine/engine_fixture.h"

namespace {

using V = std::vector<std::string>;

// Wraps a literal as a string Variant, so keys such as "1" are grouped and printed as text.
Variant S(const char* s) { return Variant(AnsiString(s)); }

// Two nested groups over one source with the fields a and b. Tests call Make, change the bands
// through the pointers and then build. After a preparation that replaces the objects, the pointers
// are stale and a band must be found again by name, as the drill-down test does.
class GroupTest : public EngineTest {
protected:
    TfrxGroupHeader* G1 = nullptr;
    TfrxGroupHeader* G2 = nullptr;
    TfrxGroupFooter* F1 = nullptr;
    TfrxGroupFooter* F2 = nullptr;
    TfrxMasterData* D = nullptr;
    // Builds the template for the given rows. The tops from 10 to 90 set the nesting: G1 encloses
    // G2, G2 encloses the data band, and the footers follow in reverse order, so F2 closes G2
    // before F1 closes G1. Each memo prints its band's name and key, so that Texts() reads as a
    // trace of the bands.
    void Make(std::vector<std::vector<Variant>> Rows) {
        Source("G", {"a", "b"}, std::move(Rows));
        G1 = Band<TfrxGroupHeader>("G1", 10, 10);
        G1->Condition = "G.\"a\"";
        Memo(G1, "G1M", "G1 [G.\"a\"]");
        G2 = Band<TfrxGroupHeader>("G2", 30, 10);
        G2->Condition = "G.\"b\"";
        Memo(G2, "G2M", "G2 [G.\"b\"]");
        D = Band<TfrxMasterData>("D", 50, 10);
        D->SetDataSetName("G");
        // [Line] shows where the row counter starts again: at 1 for every new inner group.
        Memo(D, "DM", "D [G.\"a\"][G.\"b\"] [Line]");
        F2 = Band<TfrxGroupFooter>("F2", 70, 10);
        Memo(F2, "F2M", "F2 [G.\"b\"]");
        F1 = Band<TfrxGroupFooter>("F1", 90, 10);
        Memo(F1, "F1M", "F1 [G.\"a\"]");
    }
};

TEST_F(GroupTest, OuterChangePrintsInnerFootersFirst) {
    // The third record changes b alone, so only the inner group closes and reopens. The fourth
    // changes a while b stays "2"; the inner group must still end with F2 and start again with G2,
    // because its outer group ended.
    Make({{S("x"), S("1")}, {S("x"), S("1")}, {S("x"), S("2")}, {S("y"), S("2")}});
    ASSERT_TRUE(Build()) << Errors();
    // Footers print with the record that ended their group.
    EXPECT_EQ(Texts(), (V{"G1 x", "G2 1", "D x1 1", "D x1 2", "F2 1", "G2 2", "D x2 1", "F2 2", "F1 x", "G1 y",
                          "G2 2", "D y2 1", "F2 2", "F1 y"}));
}

TEST_F(GroupTest, FooterHiddenForASingleRecord) {
    Make({{S("x"), S("1")}, {S("y"), S("1")}, {S("y"), S("1")}});
    // Group x has one record and loses its F1, while group y has two and keeps it. F2 has no such
    // flag, so it prints even after the single record of x.
    F1->HideIfSingleDataRecord = true;
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(Texts(), (V{"G1 x", "G2 1", "D x1 1", "F2 1", "G1 y", "G2 1", "D y1 1", "D y1 2", "F2 1", "F1 y"}));
}

TEST_F(GroupTest, GroupStartNewPageNotBeforeTheFirstGroup) {
    Make({{S("x"), S("1")}, {S("y"), S("1")}});
    // Two groups give one break and two pages. A break before group x as well would leave an empty
    // page in front.
    G1->StartNewPage = true;
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    EXPECT_EQ(Dump(1).front(), "G1@0:G1 y");
}

TEST_F(GroupTest, KeepTogetherMovesAGroupThatDoesNotFit) {
    Make({{S("x"), S("1")}, {S("y"), S("1")}, {S("y"), S("1")}, {S("y"), S("1")}, {S("y"), S("1")}});
    G1->KeepTogether = true;
    // Hiding the inner header takes its line out of the layout but leaves its group working: F2
    // still prints in both groups.
    Page->FindObject("G2")->SetVisible(false);
    // The title fills 300 of the 377.95 units. Group x then takes 40 and ends at 340; group y
    // needs 10 + 4 * 10 + 10 + 10 = 70 and would end at 410.
    Band<TfrxReportTitle>("Title", 0, 300);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    // Group y would end below the page: it moves whole, header first.
    EXPECT_EQ(Dump(0), (V{"Title@0", "G1@300:G1 x", "D@310:D x1 1", "F2@320:F2 1", "F1@330:F1 x"}));
    EXPECT_EQ(Dump(1), (V{"G1@0:G1 y", "D@10:D y1 1", "D@20:D y1 2", "D@30:D y1 3", "D@40:D y1 4", "F2@50:F2 1",
                          "F1@60:F1 y"}));
}

TEST_F(GroupTest, KeepTogetherTallerThanAPageBreaksWhereThePageEnds) {
    std::vector<std::vector<Variant>> rows{{S("x"), S("1")}};
    // Fifty rows of 10 exceed the 377.95 units of a page, so no page can hold group y whole.
    for (int i = 0; i < 50; ++i) rows.push_back({S("y"), S("1")});
    Make(rows);
    G1->KeepTogether = true;
    ASSERT_TRUE(Build()) << Errors();
    // Group y moves to page two, where it cannot be kept whole any more:
    // it is broken where that page ends.
    ASSERT_EQ(Pages(), 3);
    // Page one keeps just group x, although much of it is free: the group is moved first and
    // broken afterwards.
    EXPECT_EQ(Dump(1).front(), "G1@0:G1 y");
    // The two headers take 20, so row 35 lies at 20 + 34 * 10 = 360 and ends at 370. Row 36 would
    // end at 380, past the page, and opens page three with its line count carried on.
    EXPECT_EQ(Dump(1).back(), "D@360:D y1 35");
    EXPECT_EQ(Dump(2).front(), "D@0:D y1 36");
}

TEST_F(EngineTest, MasterDetailNestsAndSkipsMastersWithoutDetails) {
    auto* m = Numbers("Ms", 3);
    // Master 1 has one detail row, master 2 none, master 3 two.
    Data.push_back(std::make_unique<TTestData>("Ds", std::vector<AnsiString>{"v"}, std::vector<std::vector<Variant>>{}));
    // The fixture's Data list owns the set. The handlers below keep plain pointers, so both sets
    // must live until the last Build of the test.
    TfrxUserDataSet* d = Data.back()->DS.get();
    R->AddDataset(d);
    // The source was created without rows, and this handler alone decides how many there are, from
    // the master's current record. It works only if the engine restarts the detail for each master
    // record.
    d->OnCheckEOF = [m, d](TObject*, bool& Eof) {
        // RecNo counts from zero, so master 1 has RecNo 0.
        const int count = m->RecNo() == 0 ? 1 : m->RecNo() == 1 ? 0 : 2;
        Eof = d->RecNo() >= count;
    };
    d->OnGetValue = [m, d](const AnsiString&, Variant& Val) {
        // The value carries both positions: the second detail of master 3 gives (2 + 1) * 10 + 1 =
        // 31. A detail read under the wrong master would show a wrong tens digit.
        Val = Variant(AnsiString(IntToStr((m->RecNo() + 1) * 10 + d->RecNo())));
    };
    auto* mb = Band<TfrxMasterData>("M", 0, 10);
    mb->SetDataSetName("Ms");
    Memo(mb, "MM", "M[Ms.\"n\"]");
    auto* db = Band<TfrxDetailData>("DD", 20, 10);
    db->SetDataSetName("Ds");
    Memo(db, "DDM", "d[Ds.\"v\"]");
    ASSERT_TRUE(Build()) << Errors();
    // Master 2 is missing because a master without detail rows is skipped by default.
    EXPECT_EQ(Texts(), (V{"M1", "d10", "M3", "d30", "d31"}));
    // With PrintIfDetailEmpty the empty master prints too (found anew after
    // the preparation replaced the objects).
    static_cast<TfrxDataBand*>(R->FindObject("M"))->PrintIfDetailEmpty = true;
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(Texts(), (V{"M1", "d10", "M2", "M3", "d30", "d31"}));
}

TEST_F(EngineTest, OnlyTheBoundDataSourceIsIterated) {
    Numbers("A", 3);
    Numbers("B", 5);
    auto* mb = Band<TfrxMasterData>("M", 0, 10);
    mb->SetDataSetName("A");
    // B is read in the memo but bound to no band, so it stays on its first record and gives 1 in
    // every row, though it has five records.
    Memo(mb, "MM", "[A.\"n\"] [B.\"n\"]");
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(Texts(), (V{"1 1", "2 1", "3 1"}));
}

TEST_F(EngineTest, EventsRunInOrder) {
    Numbers("Nums", 2);
    // Switches off the restore after the preparation; the test reads the script's Log once Build
    // has returned.
    R->EngineOptions()->DestroyForms = false;
    // Each handler appends one character, which turns the order of events into a string: capitals
    // for the band, small letters for the memo, h for the band's height, and brackets for page and
    // report.
    Script({"var Log: String;", "procedure BB(Sender: TfrxComponent); begin Log := Log + 'B'; end;",
            "procedure BA(Sender: TfrxComponent); begin Log := Log + 'A'; end;",
            "procedure BH(Sender: TfrxComponent); begin Log := Log + 'h'; end;",
            "procedure MB(Sender: TfrxComponent); begin Log := Log + 'b'; end;",
            "procedure MD(Sender: TfrxComponent); begin Log := Log + 'd'; end;",
            "procedure MA(Sender: TfrxComponent); begin Log := Log + 'a'; end;",
            "procedure RS(Sender: TfrxComponent); begin Log := Log + '<'; end;",
            "procedure RE(Sender: TfrxComponent); begin Log := Log + '>'; end;",
            "procedure PB(Sender: TfrxComponent); begin Log := Log + '['; end;",
            "procedure PA(Sender: TfrxComponent); begin Log := Log + ']'; end;", "begin", "Log := '';", "end."});
    R->OnStartReport = "RS";
    R->OnStopReport = "RE";
    Page->OnBeforePrint = "PB";
    Page->OnAfterPrint = "PA";
    auto* d = Band<TfrxMasterData>("Data", 0, 10);
    d->SetDataSetName("Nums");
    d->OnBeforePrint = "BB";
    d->OnAfterPrint = "BA";
    d->OnAfterCalcHeight = "BH";
    auto* m = Memo(d, "M", "[Nums.\"n\"]");
    m->OnBeforePrint = "MB";
    m->OnAfterData = "MD";
    m->OnAfterPrint = "MA";
    ASSERT_TRUE(Build()) << Errors();
    // Within a row the memo gets its data (b, d) before the band's height is worked out (h), and
    // the memo's a comes before the band's A. The log opens with "<", so the script's main block,
    // which empties Log, ran before the report's start event.
    EXPECT_EQ(R->Evaluator()->Script()->GetVariableValue("Log").AsString(), "<[BbdhaABbdhaA]>");
}

TEST_F(EngineTest, OnMasterDetailRunsOncePerMasterRecord) {
    Numbers("Ms", 3);
    Numbers("Ds", 1);
    R->EngineOptions()->DestroyForms = false;
    // The main block runs again with each Build and sets Cnt back to 0, so the second count does
    // not include the first.
    Script({"var Cnt: Integer;", "procedure MD(Sender: TfrxComponent); begin Cnt := Cnt + 1; end;", "begin",
            "Cnt := 0;", "end."});
    auto* mb = Band<TfrxMasterData>("M", 0, 10);
    mb->SetDataSetName("Ms");
    auto* db = Band<TfrxDetailData>("DD", 20, 10);
    db->SetDataSetName("Ds");
    db->OnMasterDetail = "MD";
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(R->Evaluator()->Script()->GetVariableValue("Cnt").AsInteger(), 3);
    // With this flag the master prints whether or not it has details, and the handler is not
    // called at all: the count is 0 instead of 3.
    mb->PrintIfDetailEmpty = true;
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(R->Evaluator()->Script()->GetVariableValue("Cnt").AsInteger(), 0);
}

TEST_F(EngineTest, ScriptDrivesTheEngine) {
    // Build takes the place of the usual run through the bands: what appears on the pages is what
    // this procedure shows. ExtraBP writes the memo's text before the band is placed, so CurY is
    // still the top of the band being printed.
    Script({"procedure Build(Sender: TfrxComponent);", "var i: Integer;", "begin",
            "  for i := 1 to 3 do Engine.ShowBand(Extra);", "  Engine.NewPage;", "  Engine.ShowBand(Extra);",
            "end;", "procedure ExtraBP(Sender: TfrxComponent);",
            "begin ExtraMemo.Text := FloatToStr(Engine.CurY) + ' ' + IntToStr(Get('Page#')); end;", "begin", "end."});
    Page->OnManualBuild = "Build";
    // No other band links to this child, so it prints only when the script calls ShowBand.
    auto* c = Band<TfrxChild>("Extra", 100, 15);
    c->OnBeforePrint = "ExtraBP";
    Memo(c, "ExtraMemo", "");
    ASSERT_TRUE(Build()) << Errors();
    // The band is 15 high, so the tops are 0, 15 and 30. NewPage puts CurY back to 0 and raises
    // the page number to 2.
    EXPECT_EQ(Texts(), (V{"0 1", "15 1", "30 1", "0 2"}));
}

TEST_F(EngineTest, StopReportFromTheScriptKeepsThePagesSoFar) {
    // The stop comes from the handler of row 30, and that row still prints. Stopping this way is
    // no error: Build returns true.
    Script({"var N: Integer;", "procedure BB(Sender: TfrxComponent);",
            "begin N := N + 1; if N = 30 then Engine.StopReport; end;", "begin", "N := 0;", "end."});
    auto* d = Band<TfrxMasterData>("Data", 0, 20);
    // Far more rows than could be prepared, so the test ends in reasonable time only if the stop
    // takes effect.
    d->SetRowCount(1000000000);
    d->OnBeforePrint = "BB";
    Memo(d, "M", "[Line]");
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(Texts().back(), "30");
    // A page holds 18 rows of 20 (360 of 377.95), so 30 rows reach page two.
    EXPECT_EQ(Pages(), 2);
}

TEST_F(EngineTest, HostCancelEndsAnEndlessRowCount) {
    auto* d = Band<TfrxMasterData>("Data", 0, 20);
    d->SetRowCount(2000000000);
    int calls = 0;
    R->Evaluator()->OnBeforePrint = [&](TObject*) {
        // The host stops the run by setting a flag from its own callback. As with the script's
        // StopReport, Build succeeds and the finished pages stay.
        if (++calls == 5000) R->Terminated = true;
    };
    ASSERT_TRUE(Build()) << Errors();
    // 5000 rows at 18 a page would be about 277 pages. The loose bound leaves room for calls made
    // for objects other than rows.
    EXPECT_GT(Pages(), 100);
}

// Short helpers for the table of faulty templates. They are public because the lambdas reach them
// through a TreeErrorTest reference, which would not give access to protected members from the
// derived test class.
class TreeErrorTest : public EngineTest {
public:
    template <class T>
    T* B(const char* Name, Extended Top) {
        return Band<T>(Name, Top, 10);
    }
    TfrxDataSet* N(const char* Name) { return Numbers(Name, 2); }
};

TEST_F(TreeErrorTest, BandTreeErrorsStopBeforeAnyPage) {
    // One faulty template and the message it must give. Make receives the running test, so it
    // works on the report that the loop has just created.
    struct TCase {
        std::function<void(TreeErrorTest&)> Make;
        std::string Error;
    };
    // The first four cases break the order or pairing of bands. The last three bind one data set
    // at two levels, where the inner loop would move the record of the outer one.
    const std::vector<TCase> cases{
        {[](TreeErrorTest& t) { t.B<TfrxGroupHeader>("GroupHeader1", 0); }, "No data band for the group GroupHeader1"},
        {[](TreeErrorTest& t) {
             t.N("X");
             t.B<TfrxMasterData>("M", 0)->SetDataSetName("X");
             t.B<TfrxGroupFooter>("GroupFooter1", 20);
         },
         "No group header for GroupFooter1"},
        {[](TreeErrorTest& t) {
             t.B<TfrxHeader>("Header1", 0);
             t.B<TfrxFooter>("Footer1", 20);
         },
         "Unconnected header/footer Header1"},
        {[](TreeErrorTest& t) {
             t.N("X");
             t.B<TfrxDetailData>("DetailData1", 0)->SetDataSetName("X");
         },
         "Incorrect band position: DetailData1"},
        {[](TreeErrorTest& t) {
             t.R->SetDataSet(t.N("X"));
             t.Page->SetDataSet(t.R->DataSet());
         },
         "Cannot use the same dataset for Report.DataSet and Page.DataSet"},
        {[](TreeErrorTest& t) {
             t.R->SetDataSet(t.N("X"));
             t.B<TfrxMasterData>("M", 0)->SetDataSet(t.R->DataSet());
         },
         "Cannot use the same dataset for Report.DataSet and Band.DataSet"},
        {[](TreeErrorTest& t) {
             t.Page->SetDataSet(t.N("X"));
             t.B<TfrxMasterData>("M", 0)->SetDataSet(t.Page->DataSet());
         },
         "Cannot use the same dataset for Page.DataSet and Band.DataSet"},
    };
    for (const TCase& c : cases) {
        // The test framework calls SetUp once per test, so each further case has to renew the
        // fixture itself. The report goes first, because it refers to the data sets that Data
        // owns.
        R.reset();
        Data.clear();
        SetUp();
        c.Make(*this);
        // A title needs no data and would print on the first page. Finding no page therefore shows
        // that the tree was rejected before printing began.
        Memo(Band<TfrxReportTitle>("Title", 300, 10), "T", "title");
        EXPECT_FALSE(Build()) << c.Error;
        EXPECT_TRUE(HasError(c.Error)) << "want " << c.Error << ", got " << Errors();
        EXPECT_EQ(Pages(), 0) << c.Error;
    }
}

TEST_F(EngineTest, MissingDataSourceIsReported) {
    // The entry names a data set that was not added to the report, so looking it up must fail. The
    // whole error text is compared, so no second message may follow.
    R->Datasets().push_back(std::make_unique<TfrxDataSetItem>(R.get()));
    R->Datasets().back()->SetDataSetName("Nowhere");
    EXPECT_FALSE(Build());
    EXPECT_EQ(Errors(), "Dataset \"Nowhere\" does not exist\n");
}

TEST_F(EngineTest, FailingExpressionStopsButKeepsThePagesSoFar) {
    std::vector<std::vector<Variant>> rows;
    // Rows 1 to 30 divide by 1 and rows 31 to 40 by 0, so the failure comes on page two, after the
    // 18 rows of page one.
    for (int i = 0; i < 40; ++i) rows.push_back({Variant(i < 30 ? 1 : 0)});
    Source("D", {"n"}, rows);
    auto* d = Band<TfrxMasterData>("Data", 0, 20);
    d->SetDataSetName("D");
    Memo(d, "Calc", "[10 div <D.\"n\">]");
    EXPECT_FALSE(Build());
    // The message starts with the name of the memo whose expression failed.
    EXPECT_TRUE(HasError("Calc: ")) << Errors();
    EXPECT_EQ(Pages(), 2);
    R->EngineOptions()->IgnoreDevByZero = true;
    EXPECT_TRUE(Build()) << Errors();
    // With the option on, the rows that divide by zero print too, and all 40 are there.
    EXPECT_EQ(Texts().size(), 40u);
    // Without the restore the failed row still leaves the template as it was.
    R->EngineOptions()->IgnoreDevByZero = false;
    R->EngineOptions()->DestroyForms = false;
    EXPECT_FALSE(Build());
    auto* memo = static_cast<TfrxCustomMemoView*>(R->FindObject("Calc"));
    // The memo must hold its expression again and not a computed value. Text() ends the line with
    // a line break, hence the "\r\n".
    EXPECT_EQ(WideToUtf8(memo->Text()), "[10 div <D.\"n\">]\r\n");
}

TEST_F(EngineTest, ScriptErrorsAreReported) {
    // This script compiles and fails while running, when the band's handler divides by zero. The
    // second script below fails at compiling, so no page may exist.
    Script({"procedure BB(Sender: TfrxComponent);", "var z: Integer;", "begin z := 0; z := 1 div z; end;", "begin",
            "end."});
    auto* d = Band<TfrxMasterData>("Data", 0, 20);
    d->SetRowCount(3);
    d->OnBeforePrint = "BB";
    EXPECT_FALSE(Build());
    EXPECT_FALSE(R->Errors().empty());
    Script({"begin", "  x := ;", "end."});
    EXPECT_FALSE(Build());
    EXPECT_TRUE(HasError("Script error at")) << Errors();
    EXPECT_EQ(Pages(), 0);
}

TEST_F(EngineTest, OutlineFollowsBands) {
    Numbers("Nums", 2);
    auto* d = Band<TfrxMasterData>("Data", 0, 20);
    d->SetDataSetName("Nums");
    // The outline text is itself an expression, so fixed words need quotes, unlike in a memo,
    // where expressions stand in brackets.
    d->OutlineText = "'Row ' + IntToStr(<Nums.\"n\">)";
    ASSERT_TRUE(Build()) << Errors();
    TfrxOutline* o = R->PreviewPages()->Outline();
    // Items are read at the current level, so go to the root first. Item and page indexes count
    // from zero: item 1 is the second row, on the first page at 20.
    o->LevelRoot();
    ASSERT_EQ(o->Count(), 2);
    AnsiString text;
    int page = -1, top = -1;
    o->GetItem(1, text, page, top);
    EXPECT_EQ(text, "Row 2");
    EXPECT_EQ(page, 0);
    EXPECT_EQ(top, 20);
}

// One report prepared start to end; the pages' bands and texts.
std::vector<std::string> PrepareOnce(int Thread) {
    // Each call has its own source name. The name is not part of the result, so the lists can be
    // compared directly.
    const AnsiString name = "T" + IntToStr(Thread);
    std::vector<std::vector<Variant>> rows;
    for (int i = 0; i < 300; ++i) rows.push_back({Variant(i), Variant(AnsiString(i % 7 ? "alpha" : "beta"))});
    // Declared before the report and therefore destroyed after it, so the report does not outlive
    // the source it refers to.
    TTestData data(name, {"n", "s"}, rows);
    TfrxReport r;
    r.EngineOptions()->NewSilentMode = simSilent;
    // Two passes make the header's total known, so the threads are compared on that as well.
    r.EngineOptions()->DoublePass = true;
    r.AddDataset(data.DS.get());
    auto* page = TfrxComponent::Create<TfrxReportPage>(&r);
    page->SetName("Page1");
    page->SetDefaults();
    auto* ph = TfrxComponent::Create<TfrxPageHeader>(page);
    ph->SetName("PH");
    ph->SetBounds(0, 0, 700, 20);
    auto* m = TfrxComponent::Create<TfrxMemoView>(ph);
    m->SetName("PHM");
    m->SetBounds(0, 0, 300, 18);
    m->SetText(u"Page [Page#] of [<TotalPages#> + 0]");
    auto* d = TfrxComponent::Create<TfrxMasterData>(page);
    d->SetName("D");
    d->SetBounds(0, 40, 700, 18);
    d->SetDataSetName(name);
    // The row height follows the measured text of a memo 60 wide, which brings text measuring into
    // the comparison.
    d->Stretched = true;
    auto* dm = TfrxComponent::Create<TfrxMemoView>(d);
    dm->SetName("DM");
    dm->SetBounds(0, 0, 60, 18);
    dm->StretchMode = smActualHeight;
    dm->SetText(Utf8ToWide("[" + name + ".\"n\"] [" + name + ".\"s\"] [" + name + ".\"s\"]"));
    // A fatal assertion cannot be used in a function that returns a value, so failure is reported
    // as a single line that the caller's size check catches.
    if (!r.BuildReport()) return {"failed"};
    std::vector<std::string> out;
    TfrxPreviewPages* pp = r.PreviewPages();
    for (int i = 0; i < pp->Count(); ++i) {
        TfrxReportPage* p = pp->PageAt(i);
        for (TfrxComponent* c : p->AllObjects()) {
            // Page, absolute top and height are written with six decimals, so even small
            // differences in layout show.
            std::string line = std::to_string(i) + " " + std::to_string(static_cast<double>(c->AbsTop())) + " " +
                               std::to_string(static_cast<double>(c->Height()));
            if (auto* mm = dynamic_cast<TfrxCustomMemoView*>(c)) line += " " + WideToUtf8(mm->Text());
            out.push_back(line);
        }
    }
    return out;
}

TEST_F(EngineTest, TwoThreadsPrepareTheSamePages) {
    const std::vector<std::string> alone = PrepareOnce(0);
    // Guards against comparing one failure with another: 300 rows with their memos give more than
    // 300 lines.
    ASSERT_GT(alone.size(), 300u);
    std::vector<std::string> a, b;
    // Each thread writes its own vector, and both are read only after the joins, so the test needs
    // no lock.
    std::thread t1([&] { a = PrepareOnce(1); });
    std::thread t2([&] { b = PrepareOnce(2); });
    t1.join();
    t2.join();
    EXPECT_EQ(a, alone);
    EXPECT_EQ(b, alone);
}

}  // namespace

namespace {

TEST_F(EngineTest, PageBreakFromAPageHeaderIsReportedNotRepeated) {
    // Each new page prints its header, whose handler asks for a new page again. The engine has to
    // end this loop with an error that names the band.
    Script({"procedure PHB(Sender: TfrxComponent);", "begin Engine.NewPage; end;", "begin", "end."});
    auto* ph = Band<TfrxPageHeader>("PH", 0, 20);
    ph->OnBeforePrint = "PHB";
    Memo(Band<TfrxReportTitle>("Title", 30, 20), "T", "title");
    EXPECT_FALSE(Build());
    EXPECT_TRUE(HasError("Page breaks do not end at band PH")) << Errors();
    EXPECT_GT(Pages(), 0);
}

}  // namespace

namespace {

using V = std::vector<std::string>;

Variant S2(const char* s) { return Variant(AnsiString(s)); }

TEST_F(GroupTest, DrillDownShowsOnlyTheHeadersOfCollapsedGroups) {
    Make({{S2("x"), S2("1")}, {S2("y"), S2("1")}});
    // A collapsed group prints its own header and leaves out all that it encloses: the inner
    // group, the rows and both footers.
    G1->DrillDown = true;
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(Texts(), (V{"G1 x", "G1 y"}));
    auto* g = static_cast<TfrxGroupHeader*>(R->FindObject("G1"));
    ASSERT_NE(g, nullptr);
    // Now groups start open. The name "G1.2" set below stands for the second group of G1, and
    // being listed reverses the default, so y closes while x stays open.
    g->ExpandDrillDown = true;
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(Texts(), (V{"G1 x", "G2 1", "D x1 1", "F2 1", "F1 x", "G1 y", "G2 1", "D y1 1", "F2 1", "F1 y"}));
    // A group the preview toggled by its drill-down name collapses again.
    static_cast<TfrxEngine*>(R->Engine())->DrillDownList = {"G1.2"};
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(Texts(), (V{"G1 x", "G2 1", "D x1 1", "F2 1", "F1 x", "G1 y"}));
}

}  // namespace

namespace {

using V = std::vector<std::string>;

TEST_F(EngineTest, KeepTogetherKeepsAMasterWithItsDetails) {
    Numbers("Ms", 2);
    Numbers("Ds", 3);
    // Master 1 and its details end at 300 + 40 = 340. Master 2 needs 40 more and would end at 380,
    // so without keeping only its last detail would move.
    Band<TfrxReportTitle>("Title", 0, 300);
    auto* m = Band<TfrxMasterData>("M", 310, 10);
    m->SetDataSetName("Ms");
    m->KeepTogether = true;
    Memo(m, "MM", "M[Ms.\"n\"]");
    auto* d = Band<TfrxDetailData>("DD", 330, 10);
    d->SetDataSetName("Ds");
    Memo(d, "DM", "d[Ds.\"n\"]");
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(DumpAll(), (V{"Title@0", "M@300:M1", "DD@310:d1", "DD@320:d2", "DD@330:d3", "--", "M@0:M2", "DD@10:d1",
                            "DD@20:d2", "DD@30:d3"}));
}

}  // namespace

namespace {

TEST_F(GroupTest, OutlineOfAKeptGroupMovesWithIt) {
    Make({{S2("x"), S2("1")}, {S2("y"), S2("1")}, {S2("y"), S2("2")}, {S2("y"), S2("3")}, {S2("y"), S2("4")}});
    G1->KeepTogether = true;
    G1->OutlineText = "<G.\"a\">";
    G2->OutlineText = "<G.\"b\">";
    // Group x ends at 270 + 50 = 320. Group y takes 10 + 4 * 30 + 10 = 140 and first overflows at
    // the row of its second inner group (370 + 10), when three outline headings already precede
    // it. They must all point to page two.
    Band<TfrxReportTitle>("Title", 0, 270);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    TfrxOutline* o = R->PreviewPages()->Outline();
    o->LevelRoot();
    ASSERT_EQ(o->Count(), 2);
    AnsiString text;
    int page = -1, top = -1;
    o->GetItem(1, text, page, top);
    EXPECT_EQ(text, "y");
    EXPECT_EQ(page, 1);
    EXPECT_EQ(top, 0);
    // Goes into the children of item 1, group y: one for each of its four inner groups.
    o->LevelDown(1);
    ASSERT_EQ(o->Count(), 4);
    for (int i = 0; i < 4; ++i) {
        o->GetItem(i, text, page, top);
        EXPECT_EQ(page, 1) << i;
    }
    o->GetItem(3, text, page, top);
    EXPECT_EQ(text, "4");
}

}  // namespace

namespace {

TEST_F(GroupTest, FirstOutlineItemOfAKeptInnerGroupMovesToo) {
    Make({{S2("x"), S2("1")}, {S2("y"), S2("1")}});
    // Only the inner group is kept. Group x ends at 350, the header of y fits there, and its inner
    // group would run from 360 past the page end, so it moves without the outer header.
    G2->KeepTogether = true;
    G1->OutlineText = "<G.\"a\">";
    G2->OutlineText = "<G.\"b\">";
    Band<TfrxReportTitle>("Title", 0, 300);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    EXPECT_EQ(Dump(1).front(), "G2@0:G2 1");
    TfrxOutline* o = R->PreviewPages()->Outline();
    o->LevelRoot();
    AnsiString text;
    int page = -1, top = -1;
    o->GetItem(1, text, page, top);
    EXPECT_EQ(page, 0);
    // The outer item stays with its header on page one, while its child must point to the top of
    // page two.
    EXPECT_EQ(top, 350);
    o->LevelDown(1);
    ASSERT_EQ(o->Count(), 1);
    o->GetItem(0, text, page, top);
    EXPECT_EQ(page, 1);
    EXPECT_EQ(top, 0);
}

}  // namespace
