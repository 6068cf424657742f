/*
 * Checks how the aggregate list finds calls such as SUM and COUNT in memo texts, totals them while
 * data rows pass, and answers them when a memo is shown. A typical test fills the table, adds
 * memos, calls Prepare to collect the calls, feeds rows with Run or RunGroups, and reads the
 * result with Show. Show evaluates the memo, and the evaluator comes back to the list through
 * OnAggregate. CurBand and CurVColumn tell that handler which band and column are being shown, so
 * they must be set before an expression is calculated.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "memtable/mem_data.h"
#include "platform/exception.h"
#include "report/engine/frx_aggregate.h"
#include "report/engine/frx_dataset.h"
#include "report/model/frx_evaluator.h"
#include "report/model/frx_variables.h"
#include "script/runtime/items.h"
#include "tests/report/model/model_fixture.h"
#include "tests/support/table_fixture.h"

namespace {

// A page with a master band over Dset, its footer, one group with its
// footer and a page footer, linked as the engine links them; aggregate
// calls reach the list with the band the test says is being shown.
class AggregateTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // Rows and Amounts give their values in this field order: grp, Amount, ok.
        AddField(Table, "grp", ftString, 10);
        AddField(Table, "Amount", ftInteger);
        AddField(Table, "ok", ftBoolean);
        Table.Open();
        Ds.SetName("Dset");
        Ds.SetDataSet(&Table);
        Report.AddDataset(&Ds);
        Ds.SetReportRef(&Report);

        Page = Add<TfrxReportPage>(&Report, "Page1");
        Header = Add<TfrxHeader>(Page, "Header1");
        GroupHeader = Add<TfrxGroupHeader>(Page, "GroupHeader1");
        Master = Add<TfrxMasterData>(Page, "MasterData1");
        Master->SetDataSet(&Ds);
        GroupFooter = Add<TfrxGroupFooter>(Page, "GroupFooter1");
        Footer = Add<TfrxFooter>(Page, "Footer1");
        PageFooter = Add<TfrxPageFooter>(Page, "PageFooter1");
        // Creating a band on the page does not say which data band it belongs to; the links below
        // do. A test that adds bands of its own has to link them the same way.
        Page->SubBands = {Master};
        Master->EditState().Header = Header;
        Master->EditState().Footer = Footer;
        Master->EditState().Group = GroupHeader;
        GroupHeader->EditState().SubBands = {GroupHeader};
        GroupHeader->EditState().Footer = GroupFooter;

        // The handler reads CurBand and CurVColumn at the time of the call. A band argument that
        // is missing or is no band becomes nullptr, which FindValue takes as "no band given".
        Report.Evaluator()->OnAggregate = [this](const AnsiString& Func, const AnsiString& Expr, const Variant& Band,
                                                 int Flags) {
            auto* band = Band.Type() == TVarType::varObject ? dynamic_cast<TfrxBand*>(Band.AsObject()) : nullptr;
            return List.FindValue(CurBand, CurVColumn, Func, Expr, band, Flags);
        };
    }

    void Rows(const std::vector<std::vector<Variant>>& rows) {
        for (const auto& r : rows) AddRecord(Table, r);
    }
    // Rows of one group with these amounts.
    void Amounts(const std::vector<Variant>& values) {
        // All rows fall into group "a", so RunGroups would see a single group here.
        for (const Variant& v : values) AddRecord(Table, {Variant(AnsiString("a")), v, Variant(false)});
    }
    TfrxMemoView* Memo(TfrxBand* band, const char* name, const char* text) {
        auto* m = Add<TfrxMemoView>(band, name);
        m->SetText(Utf8ToWide(text));
        return m;
    }
    // Declares the objects to the script and collects the page's calls.
    void Prepare() {
        Report.ScriptText()->SetText("begin end.");
        // A failed ASSERT leaves only Prepare, not the test that called it.
        ASSERT_TRUE(Report.Evaluator()->PrepareScript()) << (Report.Errors().empty() ? "" : Report.Errors()[0]);
        List.ClearAll();
        List.CollectPage(Page);
    }
    // The memo's text as its band shows it now.
    std::string Show(TfrxMemoView* m, int vcolumn = 0) {
        // Climbs to the nearest band above the memo, but only while CurBand is unset: a band the
        // test has put there wins. Memos whose calls belong to another band than the one they sit
        // on need that.
        for (TfrxComponent* p = m->Parent(); p && !CurBand; p = p->Parent()) CurBand = dynamic_cast<TfrxBand*>(p);
        CurVColumn = vcolumn;
        // The text has to be read between GetData and AfterPrint. Tests show the same memo several
        // times and expect new values each time, so the expression must be back in place
        // afterwards.
        m->BeforePrint();
        m->GetData();
        std::string text = WideToUtf8(m->Text());
        m->AfterPrint();
        // A band set by the test holds for one Show only; it must be set again before the next.
        CurBand = nullptr;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }
    // Feeds every row to the master band; Before runs ahead of each row.
    void Run(const std::function<void()>& Before = {}) {
        // Starts from the first row on each call but leaves the totals alone, so a second Run
        // without ClearValues or Prepare adds to the first.
        for (Ds.First(); !Ds.Eof(); Ds.Next()) {
            if (Before) Before();
            List.AddValues(Master);
        }
    }
    // Feeds the rows group by group (by "grp"), showing and resetting the
    // group footer at the end of each group; gives what the memo showed.
    std::vector<std::string> RunGroups(TfrxMemoView* m) {
        // A group's end is noticed when the first row of the next group is current but not yet
        // added. With a 1, a 2, b 10 the footer shows 3 when b is reached, is reset, and only then
        // takes 10. The last group is shown after the loop, and an empty table gives an empty
        // result.
        std::vector<std::string> shown;
        AnsiString last;
        bool any = false;
        for (Ds.First(); !Ds.Eof(); Ds.Next()) {
            const AnsiString g = Ds.Value("grp").AsString();
            // Without the check of "any" the first row would differ from the still unset "last"
            // and show a footer before a row was fed.
            if (any && g != last) {
                shown.push_back(Show(m));
                List.ResetBand(GroupFooter);
            }
            any = true;
            last = g;
            List.AddValues(Master);
        }
        if (any) {
            shown.push_back(Show(m));
            List.ResetBand(GroupFooter);
        }
        return shown;
    }
    std::vector<std::string> CallTexts() {
        std::vector<std::string> calls;
        for (int i = 0; i < List.Count(); ++i) calls.push_back(List.Items(i).CallText);
        return calls;
    }

    // Members are destroyed from the bottom up: List goes before the Report it points to, Report
    // before the data source it lists, and Ds before the Table it reads.
    TdxMemData Table;
    TfrxDBDataset Ds;
    TfrxReport Report;
    TfrxAggregateList List{&Report};
    TfrxReportPage* Page = nullptr;
    TfrxHeader* Header = nullptr;
    TfrxGroupHeader* GroupHeader = nullptr;
    TfrxMasterData* Master = nullptr;
    TfrxGroupFooter* GroupFooter = nullptr;
    TfrxFooter* Footer = nullptr;
    TfrxPageFooter* PageFooter = nullptr;
    TfrxBand* CurBand = nullptr;
    int CurVColumn = 0;
};

// With ConvertNulls off a null row still counts for COUNT() but takes no part in the others: 1, 2,
// null averages 3 / 2 = 1,5 and not 3 / 3. Where there are no values at all, the results are 0 and
// not null.
TEST_F(AggregateTest, EachKindOverValuesWithANull) {
    Report.EngineOptions()->ConvertNulls = false;
    struct TCase {
        std::vector<Variant> Values;
        const char* Sum;
        const char* Avg;
        const char* Min;
        const char* Max;
        const char* Count;
    };
    const Variant null = Variant::Null();
    for (const TCase& c : {TCase{{Variant(1), Variant(2), null}, "3", "1,5", "1", "2", "3"},
                           TCase{{Variant(5), null, Variant(3)}, "8", "4", "3", "5", "3"},
                           TCase{{null, null}, "0", "0", "0", "0", "2"},
                           TCase{{}, "0", "0", "0", "0", "0"}}) {
        SCOPED_TRACE(c.Values.size());
        // Delete moves on by itself, so the loop needs no step and ends when the table is empty.
        for (Table.First(); Table.RecordCount() > 0;) Table.Delete();
        Amounts(c.Values);
        // Drops the memos of the previous case; otherwise the calls would pile up and the count of
        // 5 below would fail.
        Footer->Clear();
        auto* sum = Memo(Footer, "Sum1", "[SUM(<Dset.\"Amount\">)]");
        auto* avg = Memo(Footer, "Avg1", "[AVG(<Dset.\"Amount\">)]");
        auto* min = Memo(Footer, "Min1", "[MIN(<Dset.\"Amount\">)]");
        // Lower case, extra spaces and a band named outright must still lead to the same MAX.
        auto* max = Memo(Footer, "Max1", "[max( <Dset.\"Amount\"> , MasterData1)]");
        auto* count = Memo(Footer, "Count1", "[COUNT()]");
        Prepare();
        ASSERT_EQ(List.Count(), 5);
        Run();
        EXPECT_EQ(Show(sum), c.Sum);
        EXPECT_EQ(Show(avg), c.Avg);
        EXPECT_EQ(Show(min), c.Min);
        EXPECT_EQ(Show(max), c.Max);
        EXPECT_EQ(Show(count), c.Count);
    }
}

// ConvertNulls keeps its default here, so the null enters as 0 and is counted: (1 + 2 + 0) / 3 =
// 1.
TEST_F(AggregateTest, NullsConvertedToZeroAreAveraged) {
    Amounts({Variant(1), Variant(2), Variant::Null()});
    auto* avg = Memo(Footer, "Avg1", "[AVG(<Dset.\"Amount\">)]");
    Prepare();
    Run();
    EXPECT_EQ(Show(avg), "1");
}

// Flag 2 marks a running total, which ResetBand passes over while the plain sum starts again at
// each group.
TEST_F(AggregateTest, GroupTotalsStartAgainUnlessRunning) {
    Rows({{Variant(AnsiString("a")), Variant(1), Variant(false)},
          {Variant(AnsiString("a")), Variant(2), Variant(false)},
          {Variant(AnsiString("b")), Variant(10), Variant(false)},
          {Variant(AnsiString("c")), Variant(100), Variant(false)}});
    auto* group = Memo(GroupFooter, "Group1", "[SUM(<Dset.\"Amount\">)]");
    auto* running = Memo(GroupFooter, "Running1", "[SUM(<Dset.\"Amount\">, MasterData1, 2)]");
    auto* rows = Memo(GroupFooter, "Rows1", "[COUNT(MasterData1, 2)]");
    Prepare();
    EXPECT_EQ(RunGroups(group), (std::vector<std::string>{"3", "10", "100"}));
    // Every RunGroups feeds all the calls, whichever memo it shows. The running sum already stands
    // at 113 here and would show 116 for the first group if it were not cleared.
    List.ClearValues();
    EXPECT_EQ(RunGroups(running), (std::vector<std::string>{"3", "13", "113"}));
    List.ClearValues();  // between two passes: running totals start again too
    EXPECT_EQ(Show(running), "0");
    EXPECT_EQ(RunGroups(rows), (std::vector<std::string>{"2", "3", "4"}));
    // Calls are listed in the order of their memos, so item 1 belongs to Running1.
    EXPECT_TRUE(List.Items(1).IsRunningTotal);
}

TEST_F(AggregateTest, RowsOfAnInvisibleBandCountOnlyWithBitZero) {
    Amounts({Variant(1), Variant(2), Variant(4)});
    auto* visible = Memo(Footer, "Visible1", "[SUM(<Dset.\"Amount\">)] [COUNT()]");
    auto* all = Memo(Footer, "All1", "[SUM(<Dset.\"Amount\">, MasterData1, 1)] [COUNT(MasterData1, 1)]");
    Prepare();
    // Visibility is set before AddValues looks at the band, so the row with 2 is fed hidden. The
    // plain calls see 1 + 4 in two rows, those with flag 1 see 1 + 2 + 4 in three.
    Run([&] { Master->SetVisible(Ds.Value("Amount").AsInteger() != 2); });
    EXPECT_EQ(Show(visible), "5 2");
    EXPECT_EQ(Show(all), "7 3");
}

// While rows are kept together, a page footer call gathers them apart from its shown total, since
// they may end up on the next page. The data footer takes them at once and is untouched by the
// page change.
TEST_F(AggregateTest, PageFooterCountsKeptRowsWhereTheyAppear) {
    Amounts({Variant(1), Variant(2), Variant(3), Variant(4), Variant(5)});
    auto* page = Memo(PageFooter, "PageSum", "[SUM(<Dset.\"Amount\">)]/[COUNT()]");
    auto* total = Memo(Footer, "Total", "[SUM(<Dset.\"Amount\">)]/[COUNT()]");
    Prepare();
    ASSERT_EQ(List.Count(), 4);
    for (int i = 0; i < List.Count(); ++i)
        EXPECT_EQ(List.Items(i).IsPageFooter, List.Items(i).ParentBand == PageFooter);
    Ds.First();
    // Feeds the current row and steps to the next, so the test can place keeping calls between
    // rows.
    auto row = [&] {
        List.AddValues(Master);
        Ds.Next();
    };
    row();
    row();
    List.StartKeeping();  // rows 3 and 4 are kept together and move on
    row();
    row();
    EXPECT_EQ(Show(page), "3/2");
    // The reset comes before EndKeeping, as at a page change: it clears the 3/2 of the finished
    // page but not the kept 3 + 4. EndKeeping then moves those to the new page, giving 7/2, and
    // row 5 makes it 12/3.
    List.ResetBand(PageFooter);
    List.EndKeeping();
    EXPECT_EQ(Show(page), "7/2");
    row();
    EXPECT_EQ(Show(page), "12/3");
    EXPECT_EQ(Show(total), "15/5");
}

// The page total is still empty when the kept values join it, so they must replace it. Comparing
// with its displayed 0 would give a minimum of 0 instead of 3.
TEST_F(AggregateTest, KeepingAnEmptyFooterTakesTheKeptValues) {
    Amounts({Variant(5), Variant(3)});
    auto* page = Memo(PageFooter, "PageMin", "[MIN(<Dset.\"Amount\">)] [MAX(<Dset.\"Amount\">)]");
    Prepare();
    List.StartKeeping();
    List.StartKeeping();  // already keeping: the kept values stay
    Run();
    EXPECT_EQ(Show(page), "0 0");
    List.EndKeeping();
    EXPECT_EQ(Show(page), "3 5");
    List.EndKeeping();  // not keeping: nothing changes
    EXPECT_EQ(Show(page), "3 5");
}

// Two true rows must give 2 and a maximum of 1. If true went in as -1, as OLE variants store it,
// the results would be -2 and 0.
TEST_F(AggregateTest, BooleanTrueSumsAsOne) {
    Rows({{Variant(AnsiString("a")), Variant(0), Variant(true)},
          {Variant(AnsiString("a")), Variant(0), Variant(false)},
          {Variant(AnsiString("a")), Variant(0), Variant(true)}});
    auto* sum = Memo(Footer, "Sum1", "[SUM(<Dset.\"ok\">)] [MAX(<Dset.\"ok\">)]");
    Prepare();
    Run();
    EXPECT_EQ(Show(sum), "2 1");
}

// Calls on headers and on the data band itself are not collected. Calculating one yields Null, and
// the memo shows an empty text rather than 0.
TEST_F(AggregateTest, HeaderCallsHaveNoAccumulator) {
    Amounts({Variant(1), Variant(2)});
    auto* group = Memo(GroupHeader, "InHeader", "[SUM(<Dset.\"Amount\">)]");
    Memo(Header, "InDataHeader", "[SUM(<Dset.\"Amount\">)]");
    Memo(Master, "InData", "[SUM(<Dset.\"Amount\">)]");
    Prepare();
    EXPECT_EQ(List.Count(), 0);
    Run();
    // Calc does not pass through Show, so the test sets the current band itself and clears it
    // afterwards.
    CurBand = GroupHeader;
    EXPECT_TRUE(Report.Calc("SUM(<Dset.\"Amount\">)").IsNull());
    CurBand = nullptr;
    EXPECT_EQ(Show(group), "");
}

// The two calls have the same text, so only the band being shown tells them apart. Resetting the
// group footer after each group must leave the data footer's 1 + 2 = 3 alone.
TEST_F(AggregateTest, IdenticalCallsInTwoFootersReadTheirOwn) {
    Rows({{Variant(AnsiString("a")), Variant(1), Variant(false)},
          {Variant(AnsiString("b")), Variant(2), Variant(false)}});
    auto* group = Memo(GroupFooter, "G", "[SUM(<Dset.\"Amount\">)]");
    auto* total = Memo(Footer, "F", "[SUM(<Dset.\"Amount\">)]");
    Prepare();
    ASSERT_EQ(List.Count(), 2);
    EXPECT_EQ(RunGroups(group), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Show(total), "3");
}

// The amounts only supply two rows. The memo's text is turned into the code page of its font, so
// the two Greek letters are two bytes and each row adds 2, giving 4. Left in UTF-8 they would be
// four bytes and give 8.
TEST_F(AggregateTest, CallsReadThroughTheMemoFontCodePage) {
    Amounts({Variant(1), Variant(2)});
    auto* greek = Memo(Footer, "Greek", "[SUM(Length('\xCE\xB1\xCE\xB2'))]");  // alpha beta
    greek->Font()->SetCharset(161);
    Prepare();
    ASSERT_EQ(List.Count(), 1);
    EXPECT_EQ(List.Items(0).Expression, "Length('\xE1\xE2')");
    Run();
    EXPECT_EQ(Show(greek), "4");
}

// Takes the row with 4 out of both calls: "7 3" goes back to "3 2".
TEST_F(AggregateTest, UndoPutsTheLastValueBack) {
    Amounts({Variant(1), Variant(2), Variant(4)});
    auto* sum = Memo(Footer, "Sum1", "[SUM(<Dset.\"Amount\">)] [COUNT()]");
    Prepare();
    Run();
    List.UndoLastValues(Master);
    EXPECT_EQ(Show(sum), "3 2");
    List.UndoLastValues(GroupFooter);  // feeds nothing
    EXPECT_EQ(Show(sum), "3 2");
}

// Default is the data band a call gets when it names none. A footer takes the band it is linked
// to, a child band follows the band it hangs on, and page-level bands take the page's data band.
TEST_F(AggregateTest, BandsThatAreScanned) {
    auto* detail = Add<TfrxDetailData>(Page, "DetailData1");
    auto* detailFooter = Add<TfrxFooter>(Page, "Footer2");
    auto* footerChild = Add<TfrxChild>(Page, "Child1");
    auto* groupChild = Add<TfrxChild>(Page, "Child2");
    auto* summary = Add<TfrxReportSummary>(Page, "ReportSummary1");
    auto* columnFooter = Add<TfrxColumnFooter>(Page, "ColumnFooter1");
    auto* title = Add<TfrxReportTitle>(Page, "ReportTitle1");
    Master->EditState().SubBands = {detail};
    detail->EditState().Footer = detailFooter;
    Footer->SetChild(footerChild);
    GroupFooter->SetChild(groupChild);
    struct TCase {
        TfrxBand* Band;
        TfrxBand* Default;  // none: not scanned
    };
    const std::vector<TCase> cases = {{Footer, Master},       {footerChild, Master}, {GroupFooter, Master},
                                      {groupChild, Master},   {detailFooter, detail}, {PageFooter, Master},
                                      {summary, Master},      {columnFooter, Master}, {title, nullptr},
                                      {Master, nullptr},      {detail, nullptr},      {Header, nullptr},
                                      {GroupHeader, nullptr}};
    int n = 0;
    // One call on each band, so each scanned band gives exactly one item.
    for (const TCase& c : cases) Memo(c.Band, ("M" + std::to_string(n++)).c_str(), "[COUNT()]");
    Prepare();
    std::vector<std::pair<TfrxBand*, TfrxBand*>> found, expected;
    for (int i = 0; i < List.Count(); ++i) found.emplace_back(List.Items(i).ParentBand, List.Items(i).DataBand);
    for (const TCase& c : cases)
        if (c.Default) expected.emplace_back(c.Band, c.Default);
    // Both lists are sorted because only the pairs matter here, not the order in which bands are
    // scanned.
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);

    // Without a horizontal data band the page-level bands are not scanned.
    Page->SubBands.clear();
    // Moving Master to the vertical bands leaves its own footers and groups reachable.
    Page->VSubBands = {Master};
    List.ClearAll();
    List.CollectPage(Page);
    // Eight of the bands above were scanned; without PageFooter, summary and columnFooter five are
    // left.
    EXPECT_EQ(List.Count(), 5);
}

TEST_F(AggregateTest, CallsFoundInMemoTexts) {
    // Variables are followed by name: Wrapper leads to TotalVar and from there to its SUM. Loop
    // names itself, so the search has to stop at a variable it is already following.
    TfrxVariables vars(&Report.Variables());
    vars.Set("TotalVar", Variant(AnsiString("SUM(<Dset.\"Amount\">)")));
    vars.Set("Wrapper", Variant(AnsiString(" TotalVar ")));
    vars.Set("Loop", Variant(AnsiString("Loop + 1")));
    vars.Set("FieldVar", Variant(AnsiString("Dset.\"Amount\"")));
    vars.Set("Empty", Variant::Null());
    struct TCase {
        const char* Text;
        std::vector<std::string> Calls;
    };
    // A call is a function name directly followed by a bracket, so "SUM (1)" and "MySum(1)" do not
    // count, though a digit, dot or equals sign may stand before the name. Quoted text is skipped,
    // and a quoted ")" does not close a call. A call inside another is reported only as part of
    // the outer one, and an unclosed call is dropped.
    const std::vector<TCase> cases = {
        {"[SUM(<Dset.\"Amount\">)]", {"SUM(<Dset.\"Amount\">)"}},
        {"Total [Sum(<Dset.\"Amount\">) + 1] of [count()]", {"Sum(<Dset.\"Amount\">)", "count()"}},
        {"[ SUM( 1 ) ]", {"SUM( 1 )"}},
        {"['SUM(1)' + \"MAX(2)\"]", {}},
        {"[MySum(1)] [SUM (1)] [SUM]", {}},
        {"SUM(1) outside brackets", {}},
        {"[x.SUM(1)] [3MAX(2)] [a=MIN(3)]", {"SUM(1)", "MAX(2)", "MIN(3)"}},
        {"[IIF(<Dset.\"ok\">, MAX(<Dset.\"Amount\">), MIN(<Dset.\"Amount\">))]",
         {"MAX(<Dset.\"Amount\">)", "MIN(<Dset.\"Amount\">)"}},
        {"[<COUNT(MasterData1)>]", {"COUNT(MasterData1)"}},
        {"[AVG(Length(')'), MasterData1)]", {"AVG(Length(')'), MasterData1)"}},
        {"[SUM(1)] [[Page] SUM(2)]", {"SUM(1)", "SUM(2)"}},
        {"[SUM(SUM(1))]", {"SUM(SUM(1))"}},
        {"[SUM(1]", {}},
        {"[Dset.\"Amount\"]", {}},
        {"[TotalVar]", {"SUM(<Dset.\"Amount\">)"}},
        {"[Wrapper]", {"SUM(<Dset.\"Amount\">)"}},
        {"[TotalVar * 2]", {"SUM(<Dset.\"Amount\">)"}},
        {"[Loop] [FieldVar] [Empty]", {}},
        {"[SUM(1) #n%2,2f]", {"SUM(1)"}},
    };
    for (const TCase& c : cases) {
        Footer->Clear();
        Memo(Footer, "Memo1", c.Text);
        List.ClearAll();
        // Collecting needs only the texts, so no script is prepared and no rows are fed.
        List.CollectPage(Page);
        EXPECT_EQ(CallTexts(), c.Calls) << c.Text;
    }

    Footer->Clear();
    // A memo that allows no expressions gives no calls. With delimiters of its own, square
    // brackets are plain text, so of the second memo only SUM(2) is found.
    auto* off = Memo(Footer, "Off", "[SUM(1)]");
    off->AllowExpressions = false;
    auto* own = Memo(Footer, "Own", "<%SUM(2)%> [SUM(3)]");
    own->SetExpressionDelimiters("<%,%>");
    List.ClearAll();
    List.CollectPage(Page);
    EXPECT_EQ(CallTexts(), (std::vector<std::string>{"SUM(2)"}));
}

// The arguments are expression, band and flags; COUNT has no expression and starts with the band.
// Bit 0 of the flags takes in invisible rows, bit 1 makes a running total, so 3 sets both.
TEST_F(AggregateTest, ArgumentsOfACall) {
    Memo(Footer, "Memo1",
                   "[COUNT(MasterData1, 3)] [SUM( <Dset.\"Amount\"> , Nope)] [MAX(1, Footer1, 1)] [MIN(1, Memo1)] "
                   "[AVG(IIF(1 > 0, 1, 2), , -2)]");
    Prepare();
    ASSERT_EQ(List.Count(), 5);
    const TfrxAggregateItem& count = List.Items(0);
    EXPECT_EQ(count.FuncKind, agCount);
    EXPECT_EQ(count.Expression, "");
    EXPECT_EQ(count.DataBand, Master);
    EXPECT_TRUE(count.CountInvisibleBands);
    EXPECT_TRUE(count.IsRunningTotal);
    EXPECT_EQ(count.MemoName, "Memo1");
    EXPECT_EQ(count.ParentBand, Footer);
    EXPECT_EQ(List.Items(1).Expression, "<Dset.\"Amount\">");
    EXPECT_EQ(List.Items(1).DataBand, Master);  // no such band: the default
    // The band named need not be a data band; a footer is accepted as it stands.
    EXPECT_EQ(List.Items(2).DataBand, Footer);
    EXPECT_TRUE(List.Items(2).CountInvisibleBands);
    EXPECT_FALSE(List.Items(2).IsRunningTotal);
    EXPECT_EQ(List.Items(3).DataBand, Master);  // not a band: the default
    EXPECT_EQ(List.Items(4).FuncKind, agAvg);
    // Commas inside nested brackets do not split the arguments, and the empty second one stands
    // for no band.
    EXPECT_EQ(List.Items(4).Expression, "IIF(1 > 0, 1, 2)");
    // -2 has bit 0 clear and all higher bits set, so it means running but without invisible rows.
    EXPECT_FALSE(List.Items(4).CountInvisibleBands);
    EXPECT_TRUE(List.Items(4).IsRunningTotal);
}

// Asks the list directly, without a memo. A call is found only if the band shown, kind,
// expression, data band and both flag bits agree; otherwise the answer is Null and not 0.
TEST_F(AggregateTest, FindValueMatchesKindExpressionBandAndFlags) {
    Amounts({Variant(2), Variant(3)});
    Memo(Footer, "Memo1", "[SUM(<Dset.\"Amount\">)] [SUM(<Dset.\"Amount\">, MasterData1, 1)] [COUNT()]");
    Prepare();
    Run();
    const AnsiString expr = "<Dset.\"Amount\">";
    struct TCase {
        TfrxBand* Cur;
        const char* Name;
        AnsiString Expr;
        TfrxBand* Band;
        int Flags;
        const char* Expect;  // none: Null
    };
    // Case and outer spaces of the expression do not matter, and no band means the default one,
    // Master. Flags 5 is binary 101, so it reads as 1 and finds the second call. A name that is no
    // known function is looked up as COUNT.
    for (const TCase& c : {TCase{Footer, "SUM", expr, nullptr, 0, "5"},
                           TCase{Footer, "sum", " <DSET.\"amount\"> ", nullptr, 0, "5"},
                           TCase{Footer, "SUM", expr, Master, 0, "5"},
                           TCase{Footer, "SUM", expr, Footer, 0, nullptr},
                           TCase{Footer, "SUM", expr, nullptr, 1, "5"},
                           TCase{Footer, "SUM", expr, nullptr, 2, nullptr},
                           TCase{Footer, "SUM", expr, nullptr, 5, "5"},  // only bits 0 and 1 count
                           TCase{Footer, "MAX", expr, nullptr, 0, nullptr},
                           TCase{Footer, "SUM", "<Dset.\"ok\">", nullptr, 0, nullptr},
                           TCase{GroupFooter, "SUM", expr, nullptr, 0, nullptr},
                           TCase{Footer, "COUNT", "", nullptr, 0, "2"},
                           TCase{Footer, "ANYTHING", "", nullptr, 0, "2"}}) {
        const Variant v = List.FindValue(c.Cur, 0, c.Name, c.Expr, c.Band, c.Flags);
        if (c.Expect) EXPECT_EQ(v.AsString(), c.Expect) << c.Name << " " << c.Expr << " " << c.Flags;
        else EXPECT_TRUE(v.IsNull()) << c.Name << " " << c.Expr << " " << c.Flags;
    }
}

TEST_F(AggregateTest, VerticalColumnsKeepTheirOwnTotals) {
    auto* vband = Add<TfrxMasterData>(Page, "MasterData2");
    vband->Vertical = true;
    vband->SetDataSet(&Ds);
    Page->VSubBands = {vband};
    Amounts({Variant(1), Variant(2), Variant(4)});
    auto* moved = Memo(vband, "Moved", "[SUM(<Dset.\"Amount\">)] [AVG(<Dset.\"Amount\">)] [COUNT()]");
    // The memo sits on the vertical band but its calls belong to the footer it came from. One that
    // came from a header stays with the vertical band, since headers are not scanned.
    moved->SetOriginalBand(Footer);
    auto* own = Memo(vband, "Own", "[SUM(<Dset.\"Amount\">)]");
    auto* header = Memo(vband, "FromHeader", "[SUM(<Dset.\"Amount\">)]");
    header->SetOriginalBand(Header);
    Prepare();
    ASSERT_EQ(List.Count(), 5);
    EXPECT_EQ(List.Items(0).ParentBand, Footer);
    EXPECT_EQ(List.Items(3).ParentBand, vband);
    EXPECT_EQ(List.Items(4).ParentBand, vband);
    int column = 0;
    // Columns alternate 1, 2, 1, so column 1 gets 1 and 4 (sum 5, average 2,5, two rows) and
    // column 2 gets only 2.
    for (Ds.First(); !Ds.Eof(); Ds.Next()) List.AddValues(vband, column++ % 2 + 1);
    // Show would pick the vertical band the memo sits on, where these calls are not listed, so
    // Footer is set by hand each time.
    CurBand = Footer;
    EXPECT_EQ(Show(moved, 1), "5 2,5 2");
    CurBand = Footer;
    EXPECT_EQ(Show(moved, 2), "2 2 1");
    CurBand = Footer;
    EXPECT_EQ(Show(moved, 3), "0 0 0");
    CurBand = Footer;
    EXPECT_EQ(Show(moved, 0), "0 0 0");  // the horizontal totals saw nothing
    EXPECT_EQ(Show(own, 2), "2");
    // Clears the footer's totals in its columns, while the call owned by the vertical band keeps
    // its 5.
    List.ResetBand(Footer);
    CurBand = Footer;
    EXPECT_EQ(Show(moved, 1), "0 0 0");
    EXPECT_EQ(Show(own, 1), "5");

    // The loop above ran to the end, so the source is put back on a record before feeding again.
    Ds.First();
    // 1000 is the highest column accepted; 1001 must raise the index error.
    EXPECT_NO_THROW(List.AddValues(vband, 1000));
    try {
        List.AddValues(vband, 1001);
        FAIL() << "no error";
    } catch (const EVariantError& e) {
        EXPECT_EQ(e.Message(), msg::ArrayIndexOutOfBounds);
    }
}

// The flags are read as plain decimal text while the calls are collected, so a hexadecimal "$2" or
// a sum is refused before any row is fed.
TEST_F(AggregateTest, FlagsThatAreNotADecimalInteger) {
    for (const char* flags : {"x", "$2", "1+1", "2.0"}) {
        Footer->Clear();
        Memo(Footer, "Memo1", (std::string("[SUM(1, , ") + flags + ")]").c_str());
        List.ClearAll();
        try {
            List.CollectPage(Page);
            // Unlike FAIL, this does not leave the test, so the remaining texts are still tried.
            ADD_FAILURE() << flags << ": no error";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), std::string("'") + flags + "' is not a valid integer value");
        }
    }
}

// The first row, 10 div 1, works; the second divides by zero in the middle of Run.
TEST_F(AggregateTest, AnExpressionThatFailsNamesItsMemo) {
    Amounts({Variant(1), Variant(0)});
    Memo(Footer, "Total", "[SUM(10 div <Dset.\"Amount\">)]");
    Prepare();
    // A marker value: the list may change CurObject while it calculates, but has to put it back
    // even when the expression throws.
    Report.CurObject = "Before";
    try {
        Run();
        FAIL() << "no error";
    } catch (const Exception& e) {
        // rfind from position 0 succeeds only if the message starts with the memo's name.
        EXPECT_EQ(std::string(e.Message()).rfind("Total: ", 0), 0u) << e.Message();
    }
    EXPECT_EQ(Report.CurObject, "Before");
    // The failure must also be on record in the report's own error list, with the same prefix.
    ASSERT_FALSE(Report.Errors().empty());
    EXPECT_EQ(Report.Errors().back().rfind("Total: ", 0), 0u);
}

}  // namespace
