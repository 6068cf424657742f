// Colours and fonts as the grid and the writers describe them.
#pragma once

#include <cstdint>
#include <string>

// 0x00BBGGRR, or a system colour (high bit set, low byte its index).
using TColor = int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

inline constexpr TColor clScrollBar = TColor(0x80000000);
inline constexpr TColor clBackground = TColor(0x80000001);
inline constexpr TColor clWindow = TColor(0x80000005);
inline constexpr TColor clWindowFrame = TColor(0x80000006);
inline constexpr TColor clWindowText = TColor(0x80000008);
inline constexpr TColor clHighlight = TColor(0x8000000D);
inline constexpr TColor clHighlightText = TColor(0x8000000E);
inline constexpr TColor clBtnFace = TColor(0x8000000F);
inline constexpr TColor clBtnShadow = TColor(0x80000010);
inline constexpr TColor clGrayText = TColor(0x80000011);
inline constexpr TColor clBtnText = TColor(0x80000012);
inline constexpr TColor clInfoBk = TColor(0x80000018);

// The RGB value (0x00BBGGRR) after resolving system colours; clNone and
// clDefault give 0.
uint32_t ColorToRGB(TColor c);
inline uint8_t GetRValue(uint32_t rgb) { return rgb & 0xFF; }
inline uint8_t GetGValue(uint32_t rgb) { return (rgb >> 8) & 0xFF; }
inline uint8_t GetBValue(uint32_t rgb) { return (rgb >> 16) & 0xFF; }

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;

struct TFont {
    std::string Name = "MS Sans Serif";  // ANSI
    int Size = 8;                        // points
    TColor Color = clWindowText;
    TFontStyles Style = 0;
    bool operator==(const TFont&) const = default;
};
