/*
 * Checks how the grid arranges a table's records: sorting, nested groups, summaries, column order
 * and the link from a column to its field. The fixtures fill a small table and bind it, and the
 * tests compare the node order as a string of RecIds. Sorting and grouping act on the grid's
 * nodes, while the table keeps its own order.
 */
#include "tests/gridexport/grid_fixture.h"

namespace {
struct GridModel : GridFixture {
    void SetUp() override {
        AddField(table, "city", ftString, 20);
        AddField(table, "kind", ftString, 5);
        AddField(table, "amount", ftInteger);
        table.Open();
        const char* rows[][2] = {{"Тверь", "b"}, {"Омск", "a"}, {"Тверь", "a"}, {"Омск", "b"}, {"Тверь", "a"}};
        int amounts[] = {5, 1, 4, 2, 3};
        // RecIds follow the order of insertion, so records 1 to 5 have the amounts 5, 1, 4, 2 and
        // 3. The expected strings below rest on this.
        for (int i = 0; i < 5; ++i) AddRecord(table, {Variant(Cp(rows[i][0])), Variant(AnsiString(rows[i][1])), Variant(amounts[i])});
        Bind();
    }
    // Node texts in tree order: groups as "[text]", records by RecId.
    std::string Tree() {
        std::string out;
        grid.ForEachNode([&](TdxGridNode n) {
            // A group has no column of its own to ask for, hence the null argument. Each node is
            // followed by a blank, so expected strings end in one.
            out += n.IsGroup() ? "[" + AnsiToUtf8(n.DisplayText(nullptr)) + "]" : n.DisplayText(Col("RecId"));
            out += ' ';
        });
        return out;
    }
};

TEST_F(GridModel, SortsWithoutTouchingTheTable) {
    grid.SortBy(Col("amount"), false);
    EXPECT_EQ(Tree(), "2 4 5 3 1 ");
    grid.SortBy(Col("amount"), true);
    EXPECT_EQ(Tree(), "1 3 5 4 2 ");
    // A null sort column brings back the table's order.
    grid.SortBy(nullptr, false);
    EXPECT_EQ(Tree(), "1 2 3 4 5 ");
    EXPECT_EQ(RecIds(table), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(GridModel, NestedGroupsInTreeOrder) {
    grid.GroupBy({Col("city"), Col("kind")});
    EXPECT_EQ(Tree(), "[Омск] [a] 2 [b] 4 [Тверь] [a] 3 5 [b] 1 ");
    ASSERT_EQ(grid.TopLevelCount(), 2);
    TdxGridNode tver = grid.TopLevelNode(1);
    EXPECT_EQ(tver.Level(), 0);
    // Count takes direct children, here the groups a and b, and not the three records below them.
    EXPECT_EQ(tver.Count(), 2);
    TdxGridNode rec = tver.Items(0).Items(1);
    EXPECT_EQ(rec.Level(), 2);
    EXPECT_EQ(rec.DisplayText(Col("RecId")), "5");
    EXPECT_EQ(rec.Parent().Parent(), tver);
    // The sort column orders records within their groups.
    grid.SortBy(Col("amount"), true);
    // Descending amounts put record 3 (4) before record 5 (3), which equals the unsorted order,
    // and the groups themselves do not turn round.
    EXPECT_EQ(Tree(), "[Омск] [a] 2 [b] 4 [Тверь] [a] 3 5 [b] 1 ");
    grid.GroupBy({Col("city")});
    grid.SortBy(Col("amount"), false);
    EXPECT_EQ(Tree(), "[Омск] 2 4 [Тверь] 5 3 1 ");
}

TEST_F(GridModel, FootersSummarise) {
    TdxDBGridColumn* amount = Col("amount");
    amount->SummaryFooterType = TdxSummaryType::cstSum;
    EXPECT_EQ(grid.SummaryFooterText(amount), "15");
    amount->SummaryFooterType = TdxSummaryType::cstAvg;
    EXPECT_EQ(grid.SummaryFooterText(amount), "3");
    Col("kind")->SummaryFooterType = TdxSummaryType::cstCount;
    EXPECT_EQ(grid.SummaryFooterText(Col("kind")), "5");

    grid.ShowRowFooter = true;
    amount->SummaryType = TdxSummaryType::cstMax;
    grid.GroupBy({Col("city"), Col("kind")});
    // The last record of Тверь/b closes both of its groups.
    TdxGridNode last = grid.TopLevelNode(1).Items(1).Items(0);
    auto footers = grid.RowFootersAfter(last);
    ASSERT_EQ(footers.size(), 2u);
    // Footers come innermost first, so index 1 is the city group, whose largest amount among 5, 4
    // and 3 is 5.
    EXPECT_EQ(footers[0].Level, 1);
    EXPECT_EQ(footers[1].Level, 0);
    AnsiString text;
    ASSERT_TRUE(grid.RowFooterText(footers[1], amount, text));
    EXPECT_EQ(text, "5");
    EXPECT_FALSE(grid.RowFooterText(footers[1], Col("city"), text));
    // Record 3 is followed by record 5 in the same group, so it closes none.
    EXPECT_TRUE(grid.RowFootersAfter(grid.TopLevelNode(1).Items(0).Items(0)).empty());
}

TEST_F(GridModel, VisibleColumnsFollowBandsAndRows) {
    grid.Bands.push_back(TdxGridBand{});
    Col("city")->BandIndex = 1;
    Col("kind")->BandIndex = 1;
    Col("kind")->RowIndex = 0;
    Col("city")->RowIndex = 1;
    Col("amount")->Visible = false;
    std::vector<std::string> names;
    for (TdxDBGridColumn* c : grid.VisibleColumns()) names.push_back(c->FieldName());
    // Band comes first, then row within the band: kind precedes city although its field was added
    // later.
    EXPECT_EQ(names, (std::vector<std::string>{"RecId", "kind", "city"}));
    EXPECT_EQ(grid.BandColumnCount(1), 2);
}

TEST_F(GridModel, ColumnFindsItsFieldAgainAfterTheFieldsChange) {
    TdxDBGridColumn* c = Col("kind");
    TField* before = c->Field();
    ASSERT_NE(before, nullptr);
    table.Close();
    before->Free();
    // The freed field must be reported as null, not as a stale pointer. The next lookup goes by
    // name and accepts a field of another type.
    EXPECT_EQ(c->Field(), nullptr);
    AddField(table, "kind", ftInteger);
    EXPECT_EQ(c->Field()->DataType(), ftInteger);
}
}  // namespace

namespace {
struct MixedNames : GridFixture {
    void SetUp() override {
        AddField(table, "name", ftString, 20);
        table.Open();
        for (const char* w : {"яблоко", "Zebra", "арбуз", "apple"}) AddRecord(table, {Variant(Cp(w))});
        Bind();
    }
};

// Plain byte order would put the capital Z before the small a, so the expected order also shows
// that case does not decide between Latin words.
TEST_F(MixedNames, SortsLatinBeforeCyrillic) {
    grid.SortBy(Col("name"), false);
    std::string ids;
    grid.ForEachNode([&](TdxGridNode n) { ids += n.DisplayText(Col("RecId")) + " "; });
    EXPECT_EQ(ids, "4 2 3 1 ");  // apple, Zebra, арбуз, яблоко
}
}  // namespace
