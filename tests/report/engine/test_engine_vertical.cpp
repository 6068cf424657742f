// Vertical bands: data bands laid out across the page, their objects copied
// into the horizontal band that crosses them, and continued on the next
// page when the page is full.
#include "tests/report/engine/engine_fixture.h"

namespace {

using V = std::vector<std::string>;

// The memos belong to the horizontal bands; a vertical band has no objects of its own and claims
// by its left and width the ones that lie over it.
class VerticalTest : public EngineTest {
protected:
    template <class T>
    T* VBand(const char* Name, Extended Left, Extended Width) {
        // The height of 300 makes the band cross the rows, which the tests design near the top of
        // the page.
        auto* b = TfrxComponent::Create<T>(Page);
        b->SetName(Name);
        b->Vertical = true;
        b->SetBounds(Left, 0, Width, 300);
        return b;
    }
    // Each band of page I as "Name:text@left text@left".
    V Cells(int I) {
        // A page that does not exist gives an empty list, so a wrong page count ends in a failed
        // comparison and not in a crash.
        V out;
        const V names = Dump(I);
        TfrxReportPage* p = R->PreviewPages()->PageAt(I);
        if (!p) return out;
        size_t k = 0;
        for (TfrxComponent* c : p->Children()) {
            auto* b = dynamic_cast<TfrxBand*>(c);
            if (!b) continue;
            // Dump has one string for each band, so k moves on once a band and keeps the two walks
            // in step. A band without memos comes out as its bare name, such as "Row:".
            std::string line = names[k++];
            line = line.substr(0, line.find('@')) + ":";
            const char* sep = "";
            for (TfrxComponent* o : b->Children())
                if (auto* m = dynamic_cast<TfrxCustomMemoView*>(o)) {
                    std::string t = WideToUtf8(m->Text());
                    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
                    line += sep + t + "@" + std::to_string(std::lround(static_cast<double>(m->Left())));
                    sep = " ";
                }
            out.push_back(line);
        }
        return out;
    }
    // A header row of column captions over rows of Nums: a caption column
    // (vertical header, 100 wide) and Count columns of 50.
    void Table(int Rows, int Count, Extended ColumnWidth = 50) {
        // In a cell [Line] is the number of the column, so row 2 prints "2.3" in column 3.
        Numbers("Nums", Rows);
        auto* vh = VBand<TfrxHeader>("VH", 0, 100);
        // Without this the caption column would stand on the first of several vertical pages and
        // not on the others.
        vh->ReprintOnNewPage = true;
        auto* vd = VBand<TfrxMasterData>("VD", 100, ColumnWidth);
        // The vertical data band has no data set; it simply runs Count times.
        vd->SetRowCount(Count);
        auto* head = Band<TfrxHeader>("Head", 0, 20);
        Memo(head, "HCap", "rows", 0, 20, 0, 100);
        Memo(head, "HCol", "c[Line]", 0, 20, 100, ColumnWidth);
        auto* row = Band<TfrxMasterData>("Row", 30, 20);
        row->SetDataSetName("Nums");
        Memo(row, "RCap", "r[Nums.\"n\"]", 0, 20, 0, 100);
        Memo(row, "RCell", "[Nums.\"n\"].[Line]", 0, 20, 100, ColumnWidth);
    }
};

// Column k starts at 100 + (k - 1) * 50: the third is at 200. Rows follow each other at 0, 20 and
// 40, whatever tops they were designed at.
TEST_F(VerticalTest, ColumnsRunAcrossTheRowsThatCrossThem) {
    Table(2, 3);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 1);
    EXPECT_EQ(Cells(0), (V{"Head:rows@0 c1@100 c2@150 c3@200", "Row:r1@0 1.1@100 1.2@150 1.3@200",
                           "Row:r2@0 2.1@100 2.2@150 2.3@200"}));
    EXPECT_EQ(Dump(0), (V{"Head@0:rows|c1|c2|c3", "Row@20:r1|1.1|1.2|1.3", "Row@40:r2|2.1|2.2|2.3"}));
}

// The cells are printed as copies, one for each column, and the template has to come out of the
// run with its own parent, left and object count. A second Build on the same template shows up
// anything left behind.
TEST_F(VerticalTest, TheTemplateIsUnchangedAndPreparesAgainAlike) {
    Table(2, 3);
    ASSERT_TRUE(Build()) << Errors();
    const V first = DumpAll();
    auto* row = static_cast<TfrxBand*>(Page->FindObject("Row"));
    auto* cell = static_cast<TfrxReportComponent*>(Page->FindObject("RCell"));
    EXPECT_EQ(cell->Parent(), row);
    EXPECT_EQ(static_cast<double>(cell->Left()), 100.0);
    EXPECT_EQ(row->Children().size(), 2u);
    EXPECT_EQ(cell->OriginalBand(), nullptr);
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(DumpAll(), first);
}

// Five columns end at 350 and a sixth would end at 400. On page 2 the captions come first again,
// so column 6 starts at 100, while [Line] goes on counting.
TEST_F(VerticalTest, ColumnsBeyondThePageWidthContinueOnTheNextPageWithTheirHeaders) {
    // 377.95 wide: the caption column and five columns of 50 fit, the sixth does not.
    Table(2, 8);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    EXPECT_EQ(Cells(0), (V{"Head:rows@0 c1@100 c2@150 c3@200 c4@250 c5@300",
                           "Row:r1@0 1.1@100 1.2@150 1.3@200 1.4@250 1.5@300",
                           "Row:r2@0 2.1@100 2.2@150 2.3@200 2.4@250 2.5@300"}));
    EXPECT_EQ(Cells(1), (V{"Head:rows@0 c6@100 c7@150 c8@200", "Row:r1@0 1.6@100 1.7@150 1.8@200",
                           "Row:r2@0 2.6@100 2.7@150 2.8@200"}));
}

// The header and 17 rows end at 360; another row would end at 380. Pages come in pairs: all rows
// with columns 1 to 5, then the same rows with columns 6 to 8. Head is not set to reprint, so the
// third page starts with the row itself.
TEST_F(VerticalTest, RowsThatFillThePageGoOnWithTheirOwnVerticalPages) {
    // 17 rows of 20 under a header of 20 fill a page of 377.95; the 18th row
    // starts a third page whose columns continue on a fourth.
    Table(18, 8);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 4);
    EXPECT_EQ(Dump(0).size(), 18u);
    EXPECT_EQ(Dump(1).size(), 18u);
    EXPECT_EQ(Cells(1).back(), "Row:r17@0 17.6@100 17.7@150 17.8@200");
    EXPECT_EQ(Cells(2), (V{"Row:r18@0 18.1@100 18.2@150 18.3@200 18.4@250 18.5@300"}));
    EXPECT_EQ(Cells(3), (V{"Row:r18@0 18.6@100 18.7@150 18.8@200"}));
}

// The same eight columns that need two pages at the normal width stay on one here.
TEST_F(VerticalTest, AnEndlessWidthPageWidensInsteadOfBreaking) {
    Page->EndlessWidth = true;
    Table(1, 8);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 1);
    EXPECT_EQ(Cells(0)[1], "Row:r1@0 1.1@100 1.2@150 1.3@200 1.4@250 1.5@300 1.6@350 1.7@400 1.8@450");
    // The page ends at its last column: 100 + 8 * 50.
    EXPECT_EQ(R->PreviewPages()->PageSize(0).first, 500);
}

// A column of 400 does not fit even an empty page of 377.95. It must be placed all the same once
// it has a fresh page, or the engine would go on starting pages for it.
TEST_F(VerticalTest, ABandWiderThanThePageIsPlacedOnAPageOfItsOwnAndTheRunEnds) {
    Table(1, 3, 400);
    static_cast<TfrxBand*>(Page->FindObject("VH"))->ReprintOnNewPage = false;
    ASSERT_TRUE(Build()) << Errors();
    // The captions, then one column a page, cut at the page edge.
    ASSERT_EQ(Pages(), 4);
    EXPECT_EQ(Cells(0), (V{"Head:rows@0", "Row:r1@0"}));
    EXPECT_EQ(Cells(1), (V{"Head:c1@0", "Row:1.1@0"}));
    EXPECT_EQ(Cells(3), (V{"Head:c3@0", "Row:1.3@0"}));
}

TEST_F(VerticalTest, ABandWiderThanThePageWithAReprintedHeaderStillEnds) {
    Table(1, 3, 400);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 4);
    EXPECT_EQ(Cells(1), (V{"Head:rows@0 c1@100", "Row:r1@0 1.1@100"}));
}

// One group takes 30 for its header, two columns of 50 and 20 for its footer, so the second starts
// at 150. Nothing stands to the left, so the run starts at 0 although its bands are designed from
// 100.
TEST_F(VerticalTest, GroupsHeadersAndFootersOfAVerticalBand) {
    Source("Mon", {"q", "m"}, {{Variant(1), Variant(1)}, {Variant(1), Variant(2)}, {Variant(2), Variant(3)},
                               {Variant(2), Variant(4)}});
    auto* vg = VBand<TfrxGroupHeader>("VG", 100, 30);
    vg->Condition = "Mon.\"q\"";
    VBand<TfrxMasterData>("VD", 130, 50)->SetDataSetName("Mon");
    VBand<TfrxGroupFooter>("VGF", 180, 20);
    auto* head = Band<TfrxHeader>("Head", 0, 20);
    Memo(head, "G", "Q[Mon.\"q\"]", 0, 20, 100, 30);
    Memo(head, "M", "M[Mon.\"m\"]", 0, 20, 130, 50);
    // Prints e1 after the first group: the footer still sees the value of the group it closes, not
    // that of the next record.
    Memo(head, "E", "e[Mon.\"q\"]", 0, 20, 180, 20);
    Numbers("Nums", 1);
    Band<TfrxMasterData>("Row", 30, 20)->SetDataSetName("Nums");
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(Cells(0), (V{"Head:Q1@0 M1@30 M2@80 e1@130 Q2@150 M3@180 M4@230 e2@280", "Row:"}));
}

// Each column keeps a total of its own: column 2 gives 1 * 2 + 2 * 2 = 6. One shared total would
// mix the columns.
TEST_F(VerticalTest, FootersTotalEachVerticalColumn) {
    Table(2, 3);
    auto* foot = Band<TfrxFooter>("Foot", 60, 20);
    Memo(foot, "FCap", "total", 0, 20, 0, 100);
    Memo(foot, "FSum", "[SUM(<Nums.\"n\"> * <Line>)]", 0, 20, 100, 50);
    ASSERT_TRUE(Build()) << Errors();
    // Column k sums n * k over the rows 1 and 2.
    EXPECT_EQ(Cells(0).back(), "Foot:total@0 3@100 6@150 9@200");
}

// Three rows and eight columns make two vertical pages of the same rows. Column footer, page
// footer and the overlay on top come once on each, after the last row.
TEST_F(VerticalTest, EachVerticalPageGetsItsFootersOnceBelowAllItsRows) {
    Table(3, 8);
    Memo(Band<TfrxColumnFooter>("CF", 200, 10), "C", "cf", 0, 10, 0, 100);
    // The sum is 1 + 2 + 3 = 6 on both pages; the rows must not count again because they go on to
    // a second page.
    Memo(Band<TfrxPageFooter>("PF", 250, 10), "F", "p[Page#] [SUM(<Nums.\"n\">)]", 0, 10, 0, 377);
    auto* top = Band<TfrxOverlay>("Top", 300, 10);
    top->PrintOnTop = true;
    Memo(top, "O", "top", 0, 10, 300, 50);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    // The total counts the three rows on both pages.
    EXPECT_EQ(Cells(0), (V{"Head:rows@0 c1@100 c2@150 c3@200 c4@250 c5@300",
                           "Row:r1@0 1.1@100 1.2@150 1.3@200 1.4@250 1.5@300",
                           "Row:r2@0 2.1@100 2.2@150 2.3@200 2.4@250 2.5@300",
                           "Row:r3@0 3.1@100 3.2@150 3.3@200 3.4@250 3.5@300", "CF:cf@0", "PF:p1 6@0", "Top:top@300"}));
    EXPECT_EQ(Cells(1), (V{"Head:rows@0 c6@100 c7@150 c8@200", "Row:r1@0 1.6@100 1.7@150 1.8@200",
                           "Row:r2@0 2.6@100 2.7@150 2.8@200", "Row:r3@0 3.6@100 3.7@150 3.8@200", "CF:cf@0",
                           "PF:p2 6@0", "Top:top@300"}));
    // The header and three rows end at 20 + 3 * 20 = 80, so the column footer sits right below
    // them on the second page too.
    EXPECT_EQ(Dump(1)[4], "CF@80:cf");
}

// The title ends at 350 and the page footer keeps 10 at the bottom, so the header row, which would
// end at 370, has no room. Page 1 must not get a vertical companion, as no columns were printed on
// it.
TEST_F(VerticalTest, RowsThatMoveToTheNextPageLeaveNoEmptyPageBehind) {
    // The title fills the first page: the header row and its columns move on.
    Memo(Band<TfrxReportTitle>("Title", 0, 350), "T", "title", 0, 10, 200, 100);
    Table(1, 8);
    Memo(Band<TfrxPageFooter>("PF", 250, 10), "F", "p[Page#]", 0, 10, 0, 100);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 3);
    EXPECT_EQ(Cells(0), (V{"Title:title@200", "PF:p1@0"}));
    EXPECT_EQ(Cells(1), (V{"Head:rows@0 c1@100 c2@150 c3@200 c4@250 c5@300",
                           "Row:r1@0 1.1@100 1.2@150 1.3@200 1.4@250 1.5@300", "PF:p2@0"}));
    EXPECT_EQ(Cells(2), (V{"Head:rows@0 c6@100 c7@150 c8@200", "Row:r1@0 1.6@100 1.7@150 1.8@200", "PF:p3@0"}));
}

// The vertical footer is designed at 150 but prints at 250, after the three columns. A total in it
// runs across the columns of one row; where it meets the horizontal footer, it runs over rows and
// columns.
TEST_F(VerticalTest, AVerticalFooterTotalsAcrossTheColumnsOfItsRun) {
    Table(2, 3);
    VBand<TfrxFooter>("VF", 150, 60);
    Memo(static_cast<TfrxBand*>(Page->FindObject("Head")), "HTot", "sum", 0, 20, 150, 60);
    Memo(static_cast<TfrxBand*>(Page->FindObject("Row")), "RTot", "[SUM(<Nums.\"n\"> * <Line>)]", 0, 20, 150, 60);
    auto* foot = Band<TfrxFooter>("Foot", 60, 20);
    Memo(foot, "FCap", "total", 0, 20, 0, 100);
    Memo(foot, "FSum", "[SUM(<Nums.\"n\"> * <Line>)]", 0, 20, 100, 50);
    // In the corner the sum is 3 + 6 + 9 = 18. COUNT(Row) gives 2, the number of rows and not of
    // the six cells, and the greatest n is 2.
    Memo(foot, "FAll", "[SUM(<Nums.\"n\"> * <Line>)] [COUNT(Row)] [MAX(<Nums.\"n\">, Row)]", 0, 20, 150, 60);
    ASSERT_TRUE(Build()) << Errors();
    // Row n totals n * (1 + 2 + 3); the footer's corner totals all the cells.
    EXPECT_EQ(Cells(0), (V{"Head:rows@0 c1@100 c2@150 c3@200 sum@250", "Row:r1@0 1.1@100 1.2@150 1.3@200 6@250",
                           "Row:r2@0 2.1@100 2.2@150 2.3@200 12@250", "Foot:total@0 3@100 6@150 9@200 18 2 2@250"}));
}

// The 500 columns would fill 100 pages at five a page. Stopping at the third is not an error, so
// Build still succeeds, with one page at most.
TEST_F(VerticalTest, StoppingTheReportEndsTheVerticalRun) {
    Table(1, 500);
    Script({"procedure VDOnBeforePrint(Sender: TfrxComponent);", "begin",
            "  if <Line> = 3 then Engine.StopReport;", "end;", "begin", "end."});
    // Ties the vertical band to the procedure by its name, so this string and the script must
    // agree.
    static_cast<TfrxBand*>(Page->FindObject("VD"))->OnBeforePrint = "VDOnBeforePrint";
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_LE(Pages(), 1);
}

// Four pages, as in a single pass: the columns of the first pass must leave neither pages nor
// column counts behind for the second.
TEST_F(VerticalTest, BothPassesOfADoublePassReportLayTheColumnsAlike) {
    R->EngineOptions()->DoublePass = true;
    Table(18, 8);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 4);
    EXPECT_EQ(Cells(3), (V{"Row:r18@0 18.6@100 18.7@150 18.8@200"}));
}

// The expression gives -1 in column 1 and divides by zero in column 2, so the run fails in the
// middle of a row.
TEST_F(VerticalTest, AFailedRunLeavesTheTemplateAsItWas) {
    Table(2, 3);
    Memo(static_cast<TfrxBand*>(Page->FindObject("Row")), "Bad", "[1 div (<Line> - 2)]", 0, 20, 100, 50);
    EXPECT_FALSE(Build());
    EXPECT_FALSE(R->Errors().empty());
    auto* row = static_cast<TfrxBand*>(Page->FindObject("Row"));
    // The three are RCap, RCell and Bad, back in their own band. AllowSplit was not set by the
    // test, so it must still be off, and the vertical band must have kept no objects.
    EXPECT_EQ(row->Children().size(), 3u);
    EXPECT_FALSE(row->AllowSplit);
    EXPECT_EQ(Page->FindObject("VD")->Children().size(), 0u);
}

// The footer's memo lies at 100 to 150, right over the column band. It must still print once at
// its own place and not once for each of the three columns.
TEST_F(VerticalTest, PageHeadersAndFootersKeepTheirObjects) {
    Table(1, 3);
    Memo(Band<TfrxPageHeader>("PH", 200, 10), "H", "head", 0, 10, 0, 100);
    Memo(Band<TfrxPageFooter>("PF", 250, 10), "F", "foot", 0, 10, 100, 50);
    ASSERT_TRUE(Build()) << Errors();
    EXPECT_EQ(Cells(0), (V{"PH:head@0", "Head:rows@0 c1@100 c2@150 c3@200", "Row:r1@0 1.1@100 1.2@150 1.3@200",
                           "PF:foot@100"}));
}

// The summary is crossed by the columns like any row, so its cells split into 1 to 5 and 6 to 8
// with the caption on both pages.
TEST_F(VerticalTest, ASummaryAcrossTwoVerticalPages) {
    Table(2, 8);
    auto* sum = Band<TfrxReportSummary>("Sum", 80, 20);
    Memo(sum, "SCap", "all", 0, 20, 0, 100);
    Memo(sum, "SCol", "s[Line]", 0, 20, 100, 50);
    Memo(Band<TfrxPageFooter>("PF", 250, 10), "F", "foot [Page#]", 0, 10, 0, 377);
    ASSERT_TRUE(Build()) << Errors();
    ASSERT_EQ(Pages(), 2);
    // The page footers come after the summary, once on each vertical page.
    EXPECT_EQ(Cells(0), (V{"Head:rows@0 c1@100 c2@150 c3@200 c4@250 c5@300",
                           "Row:r1@0 1.1@100 1.2@150 1.3@200 1.4@250 1.5@300",
                           "Row:r2@0 2.1@100 2.2@150 2.3@200 2.4@250 2.5@300",
                           "Sum:all@0 s1@100 s2@150 s3@200 s4@250 s5@300", "PF:foot 1@0"}));
    EXPECT_EQ(Cells(1), (V{"Head:rows@0 c6@100 c7@150 c8@200", "Row:r1@0 1.6@100 1.7@150 1.8@200",
                           "Row:r2@0 2.6@100 2.7@150 2.8@200", "Sum:all@0 s6@100 s7@150 s8@200", "PF:foot 2@0"}));
}

}  // namespace
