/*
 * Models a view's border as a frame with its own colour, style and width plus four side lines that
 * may each differ from it. The frame's setters copy a value into all four lines; a line later
 * finds its frame by its position in memory and compares values to decide whether its own must be
 * stored. A frame-wide value therefore has to be set before a side's own one, or the side's is
 * overwritten. The registration function publishes these properties, and those of the highlight
 * and display format, with their defaults and stored checks.
 */
#include "report/model/frx_frame.h"

#include "platform/rtti.h"

#include <cstddef>

static_assert(sizeof(TfrxFrame) <= 192, "every view holds a frame");

// Subtracts the line's offset inside TfrxFrame from its own address to reach the frame. This holds
// only while a line with a side number of 1 to 4 is really that member of a frame. Copy
// construction leaves the number at 0, so a copy gets null here.
const TfrxFrame* TfrxFrameLine::Frame() const {
    // The offsets of members of a class with no virtual base are fixed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    size_t offset;
    // The numbers must pair with those the TfrxFrame constructor hands out. A mismatch would
    // subtract another member's offset and give a wrong address.
    switch (FSide) {
        case 1: offset = offsetof(TfrxFrame, LeftLine); break;
        case 2: offset = offsetof(TfrxFrame, TopLine); break;
        case 3: offset = offsetof(TfrxFrame, RightLine); break;
        case 4: offset = offsetof(TfrxFrame, BottomLine); break;
        default: return nullptr;
    }
#pragma GCC diagnostic pop
    return reinterpret_cast<const TfrxFrame*>(reinterpret_cast<const char*>(this) - offset);
}

// A line without a frame has nothing to inherit from, so its colour is stored. Inside a black
// frame, a black side is left out and a side of another colour is stored.
bool TfrxFrameLine::IsColorStored() const {
    const TfrxFrame* f = Frame();
    return !f || Color != f->Color();
}
bool TfrxFrameLine::IsStyleStored() const {
    const TfrxFrame* f = Frame();
    return !f || Style != f->Style();
}
// Exact comparison works here because SetWidth copies the same value into the line without any
// arithmetic.
bool TfrxFrameLine::IsWidthStored() const {
    const TfrxFrame* f = Frame();
    return !f || Width != f->Width();
}

// Side order here is left, top, right, bottom, which is not the order of the Typ bits (left,
// right, top, bottom).
TfrxFrame::TfrxFrame() : LeftLine(1), TopLine(2), RightLine(3), BottomLine(4) {}

// Overwrites colours set on single sides, so set those afterwards.
void TfrxFrame::SetColor(TColor Value) {
    FColor = Value;
    for (TfrxFrameLine* l : {&LeftLine, &TopLine, &RightLine, &BottomLine}) l->Color = Value;
}

void TfrxFrame::SetStyle(TfrxFrameStyle Value) {
    FStyle = Value;
    for (TfrxFrameLine* l : {&LeftLine, &TopLine, &RightLine, &BottomLine}) l->Style = Value;
}

void TfrxFrame::SetWidth(Extended Value) {
    FWidth = Value;
    for (TfrxFrameLine* l : {&LeftLine, &TopLine, &RightLine, &BottomLine}) l->Width = Value;
}

// Copies each line after the frame's own fields, so a side that differs in the source differs here
// too. The line's Assign leaves FSide alone, and each line still finds this frame and not the
// source.
void TfrxFrame::Assign(const TfrxFrame& Source) {
    FColor = Source.FColor;
    FStyle = Source.FStyle;
    FWidth = Source.FWidth;
    DropShadow = Source.DropShadow;
    ShadowColor = Source.ShadowColor;
    ShadowWidth = Source.ShadowWidth;
    Typ = Source.Typ;
    LeftLine.Assign(Source.LeftLine);
    TopLine.Assign(Source.TopLine);
    RightLine.Assign(Source.RightLine);
    BottomLine.Assign(Source.BottomLine);
}

bool TfrxFrame::SameAs(const TfrxFrame& o) const {
    auto same = [](const TfrxFrameLine& a, const TfrxFrameLine& b) {
        return a.Color == b.Color && a.Style == b.Style && a.Width == b.Width;
    };
    return FColor == o.FColor && FStyle == o.FStyle && FWidth == o.FWidth && DropShadow == o.DropShadow &&
           ShadowColor == o.ShadowColor && ShadowWidth == o.ShadowWidth && Typ == o.Typ &&
           same(LeftLine, o.LeftLine) && same(TopLine, o.TopLine) && same(RightLine, o.RightLine) &&
           same(BottomLine, o.BottomLine);
}

TfrxHighlight::TfrxHighlight() { Font.SetColor(0x0000FF); }

void TfrxHighlight::Assign(const TfrxHighlight& Source) {
    Active = Source.Active;
    Font.Assign(Source.Font);
    Color = Source.Color;
    Condition = Source.Condition;
}

void RegisterFrameClasses() {
    // The static's initialiser runs the lambda once; later calls find it done and register nothing
    // again.
    static const bool once = [] {
        RegisterGraphicFont();
        RegisterEnum<TfrxFrameStyle>("TfrxFrameStyle",
                                     {"fsSolid", "fsDash", "fsDot", "fsDashDot", "fsDashDotDot", "fsDouble", "fsAltDot",
                                      "fsSquare"});
        // Names are listed in bit order: ftTop is third, at index 2, and has the value 1 << 2 = 4.
        // Reordering them would give the bits of Typ other names.
        static const TEnumInfo& sides =
            RegisterEnum<TfrxFrameTypeSet>("TfrxFrameTypes", {"ftLeft", "ftRight", "ftTop", "ftBottom"});
        RegisterEnum<TfrxFormatKind>("TfrxFormatKind", {"fkText", "fkNumeric", "fkDateTime", "fkBoolean"});
        DescribeClass<TfrxFrameLine, TPersistent>("TfrxFrameLine")
            .Property("Color", &TfrxFrameLine::Color).Stored(&TfrxFrameLine::IsColorStored)
            .Property("Style", &TfrxFrameLine::Style).Stored(&TfrxFrameLine::IsStyleStored)
            .Property("Width", &TfrxFrameLine::Width).Stored(&TfrxFrameLine::IsWidthStored);
        // Defaults repeat the member initialisers and must change with them; the two widths are
        // compared with 4 and 1 in their stored checks instead. The four lines come after Color,
        // Style and Width, whose setters overwrite every side.
        RegisterClass<TfrxFrame, TPersistent>("TfrxFrame")
            .Property("Color", &TfrxFrame::Color, &TfrxFrame::SetColor).Default(clBlack)
            .Property("DropShadow", &TfrxFrame::DropShadow).Default(false)
            .Property("ShadowColor", &TfrxFrame::ShadowColor).Default(clBlack)
            .Property("ShadowWidth", &TfrxFrame::ShadowWidth).Stored(&TfrxFrame::IsShadowWidthStored)
            .Property("Style", &TfrxFrame::Style, &TfrxFrame::SetStyle).Default(fsSolid)
            .Property("Typ", &TfrxFrame::Typ).AsSet(sides).Default(0)
            .Property("Width", &TfrxFrame::Width, &TfrxFrame::SetWidth).Stored(&TfrxFrame::IsWidthStored)
            .Property("LeftLine", &TfrxFrame::GetLeftLine)
            .Property("TopLine", &TfrxFrame::GetTopLine)
            .Property("RightLine", &TfrxFrame::GetRightLine)
            .Property("BottomLine", &TfrxFrame::GetBottomLine);
        RegisterClass<TfrxHighlight, TPersistent>("TfrxHighlight")
            .Property("Active", &TfrxHighlight::Active).Default(false)
            .Property("Font", &TfrxHighlight::GetFont)
            .Property("Color", &TfrxHighlight::Color).Default(clNone)
            .Property("Condition", &TfrxHighlight::Condition);
        DescribeClass<TfrxFormat, TPersistent>("TfrxFormat")
            .Property("DecimalSeparator", &TfrxFormat::DecimalSeparator)
            .Property("ThousandSeparator", &TfrxFormat::ThousandSeparator)
            .Property("FormatStr", &TfrxFormat::FormatStr)
            .Property("Kind", &TfrxFormat::Kind).Default(fkText);
        return true;
    }();
    (void)once;
}
