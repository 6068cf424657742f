// Printable objects: the view base with frame, fill, data binding, hint and
// link, and the memo, system memo, line, picture, shape and subreport kinds.
// Each paints itself on a canvas at a scale and offset.
#pragma once

#include <memory>

#include "platform/graphics/canvas.h"
#include "platform/graphics/picture.h"
#include "platform/variant.h"
#include "platform/wide_strings.h"
#include "report/model/frx_component.h"
#include "report/model/frx_dataset_link.h"
#include "report/model/frx_frame.h"
#include "report/model/frx_memo_text.h"

class TfrxDataSet;
class TfrxReportPage;
class TfrxReport;

enum TfrxAlign : uint8_t { baNone, baLeft, baRight, baCenter, baWidth, baBottom, baClient };
enum TfrxShiftMode : uint8_t { smDontShift, smAlways, smWhenOverlapped };
enum TfrxStretchMode : uint8_t { smDontStretch, smActualHeight, smMaxHeight };
enum TfrxHAlign : uint8_t { haLeft, haRight, haCenter, haBlock };
enum TfrxVAlign : uint8_t { vaTop, vaBottom, vaCenter };
enum TfrxShapeKind : uint8_t { skRectangle, skRoundRectangle, skEllipse, skTriangle, skDiamond, skDiagonal1, skDiagonal2 };

// Base of bands, views, data components and dialog controls.
class TfrxReportComponent : public TfrxComponent {
public:
    const char* ClassName() const override { return "TfrxReportComponent"; }
    TSparseString Description;
    // Remembers the bounds so that AfterPrint can put them back.
    virtual void BeforePrint();
    virtual void GetData() {}
    virtual void AfterPrint();
    TfrxReport* OwnerReport() const;

    // --- state of a preparation ---
    // Read without making the printing state; written into it. Objects
    // below this one that move when it grows (on a band: those with
    // nothing above them), and how much it grew.
    const std::vector<TfrxReportComponent*>& ShiftChildren() const {
        return FPrintSaved ? FPrintSaved->ShiftChildren : FNoShiftChildren;
    }
    void AddShiftChild(TfrxReportComponent* Child) { PrintSaved().ShiftChildren.push_back(Child); }
    // Forgets the shift list and the growth.
    void ClearShift() {
        if (FPrintSaved) {
            FPrintSaved->ShiftChildren.clear();
            FPrintSaved->ShiftAmount = 0;
        }
    }
    Extended ShiftAmount() const { return FPrintSaved ? FPrintSaved->ShiftAmount : 0; }
    void SetShiftAmount(Extended Value) {
        if (FPrintSaved || Value != 0) PrintSaved().ShiftAmount = Value;
    }
    // An object moved into a vertical band: the horizontal band it came from.
    class TfrxBand* OriginalBand() const { return FPrintSaved ? FPrintSaved->OriginalBand : nullptr; }
    void SetOriginalBand(class TfrxBand* Value) {
        if (FPrintSaved || Value) PrintSaved().OriginalBand = Value;
    }

protected:
    // What BeforePrint keeps for AfterPrint, and the shift state, made at
    // the first printing (all zero and empty until then): most objects of
    // a template are only loaded.
    struct TPrintSaved {
        std::vector<TfrxReportComponent*> ShiftChildren;
        Extended ShiftAmount = 0;
        class TfrxBand* OriginalBand = nullptr;
        Extended Left = 0, Top = 0, Width = 0, Height = 0;
        AnsiString TagStr, URL;
    };
    TPrintSaved& PrintSaved();

private:
    static inline const std::vector<TfrxReportComponent*> FNoShiftChildren;
    std::unique_ptr<TPrintSaved> FPrintSaved;
};

// A non-visual data component (lives on the data page).
class TfrxDialogComponent : public TfrxReportComponent {
public:
    const char* ClassName() const override { return "TfrxDialogComponent"; }
};

class TfrxView : public TfrxReportComponent {
public:
    TfrxView();
    ~TfrxView() override;
    const char* ClassName() const override { return "TfrxView"; }

    TSparseString OnAfterData, OnAfterPrint, OnBeforePrint, OnPreviewClick, OnPreviewDblClick;
    TSparseString Hint;
    AnsiString DataField;
    TSparseString TagStr;
    TSparseString URL;

    TfrxFrame* Frame() { return &FFrame; }
    TfrxDataSet* DataSet() const { return FDataSetLink.DataSet(); }
    void SetDataSet(TfrxDataSet* Value) { FDataSetLink.Set(this, this, Value); }
    AnsiString DataSetName() const { return FDataSetLink.Name(); }
    void SetDataSetName(const AnsiString& Value);
    bool IsDataField() const { return DataSet() && !DataField.empty(); }

    virtual void Paint(TCanvas& Canvas, Extended ScaleX, Extended ScaleY, Extended OffsetX, Extended OffsetY);
    void BeforePrint() override;
    // Bracketed expressions in TagStr and URL become their values.
    void GetData() override;
    void AfterPrint() override;

    void Loaded() override;
    AnsiString Diff(TfrxComponent* AObj) override;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // The corners of the object on the canvas (step 1 of painting).
    struct TPaintBox {
        int X, Y, X1, Y1, DX, DY, FrameWidth;
        Extended ScaleX, ScaleY;
    };
    TPaintBox BeginDraw(Extended ScaleX, Extended ScaleY, Extended OffsetX, Extended OffsetY) const;
    void DrawBackground(TCanvas& Canvas, const TPaintBox& B);
    void DrawFrame(TCanvas& Canvas, const TPaintBox& B);
    // One frame side from (X1, Y1) to (X2, Y2) in the line's style; Outer
    // is the side's outward direction for double lines.
    void DrawFrameLine(TCanvas& Canvas, const TPaintBox& B, const TfrxFrameLine& Line, int X1, int Y1, int X2, int Y2,
                       int OuterX, int OuterY);

    // The link first, so that the frame's 80-bit fields start aligned.
    TfrxDataSetLink FDataSetLink;
    TfrxFrame FFrame;

public:
    // Small fields last: with those of the classes below they fill the
    // space before a memo's 80-bit fields.
    int GroupIndex = 0;
    TColor Color = clNone;
    int Cursor = 0;
    TfrxAlign Align = baNone;
    bool Printable = true;
    TfrxShiftMode ShiftMode = smAlways;
    bool ShowHint = false;
    TBrushStyle BrushStyle = bsSolid;
};

class TfrxStretcheable : public TfrxView {
public:
    const char* ClassName() const override { return "TfrxStretcheable"; }
    TfrxStretchMode StretchMode = smDontStretch;
};

class TfrxCustomMemoView : public TfrxStretcheable {
public:
    TfrxCustomMemoView();
    const char* ClassName() const override { return "TfrxCustomMemoView"; }
    TWideStrings* MemoLines() override { return &FMemo; }
    TWideStrings* Memo() { return &FMemo; }
    WideString Text() const { return FMemo.Text(); }
    void SetText(const WideString& Value) { FMemo.SetText(Value); }

    // One-byte fields first and the 80-bit ones together: no padding
    // between them (every loaded memo carries them).
    bool FirstParaBreak = false, LastParaBreak = false;
    bool AutoWidth = false;
    bool AllowExpressions = true;
    bool AllowHTMLTags = false;
    bool Clipped = true;
    bool HideZeros = false;
    bool RTLReading = false;
    bool SuppressRepeated = false;
    bool Underlines = false;
    bool UseDefaultCharset = false;
    bool WordBreak = false;
    bool WordWrap = true;
    bool Wysiwyg = true;
    Extended CharSpacing = 0;
    Extended GapX = 2, GapY = 1;
    Extended LineSpacing = 2;
    Extended ParagraphGap = 0;
    AnsiString ExpressionDelimiters = "[,]";
    const AnsiString& GetExpressionDelimiters() const { return ExpressionDelimiters; }
    // Empty: the default "[,]" (an empty text is not stored).
    void SetExpressionDelimiters(const AnsiString& Value) { ExpressionDelimiters = Value.empty() ? "[,]" : Value; }
    TfrxHAlign HAlign = haLeft;
    TfrxVAlign VAlign = vaTop;
    // The last value the memo showed (a data field's or an expression's).
    const Variant& Value() const { return FPrint ? FPrint->Value : FNoValue; }

    TfrxFormat* DisplayFormat() { return &FDisplayFormat; }
    // Made on first use: few memos of a template have one.
    TfrxHighlight* Highlight();
    bool HighlightActive() const { return FHighlight && FHighlight->Active; }
    bool IsHighlightStored() const;
    bool IsExpressionDelimitersStored() const { return ExpressionDelimiters != "[,]"; }
    bool IsCharSpacingStored() const { return CharSpacing != 0; }
    bool IsGapXStored() const { return GapX != 2; }
    bool IsGapYStored() const { return GapY != 1; }
    bool IsLineSpacingStored() const { return LineSpacing != 2; }
    bool IsParagraphGapStored() const { return ParagraphGap != 0; }
    int Rotation() const { return FRotation; }
    // Kept modulo 360.
    void SetRotation(int Value) { FRotation = ((Value % 360) + 360) % 360; }
    const AnsiString& Style() const { return FStyle; }
    // A style of the report by that name gives its colour, font and frame.
    void SetStyle(const AnsiString& Value);
    void ApplyStyle(const class TfrxStyleItem* Item);
    TfrxCustomMemoView* FlowTo() const { return FFlowTo; }
    void SetFlowTo(TfrxCustomMemoView* Value);

    bool DiffSkipsWidth() const override { return AutoWidth; }
    AnsiString Diff(TfrxComponent* AObj) override;
    // Height and width of the text plus gaps and frame.
    Extended CalcHeight();
    Extended CalcWidth();
    // The vertical (horizontal) insets: gaps, framed sides and shadow.
    Extended InsetY() const;
    Extended InsetX() const;

    void Paint(TCanvas& Canvas, Extended ScaleX, Extended ScaleY, Extended OffsetX, Extended OffsetY) override;
    // A memo not bound to a data field also keeps its text for AfterPrint.
    void BeforePrint() override;
    void AfterPrint() override;
    // The text to show: a data field's, or the template with its
    // expressions expanded; then highlight, suppression and flow.
    void GetData() override;
    // Told by the prepared pages just before drawing: the page count for
    // "[TotalPages#]" (-1: not told, the engine's count is used) and the
    // copy number for "[CopyName#]". Only a memo with a bracket in its text
    // keeps them: no other reads them.
    int DrawTotalPages() const { return FPrint ? FPrint->DrawTotalPages : -1; }
    int DrawCopyNo() const { return FPrint ? FPrint->DrawCopyNo : 0; }
    // How much a printed page is scaled down or up on its sheet: the text's
    // font on a printer follows it.
    Extended DrawPrintScale() const { return FPrint ? FPrint->DrawPrintScale : 1; }
    void SetDrawPages(int TotalPages, int CopyNo, Extended PrintScale = 1);
    // The engine forgets the last printed text (SuppressRepeated).
    void ResetSuppressed() {
        if (FPrint) FPrint->LastPrinted.clear();
    }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    WideString EvaluatePart(const TfrxTextPart& Part);
    static WideString StripFinalBreak(const WideString& Text);
    void SetOneText(const WideString& Text);
    // The font's code page when the memo's texts need converting, else 0.
    int ConversionCodePage() const;
    // What printing keeps from one record to the next, made at the first:
    // templates hold memos by the ten thousand that never print.
    struct TPrintState {
        Variant Value;
        int DrawTotalPages = -1;
        int DrawCopyNo = 0;
        Extended DrawPrintScale = 1;
        WideString LastPrinted;
        std::vector<TfrxTextPart> Parts;
        TWideStrings PartsLines;  // the template Parts were cut from
        AnsiString PartsDelimiters;
        TWideStrings SavedText;
    };
    std::unique_ptr<TPrintState> FPrint;
    TPrintState& PrintState() {
        if (!FPrint) FPrint = std::make_unique<TPrintState>();
        return *FPrint;
    }
    static inline const Variant FNoValue;
    // AutoWidth: the width the text needs, keeping the edge HAlign names.
    void FitWidth();
    TWideStrings FMemo;
    TfrxFormat FDisplayFormat;
    std::unique_ptr<TfrxHighlight> FHighlight;
    int FRotation = 0;
    TSparseString FStyle;
    TfrxCustomMemoView* FFlowTo = nullptr;
};

class TfrxMemoView : public TfrxCustomMemoView {
public:
    const char* ClassName() const override { return "TfrxMemoView"; }
};

class TfrxSysMemoView : public TfrxCustomMemoView {
public:
    const char* ClassName() const override { return "TfrxSysMemoView"; }
};

class TfrxCustomLineView : public TfrxStretcheable {
public:
    TfrxCustomLineView();
    const char* ClassName() const override { return "TfrxCustomLineView"; }
    bool ArrowEnd = false;
    int ArrowLength = 20;
    bool ArrowSolid = false;
    bool ArrowStart = false;
    int ArrowWidth = 5;
    bool Diagonal = false;
    // A straight line becomes vertical or horizontal by its extent.
    void Straighten();
    void Paint(TCanvas& Canvas, Extended ScaleX, Extended ScaleY, Extended OffsetX, Extended OffsetY) override;

private:
    void DrawArrow(TCanvas& Canvas, double TipX, double TipY, double FromX, double FromY, double ScaleX, int PenWidth);
};

class TfrxLineView : public TfrxCustomLineView {
public:
    const char* ClassName() const override { return "TfrxLineView"; }
};

class TfrxPictureView : public TfrxView {
public:
    TfrxPictureView();
    const char* ClassName() const override { return "TfrxPictureView"; }
    bool AutoSize() const { return FAutoSize; }
    // With a picture: the object takes its size.
    void SetAutoSize(bool Value);
    bool Center = false;
    AnsiString FileLink;
    int ImageIndex = 0;
    bool KeepAspectRatio = true;
    bool Stretched = true;
    bool HightQuality = false;
    bool Transparent() const { return FTransparent; }
    // Also the fill: none (True) or white (False).
    void SetTransparent(bool Value);
    TColor TransparentColor = clWhite;
    TPicture* Picture() { return &FPicture; }
    // Whether ImageIndex and the picture are written (prepared pages).
    bool IsImageIndexStored() const { return FImageIndexStored; }
    bool IsPictureStored() const { return FPictureStored; }
    void SetImageIndexStored(bool Value) { FImageIndexStored = Value; }
    void SetPictureStored(bool Value) { FPictureStored = Value; }
    bool PictureChanged = false;

    // From FileLink (expressions expanded; missing file: cleared) or from
    // a binary data field.
    void GetData() override;
    // Data of a binary field: "Invalid argument" when no format fits.
    void LoadPictureFromData(std::string_view Data);
    AnsiString Diff(TfrxComponent* AObj) override;
    void Paint(TCanvas& Canvas, Extended ScaleX, Extended ScaleY, Extended OffsetX, Extended OffsetY) override;

private:
    void PictureUpdated();
    TPicture FPicture;
    bool FAutoSize = false;
    bool FTransparent = false;
    bool FImageIndexStored = false;
    bool FPictureStored = true;
};

class TfrxShapeView : public TfrxView {
public:
    const char* ClassName() const override { return "TfrxShapeView"; }
    int Curve = 0;
    TfrxShapeKind Shape = skRectangle;
    AnsiString Diff(TfrxComponent* AObj) override;
    void Paint(TCanvas& Canvas, Extended ScaleX, Extended ScaleY, Extended OffsetX, Extended OffsetY) override;

private:
    void DrawShape(TCanvas& Canvas, int X, int Y, int X1, int Y1, int FrameWidth, Extended ScaleX);
};

class TfrxSubreport : public TfrxView {
public:
    TfrxSubreport();
    ~TfrxSubreport() override;
    const char* ClassName() const override { return "TfrxSubreport"; }
    TfrxReportPage* Page() const { return FPage; }
    // The page then points back at this subreport.
    void SetPage(TfrxReportPage* Value);
    bool PrintOnParent = false;
    void Paint(TCanvas& Canvas, Extended ScaleX, Extended ScaleY, Extended OffsetX, Extended OffsetY) override;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TfrxReportPage* FPage = nullptr;
};

// The canvas font for an object's font at a vertical scale.
void frxSetCanvasFont(TCanvas& Canvas, const TGraphicFont& Font, Extended ScaleY = 1);
// Lays out the views among Parent's children by their Align.
void frxAlignObjects(TfrxComponent* Parent);
// Text with each bracketed expression (Delimiters "[,]") replaced by the
// text of its value as the report calculates it.
AnsiString frxExpandExpressions(TfrxReport* Report, const AnsiString& Text, const AnsiString& Delimiters = "[,]");

void RegisterViewClasses();
