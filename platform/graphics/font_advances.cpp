#include "platform/graphics/font_advances.h"

#include <QFont>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "platform/graphics/canvas.h"

TFontAdvances::TFontAdvances(const AnsiString& Name, int PixelSize, uint8_t Style)
    : FName(Name), FPixelSize(PixelSize), FStyle(Style) {}

TFontAdvances::~TFontAdvances() {
    for (auto& b : FBlocks) delete[] b.load();
}

TFontAdvances& TFontAdvances::Get(const AnsiString& Name, int PixelSize, uint8_t Style) {
    using Key = std::tuple<AnsiString, int, uint8_t>;
    static std::mutex lock;
    // Never freed: tables are handed out by reference to every thread.
    static auto* tables = new std::map<Key, std::unique_ptr<TFontAdvances>>();
    Style &= 3;
    std::lock_guard<std::mutex> g(lock);
    auto& t = (*tables)[Key(Name, PixelSize, Style)];
    if (!t) t = std::make_unique<TFontAdvances>(Name, PixelSize, Style);
    return *t;
}

const int32_t* TFontAdvances::Fill(unsigned Block) {
    std::lock_guard<std::mutex> g(FLock);
    if (const int32_t* done = FBlocks[Block].load(std::memory_order_acquire)) return done;
    EnsureGraphics();
    QFont q(QString::fromStdString(AnsiToUtf8(FName)));
    q.setPixelSize(std::max(1, FPixelSize));
    q.setBold(FStyle & 1);
    q.setItalic(FStyle & 2);
    // Unhinted: the font's design advances scaled to the pixel size.
    q.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF m(q);
    auto* table = new int32_t[256];
    for (unsigned i = 0; i < 256; ++i) {
        const char16_t c = static_cast<char16_t>((Block << 8) | i);
        // Surrogate halves have no advance of their own.
        if (c >= 0xD800 && c <= 0xDFFF) {
            table[i] = c < 0xDC00 ? static_cast<int32_t>(std::nearbyint(m.horizontalAdvance(QChar(0xFFFD)))) : 0;
            continue;
        }
        // Never negative (a font file's advances are unsigned): line
        // breaking relies on sums that never shrink.
        table[i] = std::max(0, static_cast<int32_t>(std::nearbyint(m.horizontalAdvance(QChar(c)))));
    }
    FBlocks[Block].store(table, std::memory_order_release);
    return table;
}
