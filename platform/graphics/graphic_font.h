// A font as report objects hold and store it: name, size, style, colour and
// character set, with the height in pixels kept at 96 pixels per inch the
// way templates write it (Font.Height). Plain data; no drawing here.
#pragma once

#include <cstdint>

#include "platform/color.h"
#include "platform/component.h"
#include "platform/strings.h"

// Element names of the style set (bit n for the n-th name).
struct TFontStyleSet {};
enum TFontPitch : uint8_t { fpDefault, fpVariable, fpFixed };

// Whom a font tells of a change: a plain function and its context. Every
// report object's font has one and calls it at each value set while a
// template loads, so it is two pointers and a direct call.
struct TFontChangeLink {
    void (*Fn)(void* Context) = nullptr;
    void* Context = nullptr;
    explicit operator bool() const { return Fn != nullptr; }
    void operator()() const { Fn(Context); }
};

class TGraphicFont : public TPersistent {
public:
    TGraphicFont() = default;
    TGraphicFont(const TGraphicFont& o) { CopyValues(o); }
    TGraphicFont& operator=(const TGraphicFont& o) {
        Assign(o);
        return *this;
    }
    const char* ClassName() const override { return "TFont"; }

    static constexpr int kPixelsPerInch = 96;

    const AnsiString& Name() const { return FName; }
    void SetName(const AnsiString& Value);
    int Size() const { return FSize; }
    void SetSize(int Value);
    // Negative: the character height in pixels at 96 per inch.
    int Height() const;
    void SetHeight(int Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles Value);
    int Charset() const { return FCharset; }
    void SetCharset(int Value);
    TFontPitch Pitch() const { return FPitch; }
    void SetPitch(TFontPitch Value);

    // Copies the values and reports one change.
    void Assign(const TGraphicFont& Source);
    bool SameAs(const TGraphicFont& o) const {
        return FName == o.FName && FSize == o.FSize && FColor == o.FColor && FStyle == o.FStyle &&
               FCharset == o.FCharset && FPitch == o.FPitch;
    }
    // Called after every value set, even an equal one: a font that was set
    // (as a template's Font attributes set it) is the object's own.
    TFontChangeLink OnChange;

private:
    void CopyValues(const TGraphicFont& o) {
        FName = o.FName;
        FSize = o.FSize;
        FColor = o.FColor;
        FStyle = o.FStyle;
        FCharset = o.FCharset;
        FPitch = o.FPitch;
    }
    void Changed() {
        if (OnChange) OnChange();
    }
    AnsiString FName = "Arial";
    int FSize = 10;
    TColor FColor = clBlack;
    int FCharset = 1;
    TFontStyles FStyle = 0;
    TFontPitch FPitch = fpDefault;
};

// Registers the font's published properties (once).
void RegisterGraphicFont();
