// Advance widths of a font at a pixel size, measured once per character
// through the platform's font system and kept for the life of the process.
// Text layout asks here instead of the font system, so wrapping a memo
// costs table look-ups only.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/strings.h"

class TFontAdvances {
public:
    // The shared table of that font (style bits: 1 bold, 2 italic; the
    // others do not change advances). Safe from any thread.
    static TFontAdvances& Get(const AnsiString& Name, int PixelSize, uint8_t Style);

    // Whole pixels, rounded half to even as the layout needs them; never negative.
    int Advance(char16_t C) {
        const int32_t* block = FBlocks[C >> 8].load(std::memory_order_acquire);
        if (!block) block = Fill(C >> 8);
        return block[C & 0xFF];
    }
    int PixelSize() const { return FPixelSize; }

    TFontAdvances(const AnsiString& Name, int PixelSize, uint8_t Style);
    ~TFontAdvances();
    TFontAdvances(const TFontAdvances&) = delete;
    TFontAdvances& operator=(const TFontAdvances&) = delete;

private:
    const int32_t* Fill(unsigned Block);
    AnsiString FName;
    int FPixelSize;
    uint8_t FStyle;
    std::mutex FLock;
    std::array<std::atomic<const int32_t*>, 256> FBlocks{};
};
