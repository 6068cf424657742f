// Cutting one long memo into pages, as splitting a band across pages does:
// each page lays the rest of the text out, keeps the lines that fit and
// hands the remainder on. Texts of 50 and 200 pages: the cost of a page
// must not grow with the length of the text. Cut in place, and (for
// comparison, no target) with the rest's text handed back to the memo.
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

// InPlace: the drawer leaves the rest in the memo's lines; otherwise the
// memo takes the rest's text back each page.
[[gnu::noinline]] TCut CutIntoPages(const WideString& Text, TfrxDrawText& D, const TGraphicFont& Font, bool InPlace) {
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
        bool lastParaBreak = false;
        WideString rest;
        if (InPlace) {
            D.CutText(memo, continues, lastParaBreak);
        } else {
            D.SetText(memo, continues);
            rest = D.GetOutBoundsText(lastParaBreak);
        }
        cut.Kept += D.GetInBoundsText().size();
        ++cut.Pages;
        continues = lastParaBreak;
        if (!InPlace) {
            if (rest.empty()) break;
            memo.SetText(rest);
        }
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

    for (const bool inPlace : {true, false}) {
        TCut shortCut, longCut;
        const double tShort = Best(3, [&] { shortCut = CutIntoPages(shortText, d, font, inPlace); });
        const double tLong = Best(3, [&] { longCut = CutIntoPages(longText, d, font, inPlace); });
        const double tOnce = Best(3, [&] { sink = sink + WrapOnce(longText, d, font); });
        sink = sink + shortCut.Kept + longCut.Kept;
        std::printf("%s: %zu characters, cut into %d pages; the first quarter into %d\n",
                    inPlace ? "the rest left in the memo's lines" : "the rest's text handed back to the memo", length,
                    longCut.Pages, shortCut.Pages);
        std::printf("%-44s %10.4f s  (%.1f us a page)\n", "cutting the quarter", tShort, tShort / shortCut.Pages * 1e6);
        std::printf("%-44s %10.4f s  (%.1f us a page) %s\n", "cutting the whole text", tLong, tLong / longCut.Pages * 1e6,
                    tLong < 1 ? "ok (target < 1 s)" : "OVER (target < 1 s)");
        const double perPage = (tLong / longCut.Pages) / (tShort / shortCut.Pages);
        if (inPlace) {
            PrintRatio("a page of the long cut against the short", tLong / longCut.Pages * 1e6,
                       tShort / shortCut.Pages * 1e6, 1.5, "us");
            PrintRatio("the whole cut against one layout of it", tLong, tOnce, 3);
        } else {
            std::printf("%-44s %10.2f  (no target)\n", "a page of the long cut against the short", perPage);
        }
    }
}
