// Cutting one long memo into pages, as splitting a band across pages does:
// each page lays the rest of the text out, keeps the lines that fit and
// hands the remainder on. Texts of 50 and 200 pages: the cost a page must
// not grow with the length of the text.
#include <cstdio>
#include <cstdlib>
#include <random>

#include "bench/bench_data.h"
#include "report/model/frx_draw_text.h"

namespace {

// Paragraphs of 300 to 1,200 characters, Cyrillic and Latin words.
WideString MakeText(size_t Length, std::mt19937& Rng) {
    const char16_t* words[] = {u"отчёт", u"сумма", u"итого", u"Москва", u"поставка", u"report", u"total",
                               u"amount", u"order", u"client", u"12 345,67", u"2026", u"товар", u"склад",
                               u"накладная", u"перевозчик", u"delivery"};
    WideString s;
    s.reserve(Length + 64);
    size_t paragraph = 300 + Rng() % 901;
    while (s.size() < Length) {
        if (paragraph == 0) {
            s += u"\r\n";
            paragraph = 300 + Rng() % 901;
        } else if (!s.empty() && s.back() != u'\n') {
            s += u' ';
        }
        const WideString w = words[Rng() % std::size(words)];
        s += w;
        paragraph = paragraph > w.size() + 1 ? paragraph - w.size() - 1 : 0;
    }
    s.resize(Length);
    return s;
}

struct TCut {
    int Pages = 0;
    size_t Kept = 0;  // characters kept on the pages, so the work is used
};

[[gnu::noinline]] TCut CutIntoPages(const WideString& Text, TfrxDrawText& D, const TGraphicFont& Font) {
    // About 2,500 characters a page: 49 lines of 10-point text, 350 pixels wide.
    const TfrxRect rect{0, 0, 350, 49 * (83 / 6.25L + 2) - 1};
    TCut cut;
    TWideStrings memo;
    memo.SetText(Text);
    bool continues = false;
    while (memo.Count() > 0) {
        std::lock_guard<std::mutex> g(D.Lock());
        D.SetFont(Font);
        D.SetOptions(true, false, 0, true, true, false, false);
        D.SetGaps(0, 0, 2);
        D.SetDimensions(1, 1, 1, rect, rect);
        D.SetText(memo, continues);
        bool lastParaBreak = false;
        const WideString rest = D.GetOutBoundsText(lastParaBreak);
        cut.Kept += D.GetInBoundsText().size();
        ++cut.Pages;
        continues = lastParaBreak;
        if (rest.empty()) break;
        memo.SetText(rest);
    }
    return cut;
}

// The baseline: laying the whole text out once.
[[gnu::noinline]] int WrapOnce(const WideString& Text, TfrxDrawText& D, const TGraphicFont& Font) {
    const TfrxRect rect{0, 0, 350, 1e9};
    TWideStrings memo;
    memo.SetText(Text);
    std::lock_guard<std::mutex> g(D.Lock());
    D.SetFont(Font);
    D.SetOptions(true, false, 0, true, true, false, false);
    D.SetGaps(0, 0, 2);
    D.SetDimensions(1, 1, 1, rect, rect);
    D.SetText(memo);
    return D.LineCount();
}

}  // namespace

int main(int argc, char** argv) {
    const size_t length = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 500000;
    std::mt19937 rng(11);
    const WideString longText = MakeText(length, rng);
    const WideString shortText = longText.substr(0, length / 4);
    TGraphicFont font;
    TfrxDrawText d;
    volatile size_t sink = 0;
    WrapOnce(longText, d, font);  // warms the advance cache

    TCut shortCut, longCut;
    const double tShort = Best(3, [&] { shortCut = CutIntoPages(shortText, d, font); });
    const double tLong = Best(3, [&] { longCut = CutIntoPages(longText, d, font); });
    const double tOnce = Best(3, [&] { sink = sink + WrapOnce(longText, d, font); });
    sink = sink + shortCut.Kept + longCut.Kept;
    std::printf("%zu characters, cut into %d pages; the first quarter into %d\n", length, longCut.Pages,
                shortCut.Pages);
    std::printf("%-44s %10.4f s  (%d pages, %.1f us a page)\n", "cutting the quarter", tShort, shortCut.Pages,
                tShort / shortCut.Pages * 1e6);
    std::printf("%-44s %10.4f s  (%d pages, %.1f us a page) %s\n", "cutting the whole text", tLong, longCut.Pages,
                tLong / longCut.Pages * 1e6, tLong < 1 ? "ok (target < 1 s)" : "OVER (target < 1 s)");
    PrintRatio("a page of the long cut against the short", tLong / longCut.Pages * 1e6, tShort / shortCut.Pages * 1e6,
               1.5, "us");
    PrintRatio("the whole cut against one layout of it", tLong, tOnce, 3);
}
