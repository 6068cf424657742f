/*
 * Holds the setters of a font's values, the conversion between point size and pixel height, and
 * the registration of its properties. The setters and Assign finish in Changed, which tells the
 * linked owner; a refused value or a self-assignment returns before that. Height has no field of
 * its own: it is computed from FSize, and setting it goes through SetSize.
 */
#include "platform/graphics/graphic_font.h"

#include <cmath>

#include "platform/rtti.h"

namespace {
// Rounds to the nearest integer, halves away from zero; c must not be 0.
int MulDivRound(int a, int b, int c) {
    return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}
}  // namespace

void TGraphicFont::SetName(const AnsiString& Value) {
    if (Value.empty()) return;
    FName = Value;
    Changed();
}

void TGraphicFont::SetSize(int Value) {
    FSize = Value;
    Changed();
}

// Size 10 gives 10 * 96 / 72 = 13.33, so -13; SetHeight(-13) gives 9.75, which rounds back to size
// 10.
int TGraphicFont::Height() const { return -MulDivRound(FSize, kPixelsPerInch, 72); }

void TGraphicFont::SetHeight(int Value) { SetSize(-MulDivRound(Value, 72, kPixelsPerInch)); }

void TGraphicFont::SetColor(TColor Value) {
    FColor = Value;
    Changed();
}

void TGraphicFont::SetStyle(TFontStyles Value) {
    // One bit for each of the four styles; higher bits are dropped.
    Value &= 15;
    FStyle = Value;
    Changed();
}

void TGraphicFont::SetCharset(int Value) {
    Value &= 255;
    FCharset = Value;
    Changed();
}

void TGraphicFont::SetPitch(TFontPitch Value) {
    if (Value > fpFixed) return;
    FPitch = Value;
    Changed();
}

void TGraphicFont::Assign(const TGraphicFont& Source) {
    if (&Source == this) return;
    CopyValues(Source);
    Changed();
}

void RegisterGraphicFont() {
    // The static's initialiser runs on the first call only, so later calls register nothing twice.
    static const bool once = [] {
        RegisterEnum<TFontPitch>("TFontPitch", {"fpDefault", "fpVariable", "fpFixed"});
        static const TEnumInfo& styles =
            RegisterEnum<TFontStyleSet>("TFontStyles", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"});
        DescribeClass<TGraphicFont, TPersistent>("TFont")
            .Property("Charset", &TGraphicFont::Charset, &TGraphicFont::SetCharset)
            .Property("Color", &TGraphicFont::Color, &TGraphicFont::SetColor)
            .Property("Height", &TGraphicFont::Height, &TGraphicFont::SetHeight)
            .Property("Name", &TGraphicFont::Name, &TGraphicFont::SetName)
            .Property("Pitch", &TGraphicFont::Pitch, &TGraphicFont::SetPitch).Default(fpDefault)
            .Property("Size", &TGraphicFont::Size, &TGraphicFont::SetSize).Stored(false)
            .Property("Style", &TGraphicFont::Style, &TGraphicFont::SetStyle).AsSet(styles);
        return true;
    }();
    (void)once;
}
