/*
 * Checks the geometry of report pages and the rules for the bands on them. Page settings in
 * millimetres lead to pixel sizes, margins and column positions, and AlignChildren then sizes the
 * bands from these. The band tests cover child links, class numbers, snapping to dot-matrix cells
 * and moving between columns. The last test loads a report from text and looks at the data page
 * put in front.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/exception.h"
#include "report/model/frx_band.h"
#include "report/model/frx_page.h"
#include "tests/report/model/model_fixture.h"

namespace {

class PageBandTest : public ModelTest {
protected:
    TfrxReport Report;
};

TEST_F(PageBandTest, PaperSizesAndOrientation) {
    auto* page = Add<TfrxReportPage>(&Report, "Page1");
    EXPECT_EQ(page->PaperSize(), 9);
    EXPECT_EQ(page->PaperWidth(), 210);
    EXPECT_EQ(page->PaperHeight(), 297);
    // 210 mm gives 793.70 and 297 mm gives 1122.52, rounded to 794 and 1123 pixels.
    EXPECT_EQ(page->Width(), std::round(210 * 3.77953));
    EXPECT_EQ(page->Height(), std::round(297 * 3.77953));
    page->LeftMargin = 1;
    page->RightMargin = 2;
    page->TopMargin = 3;
    page->BottomMargin = 4;
    // Turning the page rotates the margins with it: left takes the old top 3, right the bottom 4,
    // top the right 2 and bottom the left 1. Four different values make a wrong pairing visible,
    // and turning back must restore them exactly.
    page->SetOrientation(poLandscape);
    EXPECT_EQ(page->PaperWidth(), 297);
    EXPECT_EQ(page->PaperHeight(), 210);
    EXPECT_EQ(page->LeftMargin, 3);
    EXPECT_EQ(page->RightMargin, 4);
    EXPECT_EQ(page->TopMargin, 2);
    EXPECT_EQ(page->BottomMargin, 1);
    EXPECT_EQ(page->Width(), std::round(297 * 3.77953));
    page->SetOrientation(poPortrait);
    EXPECT_EQ(page->LeftMargin, 1);
    EXPECT_EQ(page->RightMargin, 2);
    EXPECT_EQ(page->TopMargin, 3);
    EXPECT_EQ(page->BottomMargin, 4);
    page->SetOrientation(poLandscape);
    page->SetPaperSize(11);  // A5, taken in landscape
    EXPECT_EQ(page->PaperWidth(), 210);
    EXPECT_EQ(page->PaperHeight(), 148);
}

TEST_F(PageBandTest, UserSizesAreRoundedAndMarkedUserDefined) {
    auto* page = Add<TfrxReportPage>(&Report, "Page1");
    // The size is kept to eight decimals, so 100.123456789 becomes 100.12345679, and the paper
    // code changes to 256.
    page->SetPaperWidth(100.123456789L);
    EXPECT_NEAR(static_cast<double>(page->PaperWidth()), 100.12345679, 1e-12);
    EXPECT_EQ(page->PaperSize(), 256);
    page->SetPaperHeight(50);
    page->SetPaperSize(256);  // user-defined: the size stays
    EXPECT_EQ(page->PaperHeight(), 50);
    EXPECT_EQ(page->Height(), std::round(50 * 3.77953));
    // A page count below one is raised to one.
    page->SetPageCount(0);
    EXPECT_EQ(page->PageCount(), 1);
    page->SetPageCount(3);
    EXPECT_EQ(page->PageCount(), 3);
}

TEST_F(PageBandTest, ColumnsGiveWidthAndPositions) {
    auto* page = Add<TfrxReportPage>(&Report, "Page1");
    page->LeftMargin = page->RightMargin = 10;
    page->SetColumns(3);
    // The margins leave 210 - 20 = 190 mm, and a third of that is 63.33.
    EXPECT_NEAR(static_cast<double>(page->ColumnWidth), 63.3333333333333, 1e-9);
    ASSERT_EQ(page->ColumnPositions()->Count(), 3);
    EXPECT_EQ(page->ColumnPositions()->Strings(0), "0");
    // Positions are kept as text with a decimal comma, so code that reads them has to expect that
    // separator.
    EXPECT_EQ(page->ColumnPositions()->Strings(1), "63,3333333333333");
    page->SetColumns(0);
    EXPECT_EQ(page->ColumnPositions()->Count(), 0);
}

TEST_F(PageBandTest, CircularChildIsRefused) {
    auto* page = Add<TfrxReportPage>(&Report, "Page1");
    auto* a = Add<TfrxMasterData>(page, "A");
    auto* b = Add<TfrxChild>(page, "B");
    auto* c = Add<TfrxChild>(page, "C");
    a->SetChild(b);
    b->SetChild(c);
    // Linking C back to A closes a ring of three and linking it to B a ring of two, so looking at
    // the direct child alone would not find both.
    for (TfrxBand* back : {static_cast<TfrxBand*>(a), static_cast<TfrxBand*>(b)}) {
        try {
            c->SetChild(back);
            FAIL() << "no error";
        } catch (const EComponentError& e) {
            EXPECT_EQ(e.Message(), "Circular child reference is not allowed");
        }
    }
    EXPECT_THROW(a->SetChild(a), EComponentError);
    // The refused calls leave the links as they were.
    EXPECT_EQ(c->Child(), nullptr);
    EXPECT_EQ(a->Child(), b);
}

TEST_F(PageBandTest, BandNumbers) {
    auto* page = Add<TfrxReportPage>(&Report, "Page1");
    // The number belongs to the class, not to the order of creation: TfrxDataBand6 is the tenth
    // band made here and has number 11.
    const std::pair<TfrxBand*, int> cases[] = {
        {TfrxComponent::Create<TfrxReportTitle>(page), 0},   {TfrxComponent::Create<TfrxReportSummary>(page), 1},
        {TfrxComponent::Create<TfrxPageHeader>(page), 2},    {TfrxComponent::Create<TfrxPageFooter>(page), 3},
        {TfrxComponent::Create<TfrxHeader>(page), 4},        {TfrxComponent::Create<TfrxFooter>(page), 5},
        {TfrxComponent::Create<TfrxMasterData>(page), 6},    {TfrxComponent::Create<TfrxDetailData>(page), 7},
        {TfrxComponent::Create<TfrxSubdetailData>(page), 8}, {TfrxComponent::Create<TfrxDataBand6>(page), 11},
        {TfrxComponent::Create<TfrxGroupHeader>(page), 12},  {TfrxComponent::Create<TfrxGroupFooter>(page), 13},
        {TfrxComponent::Create<TfrxChild>(page), 14},        {TfrxComponent::Create<TfrxColumnHeader>(page), 15},
        {TfrxComponent::Create<TfrxColumnFooter>(page), 16}, {TfrxComponent::Create<TfrxOverlay>(page), 17},
        {TfrxComponent::Create<TfrxNullBand>(page), -1},
    };
    for (auto& [band, number] : cases) EXPECT_EQ(band->BandNumber(), number) << band->ClassName();
}

TEST_F(PageBandTest, DotMatrixBandsSnapToCells) {
    auto* page = Add<TfrxDMPPage>(&Report, "Page1");
    auto* band = Add<TfrxMasterData>(page, "MasterData1");
    // The results fit cells of 9.6 by 17 with rounding to the nearest: 15 / 9.6 is 1.56 and gives
    // two cells, 19.2; 30 / 17 is 1.76 and 40 / 17 is 2.35, both giving two cells, 34.
    band->SetLeft(15);
    band->SetTop(30);
    band->SetHeight(40);
    EXPECT_NEAR(static_cast<double>(band->Left()), 19.2, 1e-9);
    EXPECT_EQ(band->Top(), 34);
    EXPECT_EQ(band->Height(), 34);
}

TEST_F(PageBandTest, DataBandRowCountAndColumns) {
    auto* page = Add<TfrxReportPage>(&Report, "Page1");
    auto* band = Add<TfrxMasterData>(page, "MasterData1");
    band->SetRowCount(5);
    EXPECT_EQ(band->VirtualRangeEnd(), 5);
    band->Columns = 3;
    band->ColumnWidth = 100;
    band->ColumnGap = 10;
    // Columns count from one, so the third starts at 2 * (100 + 10) = 220.
    band->SetCurColumn(3);
    EXPECT_EQ(band->Left(), 220);
    // One past the last column wraps round to the first, and the band moves back to the left edge.
    band->SetCurColumn(4);
    EXPECT_EQ(band->CurColumn(), 1);
    EXPECT_EQ(band->Left(), 0);
}

TEST_F(PageBandTest, AlignSizesBandsToThePrintableArea) {
    auto* page = Add<TfrxReportPage>(&Report, "Page1");
    page->LeftMargin = page->RightMargin = page->TopMargin = page->BottomMargin = 10;
    auto* title = Add<TfrxReportTitle>(page, "Title");
    auto* data = Add<TfrxMasterData>(page, "Data1");
    auto* side = Add<TfrxMasterData>(page, "Side");
    side->Vertical = true;
    // The vertical band fills the height below its own top: 297 - 20 = 277 mm in pixels, less
    // these 100 pixels.
    side->SetTop(100);
    page->SetColumns(2);
    page->AlignChildren();
    const Extended printable = 190 * frMM;
    EXPECT_NEAR(static_cast<double>(title->Width()), static_cast<double>(printable), 1e-9);
    // The data band takes one of the two columns, 190 / 2 = 95 mm, while the title spans the whole
    // printable width.
    EXPECT_NEAR(static_cast<double>(data->Width()), static_cast<double>(95 * frMM), 1e-9);
    EXPECT_NEAR(static_cast<double>(side->Height()), static_cast<double>(277 * frMM - 100), 1e-9);
    EXPECT_EQ(page->Width(), std::round(210 * 3.77953));
}

TEST_F(PageBandTest, LoadedReportGetsADataPageFirst) {
    // The table and the query stand directly under the report in this text; loading moves them to
    // a data page that becomes the first child.
    auto r = Load(std::string(kHeader) +
                  "<TfrxReport><TfrxReportPage Name=\"Page1\"/><TfrxBDETable Name=\"T1\"/><TfrxBDEQuery Name=\"Q1\"/></TfrxReport>");
    EXPECT_TRUE(r->Errors().empty());
    ASSERT_FALSE(r->Children().empty());
    auto* data = dynamic_cast<TfrxDataPage*>(r->Children()[0]);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Name(), "Data");
    auto* t1 = r->FindObject("T1");
    auto* q1 = r->FindObject("Q1");
    EXPECT_EQ(t1->Parent(), data);
    EXPECT_EQ(q1->Parent(), data);
    EXPECT_EQ(t1->Left(), 60);
    // The second component is placed 64 to the right of the first, 60 + 64 = 124.
    EXPECT_EQ(q1->Left(), 124);
    EXPECT_EQ(q1->Top(), 20);
    // A name already taken gives the data page a generated one.
    auto r2 = Load(std::string(kHeader) + "<TfrxReport><TfrxReportPage Name=\"Data\"/></TfrxReport>");
    EXPECT_EQ(r2->Children()[0]->Name(), "DataPage1");
}

}  // namespace
