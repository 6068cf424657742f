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
    explicit TfrxFrameLine(TfrxFrame* Frame = nullptr) : FFrame(Frame) {}
    TColor Color = clBlack;
    TfrxFrameStyle Style = fsSolid;
    Extended Width = 1;
    bool IsColorStored() const;
    bool IsStyleStored() const;
    bool IsWidthStored() const;
    void Assign(const TfrxFrameLine& Source) {
        Color = Source.Color;
        Style = Source.Style;
        Width = Source.Width;
    }

private:
    friend class TfrxFrame;
    TfrxFrame* FFrame;
};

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
    bool DropShadow = false;
    TColor ShadowColor = clBlack;
    Extended ShadowWidth = 4;
    TfrxFrameTypes Typ = 0;
    bool IsShadowWidthStored() const { return ShadowWidth != 4; }
    bool IsWidthStored() const { return FWidth != 1; }

    TfrxFrameLine LeftLine, TopLine, RightLine, BottomLine;
    TfrxFrameLine* GetLeftLine() { return &LeftLine; }
    TfrxFrameLine* GetTopLine() { return &TopLine; }
    TfrxFrameLine* GetRightLine() { return &RightLine; }
    TfrxFrameLine* GetBottomLine() { return &BottomLine; }

    void Assign(const TfrxFrame& Source);
    bool SameAs(const TfrxFrame& o) const;

private:
    TColor FColor = clBlack;
    TfrxFrameStyle FStyle = fsSolid;
    Extended FWidth = 1;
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
