// The frame and fill model shared by every view, and the memo's highlight
// and display format: nested objects stored as Frame.*, Highlight.* and
// DisplayFormat.* attributes.
#pragma once

#include <cstdint>

#include "platform/color.h"
#include "platform/component.h"
#include "platform/sparse_string.h"
#include "platform/graphics/graphic_font.h"
#include "report/model/frx_component.h"

enum TfrxFrameStyle : uint8_t { fsSolid, fsDash, fsDot, fsDashDot, fsDashDotDot, fsDouble, fsAltDot, fsSquare };
// Set elements of TfrxFrame::Typ: ftLeft 1, ftRight 2, ftTop 4, ftBottom 8.
enum TfrxFrameType : uint8_t { ftLeft = 1, ftRight = 2, ftTop = 4, ftBottom = 8 };
using TfrxFrameTypes = uint8_t;
struct TfrxFrameTypeSet {};
enum TfrxFormatKind : uint8_t { fkText, fkNumeric, fkDateTime, fkBoolean };

class TfrxFrame;

class TfrxFrameLine : public TPersistent {
public:
    TfrxFrameLine() = default;
    // A copy is a line of no frame; an assigned line stays its frame's.
    TfrxFrameLine(const TfrxFrameLine& o) : TPersistent(), Color(o.Color), Style(o.Style), Width(o.Width) {}
    TfrxFrameLine& operator=(const TfrxFrameLine& o) {
        Assign(o);
        return *this;
    }
    TColor Color = clBlack;
    TfrxFrameStyle Style = fsSolid;

private:
    friend class TfrxFrame;
    explicit TfrxFrameLine(uint8_t Side) : FSide(Side) {}
    // Which line of its frame this is (1 to 4), 0 for none: a frame holds
    // four lines by the view, so the line finds its frame from its place
    // in it instead of keeping a pointer. Sits in the hole before Width.
    uint8_t FSide = 0;

public:
    Extended Width = 1;
    // The frame's value need not be stored again for the line.
    bool IsColorStored() const;
    bool IsStyleStored() const;
    bool IsWidthStored() const;
    void Assign(const TfrxFrameLine& Source) {
        Color = Source.Color;
        Style = Source.Style;
        Width = Source.Width;
    }

private:
    const TfrxFrame* Frame() const;
};

// Fields are ordered so that the 80-bit widths leave no holes: a frame is
// part of every view.
class TfrxFrame : public TPersistent {
public:
    TfrxFrame();
    TfrxFrame(const TfrxFrame&) = delete;
    TfrxFrame& operator=(const TfrxFrame&) = delete;

    TColor Color() const { return FColor; }
    // Also every side's colour (the same for Style and Width).
    void SetColor(TColor Value);
    TfrxFrameStyle Style() const { return FStyle; }
    void SetStyle(TfrxFrameStyle Value);
    Extended Width() const { return FWidth; }
    void SetWidth(Extended Value);
    bool IsShadowWidthStored() const { return ShadowWidth != 4; }
    bool IsWidthStored() const { return FWidth != 1; }

    TColor ShadowColor = clBlack;

private:
    TColor FColor = clBlack;

public:
    Extended ShadowWidth = 4;

private:
    Extended FWidth = 1;

public:
    TfrxFrameLine LeftLine, TopLine, RightLine, BottomLine;
    TfrxFrameLine* GetLeftLine() { return &LeftLine; }
    TfrxFrameLine* GetTopLine() { return &TopLine; }
    TfrxFrameLine* GetRightLine() { return &RightLine; }
    TfrxFrameLine* GetBottomLine() { return &BottomLine; }
    bool DropShadow = false;
    TfrxFrameTypes Typ = 0;

    void Assign(const TfrxFrame& Source);
    bool SameAs(const TfrxFrame& o) const;

private:
    TfrxFrameStyle FStyle = fsSolid;
};

class TfrxHighlight : public TPersistent {
public:
    TfrxHighlight();
    bool Active = false;
    TGraphicFont Font;
    TColor Color = clNone;
    AnsiString Condition;
    TGraphicFont* GetFont() { return &Font; }
    void Assign(const TfrxHighlight& Source);
};

class TfrxFormat : public TPersistent {
public:
    TSparseString DecimalSeparator;
    TSparseString ThousandSeparator;
    TSparseString FormatStr;
    TfrxFormatKind Kind = fkText;
    void Assign(const TfrxFormat& Source) {
        DecimalSeparator = Source.DecimalSeparator;
        ThousandSeparator = Source.ThousandSeparator;
        FormatStr = Source.FormatStr;
        Kind = Source.Kind;
    }
};

void RegisterFrameClasses();
