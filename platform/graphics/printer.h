// Printers: the interface a print run talks to (the list of printers,
// selection by name, paper and page settings, the document and its pages,
// the canvas), the system's printers through Qt's print support (CUPS), and
// a recording printer that keeps what each sheet got, for tests and dry
// runs. Sizes are millimetres; the canvas is in device pixels.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/exception.h"

class TCanvas;
class TBitmap;
class QPrinter;

// A printer that cannot go on: gone, out of paper, refused the document.
QREP_EXCEPTION(EPrinterError, Exception)

// Paper settings for the pages that follow.
struct TPrinterParams {
    int PaperSize = 9;  // a paper size code; 256: custom, Width and Height
    double Width = 210, Height = 297;
    bool Landscape = false;
    int Bin = 7;     // paper source code; 7: automatic
    int Duplex = 0;  // 0 none, 1 long edge (vertical), 2 short edge, 3 simplex
    int Copies = 1;
};

// The size of a paper size code in millimetres, portrait; false for a code
// this table does not know (256 among them).
bool PaperSizeOfCode(int Code, double& Width, double& Height);

class TPrinter {
public:
    virtual ~TPrinter() = default;

    virtual std::vector<std::string> Printers() = 0;
    bool HasPrinters() { return !Printers().empty(); }
    // False, and the current printer kept, for a name no printer has.
    virtual bool SelectPrinter(const std::string& Name) = 0;
    virtual std::string PrinterName() = 0;
    // Whether the selected printer can take a document.
    virtual bool IsValid() = 0;

    virtual int DpiX() = 0;
    virtual int DpiY() = 0;
    // Paper of the current settings (turned when landscape) and its
    // unprintable margins, whole millimetres.
    virtual double PaperWidth() = 0;
    virtual double PaperHeight() = 0;
    virtual double LeftMargin() = 0;
    virtual double TopMargin() = 0;
    virtual double RightMargin() = 0;
    virtual double BottomMargin() = 0;

    virtual void SetPrintParams(const TPrinterParams& Params) = 0;
    // The sheet of the modes that place pages on a chosen paper; a code of
    // 256 takes Width and Height.
    virtual void SetSheet(int PaperSize, double Width, double Height, bool Portrait) = 0;

    std::string Title;
    // Where the document goes instead of the printer ("" the printer).
    std::string FileName;

    // EPrinterError when the printer cannot take the document or a page.
    virtual void BeginDoc() = 0;
    virtual void BeginPage() = 0;
    virtual void EndPage() = 0;
    virtual void EndDoc() = 0;
    // Drops the document: nothing of it is printed where the printer can
    // still take it back.
    virtual void Abort() = 0;
    // Valid between BeginPage and EndPage.
    virtual TCanvas& Canvas() = 0;

    // Told where each report page lands on the current sheet (the scale and
    // offset of its drawing, in device pixels): kept by the recording
    // printer, ignored by real ones.
    virtual void Placed(int PageIndex, double ScaleX, double ScaleY, double OffsetX, double OffsetY);
};

// The system's printers (CUPS queues); with FileName set, the document is
// written as a PDF file instead.
class TQtPrinter : public TPrinter {
public:
    TQtPrinter();
    ~TQtPrinter() override;

    std::vector<std::string> Printers() override;
    bool SelectPrinter(const std::string& Name) override;
    std::string PrinterName() override;
    bool IsValid() override;
    int DpiX() override;
    int DpiY() override;
    double PaperWidth() override;
    double PaperHeight() override;
    double LeftMargin() override;
    double TopMargin() override;
    double RightMargin() override;
    double BottomMargin() override;
    void SetPrintParams(const TPrinterParams& Params) override;
    void SetSheet(int PaperSize, double Width, double Height, bool Portrait) override;
    void BeginDoc() override;
    void BeginPage() override;
    void EndPage() override;
    void EndDoc() override;
    void Abort() override;
    TCanvas& Canvas() override;
    // For the window's print dialog, which sets it up before the run.
    QPrinter* Device();

    struct TData;

private:
    std::unique_ptr<TData> F;
};

// Prints nothing: keeps every sheet's settings and the pages placed on it,
// optionally each sheet drawn on a bitmap at the printer's resolution.
class TRecordingPrinter : public TPrinter {
public:
    struct TPlacement {
        int PageIndex;
        double ScaleX, ScaleY, OffsetX, OffsetY;
    };
    struct TSheet {
        TPrinterParams Params;
        double Width, Height;  // the paper, turned when landscape
        std::vector<TPlacement> Pages;
        std::shared_ptr<TBitmap> Picture;  // with KeepPictures
    };

    TRecordingPrinter();
    ~TRecordingPrinter() override;

    std::vector<std::string> Names{"Recorder"};
    int Selected = 0;
    bool Valid = true;
    int Dpi = 96;
    double Margins[4] = {0, 0, 0, 0};  // left, top, right, bottom
    bool KeepPictures = false;
    // The sheet (1-based) whose BeginPage fails as a printer gone away
    // would; 0: none.
    int FailAtSheet = 0;

    std::vector<TSheet> Sheets;
    std::vector<TPrinterParams> ParamsSent;
    int Documents = 0, Ended = 0, Aborted = 0;
    std::string LastTitle, LastFileName;

    std::vector<std::string> Printers() override { return Names; }
    bool SelectPrinter(const std::string& Name) override;
    std::string PrinterName() override;
    bool IsValid() override { return Valid; }
    int DpiX() override { return Dpi; }
    int DpiY() override { return Dpi; }
    double PaperWidth() override;
    double PaperHeight() override;
    double LeftMargin() override { return Margins[0]; }
    double TopMargin() override { return Margins[1]; }
    double RightMargin() override { return Margins[2]; }
    double BottomMargin() override { return Margins[3]; }
    void SetPrintParams(const TPrinterParams& Params) override;
    void SetSheet(int PaperSize, double Width, double Height, bool Portrait) override;
    void BeginDoc() override;
    void BeginPage() override;
    void EndPage() override;
    void EndDoc() override;
    void Abort() override;
    TCanvas& Canvas() override;
    void Placed(int PageIndex, double ScaleX, double ScaleY, double OffsetX, double OffsetY) override;

private:
    TPrinterParams FParams;
    bool FInDoc = false, FInPage = false;
    std::unique_ptr<TBitmap> FScratch;
};
