// Wrapping and measuring the memos of a long list report (five memos a
// row, 20 to 40 characters each, word wrap on) through the text drawer,
// as a ratio to summing the same characters' cached advance widths.
#include <cstdio>
#include <cstdlib>
#include <random>

#include "bench/bench_data.h"
#include "platform/graphics/font_advances.h"
#include "report/model/frx_draw_text.h"

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int memos = rows * 5;
    std::printf("%d rows, %d memos\n", rows, memos);

    const char16_t* words[] = {u"отчёт", u"сумма", u"итого", u"Москва", u"поставка", u"report", u"total",
                               u"amount", u"order", u"client", u"12 345,67", u"2026", u"товар", u"склад"};
    std::mt19937 rng(7);
    // The engine lays a memo out right after expanding its text, so the
    // text is in the cache: the rows cycle through a pool of distinct texts
    // small enough to stay there.
    std::vector<TWideStrings> pool(5000);
    for (TWideStrings& t : pool) {
        const size_t len = 20 + rng() % 21;
        std::u16string s;
        while (s.size() < len) {
            if (!s.empty()) s += u' ';
            s += words[rng() % std::size(words)];
        }
        s.resize(len);
        t.Add(s);
    }

    TGraphicFont font;
    TfrxDrawText d;
    const TfrxRect rect{0, 0, 90, 40};
    auto layout = [&] {
        double sum = 0;
        for (int i = 0; i < memos; ++i) {
            const TWideStrings& t = pool[i % pool.size()];
            std::lock_guard<std::mutex> g(d.Lock());
            d.SetFont(font);
            d.SetOptions(true, false, 0, true, true, false, false);
            d.SetGaps(0, 0, 2);
            d.SetDimensions(1, 1, 1, rect, rect);
            d.SetText(t);
            sum += static_cast<double>(d.CalcHeight());
        }
        return sum;
    };
    TFontAdvances& adv = TFontAdvances::Get(font.Name(), 83, 0);
    long long total = 0;
    auto sumAdvances = [&] {
        for (int i = 0; i < memos; ++i)
            for (char16_t c : pool[i % pool.size()].Get(0)) total += adv.Advance(c);
    };
    layout();  // warms the advance cache
    volatile double sink = 0;
    const double base = Best(5, sumAdvances);
    const double wrap = Best(5, [&] { sink = sink + layout(); });
    PrintRatio("wrapping and measuring the memos", wrap, base, 3);
    const double perMemo = wrap / memos * 1e6;
    std::printf("%-44s %10.4f us (target <= 1) %s\n", "per memo", perMemo, perMemo <= 1 ? "ok" : "OVER");
    if (total == 42) std::puts("");
}
