// Wrapping and measuring the memos of a long list report (five memos a
// row, 20 to 40 characters each, word wrap on) through the text drawer,
// as a ratio to summing the same characters' cached advance widths.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "bench/bench_data.h"
#include "platform/graphics/font_advances.h"
#include "report/model/frx_draw_text.h"

namespace {

std::vector<TWideStrings> MakeTexts(size_t Count, std::mt19937& Rng) {
    const char16_t* words[] = {u"отчёт", u"сумма", u"итого", u"Москва", u"поставка", u"report", u"total",
                               u"amount", u"order", u"client", u"12 345,67", u"2026", u"товар", u"склад"};
    std::vector<TWideStrings> texts(Count);
    for (TWideStrings& t : texts) {
        const size_t len = 20 + Rng() % 21;
        std::u16string s;
        while (s.size() < len) {
            if (!s.empty()) s += u' ';
            s += words[Rng() % std::size(words)];
        }
        s.resize(len);
        t.Add(s);
    }
    return texts;
}

// Out of line, both of them, so that what main holds around them does not
// change how either loop is compiled.
[[gnu::noinline]] long long SumAdvances(const std::vector<TWideStrings>& Texts, int Memos, TFontAdvances& Adv) {
    long long total = 0;
    for (int i = 0; i < Memos; ++i)
        for (char16_t c : Texts[i % Texts.size()].Get(0)) total += Adv.Advance(c);
    return total;
}

[[gnu::noinline]] double Layout(const std::vector<TWideStrings>& Texts, int Memos, TfrxDrawText& D,
                                const TGraphicFont& Font) {
    const TfrxRect rect{0, 0, 90, 40};
    double sum = 0;
    for (int i = 0; i < Memos; ++i) {
        const TWideStrings& t = Texts[i % Texts.size()];
        std::lock_guard<std::mutex> g(D.Lock());
        D.SetFont(Font);
        D.SetOptions(true, false, 0, true, true, false, false);
        D.SetGaps(0, 0, 2);
        D.SetDimensions(1, 1, 1, rect, rect);
        D.SetText(t);
        sum += static_cast<double>(D.CalcHeight());
    }
    return sum;
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int memos = rows * 5;
    std::printf("%d rows, %d memos\n", rows, memos);

    std::mt19937 rng(7);
    // The engine lays a memo out right after expanding its text, so the
    // text is in the cache: the rows cycle through a pool of distinct texts
    // small enough to stay there.
    const std::vector<TWideStrings> pool = MakeTexts(5000, rng);
    // Every memo its own text, out of the cache: texts expanded long
    // before they are laid out.
    const std::vector<TWideStrings> cold = MakeTexts(memos, rng);

    TGraphicFont font;
    TfrxDrawText d;
    TFontAdvances& adv = TFontAdvances::Get(font.Name(), 83, 0);
    volatile long long total = 0;
    volatile double sink = 0;
    Layout(pool, memos, d, font);  // warms the advance cache
    // Each pair of runs back to back, the best of several pairs: a machine
    // busy with other work then slows both sides alike.
    double base = 1e100, wrap = 1e100, coldBase = 1e100, coldWrap = 1e100;
    for (int run = 0; run < 7; ++run) {
        base = std::min(base, Seconds([&] { total = total + SumAdvances(pool, memos, adv); }));
        wrap = std::min(wrap, Seconds([&] { sink = sink + Layout(pool, memos, d, font); }));
    }
    PrintRatio("wrapping and measuring the memos", wrap, base, 3);
    for (int run = 0; run < 7; ++run) {
        coldBase = std::min(coldBase, Seconds([&] { total = total + SumAdvances(cold, memos, adv); }));
        coldWrap = std::min(coldWrap, Seconds([&] { sink = sink + Layout(cold, memos, d, font); }));
    }
    PrintRatio("the same, every memo its own text", coldWrap, coldBase, 4);
    const double perMemo = wrap / memos * 1e6;
    std::printf("%-44s %10.4f us (target <= 1) %s\n", "per memo", perMemo, perMemo <= 1 ? "ok" : "OVER");
}
