/*
 * Looks up paper sizes and carries out print runs, either on a Qt printer or as a record in
 * memory. A run sets its parameters, calls BeginDoc, then BeginPage, drawing and EndPage for each
 * sheet, and finishes with EndDoc or Abort. In the Qt printer an existing F->Canvas means that a
 * document is open, and the other methods test it to decide what is allowed. The recording printer
 * keeps FInDoc and FInPage for that, and FParams as the settings copied into each new sheet.
 */
#include "platform/graphics/printer.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QString>
#include <algorithm>
#include <cmath>

#include "platform/graphics/canvas.h"

// Width and Height are left untouched for an unknown code. Callers rely on this: they pass in the
// custom size and keep it when the lookup fails.
bool PaperSizeOfCode(int Code, double& Width, double& Height) {
    struct TPaper {
        int Code;
        double W, H;
    };
    static constexpr TPaper kPapers[] = {
        {1, 215.9, 279.4}, {3, 279.4, 431.8}, {5, 215.9, 355.6}, {7, 184.2, 266.7}, {8, 297, 420},
        {9, 210, 297},     {11, 148, 210},    {12, 250, 354},    {13, 182, 257},    {20, 104.8, 241.3},
        {27, 110, 220},    {28, 162, 229},    {66, 420, 594},    {70, 105, 148},
    };
    for (const TPaper& p : kPapers)
        if (p.Code == Code) {
            Width = p.W;
            Height = p.H;
            return true;
        }
    return false;
}

void TPrinter::Placed(int, double, double, double, double) {}

// --- the system's printers ---

struct TQtPrinter::TData {
    // Declared before Canvas so that it is destroyed after it: the canvas paints on this printer.
    std::unique_ptr<QPrinter> Printer;
    std::unique_ptr<TCanvas> Canvas;
    bool FirstPage = true;
    // Replaces the printer object, so settings made on the old one are lost and pointers to it
    // dangle. No canvas may be open on it.
    void Make(const QPrinterInfo& Info) {
        Printer = Info.isNull() ? std::make_unique<QPrinter>(QPrinter::HighResolution)
                                : std::make_unique<QPrinter>(Info, QPrinter::HighResolution);
        UseMinimumMargins();
    }
    // The page's origin at the corner of the printable area, whose margins
    // are whole millimetres.
    void UseMinimumMargins() {
        const QMarginsF m = Printer->pageLayout().minimumMargins();
        const double toMM = Printer->pageLayout().units() == QPageLayout::Millimeter ? 1 : 25.4 / 72;
        // Rounded up so the margin does not fall below what the device needs: 12 points are 4.23
        // mm and become 5. The small subtraction keeps a 5 that arrives as 5.0000000001 from
        // becoming 6.
        auto mm = [toMM](double v) { return std::ceil(v * toMM - 1e-6); };
        Printer->setFullPage(false);
        Printer->setPageMargins(QMarginsF(mm(m.left()), mm(m.top()), mm(m.right()), mm(m.bottom())),
                                QPageLayout::Millimeter);
    }
    QMarginsF Margins() const { return Printer->pageLayout().margins(QPageLayout::Millimeter); }
    QRectF Paper() const { return Printer->pageLayout().fullRect(QPageLayout::Millimeter); }
};

TQtPrinter::TQtPrinter() : F(std::make_unique<TData>()) {
    EnsureGraphics();
    // Without a default queue, the first one rather than none.
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull() && !QPrinterInfo::availablePrinters().isEmpty()) info = QPrinterInfo::availablePrinters().first();
    F->Make(info);
}

TQtPrinter::~TQtPrinter() {
    // A document still open here was never finished, so it is dropped rather than printed in part.
    if (F->Canvas) Abort();
}

std::vector<std::string> TQtPrinter::Printers() {
    std::vector<std::string> names;
    for (const QString& n : QPrinterInfo::availablePrinterNames()) names.push_back(n.toStdString());
    return names;
}

bool TQtPrinter::SelectPrinter(const std::string& Name) {
    const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(Name));
    // The open canvas paints on the current printer, so no switch is made during a document.
    if (info.isNull() || F->Canvas) return false;
    F->Make(info);
    return true;
}

std::string TQtPrinter::PrinterName() { return F->Printer->printerName().toStdString(); }
bool TQtPrinter::IsValid() { return F->Printer->isValid(); }
int TQtPrinter::DpiX() { return F->Printer->resolution(); }
int TQtPrinter::DpiY() { return F->Printer->resolution(); }
double TQtPrinter::PaperWidth() { return std::round(F->Paper().width()); }
double TQtPrinter::PaperHeight() { return std::round(F->Paper().height()); }
double TQtPrinter::LeftMargin() { return std::round(F->Margins().left()); }
double TQtPrinter::TopMargin() { return std::round(F->Margins().top()); }
double TQtPrinter::RightMargin() { return std::round(F->Margins().right()); }
double TQtPrinter::BottomMargin() { return std::round(F->Margins().bottom()); }

namespace {

QPrinter::PaperSource QtPaperSource(int Bin) {
    switch (Bin) {
    case 1: return QPrinter::Upper;
    case 2: return QPrinter::Lower;
    case 3: return QPrinter::Middle;
    case 4: return QPrinter::Manual;
    case 5: return QPrinter::Envelope;
    case 6: return QPrinter::EnvelopeManual;
    case 8: return QPrinter::Tractor;
    case 9: return QPrinter::SmallFormat;
    case 10: return QPrinter::LargeFormat;
    case 11: return QPrinter::LargeCapacity;
    case 14: return QPrinter::Cassette;
    case 15: return QPrinter::FormSource;
    // Codes not listed, 7 among them, leave the choice to the printer.
    default: return QPrinter::Auto;
    }
}

// Sets sheet and orientation together. W and H count for code 256 and for codes the table lacks.
void SetPaper(QPrinter& P, int Code, double W, double H, bool Landscape) {
    double w = W, h = H;
    if (Code != 256) PaperSizeOfCode(Code, w, h);
    // Written as negations so that NaN is refused as well; the paper then stays as it was.
    if (!(w > 0) || !(h > 0)) return;
    // Sizes are given portrait; the orientation turns them.
    const bool turned = w > h;
    // The size goes in with its short side first, and the orientation turns it. A custom 300 by
    // 200 becomes a 200 by 300 page set to landscape, even when Landscape is false.
    const QPageSize size(QSizeF(std::min(w, h), std::max(w, h)), QPageSize::Millimeter);
    P.setPageSize(size);
    P.setPageOrientation(Landscape || turned ? QPageLayout::Landscape : QPageLayout::Portrait);
}

}  // namespace

void TQtPrinter::SetPrintParams(const TPrinterParams& Params) {
    QPrinter& p = *F->Printer;
    SetPaper(p, Params.PaperSize, Params.Width, Params.Height, Params.Landscape);
    // Paper source and copy count are set only before a document opens; paper and duplex are also
    // passed on between its pages.
    if (!F->Canvas) {
        p.setPaperSource(QtPaperSource(Params.Bin));
        p.setCopyCount(std::max(1, Params.Copies));
    }
    p.setDuplex(Params.Duplex == 1   ? QPrinter::DuplexLongSide
                : Params.Duplex == 2 ? QPrinter::DuplexShortSide
                                     : QPrinter::DuplexNone);
}

void TQtPrinter::SetSheet(int PaperSize, double Width, double Height, bool Portrait) {
    SetPaper(*F->Printer, PaperSize, Width, Height, !Portrait);
}

// Name, format and output file are set before the canvas is created, because painting starts the
// print job and they must be known by then.
void TQtPrinter::BeginDoc() {
    QPrinter& p = *F->Printer;
    p.setDocName(QString::fromStdString(Title));
    if (!FileName.empty()) {
        // Set explicitly, so a file name without a .pdf ending still gives a PDF.
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(FileName));
    }
    F->Canvas = TCanvas::OnDevice(&p);
    if (!F->Canvas)
        throw EPrinterError("The printer \"" + PrinterName() + "\" cannot take the document");
    F->FirstPage = true;
}

void TQtPrinter::BeginPage() {
    if (!F->Canvas) throw EPrinterError("The printer has no document");
    // Starting to paint on a QPrinter already opens its first page; asking for a new one there
    // would put out a blank sheet first.
    if (!F->FirstPage && !F->Printer->newPage())
        throw EPrinterError("The printer \"" + PrinterName() + "\" did not take the next page");
    F->FirstPage = false;
}

// Nothing to close: the next BeginPage or EndDoc ends the page.
void TQtPrinter::EndPage() {}

void TQtPrinter::EndDoc() {
    if (!F->Canvas) return;
    // Ending the painting completes the job, so the error state is read afterwards. The canvas is
    // released before the throw, which leaves the printer free for another document.
    F->Canvas->EndPainting();
    F->Canvas.reset();
    if (F->Printer->printerState() == QPrinter::Error)
        throw EPrinterError("The printer \"" + PrinterName() + "\" failed to print the document");
}

void TQtPrinter::Abort() {
    if (!F->Canvas) return;
    // Aborted before the painting ends, since ending it first would complete the job.
    F->Printer->abort();
    F->Canvas->EndPainting();
    F->Canvas.reset();
}

TCanvas& TQtPrinter::Canvas() {
    if (!F->Canvas) throw EPrinterError("The printer has no document");
    return *F->Canvas;
}

// Still owned by this object, and valid only until SelectPrinter succeeds, which makes a new
// QPrinter.
QPrinter* TQtPrinter::Device() { return F->Printer.get(); }

// --- the recording printer ---

TRecordingPrinter::TRecordingPrinter() = default;
// Defined here because the header only declares TBitmap, and destroying FScratch needs the full
// type.
TRecordingPrinter::~TRecordingPrinter() = default;

bool TRecordingPrinter::SelectPrinter(const std::string& Name) {
    // With duplicate names the first one is selected.
    for (size_t i = 0; i < Names.size(); ++i)
        if (Names[i] == Name) {
            Selected = static_cast<int>(i);
            return true;
        }
    return false;
}

std::string TRecordingPrinter::PrinterName() {
    // Names and Selected are public and can disagree, so an index out of range gives an empty
    // name.
    return Selected >= 0 && Selected < static_cast<int>(Names.size()) ? Names[static_cast<size_t>(Selected)] : "";
}

double TRecordingPrinter::PaperWidth() {
    double w = FParams.Width, h = FParams.Height;
    if (FParams.PaperSize != 256) PaperSizeOfCode(FParams.PaperSize, w, h);
    // The orientation alone decides which side is the width: 215.9 by 279.4 gives 216 in portrait
    // and 279 in landscape.
    return std::round(FParams.Landscape ? std::max(w, h) : std::min(w, h));
}

double TRecordingPrinter::PaperHeight() {
    double w = FParams.Width, h = FParams.Height;
    if (FParams.PaperSize != 256) PaperSizeOfCode(FParams.PaperSize, w, h);
    return std::round(FParams.Landscape ? std::min(w, h) : std::max(w, h));
}

void TRecordingPrinter::SetPrintParams(const TPrinterParams& Params) {
    // Copied first, because the lookup below writes the table's size into FParams. An unknown code
    // becomes 256 and keeps the size it came with.
    FParams = Params;
    // A custom size given wider than high is a landscape sheet.
    if (Params.PaperSize == 256 || !PaperSizeOfCode(Params.PaperSize, FParams.Width, FParams.Height)) {
        FParams.PaperSize = 256;
        if (Params.Width > Params.Height) FParams.Landscape = true;
    }
    // Records the settings after that adjustment, not as they were passed.
    ParamsSent.push_back(FParams);
}

void TRecordingPrinter::SetSheet(int PaperSize, double Width, double Height, bool Portrait) {
    // Starts from the current settings, so bin, duplex and copies carry over. Unlike
    // SetPrintParams, this adds nothing to ParamsSent and does not derive landscape from the size.
    TPrinterParams p = FParams;
    p.PaperSize = PaperSize;
    p.Width = Width;
    p.Height = Height;
    p.Landscape = !Portrait;
    FParams = p;
    if (PaperSize == 256 || !PaperSizeOfCode(PaperSize, FParams.Width, FParams.Height)) FParams.PaperSize = 256;
}

void TRecordingPrinter::BeginDoc() {
    if (FInDoc) throw EPrinterError("The printer already has a document");
    FInDoc = true;
    ++Documents;
    LastTitle = Title;
    LastFileName = FileName;
}

void TRecordingPrinter::BeginPage() {
    if (!FInDoc) throw EPrinterError("The printer has no document");
    // With FailAtSheet 3, two sheets are recorded and the third call throws. The failed sheet is
    // not added, so later calls throw too.
    if (FailAtSheet > 0 && static_cast<int>(Sheets.size()) + 1 >= FailAtSheet)
        throw EPrinterError("The printer \"" + PrinterName() + "\" is no longer available");
    TSheet s{FParams, PaperWidth(), PaperHeight(), {}, nullptr};
    // A4 at 96 dots per inch: 210 mm gives 793.7, so 794 pixels, and 297 mm gives 1123.
    if (KeepPictures)
        s.Picture = std::make_shared<TBitmap>(static_cast<int>(std::lround(s.Width * Dpi / 25.4)),
                                              static_cast<int>(std::lround(s.Height * Dpi / 25.4)));
    Sheets.push_back(std::move(s));
    // Set only after the sheet is stored, because Canvas and Placed use Sheets.back() whenever
    // this is true.
    FInPage = true;
}

void TRecordingPrinter::EndPage() { FInPage = false; }

void TRecordingPrinter::EndDoc() {
    FInDoc = FInPage = false;
    ++Ended;
}

void TRecordingPrinter::Abort() {
    // Without an open document nothing is counted as aborted.
    if (!FInDoc) return;
    FInDoc = FInPage = false;
    ++Aborted;
}

TCanvas& TRecordingPrinter::Canvas() {
    if (!FInPage) throw EPrinterError("The printer has no page");
    if (Sheets.back().Picture) return Sheets.back().Picture->Canvas();
    // When pictures are not kept, callers still need something to draw on: one 1 by 1 bitmap, made
    // on first use and shared by later sheets.
    if (!FScratch) FScratch = std::make_unique<TBitmap>(1, 1);
    return FScratch->Canvas();
}

void TRecordingPrinter::Placed(int PageIndex, double ScaleX, double ScaleY, double OffsetX, double OffsetY) {
    // Placements reported outside a page are ignored, as there is no current sheet to hold them.
    if (FInPage) Sheets.back().Pages.push_back({PageIndex, ScaleX, ScaleY, OffsetX, OffsetY});
}
