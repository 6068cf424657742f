/*
 * Keeps a report page's paper, margins and columns consistent, sizes its bands to the printable
 * area and registers the page classes with their properties. Paper sides and margins are held in
 * millimetres; the component's own width and height are pixels derived from the paper by
 * UpdateDimensions, which the paper and orientation setters call last. AlignChildren lends that
 * width and height to the printable area while it aligns, then derives them from the paper again.
 * Colour, frame and background picture sit in one owned picture view, which PaintPage positions
 * and paints.
 */
#include "report/model/frx_page.h"

#include <cmath>

#include "platform/number_format.h"
#include "platform/rtti.h"
#include "report/model/frx_band.h"
#include "report/engine/frx_dataset.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"

namespace {

// Our own paper table, in millimetres (portrait), by the system's codes.
const TfrxPaper kPapers[] = {
    {1, "Letter", 215.9L, 279.4L},       {3, "Tabloid", 279.4L, 431.8L},  {4, "Ledger", 431.8L, 279.4L},
    {5, "Legal", 215.9L, 355.6L},        {6, "Statement", 139.7L, 215.9L}, {7, "Executive", 184.15L, 266.7L},
    {8, "A3", 297, 420},                 {9, "A4", 210, 297},             {11, "A5", 148, 210},
    {12, "B4 (JIS)", 257, 364},          {13, "B5 (JIS)", 182, 257},      {14, "Folio", 215.9L, 330.2L},
    {20, "Envelope #10", 104.775L, 241.3L}, {27, "Envelope DL", 110, 220}, {28, "Envelope C5", 162, 229},
    {34, "Envelope B5", 176, 250},       {66, "A2", 420, 594},            {70, "A6", 105, 148},
};

// Cuts the noise behind the eighth decimal: 209.999999996 times 1e8 rounds to 21000000000 and
// comes back as 210.
Extended Round8(Extended v) { return std::round(static_cast<double>(v) * 1e8) / 1e8; }

}  // namespace

// The result points into the static table, so it stays valid and is not to be freed. A code that
// is not listed, such as 2, gives null, which the caller has to test.
const TfrxPaper* frxFindPaper(int Code) {
    for (const TfrxPaper& p : kPapers)
        if (p.Code == Code) return &p;
    return nullptr;
}

// --- TfrxReportPage ---

TfrxReportPage::TfrxReportPage() : FBackPicture(std::make_unique<TfrxPictureView>()) {
    // With clNone the background fill is skipped, so a new page paints no colour of its own.
    FBackPicture->Color = clNone;
    FBackPicture->KeepAspectRatio = false;
    // Gives 210 x 297 mm, since FOrientation already holds its portrait initial value, and sets
    // the pixel size as well.
    SetPaperSize(9);
}

// The subreport is told only while it still refers to this page; one that has been given another
// page keeps that one.
TfrxReportPage::~TfrxReportPage() {
    if (Subreport && Subreport->Page() == this) Subreport->SetPage(nullptr);
}

TPicture* TfrxReportPage::BackPicture() { return FBackPicture->Picture(); }
TColor TfrxReportPage::Color() const { return FBackPicture->Color; }
void TfrxReportPage::SetColor(TColor Value) { FBackPicture->Color = Value; }
TfrxFrame* TfrxReportPage::Frame() { return FBackPicture->Frame(); }

// Covers the whole paper, margins included, in whole pixels: 210 mm times 3.77953 is 793.70 and
// becomes 794.
void TfrxReportPage::UpdateDimensions() {
    TfrxPage::SetWidth(std::round(static_cast<double>(FPaperWidth * frMM)));
    TfrxPage::SetHeight(std::round(static_cast<double>(FPaperHeight * frMM)));
}

void TfrxReportPage::SetPaperSize(int Value) {
    FPaperSize = Value;
    // Codes from 256 up, and lower ones missing in the table, are stored but leave the current
    // sides as they are.
    if (Value < 256) {
        if (const TfrxPaper* p = frxFindPaper(Value)) {
            FPaperWidth = p->Width;
            FPaperHeight = p->Height;
            // The sides were just read afresh from the table, so setting the same code twice does
            // not swap them back. A4 in landscape becomes 297 x 210.
            if (FOrientation == poLandscape) std::swap(FPaperWidth, FPaperHeight);
        }
    }
    UpdateDimensions();
}

void TfrxReportPage::SetPaperWidth(Extended Value) {
    FPaperWidth = Round8(Value);
    // Any explicit side replaces the paper code, even when the value fits a listed paper. Code
    // that sets sides and a size code has to set the code last to keep it. The orientation is not
    // adapted to the new sides.
    FPaperSize = 256;
    UpdateDimensions();
}

void TfrxReportPage::SetPaperHeight(Extended Value) {
    FPaperHeight = Round8(Value);
    FPaperSize = 256;
    UpdateDimensions();
}

void TfrxReportPage::SetOrientation(TPrinterOrientation Value) {
    // A repeated value must stop here, as the swap and rotation below would otherwise turn the
    // page back. The enum's byte can hold values beyond the two names; those are ignored.
    if (Value == FOrientation || Value > poLandscape) return;
    FOrientation = Value;
    std::swap(FPaperWidth, FPaperHeight);
    // Copies are needed because each margin is assigned from another one that may already be
    // overwritten.
    const Extended l = LeftMargin, r = RightMargin, t = TopMargin, b = BottomMargin;
    // The two branches are inverse rotations. Left 10, right 20, top 30, bottom 40 become left 30,
    // right 40, top 20, bottom 10 in landscape, and going back to portrait restores the first
    // four.
    if (Value == poLandscape) {
        LeftMargin = t;
        RightMargin = b;
        TopMargin = r;
        BottomMargin = l;
    } else {
        LeftMargin = b;
        RightMargin = t;
        TopMargin = l;
        BottomMargin = r;
    }
    UpdateDimensions();
}

void TfrxReportPage::SetColumns(int Value) {
    FColumns = Value;
    FColumnPositions.Clear();
    if (Value > 0) {
        // Uses paper and margins as they stand at this call, so they have to be set before. A4
        // with 10 mm margins and two columns gives 190 / 2 = 95 and the positions 0 and 95, in
        // millimetres from the left margin. With 0 or less the positions are emptied and
        // ColumnWidth keeps its last value.
        ColumnWidth = (FPaperWidth - LeftMargin - RightMargin) / Value;
        for (int i = 0; i < Value; ++i) FColumnPositions.Add(FloatToStr(static_cast<double>(i * ColumnWidth)));
    }
}

void TfrxReportPage::SetDataSetName(const AnsiString& Value) {
    FDataSetLink.SetName(this, this, dynamic_cast<TfrxReport*>(Report()), IsLoading(), Value);
}

void TfrxReportPage::Notification(TComponent* AComponent, TOperation Operation) {
    TfrxPage::Notification(AComponent, Operation);
    // The link holds a pointer to the data set, so it must hear of each removal.
    if (Operation == TOperation::opRemove) FDataSetLink.Removed(AComponent);
}

void TfrxReportPage::SetDefaults() {
    LeftMargin = RightMargin = TopMargin = BottomMargin = 10;
    // Written straight to the field: SetOrientation would rotate the margins just set. It has to
    // precede SetPaperSize, which swaps the sides for landscape.
    FOrientation = poPortrait;
    SetPaperSize(9);
}

void TfrxReportPage::AlignChildren() {
    const Extended pw = (FPaperWidth - LeftMargin - RightMargin) * frMM;
    const Extended ph = (FPaperHeight - TopMargin - BottomMargin) * frMM;
    // For the alignment the page is only as large as its printable area: A4 with 10 mm margins
    // measures 190 mm or about 718 pixels across. This holds until UpdateDimensions below.
    TfrxPage::SetWidth(pw);
    TfrxPage::SetHeight(ph);
    frxAlignObjects(this);
    for (TfrxComponent* c : Children()) {
        auto* b = dynamic_cast<TfrxBand*>(c);
        if (!b) continue;
        if (b->Vertical) {
            // A vertical band runs from its top to the lower edge of the printable area.
            b->SetHeight(ph - b->Top());
        } else if (FColumns > 1 && !dynamic_cast<TfrxNullBand*>(b) && !dynamic_cast<TfrxReportSummary*>(b) &&
                   !dynamic_cast<TfrxPageHeader*>(b) && !dynamic_cast<TfrxPageFooter*>(b) &&
                   !dynamic_cast<TfrxReportTitle*>(b) && !dynamic_cast<TfrxOverlay*>(b)) {
            // In a multi-column page only bands that repeat within a column get its width; the
            // classes excluded above, and those derived from them, span the page.
            b->SetWidth(ColumnWidth * frMM);
        } else {
            // Subtracting the left position makes an indented band end at the right margin.
            b->SetWidth(pw - b->Left());
        }
        // Comes after the band got its size, because its objects are aligned within it.
        b->AlignChildren();
    }
    // Brings back the full paper size that was replaced for the alignment.
    UpdateDimensions();
}

void TfrxReportPage::PaintPage(TCanvas& Canvas, Extended ScaleX, Extended ScaleY, Extended OffsetX,
                               Extended OffsetY, bool OnPrinter) {
    // Set again for each painting, as paper and margins may have changed. The bounds are unscaled
    // and start at 0; the margins enter through the offsets below, already scaled.
    FBackPicture->SetBounds(0, 0, (FPaperWidth - LeftMargin - RightMargin) * frMM,
                            (FPaperHeight - TopMargin - BottomMargin) * frMM);
    if (BackPictureVisible && (!OnPrinter || BackPicturePrintable))
        FBackPicture->Paint(Canvas, ScaleX, ScaleY, OffsetX + ScaleX * LeftMargin * frMM,
                            OffsetY + ScaleY * TopMargin * frMM);
}

// --- other pages ---

TfrxDataPage::TfrxDataPage() {
    SetWidth(1000);
    SetHeight(1000);
}

TfrxDialogPage::TfrxDialogPage() = default;

void RegisterPageClasses() {
    // The static initializer runs on the first call only, so registering again from elsewhere does
    // nothing.
    static const bool once = [] {
        RegisterViewClasses();
        // Names stand in the order of the enumerators' values; a new enumerator needs its name at
        // the same place.
        RegisterEnum<TPrinterOrientation>("TPrinterOrientation", {"poPortrait", "poLandscape"});
        RegisterEnum<TfrxDuplexMode>("TfrxDuplexMode", {"dmNone", "dmVertical", "dmHorizontal", "dmSimplex"});
        DescribeClass<TfrxPage, TComponent>("TfrxPage")
            .Property("Font", &TfrxComponent::Font, &TfrxComponent::SetFont).Stored(&TfrxComponent::IsFontStored)
            .Property("Visible", &TfrxComponent::Visible, &TfrxComponent::SetVisible).Default(true);
        using R = TfrxReportPage;
        // Each default given here equals the value a new page starts with, so the two have to be
        // changed together.
        RegisterClass<TfrxReportPage, TfrxPage>("TfrxReportPage")
            .Property("Orientation", &R::Orientation, &R::SetOrientation).Default(poPortrait)
            .Property("PaperWidth", &R::PaperWidth, &R::SetPaperWidth)
            .Property("PaperHeight", &R::PaperHeight, &R::SetPaperHeight)
            .Property("PaperSize", &R::PaperSize, &R::SetPaperSize)
            .Property("LeftMargin", &R::LeftMargin)
            .Property("RightMargin", &R::RightMargin)
            .Property("TopMargin", &R::TopMargin)
            .Property("BottomMargin", &R::BottomMargin)
            .Property("MirrorMargins", &R::MirrorMargins).Default(false)
            .Property("Columns", &R::Columns, &R::SetColumns).Default(0)
            .Property("ColumnWidth", &R::ColumnWidth)
            .Property("ColumnPositions", &R::ColumnPositions)
            .Property("Bin", &R::Bin).Default(7)
            .Property("BinOtherPages", &R::BinOtherPages).Default(7)
            .Property("BackPicture", &R::BackPicture)
            .Property("BackPictureVisible", &R::BackPictureVisible).Default(true)
            .Property("BackPicturePrintable", &R::BackPicturePrintable).Default(true)
            .Property("PageCount", &R::PageCount, &R::SetPageCount).Default(1)
            .Property("Color", &R::Color, &R::SetColor).Default(clNone)
            .Property("DataSet", &R::DataSet, &R::SetDataSet)
            .Property("DataSetName", &R::DataSetName, &R::SetDataSetName)
            .Property("Duplex", &R::Duplex).Default(dmNone)
            .Property("Frame", &R::Frame)
            .Property("EndlessHeight", &R::EndlessHeight).Default(false)
            .Property("EndlessWidth", &R::EndlessWidth).Default(false)
            .Property("LargeDesignHeight", &R::LargeDesignHeight).Default(false)
            .Property("OutlineText", &R::OutlineText)
            .Property("PrintIfEmpty", &R::PrintIfEmpty).Default(true)
            .Property("PrintOnPreviousPage", &R::PrintOnPreviousPage).Default(false)
            .Property("ResetPageNumbers", &R::ResetPageNumbers).Default(false)
            .Property("TitleBeforeHeader", &R::TitleBeforeHeader).Default(true)
            .Property("HGuides", &R::HGuides)
            .Property("VGuides", &R::VGuides)
            .Property("OnAfterPrint", &R::OnAfterPrint)
            .Property("OnBeforePrint", &R::OnBeforePrint)
            .Property("OnManualBuild", &R::OnManualBuild);
        RegisterClass<TfrxDMPPage, TfrxReportPage>("TfrxDMPPage");
        RegisterClass<TfrxDataPage, TfrxPage>("TfrxDataPage")
            .Property("Height", &TfrxComponent::Height, &TfrxComponent::SetHeight)
            .Property("Left", &TfrxComponent::Left, &TfrxComponent::SetLeft)
            .Property("Top", &TfrxComponent::Top, &TfrxComponent::SetTop)
            .Property("Width", &TfrxComponent::Width, &TfrxComponent::SetWidth);
        using D = TfrxDialogPage;
        RegisterClass<TfrxDialogPage, TfrxPage>("TfrxDialogPage")
            .Property("BorderStyle", &D::BorderStyle).Default(2)
            .Property("Caption", &D::Caption)
            .Property("Color", &D::Color).Default(clBtnFace)
            .Property("Height", &TfrxComponent::Height, &TfrxComponent::SetHeight)
            .Property("ClientHeight", &D::ClientHeight)
            .Property("Left", &TfrxComponent::Left, &TfrxComponent::SetLeft)
            .Property("Position", &D::Position).Default(4)
            .Property("Top", &TfrxComponent::Top, &TfrxComponent::SetTop)
            .Property("Width", &TfrxComponent::Width, &TfrxComponent::SetWidth)
            .Property("ClientWidth", &D::ClientWidth)
            .Property("WindowState", &D::WindowState).Default(0)
            .Property("OnActivate", &D::OnActivate)
            .Property("OnClick", &D::OnClick)
            .Property("OnCloseQuery", &D::OnCloseQuery)
            .Property("OnDeactivate", &D::OnDeactivate)
            .Property("OnHide", &D::OnHide)
            .Property("OnKeyDown", &D::OnKeyDown)
            .Property("OnKeyPress", &D::OnKeyPress)
            .Property("OnKeyUp", &D::OnKeyUp)
            .Property("OnShow", &D::OnShow)
            .Property("OnResize", &D::OnResize);
        return true;
    }();
    (void)once;
}
