// Pages: the printable report page with paper, margins and columns, the
// data page that holds non-visual components, dialog pages and dot-matrix
// pages.
#pragma once

#include <memory>

#include "platform/graphics/canvas.h"
#include "platform/sparse_string.h"
#include "platform/string_list.h"
#include "report/model/frx_component.h"
#include "report/model/frx_dataset_link.h"

class TfrxDataSet;
class TfrxFrame;
class TfrxPictureView;
class TfrxSubreport;
class TfrxBand;
class TPicture;

// One millimetre in report pixels.
inline constexpr Extended fr01cm = 3.77953L;
inline constexpr Extended frMM = 3.77953L;
// A dot-matrix character cell in report pixels.
inline constexpr Extended fr1CharX = 9.6L;
inline constexpr Extended fr1CharY = 17;

enum TPrinterOrientation : uint8_t { poPortrait, poLandscape };
enum TfrxDuplexMode : uint8_t { dmNone, dmVertical, dmHorizontal, dmSimplex };

// Paper sizes by their system codes, in millimetres (portrait).
struct TfrxPaper {
    int Code;
    const char* Name;
    Extended Width, Height;
};
const TfrxPaper* frxFindPaper(int Code);

class TfrxPage : public TfrxComponent {
public:
    const char* ClassName() const override { return "TfrxPage"; }
    bool IsPage() const override { return true; }
};

class TfrxReportPage : public TfrxPage {
public:
    TfrxReportPage();
    ~TfrxReportPage() override;
    const char* ClassName() const override { return "TfrxReportPage"; }
    AnsiString BaseName() const override { return "Page"; }

    TPrinterOrientation Orientation() const { return FOrientation; }
    // Swaps the paper sides and rotates the margins.
    void SetOrientation(TPrinterOrientation Value);
    Extended PaperWidth() const { return FPaperWidth; }
    Extended PaperHeight() const { return FPaperHeight; }
    // Rounded to 8 decimals; the size becomes user-defined (256).
    void SetPaperWidth(Extended Value);
    void SetPaperHeight(Extended Value);
    int PaperSize() const { return FPaperSize; }
    // Below 256: the paper table's size (sides swapped in landscape).
    void SetPaperSize(int Value);
    Extended LeftMargin = 0, RightMargin = 0, TopMargin = 0, BottomMargin = 0;
    bool MirrorMargins = false;
    int Columns() const { return FColumns; }
    // Column width and positions follow from the printable width.
    void SetColumns(int Value);
    Extended ColumnWidth = 0;
    TStringList* ColumnPositions() { return &FColumnPositions; }
    int Bin = 7, BinOtherPages = 7;
    TPicture* BackPicture();
    bool BackPictureVisible = true, BackPicturePrintable = true;
    int PageCount() const { return FPageCount; }
    void SetPageCount(int Value) {
        if (Value >= 1) FPageCount = Value;
    }
    TColor Color() const;
    void SetColor(TColor Value);
    TfrxDataSet* DataSet() const { return FDataSetLink.DataSet(); }
    void SetDataSet(TfrxDataSet* Value) { FDataSetLink.Set(this, this, Value); }
    AnsiString DataSetName() const { return FDataSetLink.Name(); }
    void SetDataSetName(const AnsiString& Value);
    TfrxDuplexMode Duplex = dmNone;
    TfrxFrame* Frame();
    bool EndlessHeight = false, EndlessWidth = false, LargeDesignHeight = false;
    TSparseString OutlineText;
    bool PrintIfEmpty = true, PrintOnPreviousPage = false, ResetPageNumbers = false, TitleBeforeHeader = true;
    TStringList* HGuides() { return &FHGuides; }
    TStringList* VGuides() { return &FVGuides; }
    TSparseString OnAfterPrint, OnBeforePrint, OnManualBuild;
    // The subreport that prints this page, if any.
    TfrxSubreport* Subreport = nullptr;
    // Top-level data bands of the band tree, horizontal and vertical (made
    // by the engine for each preparation).
    std::vector<TfrxBand*> SubBands, VSubBands;

    // Margins 10 mm and the default paper (A4, portrait).
    void SetDefaults();
    // Sizes the bands to the printable area and aligns every object.
    void AlignChildren() override;
    // Colour, background picture and frame over the printable area.
    void PaintPage(TCanvas& Canvas, Extended ScaleX, Extended ScaleY, Extended OffsetX, Extended OffsetY,
                   bool OnPrinter = false);
    // The first band of the class, or one derived from it.
    template <class T>
    T* FindBand() const {
        for (TfrxComponent* c : Children())
            if (auto* b = dynamic_cast<T*>(c)) return b;
        return nullptr;
    }
    void UpdateDimensions();

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TPrinterOrientation FOrientation = poPortrait;
    Extended FPaperWidth = 0, FPaperHeight = 0;
    int FPaperSize = 0;
    int FColumns = 0;
    TStringList FColumnPositions, FHGuides, FVGuides;
    int FPageCount = 1;
    TfrxDataSetLink FDataSetLink;
    // Holds the page's colour, frame and background picture.
    std::unique_ptr<TfrxPictureView> FBackPicture;
};

class TfrxDataPage : public TfrxPage {
public:
    TfrxDataPage();
    const char* ClassName() const override { return "TfrxDataPage"; }
};

class TfrxDialogPage : public TfrxPage {
public:
    TfrxDialogPage();
    const char* ClassName() const override { return "TfrxDialogPage"; }
    bool IsDialogPage() const override { return true; }
    int BorderStyle = 2;
    AnsiString Caption;
    TColor Color = clBtnFace;
    int Position = 4;
    int WindowState = 0;
    Extended ClientWidth = 0, ClientHeight = 0;
    TSparseString OnActivate, OnClick, OnCloseQuery, OnDeactivate, OnHide, OnKeyDown, OnKeyPress, OnKeyUp, OnShow,
        OnResize;
};

class TfrxDMPPage : public TfrxReportPage {
public:
    const char* ClassName() const override { return "TfrxDMPPage"; }
    bool IsDotMatrixPage() const override { return true; }
};

void RegisterPageClasses();
