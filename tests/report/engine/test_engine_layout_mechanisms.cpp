// Boundary rules of split bands, rows of columns, subreports and vertical
// bands: the cases the broader tests beside this file do not pin down.
#include "tests/report/engine/engine_fixture.h"

namespace {

using V = std::vector<std::string>;

class LayoutRulesTest : public EngineTest {
protected:
    struct TPlaced {
        int Page;
        std::string Name;
        Extended Top, Height;
    };
    // Every object of every prepared page with its top inside its band.
    std::vector<TPlaced> Objects() {
        std::vector<TPlaced> out;
        for (int i = 0; i < Pages(); ++i)
            for (TfrxComponent* b : R->PreviewPages()->PageAt(i)->Children())
                if (dynamic_cast<TfrxBand*>(b))
                    for (TfrxComponent* o : b->Children()) out.push_back({i, o->ClassName(), o->Top(), o->Height()});
        return out;
    }
    std::vector<TPlaced> Of(const std::string& Class) {
        std::vector<TPlaced> out;
        for (auto& x : Objects())
            if (x.Name == Class) out.push_back(x);
        return out;
    }
    TfrxShapeView* Shape(TfrxComponent* Parent, const char* Name, Extended Left, Extended Top, Extended Width,
                         Extended Height) {
        auto* s = TfrxComponent::Create<TfrxShapeView>(Parent);
        s->SetName(Name);
        s->SetBounds(Left, Top, Width, Height);
        return s;
    }
    // One record of a band with AllowSplit.
    // A data band over "Nums" in Columns columns of Width and Gap, showing
    // the number in a memo as wide as a column.
    TfrxMasterData* ColumnBand(Extended Top, Extended Height, int Columns, Extended Width, Extended Gap) {
        auto* b = Band<TfrxMasterData>("Data", Top, Height);
        b->SetWidth(Width);
        b->SetDataSetName("Nums");
        b->Columns = Columns;
        b->ColumnWidth = Width;
        b->ColumnGap = Gap;
        Memo(b, "M", "[Nums.\"n\"]", 0, 10, 0, Width);
        return b;
    }
    // A subreport on Host over a page "Orders" of Rows numbered rows, 15
    // high each.
    TfrxSubreport* OrdersSubreport(TfrxBand* Host, int Rows, Extended Left, Extended Top) {
        TfrxReportPage* orders = AddPage("Orders");
        Numbers("Ord", Rows);
        auto* ob = Band<TfrxMasterData>("Order", 0, 15, orders);
        ob->SetDataSetName("Ord");
        Memo(ob, "OM", "o[Ord.\"n\"]", 0, 15);
        auto* s = TfrxComponent::Create<TfrxSubreport>(Host);
        s->SetName("Sub");
        s->SetBounds(Left, Top, 100, 10);
        s->SetPage(orders);
        return s;
    }
    TfrxMasterData* SplitBand() {
        Numbers("One", 1);
        auto* b = Band<TfrxMasterData>("Data", 0, 20);
        b->SetDataSetName("One");
        b->AllowSplit = true;
        b->Stretched = true;
        return b;
    }
    static std::string Lines(int N) {
        std::string s;
        for (int i = 1; i <= N; ++i) s += (i > 1 ? "\r\n" : "") + std::string("line ") + std::to_string(i);
        return s;
    }
    template <class T>
    T* VBand(const char* Name, Extended Left, Extended Width) {
        auto* b = TfrxComponent::Create<T>(Page);
        b->SetName(Name);
        b->Vertical = true;
        b->SetBounds(Left, 0, Width, 300);
        return b;
    }
};

// --- rows of columns ---

TEST_F(LayoutRulesTest, RowsOfColumnsAtThePageBottom) {
    // Page 377.953 high; rows of three labels.
    struct Row {
        const char* What;
        Extended Height;
        bool Endless;
        int Records;
        int ExpectedPages;
    };
    const Extended page = 100 * 3.77953L;
    const Row rows[] = {
        // A row that ends exactly where the page ends fits, as a band does.
        {"exact fit", page / 4, false, 12, 1},
        {"a hair too tall", page / 4 + 0.01L, false, 12, 2},
        {"endless height never moves a row", 100, true, 30, 1},
    };
    for (const Row& r : rows) {
        R.reset();
        Data.clear();
        SetUp();
        Page->EndlessHeight = r.Endless;
        Numbers("Nums", r.Records);
        auto* b = Band<TfrxMasterData>("Data", 0, r.Height);
        b->SetWidth(120);
        b->SetDataSetName("Nums");
        b->Columns = 3;
        b->ColumnWidth = 120;
        b->ColumnGap = 5;
        Memo(b, "M", "[Nums.\"n\"]", 0, 10, 0, 120);
        ASSERT_TRUE(Build()) << r.What << Errors();
        EXPECT_EQ(Pages(), r.ExpectedPages) << r.What;
        V texts = Texts();
        EXPECT_EQ(texts.size(), static_cast<size_t>(r.Records)) << r.What;
        EXPECT_EQ(texts.back(), std::to_string(r.Records)) << r.What;
    }
}

TEST_F(LayoutRulesTest, ColumnsLeftsStepByWidthAndGapAndWrapAfterTheLast) {
    Numbers("Nums", 5);
    auto* b = ColumnBand(0, 30, 2, 80, 20);
    ASSERT_TRUE(Build()) << Errors();
    std::vector<std::pair<long, long>> at;
    for (TfrxComponent* c : R->PreviewPages()->PageAt(0)->Children())
        at.emplace_back(std::lround(static_cast<double>(c->Left())), std::lround(static_cast<double>(c->Top())));
    EXPECT_EQ(at, (std::vector<std::pair<long, long>>{{0, 0}, {100, 0}, {0, 30}, {100, 30}, {0, 60}}));
    // The template band is back in its first column afterwards.
    EXPECT_EQ(static_cast<double>(b->Left()), 0.0);
}

TEST_F(LayoutRulesTest, AGroupChangeMovesABegunRowThatDoesNotFit) {
    // Group 1 has 10 records: its fourth row (record 10 alone) reaches 400
    // on a page of 377.95 and is finished by the group change.
    std::vector<std::vector<Variant>> rows;
    for (int i = 1; i <= 12; ++i) rows.push_back({Variant(i), Variant(i <= 10 ? 1 : 2)});
    Source("Nums", {"n", "g"}, rows);
    auto* gh = Band<TfrxGroupHeader>("GH", 0, 0);
    gh->Condition = "Nums.\"g\"";
    ColumnBand(40, 100, 3, 120, 5);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    EXPECT_EQ(Texts(), (V{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
    const V p2 = Dump(1);
    EXPECT_EQ(p2, (V{"Data@0:10", "GH@100", "Data@100:11", "Data@100:12"}));
}

TEST_F(LayoutRulesTest, ARowTallerThanAPageStaysAtTheTopOfItsPage) {
    Numbers("Nums", 4);
    ColumnBand(0, 500, 3, 120, 5);
    ASSERT_TRUE(Build()) << Errors();
    // It is cut at the page edge; the next row starts the next page.
    EXPECT_EQ(DumpAll(), (V{"Data@0:1", "Data@0:2", "Data@0:3", "--", "Data@0:4"}));
}

// --- splitting ---

TEST_F(LayoutRulesTest, ObjectsBelowAMovedBoxMoveWithIt) {
    TfrxMasterData* b = SplitBand();
    auto* m = Memo(b, "Long", Lines(20), 0, 20, 0, 100);
    m->StretchMode = smActualHeight;
    // The box does not fit below the memo's page but fits a page: it moves
    // to the next part, and the shape under it keeps its distance.
    Shape(b, "Box", 200, 300, 100, 200);
    Shape(b, "Under", 200, 520, 50, 10);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    const auto shapes = Of("TfrxShapeView");
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0].Page, 1);
    EXPECT_EQ(shapes[1].Page, 1);
    EXPECT_NEAR(static_cast<double>(shapes[0].Top), 0, 0.01);
    EXPECT_NEAR(static_cast<double>(shapes[1].Top), 220, 0.01);
}

TEST_F(LayoutRulesTest, AMemoWithNoRoomForALineStartsTheNextPart) {
    // The first record leaves 7.95 units: the second's memo draws nothing
    // there and prints whole on the next page.
    Source("T", {"t"}, {{Variant(AnsiString("first"))}, {Variant(AnsiString("a\r\nb\r\nc"))}});
    auto* b = Band<TfrxMasterData>("Data", 0, 370);
    b->SetDataSetName("T");
    b->AllowSplit = true;
    b->Stretched = true;
    auto* m = Memo(b, "M", "[T.\"t\"]", 0, 370, 0, 200);
    m->StretchMode = smActualHeight;
    b->SetHeight(370);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    const auto memos = Of("TfrxMemoView");
    ASSERT_EQ(memos.size(), 2u);
    EXPECT_EQ(memos[1].Page, 1);
    EXPECT_NEAR(static_cast<double>(memos[1].Top), 0, 0.01);
    const V p2 = Dump(1);
    ASSERT_EQ(p2.size(), 1u);
    EXPECT_EQ(p2[0], "Data@0:a\r\nb\r\nc");
}

TEST_F(LayoutRulesTest, AMemoBelowThePageReachesItsPartInsteadOfWaitingForever) {
    // Nothing prints in the first part; the memo still comes nearer by a
    // page each part, so the split ends without an error.
    TfrxMasterData* b = SplitBand();
    auto* m = Memo(b, "Low", Lines(3), 500, 20, 0, 200);
    m->StretchMode = smActualHeight;
    ASSERT_TRUE(Build()) << Errors();
    const auto memos = Of("TfrxMemoView");
    ASSERT_EQ(memos.size(), 1u);
    EXPECT_EQ(memos[0].Page, 1);
    EXPECT_NEAR(static_cast<double>(memos[0].Top), 500 - 100 * 3.77953, 0.01);
}

TEST_F(LayoutRulesTest, AnEmptyPartKeepsTheDistancesBetweenItsMemos) {
    // The second record starts with 7.95 units left: neither memo prints
    // there, and on the next page the lower one keeps its place below the
    // upper one (which grew by a line and pushed it down by as much).
    Source("T", {"t"}, {{Variant(AnsiString("first"))}, {Variant(AnsiString("a\r\nb"))}});
    auto* b = Band<TfrxMasterData>("Data", 0, 370);
    b->SetDataSetName("T");
    b->AllowSplit = true;
    Memo(b, "Up", "[T.\"t\"]", 0, 20, 0, 200)->StretchMode = smActualHeight;
    Memo(b, "Down", "[T.\"t\"]", 70, 280, 0, 200)->StretchMode = smActualHeight;
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    std::vector<TPlaced> second;
    for (const TPlaced& x : Of("TfrxMemoView"))
        if (x.Page == 1) second.push_back(x);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(Dump(0).back(), "Data@370");
    EXPECT_NEAR(static_cast<double>(second[0].Top), 0, 0.01);
    EXPECT_NEAR(static_cast<double>(second[1].Top), 70 + second[0].Height - 20, 0.01);
}

// --- subreports ---

TEST_F(LayoutRulesTest, OnTheParentAHostThatDoesNotStretchKeepsItsHeight) {
    Numbers("Cli", 1);
    auto* host = Band<TfrxMasterData>("Client", 0, 20);
    host->SetDataSetName("Cli");
    Memo(host, "CM", "client");
    auto* s = OrdersSubreport(host, 3, 30, 5);
    s->PrintOnParent = true;
    Memo(Band<TfrxFooter>("Foot", 40, 10), "F", "end");
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(DumpAll(), (V{"Client@0:client|o1|o2|o3", "Foot@20:end"}));
}

TEST_F(LayoutRulesTest, ASubreportOfASplitBandRunsFromItsFirstPart) {
    TfrxMasterData* b = SplitBand();
    Memo(b, "Long", Lines(40), 0, 20, 0, 200)->StretchMode = smActualHeight;
    OrdersSubreport(b, 2, 250, 0);
    Memo(Band<TfrxFooter>("Foot", 60, 10), "F", "end");
    ASSERT_TRUE(Build()) << Errors();
    // The orders run beside the first part, from the band's top; the footer
    // follows the last part.
    V heads;
    for (const std::string& l : DumpAll()) heads.push_back(l == "--" ? l : l.substr(0, l.find(':') + 1));
    EXPECT_EQ(heads, (V{"Data@0:", "Order@0:", "Order@15:", "--", "Data@0:", "Foot@245:"}));
    EXPECT_EQ(Dump(0)[1], "Order@0:o1");
}

TEST_F(LayoutRulesTest, ASubreportThatRunsIntoTheNextPageColumnLeavesTheEngineThere) {
    Page->SetColumns(2);
    Numbers("Cli", 2);
    auto* host = Band<TfrxMasterData>("Client", 0, 20);
    host->SetDataSetName("Cli");
    Memo(host, "CM", "client [Cli.\"n\"]");
    OrdersSubreport(host, 30, 10, 20);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_GE(Pages(), 1);
    // Band lines of the first page as "name@left,top".
    V at;
    const V d = Dump(0);
    size_t k = 0;
    for (TfrxComponent* c : R->PreviewPages()->PageAt(0)->Children())
        if (dynamic_cast<TfrxBand*>(c)) {
            const std::string& line = d[k++];
            at.push_back(line.substr(0, line.find(':')) + "/" +
                         std::to_string(std::lround(static_cast<double>(c->Left()))));
        }
    ASSERT_GE(at.size(), 33u);
    // 23 orders fill the first column; the rest go on in the second, 10 in.
    EXPECT_EQ(at[23], "Order@350/10");
    EXPECT_EQ(at[24], "Order@0/199");
    EXPECT_EQ(at[30], "Order@90/199");
    // The second client follows them in the second column.
    EXPECT_EQ(at[31], "Client@105/189");
    EXPECT_EQ(at[32], "Order@125/199");
}

TEST_F(LayoutRulesTest, AfterAnEmptySubreportTheEngineGoesOnBelowItsBand) {
    Numbers("Cli", 2);
    auto* host = Band<TfrxMasterData>("Client", 0, 50);
    host->SetDataSetName("Cli");
    Memo(host, "CM", "client [Cli.\"n\"]", 0, 50);
    OrdersSubreport(host, 0, 200, 5);
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(DumpAll(), (V{"Client@0:client 1", "Client@50:client 2"}));
}

// --- vertical bands ---

TEST_F(LayoutRulesTest, VerticalFooterAfterEachAndAnEmptyRunPrintNoStrayFooters) {
    struct Row {
        const char* What;
        int Records;
        bool AfterEach;
        std::string Expected;
    };
    const Row rows[] = {
        {"footer after each column", 2, true, "Head:c1@0 f@50 c2@100 f@150 g@200"},
        {"footer once at the end", 2, false, "Head:c1@0 c2@50 g@100 f@140"},
        // No record opens no group: no group footer, no footer.
        {"no records", 0, false, "Head:"},
    };
    for (const Row& r : rows) {
        R.reset();
        Data.clear();
        SetUp();
        Source("Cols", {"g", "n"},
               r.Records ? std::vector<std::vector<Variant>>{{Variant(1), Variant(1)}, {Variant(1), Variant(2)}}
                         : std::vector<std::vector<Variant>>{});
        auto* vg = VBand<TfrxGroupHeader>("VG", 0, 0);
        vg->Condition = "Cols.\"g\"";
        vg->SetVisible(false);
        auto* vd = VBand<TfrxMasterData>("VD", 100, 50);
        vd->SetDataSetName("Cols");
        vd->FooterAfterEach = r.AfterEach;
        VBand<TfrxFooter>("VF", 150, 50);
        VBand<TfrxGroupFooter>("VGF", 200, 40);
        auto* head = Band<TfrxHeader>("Head", 0, 20);
        Memo(head, "C", "c[Cols.\"n\"]", 0, 20, 100, 50);
        Memo(head, "F", "f", 0, 20, 150, 50);
        Memo(head, "G", "g", 0, 20, 200, 40);
        Numbers("One", 1);
        Band<TfrxMasterData>("Row", 30, 20)->SetDataSetName("One");
        ASSERT_TRUE(Build()) << r.What << Errors();
        std::string line = "Head:";
        const char* sep = "";
        auto* band = dynamic_cast<TfrxBand*>(R->PreviewPages()->PageAt(0)->Children()[0]);
        ASSERT_NE(band, nullptr) << r.What;
        for (TfrxComponent* o : band->Children())
            if (auto* m = dynamic_cast<TfrxCustomMemoView*>(o)) {
                std::string t = WideToUtf8(m->Text());
                while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
                line += sep + t + "@" + std::to_string(std::lround(static_cast<double>(m->Left())));
                sep = " ";
            }
        EXPECT_EQ(line, r.Expected) << r.What;
    }
}

}  // namespace
