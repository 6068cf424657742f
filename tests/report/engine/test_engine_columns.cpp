// Data bands in columns (labels side by side) and page columns with their
// headers and footers.
#include "tests/report/engine/engine_fixture.h"

namespace {

using V = std::vector<std::string>;

class ColumnsTest : public EngineTest {
public:
    // Prepared page I as "Band@Left,Top:text" (positions rounded).
    V At(int I) {
        V out;
        const V names = Dump(I);
        TfrxReportPage* p = R->PreviewPages()->PageAt(I);
        size_t k = 0;
        for (TfrxComponent* b : p->Children()) {
            // Dump has one line for each band, so k moves on only with a band; counting other
            // children would join later bands to the wrong lines.
            if (!dynamic_cast<TfrxBand*>(b)) continue;
            std::string line = names[k++];
            const size_t at = line.find('@');
            // The left edge goes in right after the "@": "Data@100:5" at left 125 becomes
            // "Data@125,100:5".
            line.insert(at + 1, std::to_string(std::lround(static_cast<double>(b->Left()))) + ",");
            out.push_back(line);
        }
        return out;
    }
    // Labels 120 wide and 100 high in three columns 5 apart.
    TfrxMasterData* Labels(int Records, int Columns = 3, Extended Width = 120, Extended Gap = 5) {
        Numbers("Nums", Records);
        auto* b = Band<TfrxMasterData>("Data", 0, 100);
        // The band itself stays 120 wide whatever Width says; the parameter goes to ColumnWidth
        // alone.
        b->SetWidth(120);
        b->SetDataSetName("Nums");
        b->Columns = Columns;
        b->ColumnWidth = Width;
        b->ColumnGap = Gap;
        Memo(b, "M", "[Nums.\"n\"]", 0, 10, 0, 120);
        return b;
    }
};

TEST_F(ColumnsTest, SevenLabelsInThreeColumnsMakeRowsOfThreeThreeAndOne) {
    Labels(7);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 1);
    // A column starts 120 + 5 after the one before it: at 0, 125 and 250. Label 4 goes back to 0,
    // one row of 100 further down.
    EXPECT_EQ(At(0), (V{"Data@0,0:1", "Data@125,0:2", "Data@250,0:3", "Data@0,100:4", "Data@125,100:5",
                        "Data@250,100:6", "Data@0,200:7"}));
}

TEST_F(ColumnsTest, RowThatDoesNotFitMovesToTheNextPageWhole) {
    // Three rows fill 300 of 377.95: the fourth (records 10 and 11) moves.
    Labels(11);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    EXPECT_EQ(At(0).size(), 9u);
    EXPECT_EQ(At(1), (V{"Data@0,0:10", "Data@125,0:11"}));
}

TEST_F(ColumnsTest, PageTotalsCountARowOfColumnsOnThePageItMovesTo) {
    Labels(11);
    // The footer leaves 367.95. Three rows fill 300, and the row with labels 10 and 11 would end
    // at 400. Page one totals 1 to 9, which is 45, and page two 10 + 11 = 21. With label 10
    // counted on page one it would read 55/10.
    Memo(Band<TfrxPageFooter>("PF", 400, 10), "F", "[SUM(<Nums.\"n\">)]/[COUNT()]", 0, 10, 0, 200);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    EXPECT_EQ(At(0).back(), "PF@0,368:45/9");
    EXPECT_EQ(At(1), (V{"Data@0,0:10", "Data@125,0:11", "PF@0,368:21/2"}));
}

TEST_F(ColumnsTest, TallestLabelSetsTheRowHeightAndHeadersComeBackOnTheNewPage) {
    auto* b = Labels(6);
    auto* m = static_cast<TfrxMemoView*>(b->FindObject("M"));
    // Record 2 gets three more lines than its neighbours 1 and 3, so it alone decides the height
    // of the first row.
    m->SetText(u"[Nums.\"n\"][IIF(<Nums.\"n\"> = 2, #13#10 + 'a' + #13#10 + 'b' + #13#10 + 'c', '')]");
    m->StretchMode = smActualHeight;
    // The memo grows with its text and the band with its memo; the row gets higher only with both
    // settings.
    b->Stretched = true;
    b->SetHeight(10);
    auto* h = Band<TfrxHeader>("Head", 0, 20);
    h->ReprintOnNewPage = true;
    Memo(h, "H", "labels");
    // Labels put the band at 0, where the header stands now, so it moves below the header.
    b->SetTop(40);
    Band<TfrxReportTitle>("Title", -100, 60);
    Memo(Band<TfrxPageFooter>("PF", 300, 250), "F", "foot");
    ASSERT_TRUE(Build()) << Errors();
    // 127.95 above the footer; the title and header take 80: the first row
    // (record 2 is 61 high) does not fit and moves; the second follows it.
    ASSERT_EQ(Pages(), 2);
    const V p2 = At(1);
    ASSERT_GE(p2.size(), 4u);
    EXPECT_EQ(p2[0], "Head@0,0:labels");
    EXPECT_EQ(p2[1], "Data@0,20:1");
    // Only the start is compared, since the text of record 2 runs over four lines.
    EXPECT_EQ(p2[2].substr(0, 11), "Data@125,20");
}

TEST_F(ColumnsTest, ChildBandFollowsOnlyTheFirstColumn) {
    auto* b = Labels(4);
    auto* c = Band<TfrxChild>("Kid", 200, 10);
    Memo(c, "K", "child");
    b->SetChild(c);
    ASSERT_TRUE(Build()) << Errors();
    int kids = 0;
    for (const auto& l : At(0)) kids += l.rfind("Kid@", 0) == 0;
    // Four labels make a row of three and a row of one. The child prints once for each row, under
    // records 1 and 4, and not four times.
    EXPECT_EQ(kids, 2);
}

TEST_F(ColumnsTest, BadColumnSettingsFallBackToColumnsThatFitThePage) {
    struct Row {
        const char* What;
        int Columns;
        Extended Width, Gap;
        V Expected;
    };
    const Row rows[] = {
        {"no width: the page-wide band shared", 3, 0, 0, {"Data@0,0:1", "Data@126,0:2", "Data@252,0:3", "Data@0,100:4"}},
        {"very many columns", 1000000, 120, 5, {"Data@0,0:1", "Data@125,0:2", "Data@250,0:3", "Data@0,100:4"}},
        {"wider than the page", 3, 1000, 0, {"Data@0,0:1", "Data@0,100:2", "Data@0,200:3", "Data@0,0:4"}},
    };
    // With no width given, three columns share the 377.95 of the page, about 126 each. At 120 with
    // gaps of 5, three columns take 370 and a fourth would need 495, so a million comes down to
    // three. A width of 1000 leaves a single column.
    for (const Row& r : rows) {
        R.reset();
        Data.clear();
        SetUp();
        Labels(4, r.Columns, r.Width, r.Gap);
        ASSERT_TRUE(Build()) << r.What << Errors();
        // The pages are joined without a mark between them. In the last case three labels fill
        // page one, and label 4 at 0,0 is already on page two.
        V all;
        for (int i = 0; i < Pages(); ++i)
            for (auto& l : At(i)) all.push_back(l);
        EXPECT_EQ(all, r.Expected) << r.What;
    }
}

TEST_F(ColumnsTest, PageColumnsPrintColumnHeadersAndFootersInEachColumn) {
    Page->SetColumns(2);
    Memo(Band<TfrxColumnHeader>("CH", 0, 20), "H", "head [Page]");
    Memo(Band<TfrxColumnFooter>("CF", 400, 20), "F", "foot");
    Numbers("Nums", 8);
    auto* b = Band<TfrxMasterData>("Data", 100, 100);
    b->SetDataSetName("Nums");
    b->SetWidth(180);
    Memo(b, "M", "[Nums.\"n\"]", 0, 10, 0, 100);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    // 377.95 - 20 - 20 leaves three rows a column; the second column starts at 50 mm.
    EXPECT_EQ(At(0), (V{"CH@0,0:head 1", "Data@0,20:1", "Data@0,120:2", "Data@0,220:3", "CF@0,320:foot",
                        "CH@189,0:head 1", "Data@189,20:4", "Data@189,120:5", "Data@189,220:6", "CF@189,320:foot"}));
    // The column footer stands right under the last row, at 20 + 2 * 100 = 220. Column two gets no
    // row here and prints neither header nor footer.
    EXPECT_EQ(At(1), (V{"CH@0,0:head 2", "Data@0,20:7", "Data@0,120:8", "CF@0,220:foot"}));
}

TEST_F(ColumnsTest, KeptGroupMovesWithItsRowsOfColumns) {
    std::vector<std::vector<Variant>> rows;
    // Records 1 to 6 form group 1, the rest group 2. Group 1 ends at 220; the second header and
    // its first row of labels would end at 340, the next row at 440.
    for (int i = 1; i <= 12; ++i) rows.push_back({Variant(i), Variant(i <= 6 ? 1 : 2)});
    Source("Nums", {"n", "g"}, rows);
    auto* gh = Band<TfrxGroupHeader>("GH", 0, 20);
    gh->Condition = "Nums.\"g\"";
    gh->KeepTogether = true;
    Memo(gh, "G", "group [Nums.\"g\"]");
    auto* b = Band<TfrxMasterData>("Data", 40, 100);
    b->SetDataSetName("Nums");
    b->Columns = 3;
    b->ColumnWidth = 120;
    b->ColumnGap = 5;
    Memo(b, "M", "[Nums.\"n\"]", 0, 10, 0, 120);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    // The second group's second row does not fit: the whole group moves.
    EXPECT_EQ(At(0), (V{"GH@0,0:group 1", "Data@0,20:1", "Data@125,20:2", "Data@250,20:3", "Data@0,120:4",
                        "Data@125,120:5", "Data@250,120:6"}));
    EXPECT_EQ(At(1), (V{"GH@0,0:group 2", "Data@0,20:7", "Data@125,20:8", "Data@250,20:9", "Data@0,120:10",
                        "Data@125,120:11", "Data@250,120:12"}));
}

TEST_F(ColumnsTest, PageColumnBeyondThePageEdgeStartsANewPage) {
    Page->SetColumns(2);
    Page->ColumnPositions()->Clear();
    Page->ColumnPositions()->Add("0");
    // 150 mm is about 567 units and the page is only about 378 wide, so after three rows in column
    // one the next row goes to a new page and not to column two.
    Page->ColumnPositions()->Add("150");
    Numbers("Nums", 5);
    auto* b = Band<TfrxMasterData>("Data", 100, 100);
    b->SetDataSetName("Nums");
    Memo(b, "M", "[Nums.\"n\"]", 0, 10, 0, 100);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    EXPECT_EQ(At(1), (V{"Data@0,0:4", "Data@0,100:5"}));
}

TEST_F(ColumnsTest, SplitBandContinuesInTheNextPageColumn) {
    Page->SetColumns(2);
    Numbers("One", 1);
    auto* b = Band<TfrxMasterData>("Data", 0, 20);
    b->SetDataSetName("One");
    // Stretched makes the band as high as its 30 lines, and AllowSplit lets it break among them;
    // otherwise it could not be divided between the columns.
    b->AllowSplit = true;
    b->Stretched = true;
    b->SetWidth(180);
    std::string text;
    for (int i = 1; i <= 30; ++i) text += (i > 1 ? "\r\n" : "") + std::to_string(i);
    Memo(b, "M", text, 0, 20, 0, 100)->StretchMode = smActualHeight;
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 1);
    const V p = At(0);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].substr(0, 9), "Data@0,0:");
    EXPECT_EQ(p[1].substr(0, 14), "Data@189,0:25\r");
}

TEST_F(ColumnsTest, PageColumnsReprintHeadersAndTotalEachColumn) {
    Page->SetColumns(2);
    // The total starts again in each page column: 1 + 2 + 3 = 6, then 4 + 5 + 6 = 15, then 7. A
    // total kept for the page would show 21 in the second column.
    Memo(Band<TfrxColumnFooter>("CF", 400, 20), "F", "sum [SUM(<Nums.\"n\">, Data)]");
    auto* h = Band<TfrxHeader>("Head", 50, 20);
    // Despite its name, this setting also brings the header back in the next column of the same
    // page.
    h->ReprintOnNewPage = true;
    Memo(h, "H", "numbers");
    Numbers("Nums", 7);
    auto* b = Band<TfrxMasterData>("Data", 100, 100);
    b->SetDataSetName("Nums");
    b->SetWidth(180);
    Memo(b, "M", "[Nums.\"n\"]", 0, 10, 0, 100);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    EXPECT_EQ(At(0), (V{"Head@0,0:numbers", "Data@0,20:1", "Data@0,120:2", "Data@0,220:3", "CF@0,320:sum 6",
                        "Head@189,0:numbers", "Data@189,20:4", "Data@189,120:5", "Data@189,220:6",
                        "CF@189,320:sum 15"}));
    EXPECT_EQ(At(1), (V{"Head@0,0:numbers", "Data@0,20:7", "CF@0,120:sum 7"}));
}

}  // namespace
