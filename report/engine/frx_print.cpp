/*
 * Sends a report's prepared pages to a printer in four ways: as they are, stretched to a chosen
 * sheet, cut into pieces over several sheets, or several to one sheet. frxPrintPreparedPages
 * settles the printer, the options and the page list, then hands them to a TPrintRun, which walks
 * the list once, or once for each collated copy. The document opens with the first page printed,
 * after the paper parameters are set, and ends in EndDoc, or in Abort when the run is stopped or
 * throws. The store builds pages on demand, and a page pointer must not be used after
 * ClearPageCache. The options are changed in place during the run and put back on exit.
 */
#include "report/engine/frx_print.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/canvas.h"
#include "platform/graphics/printer.h"
#include "platform/number_format.h"
#include "report/engine/frx_page_selection.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_evaluator.h"
#include "report/model/frx_report.h"
#include "report/storage/res_strings.h"

namespace {

// The resource text of Key, or Fallback while the table has none.
AnsiString ResText(const char* Key, const char* Fallback) {
    const AnsiString t = frxResourceText(Key);
    // A result equal to the key counts as no text, so the user reads the fallback and not a raw
    // key.
    return t.empty() || t == Key ? AnsiString(Fallback) : t;
}

// A message as the report's NewSilentMode says; with no report it raises.
void ShowMessageText(TfrxReport* R, const AnsiString& Text) {
    if (!R) throw Exception(AnsiToUtf8(Text));
    // The error is recorded before the mode is looked at, so silent mode still leaves a trace in
    // the report.
    R->AddError(Text);
    switch (R->EngineOptions()->NewSilentMode) {
    case simSilent: break;
    case simReThrow: throw Exception(AnsiToUtf8(Text));
    default:
        if (R->OnShowMessage) R->OnShowMessage(Text);
        break;
    }
}

// Puts the report's print options back on every way out, an exception included, because the dialog
// and the run write into the same object. An option that printing starts to change must be added
// to the fields, the constructor and the destructor alike.
struct TSavedOptions {
    explicit TSavedOptions(TfrxPrintOptions& O)
        : Options(O), Copies(O.Copies), Collate(O.Collate), PageNumbers(O.PageNumbers), Printer(O.Printer),
          PrintMode(O.PrintMode), PrintOnSheet(O.PrintOnSheet), PrintPages(O.PrintPages), Reverse(O.Reverse),
          ShowDialog(O.ShowDialog), SwapPageSize(O.SwapPageSize), SplicingLine(O.SplicingLine), Duplex(O.Duplex) {}
    ~TSavedOptions() {
        Options.Copies = Copies;
        Options.Collate = Collate;
        Options.PageNumbers = PageNumbers;
        Options.Printer = Printer;
        Options.PrintMode = PrintMode;
        Options.PrintOnSheet = PrintOnSheet;
        Options.PrintPages = PrintPages;
        Options.Reverse = Reverse;
        Options.ShowDialog = ShowDialog;
        Options.SwapPageSize = SwapPageSize;
        Options.SplicingLine = SplicingLine;
        Options.Duplex = Duplex;
    }
    TfrxPrintOptions& Options;
    int Copies;
    bool Collate;
    AnsiString PageNumbers, Printer;
    TfrxPrintMode PrintMode;
    int PrintOnSheet;
    TfrxPrintPages PrintPages;
    bool Reverse, ShowDialog, SwapPageSize;
    int SplicingLine, Duplex;
};

// One print run over a fixed page list. SetSheet comes before Run when a sheet size matters; the
// references passed in must outlive the object.
class TPrintRun {
public:
    TPrintRun(TfrxPreviewPages& Pages, TPrinter& Printer, TfrxPrintOptions& Options, const TfrxPrintHooks& Hooks,
              TfrxDuplexMode Duplex, std::vector<int> List)
        : P(Pages), Pr(Printer), O(Options), H(Hooks), R(Pages.Report()), FDuplex(Duplex), FList(std::move(List)) {
        FCount = P.Count();
        // An empty list means the whole store, so positions then run over the pages themselves;
        // otherwise they run over the list entries, repeats included.
        FRunLength = FList.empty() ? FCount : static_cast<int>(FList.size());
    }

    void SetSheet(double W, double H, int Splice) {
        FSheetW = W;
        FSheetH = H;
        FSplice = Splice;
    }

    void Run() {
        if (R) {
            // A flag left set by an earlier run would stop this one early.
            R->Terminated = false;
            if (R->OnProgressStart) R->OnProgressStart();
        }
        // A local object, so that OnProgressStop also follows an exception or a stopped run.
        struct TStop {
            TfrxReport* R;
            ~TStop() {
                if (R && R->OnProgressStop) R->OnProgressStop();
            }
        } stop{R};
        // With neither a name nor a file, the host's title stays.
        if (R && !R->ReportOptions()->Name.empty()) Pr.Title = AnsiToUtf8(R->ReportOptions()->Name);
        else if (R && !R->FileName().empty()) Pr.Title = R->FileName();
        // With zero copies the collated loop below would print nothing. The caller's saved options
        // undo the change.
        if (O.Copies < 1) O.Copies = 1;
        try {
            // Collated, two copies of pages 1 and 2 come out as 1 2 1 2, the selection being run
            // again for each copy. Otherwise there is a single run, and the copy count goes to the
            // printer with the paper parameters or, when joining, into repeated cells.
            if (O.Collate) {
                for (FCopy = 1; FCopy <= O.Copies; ++FCopy) {
                    RunMode();
                    if (FStopped) break;
                    if (FParity && FDocBegun) {
                        Pr.BeginPage();
                        Pr.EndPage();
                    }
                    if (Terminated()) break;
                }
            } else {
                FCopy = 1;
                RunMode();
            }
            // A stopped run has already aborted its document. A run that printed no page never
            // began one, so there is nothing to end.
            if (FDocBegun && !FStopped) Pr.EndDoc();
        } catch (...) {
            if (FDocBegun) Pr.Abort();
            throw;
        }
    }

private:
    bool Terminated() const { return R && R->Terminated; }

    void RunMode() {
        if (O.PrintMode == pmJoin) {
            Join();
            return;
        }
        // Reverse turns the order of positions, not of page numbers: the list 5, 2, 9 prints as 9,
        // 2, 5.
        for (int i = 0; i < FRunLength && !FStopped; ++i) OnePage(O.Reverse ? FRunLength - 1 - i : i);
    }

    void OnePage(int Position) {
        const int index = frxSelectedPage(FList, Position, FCount);
        if (index < 0) return;
        // The test is on the 1-based page number, so index 0 is page 1 and counts as odd, whatever
        // its place in the list.
        if (O.PrintPages == ppOdd && (index + 1) % 2 == 0) return;
        if (O.PrintPages == ppEven && (index + 1) % 2 == 1) return;
        if (Terminated()) {
            Stop();
            return;
        }
        TfrxReportPage* page = P.PageAt(index);
        if (!page) return;
        int copies = 1;
        if (O.Collate) {
            P.CopyNo = FCopy;
        } else {
            P.CopyNo = 1;
            copies = O.Copies;
        }
        if (H.OnPrintPage) H.OnPrintPage(page, P.CopyNo);
        const int bin = index == 0 ? page->Bin : page->BinOtherPages;
        // A duplex mode chosen for the run overrides the page's own; dmNone leaves the choice to
        // each page.
        const TfrxDuplexMode duplex = FDuplex != dmNone ? FDuplex : page->Duplex;
        if (O.PrintMode != pmSplit) {
            if (duplex != FLast.Duplex) FParity = false;
            if (duplex == dmVertical || duplex == dmHorizontal) FParity = !FParity;
        }
        switch (O.PrintMode) {
        case pmScale: Scale(index, page, bin, duplex, copies); break;
        case pmSplit: Split(index, page, bin, duplex, copies); break;
        default: Default(index, page, bin, duplex, copies); break;
        }
        Progress(index + 1);
        ++FPrinted;
        // Must be filled before the cache is cleared, since page belongs to that cache. The next
        // page compares itself with these values to decide whether the printer needs new
        // parameters.
        FLast = {page->PaperSize(), static_cast<int>(std::lround(static_cast<double>(page->PaperWidth()))),
                 static_cast<int>(std::lround(static_cast<double>(page->PaperHeight()))), bin, page->Orientation(),
                 duplex};
        // One built page at a time, however long the report.
        P.ClearPageCache();
    }

    // Ends the run on request: FStopped keeps the loops from going on and Run from calling EndDoc
    // on the aborted document.
    void Stop() {
        if (FDocBegun) Pr.Abort();
        FStopped = true;
    }

    void Progress(int PageNo) {
        if (R && R->OnProgress) R->OnProgress("Printing page " + IntToStr(PageNo));
        // A Terminated set by these handlers is noticed before the next page is drawn or, when
        // joining, right after this sheet.
        if (H.ProcessMessages) H.ProcessMessages();
    }

    // Opens the document late, so a selection without pages leaves no empty job. Callers set the
    // paper parameters first.
    void Begin() {
        if (!FDocBegun) {
            Pr.BeginDoc();
            FDocBegun = true;
        }
        Pr.BeginPage();
    }

    // Page coordinates are 96 to the inch, so a 600 dpi printer gives a scale of 6.25.
    double Sx() { return Pr.DpiX() / 96.0; }
    double Sy() { return Pr.DpiY() / 96.0; }
    // The margin, in millimetres, becomes a negative shift in device pixels: 5 mm at 600 dpi gives
    // about -118.
    double OffX() { return -(Pr.LeftMargin() * Pr.DpiX() / 25.4); }
    double OffY() { return -(Pr.TopMargin() * Pr.DpiY() / 25.4); }

    void Draw(int Index, double ScaleX, double ScaleY, double OffsetX, double OffsetY) {
        Pr.Placed(Index, ScaleX, ScaleY, OffsetX, OffsetY);
        P.DrawPageTo(Index, Pr.Canvas(), ScaleX, ScaleY, OffsetX, OffsetY, true);
    }

    void Default(int Index, TfrxReportPage* Page, int Bin, TfrxDuplexMode Duplex, int Copies) {
        const int w = static_cast<int>(std::lround(static_cast<double>(Page->PaperWidth())));
        const int h = static_cast<int>(std::lround(static_cast<double>(Page->PaperHeight())));
        // Like pages in a row set the printer once. Sizes are compared in whole millimetres, so
        // 209.9 and 210.2 count as equal, though the exact size is what gets sent. Copies stays
        // the same through a run and needs no test.
        if (!FDocBegun || Page->PaperSize() != FLast.PaperSize || w != FLast.Width || h != FLast.Height ||
            Bin != FLast.Bin || Page->Orientation() != FLast.Orientation || Duplex != FLast.Duplex)
            Pr.SetPrintParams({Page->PaperSize(), static_cast<double>(Page->PaperWidth()),
                               static_cast<double>(Page->PaperHeight()), Page->Orientation() == poLandscape, Bin,
                               static_cast<int>(Duplex), Copies});
        Begin();
        Draw(Index, Sx(), Sy(), OffX(), OffY());
        Pr.EndPage();
    }

    void Scale(int Index, TfrxReportPage* Page, int Bin, TfrxDuplexMode Duplex, int Copies) {
        // The page's paper size is not compared, because the sheet stays the same whatever the
        // page measures.
        if (!FDocBegun || Bin != FLast.Bin || Page->Orientation() != FLast.Orientation || Duplex != FLast.Duplex) {
            Pr.SetPrintParams({O.PrintOnSheet, FSheetW, FSheetH, Page->Orientation() == poLandscape, Bin,
                               static_cast<int>(Duplex), Copies});
            // The stretch below needs the sheet as the printer reports it once the parameters are
            // set, which may differ from what was asked for.
            FSheetW = Pr.PaperWidth();
            FSheetH = Pr.PaperHeight();
        }
        Begin();
        const double pw = static_cast<double>(Page->PaperWidth()), ph = static_cast<double>(Page->PaperHeight());
        // Each direction is fitted by itself, so the page fills the sheet even when the
        // proportions differ. A 210 x 297 page on a 148 x 210 sheet gives about 0.705 across and
        // 0.707 down, and PrintScale takes the smaller. A page without a size keeps 1.
        const double sx = pw > 0 ? FSheetW / pw : 1, sy = ph > 0 ? FSheetH / ph : 1;
        P.PrintScale = std::min(sx, sy);
        Draw(Index, sx * Sx(), sy * Sy(), OffX(), OffY());
        Pr.EndPage();
    }

    // Counts across and down for a page on a sheet, turned when that needs
    // strictly fewer pieces.
    static void Layout(double PW, double PH, double SW, double SH, int& C, int& Rows, bool& Turned) {
        // A 297 x 420 page on a 210 x 297 sheet takes 2 by 2 pieces upright but 1 by 2 turned, so
        // it is turned. Equal counts stay upright.
        const int c1 = frxPieceCount(PW, SW), r1 = frxPieceCount(PH, SH);
        const int c2 = frxPieceCount(PW, SH), r2 = frxPieceCount(PH, SW);
        Turned = c2 * r2 < c1 * r1;
        C = Turned ? c2 : c1;
        Rows = Turned ? r2 : r1;
    }

    void Split(int Index, TfrxReportPage* Page, int Bin, TfrxDuplexMode Duplex, int Copies) {
        const double pw = static_cast<double>(Page->PaperWidth()), ph = static_cast<double>(Page->PaperHeight());
        int C = 1, Rows = 1;
        bool turned = false;
        Layout(pw, ph, FSheetW, FSheetH, C, Rows, turned);
        // The first layout only tells which directions are cut; those lose the splice and both
        // margins on each sheet, and the layout is then made again on what is left. With 5 mm
        // margins and a 3 mm splice, the 297 x 420 page on 210 x 297 sheets loses 13 mm downwards,
        // and its 1 by 2 pieces become 1 by 3.
        double a = C > 1 ? FSplice + Pr.LeftMargin() + Pr.RightMargin() : 0;
        double b = Rows > 1 ? FSplice + Pr.TopMargin() + Pr.BottomMargin() : 0;
        // On a turned sheet the pieces across run along the sheet's height, so the two allowances
        // change sides.
        if (turned) std::swap(a, b);
        Layout(pw, ph, FSheetW - a, FSheetH - b, C, Rows, turned);
        // A sheet too small for its margins still gets one piece.
        C = std::clamp(C, 1, 1000);
        Rows = std::clamp(Rows, 1, 1000);
        if (!FDocBegun || turned != (FLast.Orientation == poLandscape))
            Pr.SetPrintParams({O.PrintOnSheet, FSheetW, FSheetH, turned, Bin, static_cast<int>(Duplex), Copies});
        if (!FDocBegun) {
            Pr.BeginDoc();
            FDocBegun = true;
        }
        // Resolution and margins are read after SetPrintParams, which may change them. From here
        // on lengths are in device pixels.
        const double dx = Pr.DpiX(), dy = Pr.DpiY();
        const double W = (turned ? FSheetH : FSheetW) * dx / 25.4, H = (turned ? FSheetW : FSheetH) * dy / 25.4;
        const double L = Pr.LeftMargin() * dx / 25.4, T = Pr.TopMargin() * dy / 25.4;
        const double Rm = Pr.RightMargin() * dx / 25.4, Bm = Pr.BottomMargin() * dy / 25.4;
        const double Ox = FSplice * dx / 25.4, Oy = FSplice * dy / 25.4;
        // 3.77953 is 96 / 25.4, the page units in a millimetre; a 297 mm side at 600 dpi comes to
        // about 7016 pixels.
        const double pdw = pw * 3.77953 * dx / 96, pdh = ph * 3.77953 * dy / 96;
        for (int j = 0; j < Rows; ++j)
            for (int k = 0; k < C; ++k) {
                const double x1 = std::round(L + (k > 0 ? Ox : 0)), y1 = std::round(T + (j > 0 ? Oy : 0));
                const double x2 = std::round(pdw - Rm) - 1, y2 = std::round(pdh - Bm) - 1;
                Pr.BeginPage();
                // Each further piece shifts the page by the sheet less its margins and the splice:
                // 197 mm for a 210 mm sheet with 5 mm margins and a 3 mm splice.
                const double ox = k == 0 ? -L : -k * (W - L - Rm - Ox);
                const double oy = j == 0 ? -T : -j * (H - T - Bm - Oy);
                Draw(Index, dx / 96, dy / 96, ox, oy);
                BlankOutside(x1, y1, x2, y2);
                Pr.EndPage();
            }
    }

    // Objects clip themselves on the canvas, so the sheet's own clip is made
    // by painting the paper's white over what lies outside it.
    void BlankOutside(double X1, double Y1, double X2, double Y2) {
        TCanvas& c = Pr.Canvas();
        const TCanvasBrush saved = c.Brush;
        // A clip left behind by the drawn objects would confine the white fills, so it goes first.
        // The method has to follow Draw, or the page would paint over the white.
        c.ResetClip();
        c.Brush = TCanvasBrush{clWhite, bsSolid};
        constexpr double far = 1e6;
        // Four bands: all above, all below, then left and right between them. The far bound only
        // has to exceed any sheet in pixels.
        c.FillRect(-far, -far, far, Y1);
        c.FillRect(-far, Y2, far, far);
        c.FillRect(-far, Y1, X1, Y2);
        c.FillRect(X2, Y1, far, Y2);
        c.Brush = saved;
    }

    void Join() {
        if (FCount == 0) return;
        const int first = frxSelectedPage(FList, 0, FCount);
        if (first < 0) return;
        // The first selected page sets the cell size, bin and duplex mode for the whole run; later
        // pages of another size are placed on the same grid, unscaled.
        TfrxReportPage* page = P.PageAt(first);
        if (!page) return;
        const double cw = static_cast<double>(page->PaperWidth()), ch = static_cast<double>(page->PaperHeight());
        const int firstBin = page->Bin;
        const TfrxDuplexMode duplex = FDuplex != dmNone ? FDuplex : page->Duplex;
        int C = 1, Rows = 1;
        bool turned = false;
        // Here the sheet is divided by the page, the reverse of splitting. A 297 x 420 sheet with
        // 210 x 297 pages gives 2 by 2 upright, where the cells overrun the sheet, and 1 by 2
        // along its sides when turned. The smaller product wins, so two pages lie side by side.
        const int c1 = frxPieceCount(FSheetW, cw), r1 = frxPieceCount(FSheetH, ch);
        const int c2 = frxPieceCount(FSheetW, ch), r2 = frxPieceCount(FSheetH, cw);
        turned = c2 * r2 < c1 * r1;
        // c2 counts along the sheet's width, which runs downwards once the sheet is turned, so the
        // counts change places.
        C = turned ? r2 : c1;
        Rows = turned ? c2 : r1;
        // A count may be 0 for a sheet side under 11 mm; with no cells the loop below would never
        // advance.
        C = std::clamp(C, 1, 1000);
        Rows = std::clamp(Rows, 1, 1000);
        if (!FDocBegun) {
            // The printer is asked for one copy, since copies are made as cells or as repeated
            // runs.
            Pr.SetPrintParams({O.PrintOnSheet, FSheetW, FSheetH, turned, firstBin, static_cast<int>(duplex), 1});
            Pr.BeginDoc();
            FDocBegun = true;
        }
        // Collated copies repeat the whole run; each page then takes one
        // cell a run rather than a cell for every copy.
        const int cells = O.Collate ? 1 : O.Copies;
        const double dx = Pr.DpiX(), dy = Pr.DpiY();
        int pos = 0, cellCopy = 0;
        while (pos < FRunLength) {
            // Entries that name no page are passed over before BeginPage, so they cannot produce a
            // blank sheet.
            if (frxSelectedPage(FList, pos, FCount) < 0) {
                ++pos;
                continue;
            }
            Pr.BeginPage();
            int lastNo = 0;
            bool sheetEnded = false;
            for (int j = 0; j < Rows && !sheetEnded; ++j)
                for (int k = 0; k < C && !sheetEnded; ++k) {
                    if (pos >= FRunLength) {
                        sheetEnded = true;
                        break;
                    }
                    const int index = frxSelectedPage(FList, pos, FCount);
                    // Such an entry in mid-sheet closes the sheet, and the following page starts a
                    // new one.
                    if (index < 0) {
                        ++pos;
                        sheetEnded = true;
                        break;
                    }
                    P.CopyNo = O.Collate ? FCopy : cellCopy + 1;
                    if (TfrxReportPage* p = P.PageAt(index); p && H.OnPrintPage) H.OnPrintPage(p, P.CopyNo);
                    Draw(index, dx / 96, dy / 96, (-Pr.LeftMargin() + k * cw) * dx / 25.4,
                         (-Pr.TopMargin() + j * ch) * dy / 25.4);
                    lastNo = index + 1;
                    // The position moves on once the page has filled its cells. Two uncollated
                    // copies of pages 1 and 2 fill the cells as 1 1 2 2, and a page's copies may
                    // continue on the next sheet.
                    if (++cellCopy >= cells) {
                        cellCopy = 0;
                        ++pos;
                    }
                }
            Pr.EndPage();
            Progress(lastNo);
            if (Terminated()) {
                Stop();
                return;
            }
            ++FPrinted;
            P.ClearPageCache();
        }
    }

    // What the last printed page asked of the printer, sizes in whole millimetres.
    struct TLast {
        int PaperSize = -1, Width = -1, Height = -1, Bin = -1;
        TPrinterOrientation Orientation = poPortrait;
        TfrxDuplexMode Duplex = dmNone;
    };

    TfrxPreviewPages& P;
    TPrinter& Pr;
    TfrxPrintOptions& O;
    const TfrxPrintHooks& H;
    TfrxReport* R;
    TfrxDuplexMode FDuplex;
    std::vector<int> FList;
    int FCount = 0, FRunLength = 0, FCopy = 1, FPrinted = 0;
    bool FDocBegun = false, FStopped = false, FParity = false;
    TLast FLast;
    // Sheet size and splice are in millimetres; SetSheet replaces these starting values.
    double FSheetW = 210, FSheetH = 297;
    int FSplice = 3;
};

}  // namespace

// How many lengths S are needed to cover P. A remainder of 11 mm or more takes another piece, a
// smaller one is rounded: 420 over 297 leaves 123 and gives 2, while 300 over 297 leaves 3 and
// gives 1. A P under 11 can give 0, so callers clamp. A size S that is not positive gives 1.
int frxPieceCount(Extended P, Extended S) {
    if (!(S > 0)) return 1;
    const Extended q = P / S;
    // Lengths from a file can be anything: no count past what a run can place.
    if (!(q < 1e6L)) return 1000000;
    const int n = static_cast<int>(q);
    if (std::fabs(static_cast<double>(n * S - P)) >= 11) return n + 1;
    return static_cast<int>(std::lround(static_cast<double>(q)));
}

// Turns a position in the run into a 0-based page index, or -1 for none. With the list 3, 1 and
// five pages, positions 0, 1 and 2 give 2, 0 and -1.
int frxSelectedPage(const std::vector<int>& List, int Position, int Count) {
    if (Position < 0) return -1;
    if (List.empty()) return Position < Count ? Position : -1;
    if (Position >= static_cast<int>(List.size())) return -1;
    const int n = List[static_cast<size_t>(Position)];
    return n >= 1 && n <= Count ? n - 1 : -1;
}

// Returns false when there is no printer, the dialog is cancelled, the selection or printer is not
// valid, or printing throws. A run stopped through Terminated still returns true.
bool frxPrintPreparedPages(TfrxPreviewPages& Pages, TPrinter& Printer, const TfrxPrintHooks& Hooks) {
    TfrxReport* R = Pages.Report();
    if (!R) throw Exception("The prepared pages belong to no report");
    if (!Printer.HasPrinters()) {
        ShowMessageText(R, ResText("clNoPrinters", "No printers installed on your system"));
        return false;
    }
    // A stretched run leaves its factor here, so each print starts again from 1.
    Pages.PrintScale = 1;
    TfrxPrintOptions& O = *R->PrintOptions();
    // Taken before the dialog, so the user's choices there last for this print only.
    TSavedOptions saved(O);
    TfrxDuplexMode duplex = static_cast<TfrxDuplexMode>(std::clamp(O.Duplex, 0, 3));
    if (!O.Printer.empty() && O.Printer != frxResourceText("prDefault")) Printer.SelectPrinter(AnsiToUtf8(O.Printer));
    if (O.ShowDialog && Hooks.ShowDialog) {
        if (!Hooks.ShowDialog(O, duplex)) {
            Pages.CopyNo = 0;
            return false;
        }
        O.Duplex = duplex;
    }
    Printer.FileName = Hooks.OutputFileName;
    double sheetW = 210, sheetH = 297;
    if (O.PrintMode != pmDefault) {
        // The sheet is read back after it is set, so the layout works with the printer's own
        // figures.
        Printer.SetSheet(O.PrintOnSheet, Printer.PaperWidth(), Printer.PaperHeight(), true);
        sheetW = Printer.PaperWidth();
        sheetH = Printer.PaperHeight();
    }
    if (Hooks.OnPrintReport) Hooks.OnPrintReport();
    if (!R->EngineOptions()->DestroyForms && !Hooks.OnReportPrint.empty())
        R->Evaluator()->DoNotifyEvent(R, Hooks.OnReportPrint, true);
    bool ok = true;
    std::vector<int> list;
    try {
        list = frxParsePageNumbers(O.PageNumbers, Pages.Count());
        // A text that names no page ("4-2") prints nothing, not everything.
        if (list.empty() && O.PageNumbers.find_first_not_of(' ') != AnsiString::npos) list.push_back(0);
    } catch (const EConvertError& e) {
        ShowMessageText(R, "Invalid page selection \"" + O.PageNumbers + "\": " + Utf8ToAnsi(e.Message()));
        ok = false;
    }
    Pages.ClearPageCache();
    if (ok && !Printer.IsValid()) {
        ShowMessageText(R, ResText("clPrinterNotValid", "Printer selected is not valid"));
        ok = false;
    }
    if (ok) {
        TPrintRun run(Pages, Printer, O, Hooks, duplex, std::move(list));
        run.SetSheet(sheetW, sheetH, O.SplicingLine);
        try {
            run.Run();
        } catch (const Exception& e) {
            // The document is aborted; the user learns why nothing (or not
            // all) came out.
            ok = false;
            // The closing steps come before the message, because ShowMessageText throws in
            // simReThrow mode and nothing after it would run.
            Pages.CopyNo = 0;
            if (Hooks.OnAfterPrintReport) Hooks.OnAfterPrintReport();
            ShowMessageText(R, "Printing failed: " + Utf8ToAnsi(e.Message()));
            return false;
        }
    }
    if (Hooks.OnAfterPrintReport) Hooks.OnAfterPrintReport();
    Pages.CopyNo = 0;
    return ok;
}
