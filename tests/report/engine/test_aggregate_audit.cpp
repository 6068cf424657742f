// Totals through whole preparations: what the footers, summaries and
// headers of a report show, and the calls the scan finds next to data
// field references.
#include "report/engine/frx_aggregate.h"
#include "platform/exception.h"
#include "report/model/frx_variables.h"
#include "tests/report/engine/engine_fixture.h"

namespace {

using V = std::vector<std::string>;

Variant S(const char* s) { return Variant(AnsiString(s)); }

// The memo texts of the bands whose name starts with Prefix, in order.
class AggregateRunTest : public EngineTest {
protected:
    // Keeps the DumpAll lines that start with Prefix and cuts each after its first colon, so
    // "F@70:11" gives "11". Lines without a colon are dropped, and a prefix that matches nothing
    // gives an empty list. The callers end the prefix in "@" so that it cannot match a band with a
    // longer name.
    V Shown(const std::string& Prefix) {
        V out;
        for (const std::string& l : DumpAll())
            if (l.rfind(Prefix, 0) == 0 && l.find(':') != std::string::npos) out.push_back(l.substr(l.find(':') + 1));
        return out;
    }
};

TEST_F(AggregateRunTest, GroupFootersSummaryAndHeaderInOneAndTwoPasses) {
    for (const bool doublePass : {false, true}) {
        SCOPED_TRACE(doublePass ? "double pass" : "single pass");
        // GoogleTest calls SetUp once for a test, so the loop makes a fresh report and fresh data
        // itself before each pass.
        R.reset();
        Data.clear();
        SetUp();
        // Nulls have to stay null here: taken as 0 they would pull the average of group x from 1,5
        // to 1 and its minimum from 1 to 0.
        R->EngineOptions()->ConvertNulls = false;
        R->EngineOptions()->DoublePass = doublePass;
        const Variant null = Variant::Null();
        Source("G", {"a", "v"},
               {{S("x"), Variant(1)}, {S("x"), Variant(2)}, {S("x"), null},
                {S("y"), Variant(5)}, {S("y"), null}, {S("y"), Variant(3)}});
        auto* gh = Band<TfrxGroupHeader>("GH", 10, 10);
        gh->Condition = "G.\"a\"";
        Memo(gh, "HM", "H[SUM(<G.\"v\">)]");
        auto* d = Band<TfrxMasterData>("D", 30, 10);
        d->SetDataSetName("G");
        auto* gf = Band<TfrxGroupFooter>("GF", 50, 10);
        Memo(gf, "GM", "[SUM(<G.\"v\">)] [AVG(<G.\"v\">)] [COUNT()] [MIN(<G.\"v\">)] [MAX(<G.\"v\">)]", 0, 10, 0, 200);
        // Flag 2 keeps a total running over the groups. Group x shows 3 and 3 rows; group y adds 8
        // and 3 rows and shows 11 and 6, while the memo beside it starts again and shows 8 and 3.
        Memo(gf, "GR", "[SUM(<G.\"v\">, D, 2)] [COUNT(D, 2)]", 0, 10, 200, 100);
        auto* f = Band<TfrxFooter>("F", 70, 10);
        Memo(f, "FM", "[SUM(<G.\"v\">)]");
        auto* s = Band<TfrxReportSummary>("S", 90, 10);
        // COUNT() takes all six rows, AVG only the four that hold a number: 11 / 4 = 2,75.
        Memo(s, "SM", "[COUNT()] [AVG(<G.\"v\">)]");
        ASSERT_TRUE(Build()) << Errors();
        // A header has no accumulator: its call shows nothing.
        EXPECT_EQ(Shown("GH@"), (V{"H", "H"}));
        // The bar separates the two memos of the band. A null row counts for COUNT() only: x has 3
        // rows but an average of 3 / 2.
        EXPECT_EQ(Shown("GF@"), (V{"3 1,5 3 1 2|3 3", "8 4 3 3 5|11 6"}));
        EXPECT_EQ(Shown("F@"), (V{"11"}));
        EXPECT_EQ(Shown("S@"), (V{"6 2,75"}));
    }
}

TEST_F(AggregateRunTest, RowsOfAHiddenDataBandCountOnlyWithBitZero) {
    Numbers("Nums", 4);
    Script({"procedure DB(Sender: TfrxComponent);", "begin", "  D.Visible := <Nums.\"n\"> <> 2;", "end;", "begin",
            "end."});
    auto* d = Band<TfrxMasterData>("D", 10, 10);
    d->SetDataSetName("Nums");
    d->OnBeforePrint = "DB";
    auto* f = Band<TfrxFooter>("F", 30, 10);
    // Row 2 is hidden, so the plain calls give 1 + 3 + 4 = 8 and 3 rows. Flag 1 takes the hidden
    // row in as well: 10 and 4 rows.
    Memo(f, "FM", "[SUM(<Nums.\"n\">)] [SUM(<Nums.\"n\">, D, 1)] [COUNT()] [COUNT(D, 1)]", 0, 10, 0, 300);
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(Shown("F@"), (V{"8 10 3 4"}));
    // A second preparation starts from new accumulators.
    ASSERT_TRUE(Build()) << Errors();
    // Totals left over from the first preparation would double these to 16 20 6 8.
    EXPECT_EQ(Shown("F@"), (V{"8 10 3 4"}));
}

TEST_F(AggregateRunTest, PageFooterCountsAKeptGroupOnThePageItMovesTo) {
    Source("G", {"a", "n"},
           {{S("x"), Variant(1)}, {S("y"), Variant(10)}, {S("y"), Variant(20)}, {S("y"), Variant(30)},
            {S("y"), Variant(40)}});
    Band<TfrxReportTitle>("T", 0, 300);
    auto* gh = Band<TfrxGroupHeader>("GH", 310, 10);
    gh->Condition = "G.\"a\"";
    // The title and group x fill 330 units. The header of y and its first row end at 350, but the
    // second row would pass the 357.95 left above the page footer, so the group has to move after
    // it has begun.
    gh->KeepTogether = true;
    auto* d = Band<TfrxMasterData>("D", 330, 10);
    d->SetDataSetName("G");
    auto* gf = Band<TfrxGroupFooter>("GF", 350, 10);
    Memo(gf, "GM", "g[SUM(<G.\"n\">)]");
    auto* pf = Band<TfrxPageFooter>("PF", 370, 20);
    Memo(pf, "PM", "p[SUM(<G.\"n\">)]/[COUNT()]");
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    EXPECT_EQ(Shown("GF@"), (V{"g1", "g100"}));
    // If the first row of y stayed counted on page one, the footers would read p11/2 and p90/3.
    EXPECT_EQ(Shown("PF@"), (V{"p1/1", "p100/4"}));
}

// The scan alone, on a report with one data source and a footer.
class AggregateScanTest : public EngineTest {
protected:
    TfrxMasterData* D = nullptr;
    TfrxFooter* F = nullptr;

    // No preparation runs in these tests, so the data set, the page's list of bands and the footer
    // of D are linked by hand. The base SetUp comes first because R exists only after it.
    void SetUp() override {
        EngineTest::SetUp();
        Numbers("Nums", 2);
        D = Band<TfrxMasterData>("D", 10, 10);
        D->SetDataSetName("Nums");
        D->SetDataSet(R->GetDataset("Nums"));
        F = Band<TfrxFooter>("F", 30, 10);
        Page->SubBands = {D};
        D->EditState().Footer = F;
    }
    V Calls(const char* Text) {
        // Clearing the footer leaves Text as the only text to scan, and the new list starts empty,
        // so a result holds no calls of an earlier text.
        F->Clear();
        Memo(F, "FM", Text);
        TfrxAggregateList list(R.get());
        list.CollectPage(Page);
        V calls;
        for (int i = 0; i < list.Count(); ++i) calls.push_back(list.Items(i).CallText);
        return calls;
    }
};

TEST_F(AggregateScanTest, ATextResolvedAsADataFieldHoldsNoCall) {
    struct TCase {
        const char* Text;
        V Calls;
    };
    // In the first text Nums stands before the period and quote, and the rest less its last
    // character is n" + SUM(1. That passes for a field name, although the source has no such
    // field, and SUM is not looked for. The second text shows that the source is found in lower
    // case too.
    for (const TCase& c : {
             // Split at the first period and quote: the rest less its last
             // character names the field, so the report never compiles these.
             TCase{"[Nums.\"n\" + SUM(1)]", {}},
             TCase{"[nums.\"n\"x SUM(1)]", {}},
             TCase{"[Nums.\"\" + SUM(1)]", {}},
             // No such data source, or no field name: an expression.
             TCase{"[Other.\"n\" + SUM(1)]", {"SUM(1)"}},
             TCase{"[<Nums.\"n\"> + SUM(1)]", {"SUM(1)"}},
             TCase{"[Nums.\"]", {}},
             TCase{"[SUM(<Nums.\"n\">)]", {"SUM(<Nums.\"n\">)"}},
         })
        EXPECT_EQ(Calls(c.Text), c.Calls) << c.Text;
}

TEST_F(AggregateScanTest, ACallGluedToAComparisonOrBracketIsFound) {
    struct TCase {
        const char* Text;
        V Calls;
    };
    // A ">" may close a field reference or belong to a comparison, and a call may follow either
    // one directly. In the fifth text the first ">" closes <Nums."n"> and the second is part of
    // ">=". The text need not be a valid expression: (1)SUM(2) is scanned as well.
    for (const TCase& c : {
             TCase{"[IIF(1>SUM(2), 1, 0)]", {"SUM(2)"}},
             TCase{"[IIF(1<SUM(2), 1, 0)]", {"SUM(2)"}},
             TCase{"[IIF(1<>SUM(2), 1, 0)]", {"SUM(2)"}},
             TCase{"[(1)SUM(2)]", {"SUM(2)"}},
             TCase{"[IIF(<Nums.\"n\">>=MAX(<Nums.\"n\">), 1, 0)]", {"MAX(<Nums.\"n\">)"}},
             TCase{"[a>b]", {}},
         })
        EXPECT_EQ(Calls(c.Text), c.Calls) << c.Text;
}

TEST_F(AggregateScanTest, ArgumentsPastTheThirdAndFlagTexts) {
    F->Clear();
    // The flags are bits: 1 sets CountInvisibleBands, 2 sets IsRunningTotal. "+2" reads as 2, and
    // "0003" as 3, which sets both. COUNT has no expression, so its band and flags stand one place
    // earlier. What follows the flags has no effect but stays in CallText.
    Memo(F, "FM", "[SUM(1, D, 1, junk)] [COUNT(D, +2, junk)] [MAX(1, , 0003)]");
    TfrxAggregateList list(R.get());
    list.CollectPage(Page);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_TRUE(list.Items(0).CountInvisibleBands);
    EXPECT_FALSE(list.Items(0).IsRunningTotal);
    EXPECT_EQ(list.Items(0).DataBand, D);
    EXPECT_EQ(list.Items(0).CallText, "SUM(1, D, 1, junk)");
    EXPECT_FALSE(list.Items(1).CountInvisibleBands);
    EXPECT_TRUE(list.Items(1).IsRunningTotal);
    EXPECT_TRUE(list.Items(2).CountInvisibleBands);
    EXPECT_TRUE(list.Items(2).IsRunningTotal);

    // Too large for an integer: the platform's conversion error.
    F->Clear();
    Memo(F, "FM", "[SUM(1, , 99999999999)]");
    TfrxAggregateList big(R.get());
    // Caught by hand because the message is compared too; FAIL() reports the case where nothing is
    // thrown.
    try {
        big.CollectPage(Page);
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'99999999999' is not a valid integer value");
    }
}

TEST_F(AggregateScanTest, ReadingAColumnAbove1000Fails) {
    F->Clear();
    Memo(F, "FM", "[COUNT()]");
    TfrxAggregateList list(R.get());
    list.CollectPage(Page);
    ASSERT_EQ(list.Count(), 1);
    // No row has been counted, so column 1000 reads as 0. Column 1001 is the first past the limit
    // and has to raise an error instead of reading as 0 too.
    EXPECT_EQ(list.FindValue(F, 1000, "COUNT", "", nullptr, 0).AsInteger(), 0);
    EXPECT_THROW(list.FindValue(F, 1001, "COUNT", "", nullptr, 0), EVariantError);
}

TEST_F(AggregateRunTest, TotalsThroughVariablesBooleansAndIgnoredDivisions) {
    Source("B", {"n", "ok"}, {{Variant(1), Variant(true)}, {Variant(0), Variant(false)}, {Variant(4), Variant(true)}});
    // The value of Tot is itself an expression, so the memo's first total is found only by looking
    // through the variable.
    TfrxVariables(&R->Variables()).Set("Tot", Variant(AnsiString("SUM(<B.\"n\">)")));
    R->EngineOptions()->IgnoreDevByZero = true;
    auto* d = Band<TfrxMasterData>("D", 10, 10);
    d->SetDataSetName("B");
    auto* f = Band<TfrxFooter>("F", 30, 10);
    // With the rows 1, 0 and 4, Tot is 5; each true value adds 1, which makes 2; 5 plus 3 rows is
    // 8; 1/1 + 1/4 is 1,25; and 5 / 3 is 1,66666666666667.
    Memo(f, "FM", "[Tot] [SUM(<B.\"ok\">)] [SUM(<B.\"n\">) + COUNT()] [SUM(1 / <B.\"n\">)] [AVG(<B.\"n\">, D)]", 0,
         10, 0, 377);
    ASSERT_TRUE(Build()) << Errors();
    // The row whose division failed adds nothing to the sum.
    EXPECT_EQ(Shown("F@"), (V{"5 2 8 1,25 1,66666666666667"}));
}

TEST_F(AggregateRunTest, ATotalWithoutAnExpressionEndsThePreparation) {
    Numbers("Nums", 2);
    Band<TfrxMasterData>("D", 10, 10)->SetDataSetName("Nums");
    Memo(Band<TfrxFooter>("F", 30, 10), "FM", "[SUM()]");
    EXPECT_FALSE(Build());
    ASSERT_FALSE(R->Errors().empty());
    // A backward search from position 0 can match only at the start, so the message has to begin
    // with the memo's name.
    EXPECT_EQ(R->Errors()[0].rfind("FM: ", 0), 0u) << Errors();
}

}  // namespace
