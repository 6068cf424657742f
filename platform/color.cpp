/*
 * Turns a TColor into plain RGB, looking system colours up in a fixed table.
 */
#include "platform/color.h"

namespace {
// Classic system colours, 0x00BBGGRR.
const uint32_t kSystemColors[] = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x000000, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0x800000, 0xFFFFFF, 0xC0C0C0,
    0x808080, 0x808080, 0x000000, 0x000000, 0xFFFFFF, 0x404040, 0xE0E0E0, 0x000000,
    0xE1FFFF, 0x000000, 0x800000, 0xEAD1B9, 0xF2E4D7, 0xFF3399, 0xF0F0F0};
}  // namespace

uint32_t ColorToRGB(TColor c) {
    // Both are positive, so the final mask alone would turn clNone into 0xFFFFFF, white.
    if (c == clNone || c == clDefault) return 0;
    if (c < 0) {
        // clInfoBk, 0x80000018, gives index 24 and so 0xE1FFFF.
        unsigned index = static_cast<unsigned>(c) & 0xFF;
        return index < sizeof kSystemColors / sizeof kSystemColors[0] ? kSystemColors[index] : 0;
    }
    return static_cast<uint32_t>(c) & 0xFFFFFF;
}
