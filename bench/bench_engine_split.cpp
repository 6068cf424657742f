// Splitting a long memo over many pages, and labels in three columns against
// the single-column list report (bench/list_report.h). Targets: a 200-page
// memo (500,000 characters, word wrap on) under 1 s and linear in its
// length; the 3-column labels within 1.5 times the list.
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "bench/bench_data.h"
#include "bench/list_report.h"

namespace {

// Words in paragraphs of about 400 characters.
WideString LongText(size_t Length) {
    static const char16_t* const words[] = {u"отчёт", u"страница", u"report", u"the", u"of", u"колонка",
                                            u"memo", u"text", u"данные", u"split", u"and", u"поле"};
    WideString s;
    unsigned seed = 7;
    size_t paragraph = 0;
    // Every word counts as 8 characters whatever its length, so a paragraph ends after 51 words
    // (51 x 8 = 408, over 400). The seed is fixed, so a shorter text is the beginning of a longer
    // one and both memos wrap the same kind of text.
    while (s.size() < Length) {
        seed = seed * 1103515245u + 12345u;
        s += words[(seed >> 16) % std::size(words)];
        paragraph += 8;
        if (paragraph > 400) {
            s += u"\r\n";
            paragraph = 0;
        } else {
            s += u' ';
        }
    }
    // The last word and its separator can run past Length; this cuts the text to the exact size.
    s.resize(Length);
    return s;
}

// A report of one page with a single one-row band holding one memo. Memo points into Report's
// component tree, so it is valid only as long as Report is.
struct TMemoReport {
    TfrxReport Report;
    TfrxMemoView* Memo = nullptr;
    TMemoReport() {
        Report.EngineOptions()->NewSilentMode = simSilent;
        auto* page = TfrxComponent::Create<TfrxReportPage>(&Report);
        page->SetName("Page1");
        page->SetDefaults();
        auto* band = TfrxComponent::Create<TfrxMasterData>(page);
        band->SetName("Data");
        band->SetRowCount(1);
        band->SetBounds(0, 0, 718, 20);
        // The three settings work together: the memo grows to the height of its text, the band
        // stretches with it, and AllowSplit lets the band continue on the next page. Without the
        // last, the page-by-page cutting measured here would not take place.
        band->AllowSplit = true;
        band->Stretched = true;
        Memo = TfrxComponent::Create<TfrxMemoView>(band);
        Memo->SetName("Long");
        // About 2,500 characters a page.
        Memo->SetBounds(0, 0, 262, 20);
        Memo->StretchMode = smActualHeight;
        // The text is taken literally, so no time goes into looking for expressions in it.
        Memo->AllowExpressions = false;
    }
};

// Times only BuildReport; making the text and the report stays outside. Pages comes from the last
// of the three builds and is 0 if that one failed, which makes main skip the per-page ratio.
double SplitSeconds(size_t Length, int& Pages) {
    TMemoReport r;
    r.Memo->SetText(LongText(Length));
    bool ok = false;
    const double t = Best(3, [&] { ok = r.Report.BuildReport(); });
    Pages = ok ? r.Report.PreviewPages()->Count() : 0;
    if (!ok)
        for (const AnsiString& e : r.Report.Errors()) std::printf("error: %s\n", AnsiToUtf8(e).c_str());
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    int small = 0, large = 0;
    const double tSmall = SplitSeconds(125000, small);
    const double tLarge = SplitSeconds(500000, large);
    std::printf("%-44s %10.3f s    %d pages\n", "split memo of 125,000 characters", tSmall, small);
    std::printf("%-44s %10.3f s    %d pages  (target < 1)  %s\n", "split memo of 500,000 characters", tLarge, large,
                tLarge < 1 ? "ok" : "OVER");
    // Linear cost gives a ratio near 1. If the time grew with the square of the length, 4 times
    // the text would take 16 times as long over 4 times the pages, a ratio of 4.
    if (small > 0 && large > 0)
        PrintRatio("time per page, long against short memo", 1000 * tLarge / large, 1000 * tSmall / small, 1.5, "ms");

    // atoi gives 0 for text that is not a number, so the row count is held to at least 1.
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    TListReportBench list(rows), labels(rows);
    TfrxReport& lr = labels.Report();
    auto* band = static_cast<TfrxMasterData*>(lr.FindObject("MasterData1"));
    band->Columns = 3;
    band->ColumnWidth = 718.0L / 3;
    band->SetWidth(718.0L / 3);
    // Shrinks the objects sideways by the same factor as the band, so each row fits its column:
    // one at 300 with width 90 moves to 100 with width 30. Heights stay, and both reports have the
    // same rows.
    for (TfrxComponent* c : band->Children()) c->SetBounds(c->Left() / 3, c->Top(), c->Width() / 3, c->Height());
    bool okList = false, okLabels = false;
    const double tList = Best(3, [&] { okList = list.Report().BuildReport(); });
    const double tLabels = Best(3, [&] { okLabels = lr.BuildReport(); });
    // The time of a failed build says nothing about layout, so no ratio is printed.
    if (!okList || !okLabels) {
        std::printf("list or labels report failed\n");
        return 0;
    }
    std::printf("%-44s %10.3f s    %d pages\n", "list report", tList, list.Report().PreviewPages()->Count());
    std::printf("%-44s %10.3f s    %d pages\n", "3-column labels", tLabels, lr.PreviewPages()->Count());
    PrintRatio("3-column labels against the list", tLabels, tList, 1.5);
    return 0;
}
