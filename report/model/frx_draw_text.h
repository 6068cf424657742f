// The text drawer of memos: splits a memo's text into lines at a fixed
// 600 pixels per inch (so a memo breaks its lines in the same places on
// every device), measures it for stretching, cuts it into the part that
// fits and the rest, and draws it aligned, justified or rotated. State is
// kept between the calls of one memo operation, so callers hold Lock()
// from SetFont to the result.
#pragma once

#include <climits>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/color.h"
#include "platform/graphics/graphic_font.h"
#include "platform/wide_strings.h"
#include "report/model/frx_view.h"

class TCanvas;
class TFontAdvances;

struct TfrxRect {
    Extended Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The attributes of one visible character.
struct TfrxHTMLTag {
    int Position = 0;  // in the plain text
    int Size = 0;      // points
    bool AddY = false;  // shifted down (subscript)
    uint8_t Style = 0;  // 1 bold, 2 italic, 4 underline, 8 strike-out
    TColor Color = clBlack;
    bool Default = false;  // same attributes as the previous character
    bool Small = false;    // size differs from the font's
    bool DontWrap = false;
};
using TfrxHTMLTags = std::vector<TfrxHTMLTag>;
using TfrxHTMLTagsList = std::vector<TfrxHTMLTags>;

class TfrxDrawText {
public:
    static constexpr double kLayoutPPI = 600;
    static constexpr double kScreenPPI = 96;
    static constexpr double kDefScale = kLayoutPPI / kScreenPPI;  // 6.25
    static constexpr int kWidthBuffer = 32768;
    // Source lines starting past this many characters wrap when their lines
    // are asked for.
    static constexpr int kLongText = 8192;

    TfrxDrawText();
    ~TfrxDrawText();
    TfrxDrawText(const TfrxDrawText&) = delete;
    TfrxDrawText& operator=(const TfrxDrawText&) = delete;

    std::mutex& Lock() { return FLock; }

    // The set-up calls are inline: every memo makes them, mostly with the
    // values of the memo before, and scales passed in memory would cost a
    // stalled reload each.
    void SetFont(const TGraphicFont& Font) {
        // Memos of a report mostly share one font: nothing to redo then.
        if (!FHaveFont || !FFont.SameAs(Font)) ChangeFont(Font);
    }
    void SetOptions(bool WordWrap, bool HTMLTags, int Rotation, bool Wysiwyg, bool Clipped, bool WordBreak,
                    bool RTLReading) {
        FWordWrap = WordWrap;
        FHTMLTags = HTMLTags;
        FWysiwyg = Wysiwyg;
        FClipped = Clipped;
        FWordBreak = WordBreak;
        FRTLReading = RTLReading;
        if (Rotation != FRotation) SetRotation(Rotation);
    }
    void SetGaps(Extended ParagraphGap, Extended CharSpacing, Extended LineSpacing) {
        if (ParagraphGap != FParagraphGap || CharSpacing != FCharSpacing || LineSpacing != FLineSpacing)
            ChangeGaps(ParagraphGap, CharSpacing, LineSpacing);
    }
    // Rectangles in report pixels (Layout at scale 1) and device pixels.
    // PrinterPPI 0: the canvas tells (a printer's or PDF file's canvas of
    // 600 ppi or more is a printer); otherwise a screen-like canvas at
    // ScaleY x 96 ppi.
    void SetDimensions(Extended ScaleX, Extended ScaleY, Extended PrintScale, const TfrxRect& OutRect,
                       const TfrxRect& LayoutRect, int PrinterPPI = 0) {
        FScaleX = ScaleX;
        FScaleY = ScaleY;
        FPrintScale = PrintScale;
        FOutRect = OutRect;
        FPrinterPPI = PrinterPPI;
        if (LayoutRect.Left != FLayoutRect.Left || LayoutRect.Top != FLayoutRect.Top ||
            LayoutRect.Right != FLayoutRect.Right || LayoutRect.Bottom != FLayoutRect.Bottom)
            ChangeLayoutRect(LayoutRect);
    }
    void SetUseDefaultCharset(bool Value) { FUseDefaultCharset = Value; }
    // All the set-up calls from a memo's own settings, in their order.
    // The layout rectangle is the memo's size less its insets, so the
    // lines break alike wherever the memo is drawn.
    // Layout, when given, replaces that rectangle.
    void SetMemo(const TfrxCustomMemoView& Memo, const TGraphicFont& Font, const TWideStrings& Text, Extended ScaleX,
                 Extended ScaleY, const TfrxRect& OutRect, const TfrxRect* Layout = nullptr);
    // Wraps the text. FirstParaBreak: the first line continues a paragraph.
    void SetText(const TWideStrings& Text, bool FirstParaBreak = false);

    void DrawText(TCanvas& Canvas, TfrxHAlign HAlign, TfrxVAlign VAlign);
    Extended CalcHeight();
    Extended CalcWidth();
    Extended LineHeight() const;
    // Height left under the whole lines that fit (0.0001 when none is left).
    Extended UnusedSpace() const;
    // Cutting: the kept text and the rest; LastParaBreak tells that the
    // paragraph goes on in the rest. Call GetOutBoundsText first.
    WideString GetOutBoundsText(bool& LastParaBreak);
    // Cutting in place, for texts split over many parts: sets the text as
    // SetText does, keeps the lines that fit (GetInBoundsText, the wrapped
    // lines) and leaves in Text the rest as a memo holds it after taking
    // GetOutBoundsText's rest as its text (empty when all fits; false then).
    // Reads only the source lines of this part and the line after it (the
    // plain text then holds those), so a long text cut part by part costs
    // time in proportion to its length.
    bool CutText(TWideStrings& Text, bool FirstParaBreak, bool& LastParaBreak);
    WideString GetInBoundsText() const { return FInBounds; }
    WideString WrappedText() { return WrappedLines().Text(); }
    const TWideStrings& WrappedLines();
    const TfrxHTMLTagsList& Tags();
    int LineCount() {
        WrapAll();
        return FCount;
    }
    const WideString& PlainText() const { return FPlainText; }
    // Clears flag 2 of the last line: the paragraph goes on elsewhere.
    void SetLastParaBreak();
    // Negative, in layout pixels.
    int FontHeight() const { return FFontHeight; }

private:
    struct TLine {
        int Start = 0, Len = 0;  // its characters (without a hyphen) in the character buffer
        int Flags = 0;
        bool Hyphen = false;
        int Source = 0;    // plain-text position of its first character
        int TagStart = 0;  // in FTagPool
    };
    TLine& NextLine() { return FCount < static_cast<int>(FLines.size()) ? FLines[FCount++] : GrowLines(); }
    TLine& GrowLines();
    TfrxHTMLTag TagAt(int Line, int K) const;
    void BuildViews() const;
    WideString LineText(int Line) const;
    void WrapLine(std::u16string_view Source, int Base, TfrxHTMLTag& State);
    [[gnu::always_inline]] void BeginText();
    int FittingLines() const;
    // Keeps the lines before N; the plain-text position where the rest
    // starts, and the tags the rest needs in front.
    size_t CutBefore(int N, bool& LastParaBreak, WideString& Prefix);
    // Wraps the source lines not wrapped yet until more than Lines lines exist.
    void WrapUntil(int Lines);
    void WrapAll() {
        if (FNextSource < FSources.size()) WrapUntil(INT_MAX);
    }
    bool IsRotatedSideways() const;
    void ChangeFont(const TGraphicFont& Font);
    void SetRotation(int Rotation);
    void ChangeGaps(Extended ParagraphGap, Extended CharSpacing, Extended LineSpacing);
    void ChangeLayoutRect(const TfrxRect& LayoutRect);
    void UpdateWrapWidth();
    void ParseTags(std::u16string_view Source, int Base, WideString& Visible, TfrxHTMLTags& Tags,
                   TfrxHTMLTag& State) const;
    TFontAdvances& AdvancesFor(int Size, uint8_t Style);
    double CharWidth(char16_t C, const TfrxHTMLTag& Tag);
    int LayoutFontHeightOf(int Size) const;
    int OutFontHeightOf(int Size) const;
    void DrawLine(TCanvas& Canvas, int Index, double V, double Room, TfrxHAlign HAlign);

    std::mutex FLock;
    TGraphicFont FFont;
    bool FHaveFont = false;
    int FFontHeight = -83;
    bool FWordWrap = true, FHTMLTags = false, FWysiwyg = true, FClipped = true, FWordBreak = false,
         FRTLReading = false, FUseDefaultCharset = false;
    int FRotation = 0;
    Extended FParagraphGap = 0, FCharSpacing = 0, FLineSpacing = 2;
    // Derived once per set-up call rather than per character.
    Extended FLineHeight = 83 / kDefScale + 2;
    double FSpacingPx = 0, FParagraphGapPx = 0, FWrapWidth = 0;
    // Whole-pixel spacing: the room in whole pixels, for integer sums.
    bool FWholeSpacing = true;
    int64_t FFullRoom = 0, FFirstRoom = 0;
    void UpdateRoom();
    Extended FScaleX = 1, FScaleY = 1, FPrintScale = 1;
    int FPrinterPPI = 0;
    int FOutPPI = 0;  // the printer's resolution while drawing, 0 on a screen-like canvas
    TfrxRect FOutRect, FLayoutRect;
    // Lines are kept and reused between memos: wrapping allocates nothing
    // once the buffers have grown.
    std::vector<TLine> FLines;
    int FCount = 0;
    bool FTagged = false;
    TfrxHTMLTag FDefaultTag;
    std::vector<TfrxHTMLTag> FTagPool;
    WideString FVisible;
    // Tagged text: the visible characters of all lines (else the plain text holds them).
    WideString FVisibleAll;
    std::vector<TfrxHTMLTag> FVisTags;
    WideString FPlainText;
    // Source lines not wrapped yet (their place in the plain text, their
    // length, 0 for an empty line) and the tag state they start in.
    struct TSource {
        int Base, Len;
    };
    std::vector<TSource> FSources;
    size_t FNextSource = 0;
    TfrxHTMLTag FWrapState;
    std::vector<int> FCutBases;  // CutText: where each source line read starts in the plain text
    // The list forms, made when asked for.
    mutable TWideStrings FText;
    mutable TfrxHTMLTagsList FTags;
    mutable bool FViewsDirty = false;
    WideString FInBounds;
    // Drawing: the text block's corner and its along / across directions.
    double FOrigin[2] = {0, 0};
    double FDir[4] = {1, 0, 0, 1};
    std::vector<double> FWidths;
    std::vector<int64_t> FWidthsI;
    std::vector<int> FLastSpace;
    // The last few advance tables asked for, so a memo costs no global look-up.
    struct TCached {
        int PixelSize;
        uint8_t Style;
        TFontAdvances* Table;
    };
    AnsiString FCachedName;
    // The table of the font itself, until the font changes.
    TFontAdvances* FPlainAdvances = nullptr;
    std::vector<TCached> FCached;
};

// The process-wide drawer for memos outside a report.
TfrxDrawText& frxDrawText();
// The drawer of the component's report (the process-wide one without).
TfrxDrawText& frxDrawTextOf(TfrxComponent* Component);
