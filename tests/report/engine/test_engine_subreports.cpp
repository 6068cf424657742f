// Subreports: another page's data bands run inside a band, after it or
// printed on it.
#include "tests/report/engine/engine_fixture.h"

namespace {

using V = std::vector<std::string>;

// The fixture's own Page holds the client band; each subreport shows a further page made by
// ListPage. Expected strings read "Band@top:text|text", with tops rounded and measured from the
// page.
class SubreportTest : public EngineTest {
protected:
    // On is the band that hosts the subreport, and Left and Top are measured in it. The result is
    // returned so that a test can set PrintOnParent or visibility in the same statement.
    TfrxSubreport* Sub(TfrxBand* On, const char* Name, TfrxReportPage* Shows, Extended Left, Extended Top) {
        auto* s = TfrxComponent::Create<TfrxSubreport>(On);
        s->SetName(Name);
        s->SetBounds(Left, Top, 100, 10);
        s->SetPage(Shows);
        return s;
    }
    // A page whose master band lists Count rows named Prefix1.. of Height.
    TfrxReportPage* ListPage(const char* Name, const char* Band, const char* Data, int Count, Extended Height,
                             const std::string& Prefix) {
        // Data names both the data set and the field in the memo's text: "Ord" with the prefix "o"
        // gives o[Ord."n"], which prints o1, o2 and so on. Tests that call this more than once use
        // a new name each time.
        TfrxReportPage* p = AddPage(Name);
        Numbers(Data, Count);
        // The parameter Band hides the fixture's method of that name, so the call has to be
        // qualified.
        auto* b = EngineTest::Band<TfrxMasterData>(Band, 0, Height, p);
        b->SetDataSetName(Data);
        Memo(b, (std::string(Band) + "M").c_str(), Prefix + "[" + Data + ".\"n\"]", 0, Height);
        return p;
    }
    TfrxMasterData* Clients(int Count) {
        Numbers("Cli", Count);
        auto* b = Band<TfrxMasterData>("Client", 0, 20);
        b->SetDataSetName("Cli");
        Memo(b, "CM", "client [Cli.\"n\"]");
        return b;
    }
    // The left of every band of page I named Name.
    std::vector<long> Lefts(int I, const std::string& Name) {
        std::vector<long> out;
        const V d = Dump(I);
        TfrxReportPage* p = R->PreviewPages()->PageAt(I);
        size_t k = 0;
        for (TfrxComponent* c : p->Children())
            if (auto* b = dynamic_cast<TfrxBand*>(c)) {
                // k has to advance for every band, matching or not, or the pairs would shift. The
                // "@" keeps "Order" from matching a longer name.
                if (d[k++].starts_with(Name + "@")) out.push_back(std::lround(static_cast<double>(b->Left())));
            }
        return out;
    }
};

// The subreport lies at 5 in a band of 20, so its rows start beside the client's own text. They
// end at 5 + 3 * 15 = 50, and that, not the band's bottom at 20, is where the second client goes.
TEST_F(SubreportTest, RunsAfterItsBandAtItsPlaceAndTheEngineGoesOnBelow) {
    TfrxMasterData* client = Clients(2);
    Sub(client, "Sub1", ListPage("Orders", "Order", "Ord", 3, 15, "o"), 50, 5);
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(DumpAll(), (V{"Client@0:client 1", "Order@5:o1", "Order@20:o2", "Order@35:o3", "Client@50:client 2",
                            "Order@55:o1", "Order@70:o2", "Order@85:o3"}));
    EXPECT_EQ(Lefts(0, "Order"), (std::vector<long>(6, 50)));
    EXPECT_EQ(Lefts(0, "Client"), (std::vector<long>{0, 0}));
}

// If the Orders page also ran by itself, its row would turn up a second time in the dump.
TEST_F(SubreportTest, APageOfASubreportIsNotRunOnItsOwn) {
    TfrxMasterData* client = Clients(1);
    Sub(client, "Sub1", ListPage("Orders", "Order", "Ord", 1, 15, "o"), 0, 20);
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(DumpAll(), (V{"Client@0:client 1", "Order@20:o1"}));
}

// A 24th order would end at 380, past 377.95. On page 2 the second client's orders start at 125,
// where 16 fit; the remaining 14 make the third page.
TEST_F(SubreportTest, DataOverTwoPagesLeaveTheEngineAtTheirEndOnTheSecondPage) {
    TfrxMasterData* client = Clients(2);
    Sub(client, "Sub1", ListPage("Orders", "Order", "Ord", 30, 15, "o"), 0, 20);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 3);
    // Page 1: the client and 23 orders (20 + 23 * 15 = 365); page 2: the
    // other 7, the second client below them and 16 of its orders.
    const V p2 = Dump(1);
    ASSERT_EQ(p2.size(), 24u);
    EXPECT_EQ(p2.front(), "Order@0:o24");
    EXPECT_EQ(p2[6], "Order@90:o30");
    EXPECT_EQ(p2[7], "Client@105:client 2");
    EXPECT_EQ(p2[8], "Order@125:o1");
}

// Both subreports start at 20: the engine goes back up for the second one. The first ends at 50
// and the second at 80, and the next client starts at the greater of the two.
TEST_F(SubreportTest, OfTwoSubreportsTheEngineContinuesAfterTheLongerOne) {
    TfrxMasterData* client = Clients(2);
    Sub(client, "Left", ListPage("P2", "Short", "S", 2, 15, "s"), 0, 20);
    Sub(client, "Right", ListPage("P3", "Long", "L", 4, 15, "l"), 150, 20);
    ASSERT_TRUE(Build()) << Errors();
    const V all = DumpAll();
    ASSERT_EQ(all.size(), 14u);
    EXPECT_EQ(all[0], "Client@0:client 1");
    EXPECT_EQ(all[1], "Short@20:s1");
    EXPECT_EQ(all[3], "Long@20:l1");
    EXPECT_EQ(all[6], "Long@65:l4");
    EXPECT_EQ(all[7], "Client@80:client 2");
    EXPECT_EQ(Lefts(0, "Long"), (std::vector<long>(8, 150)));
}

// Here the last subreport to run ends at 50 and the first at 80. A footer at 50 would mean that
// the engine kept the last end instead of the greatest.
TEST_F(SubreportTest, TheLongerOneWinsAlsoWhenItIsTheFirst) {
    TfrxMasterData* client = Clients(1);
    Sub(client, "Left", ListPage("P2", "Long", "L", 4, 15, "l"), 0, 20);
    Sub(client, "Right", ListPage("P3", "Short", "S", 2, 15, "s"), 150, 20);
    Memo(Band<TfrxFooter>("Foot", 40, 10), "F", "end");
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(DumpAll().back(), "Foot@80:end");
}

// The client band is set to stretch, as it has to take in the rows printed on it.
TEST_F(SubreportTest, PrintedOnTheParentItGrowsTheHostBand) {
    TfrxMasterData* client = Clients(2);
    client->Stretched = true;
    Sub(client, "Sub1", ListPage("Orders", "Order", "Ord", 3, 15, "o"), 30, 20)->PrintOnParent = true;
    ASSERT_TRUE(Build()) << Errors();
    // No order bands of their own: the orders' memos are in the client band,
    // which grows to 20 + 3 * 15.
    EXPECT_EQ(DumpAll(), (V{"Client@0:client 1|o1|o2|o3", "Client@65:client 2|o1|o2|o3"}));
    TfrxReportPage* p = R->PreviewPages()->PageAt(0);
    auto* band = dynamic_cast<TfrxBand*>(p->Children()[0]);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(std::lround(static_cast<double>(band->Height())), 65);
    std::vector<std::pair<long, long>> at;
    for (TfrxComponent* c : band->Children())
        at.emplace_back(std::lround(static_cast<double>(c->Left())), std::lround(static_cast<double>(c->Top())));
    // Places within the band: the client's memo first, then the orders at the subreport's left of
    // 30 and at 20 plus 15 for each row.
    EXPECT_EQ(at, (std::vector<std::pair<long, long>>{{0, 0}, {30, 20}, {30, 35}, {30, 50}}));
    // The template keeps its own objects only.
    EXPECT_EQ(client->Children().size(), 2u);
}

// Orders start at 20. The inner subreport lies at 15 in its order, so items print at 35 and 45 and
// end at 55, where the second order starts. Its items follow at 70 and 80.
TEST_F(SubreportTest, NestedSubreportsRunInsideEachOther) {
    TfrxMasterData* client = Clients(1);
    TfrxReportPage* orders = ListPage("Orders", "Order", "Ord", 2, 15, "o");
    auto* order = static_cast<TfrxBand*>(orders->FindObject("Order"));
    order->SetHeight(20);
    Sub(order, "Inner", ListPage("Items", "Item", "It", 2, 10, "i"), 40, 15);
    Sub(client, "Outer", orders, 20, 20);
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(DumpAll(), (V{"Client@0:client 1", "Order@20:o1", "Item@35:i1", "Item@45:i2", "Order@55:o2",
                            "Item@70:i1", "Item@80:i2"}));
    // The inner subreport is offset by both lefts.
    EXPECT_EQ(Lefts(0, "Item"), (std::vector<long>(4, 60)));
}

// The inner rows have to be on the order, and the order grown, before the client can take it in
// with its right height. All texts therefore end up in one client band, in the order in which they
// ran.
TEST_F(SubreportTest, NestedOnTheParentBothHostsGrow) {
    TfrxMasterData* client = Clients(1);
    client->Stretched = true;
    TfrxReportPage* orders = ListPage("Orders", "Order", "Ord", 2, 15, "o");
    auto* order = static_cast<TfrxBand*>(orders->FindObject("Order"));
    order->Stretched = true;
    Sub(order, "Inner", ListPage("Items", "Item", "It", 2, 10, "i"), 40, 15)->PrintOnParent = true;
    Sub(client, "Outer", orders, 20, 20)->PrintOnParent = true;
    ASSERT_TRUE(Build()) << Errors();
    // Each order grows to 15 + 20; the client to 20 + 2 * 35.
    EXPECT_EQ(DumpAll(), (V{"Client@0:client 1|o1|i1|i2|o2|i1|i2"}));
    auto* band = dynamic_cast<TfrxBand*>(R->PreviewPages()->PageAt(0)->Children()[0]);
    EXPECT_EQ(std::lround(static_cast<double>(band->Height())), 90);
}

// The subreport is given the very page its band lies on, which would run without end. No page is
// prepared, so the check comes before any printing.
TEST_F(SubreportTest, ASubreportOfItsOwnPageIsAnError) {
    TfrxMasterData* client = Clients(1);
    Sub(client, "Self", Page, 0, 0);
    EXPECT_FALSE(Build());
    EXPECT_TRUE(HasError("Subreport Self runs the page it lies on")) << Errors();
    EXPECT_EQ(Pages(), 0);
}

// A runs B and B runs A again. Both links of the cycle are reported, but ToA is not: it leads into
// the cycle without being part of it.
TEST_F(SubreportTest, SubreportsThatFormACycleAreAnError) {
    TfrxMasterData* client = Clients(1);
    TfrxReportPage* a = ListPage("A", "ABand", "AD", 1, 15, "a");
    TfrxReportPage* b = ListPage("B", "BBand", "BD", 1, 15, "b");
    Sub(client, "ToA", a, 0, 0);
    Sub(static_cast<TfrxBand*>(a->FindObject("ABand")), "ToB", b, 0, 0);
    Sub(static_cast<TfrxBand*>(b->FindObject("BBand")), "BackToA", a, 0, 0);
    EXPECT_FALSE(Build());
    EXPECT_TRUE(HasError("Subreport ToB runs page B, which leads back")) << Errors();
    EXPECT_TRUE(HasError("Subreport BackToA runs page A, which leads back")) << Errors();
    EXPECT_FALSE(HasError("Subreport ToA ")) << Errors();
}

// The client and 40 orders take 20 + 40 * 15 = 620, more than a normal page of 377.95. The last
// order starts at 605, and the page ends where it ends.
TEST_F(SubreportTest, AnEndlessHeightPageTakesTheSubreportsLength) {
    Page->EndlessHeight = true;
    TfrxMasterData* client = Clients(1);
    Sub(client, "Sub1", ListPage("Orders", "Order", "Ord", 40, 15, "o"), 0, 20);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 1);
    EXPECT_EQ(Dump(0).back(), "Order@605:o40");
    EXPECT_EQ(R->PreviewPages()->PageSize(0).second, 620);
}

TEST_F(SubreportTest, AnInvisibleSubreportDoesNotRun) {
    TfrxMasterData* client = Clients(1);
    Sub(client, "Sub1", ListPage("Orders", "Order", "Ord", 2, 15, "o"), 0, 20)->SetVisible(false);
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(DumpAll(), (V{"Client@0:client 1"}));
}

// The expression gives -1 for order 1 and divides by zero for order 2, so the run fails when rows
// have already been printed on the client.
TEST_F(SubreportTest, AFailedRunOnTheParentLeavesTheTemplateAsItWas) {
    TfrxMasterData* client = Clients(1);
    TfrxReportPage* orders = ListPage("Orders", "Order", "Ord", 3, 15, "o");
    Memo(static_cast<TfrxBand*>(orders->FindObject("Order")), "Bad", "[1 div (<Ord.\"n\"> - 2)]", 0, 10, 200);
    Sub(client, "Sub1", orders, 0, 20)->PrintOnParent = true;
    EXPECT_FALSE(Build());
    EXPECT_FALSE(R->Errors().empty());
    // Both templates must hold just what the test put there: memo and subreport here, two memos in
    // the order band.
    EXPECT_EQ(client->Children().size(), 2u);
    EXPECT_EQ(orders->FindObject("Order")->Children().size(), 2u);
}

// The second client ends at 340 and leaves room for two orders. The other 18 go to page 2, the
// last at 17 * 15 = 255. Pages of the first pass must not add to the count.
TEST_F(SubreportTest, BothPassesOfADoublePassReportLayTheSubreportsAlike) {
    R->EngineOptions()->DoublePass = true;
    TfrxMasterData* client = Clients(2);
    Sub(client, "Sub1", ListPage("Orders", "Order", "Ord", 20, 15, "o"), 0, 20);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    EXPECT_EQ(Dump(1).back(), "Order@255:o20");
}

// After the first subreport has gone on to page 2, the second starts again on page 1 and, when
// that is full, uses the existing page 2. A third page or a second header would show that it made
// its own.
TEST_F(SubreportTest, TwoSubreportsOverTwoPagesShareThePagesTheFirstMade) {
    Memo(Band<TfrxPageHeader>("PH", 100, 10), "H", "head [Page#]");
    TfrxMasterData* client = Clients(1);
    client->SetTop(20);
    Sub(client, "Left", ListPage("P2", "Long", "L", 30, 15, "l"), 0, 20);
    Sub(client, "Right", ListPage("P3", "Short", "S", 26, 15, "s"), 150, 20);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    // Below the header (10) and the client (20): 23 rows of 15 on the first page.
    const V p2 = Dump(1);
    // The header, orders 24 to 30 of the long list and 24 to 26 of the short one, both starting
    // right below the header.
    ASSERT_EQ(p2.size(), 1u + 7u + 3u);
    EXPECT_EQ(p2[0], "PH@0:head 2");
    EXPECT_EQ(p2[1], "Long@10:l24");
    EXPECT_EQ(p2[8], "Short@10:s24");
    EXPECT_EQ(p2[10], "Short@40:s26");
}

// The memo is designed from 20 to 30 and the subreport at 35, below it, so any growth of the memo
// must push the subreport down.
TEST_F(SubreportTest, ASubreportBelowAGrowingMemoRunsWhereTheMemoPushedIt) {
    TfrxMasterData* client = Clients(1);
    client->Stretched = true;
    TfrxMemoView* note = Memo(client, "Note", "one\ntwo\nthree", 20, 10);
    note->StretchMode = smActualHeight;
    Sub(client, "Sub1", ListPage("Orders", "Order", "Ord", 1, 15, "o"), 0, 35);
    ASSERT_TRUE(Build()) << Errors();
    const V all = DumpAll();
    ASSERT_EQ(all.size(), 2u);
    // The memo grew from 10 to its three lines; the subreport moved down by as much.
    TfrxReportPage* p = R->PreviewPages()->PageAt(0);
    auto* band = dynamic_cast<TfrxBand*>(p->Children()[0]);
    // The growth is read from the printed memo, the second object in the band, so the test does
    // not depend on the height of a text line.
    const long grown = std::lround(static_cast<double>(band->Children()[1]->Height())) - 10;
    // Without growth the next check would hold even if nothing moved.
    EXPECT_GT(grown, 0);
    EXPECT_EQ(all[1], "Order@" + std::to_string(35 + grown) + ":o1");
}

}  // namespace
