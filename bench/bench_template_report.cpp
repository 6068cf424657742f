// Loading a template of 20,000 objects through the report root against the
// bare XML document load of the same bytes, and painting a page of 500 memos
// at 96 dpi against filling the same 500 rectangles.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "platform/graphics/canvas.h"
#include "platform/stream.h"
#include "report/model/frx_band.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"
#include "report/storage/xml_document.h"

namespace {

// Pages of 40 bands of 10 memos each, with frames, fonts and text.
std::string MakeTemplate(int objects) {
    TfrxReport report;
    TfrxReportPage* page = nullptr;
    TfrxBand* band = nullptr;
    // Pages, bands and memos draw from this one counter, which keeps names unique across kinds:
    // Page1, Band2, Memo3, Memo4.
    int n = 0;
    for (int i = 0; i < objects; ++i) {
        if (!page || page->Children().size() == 40) {
            page = TfrxComponent::Create<TfrxReportPage>(&report);
            page->SetName("Page" + IntToStr(++n));
            // Forgets the band of the previous page, so the next test creates one on the new page
            // instead of adding the memo to the old one.
            band = nullptr;
        }
        if (!band || band->Children().size() == 10) {
            band = TfrxComponent::Create<TfrxMasterData>(page);
            band->SetName("Band" + IntToStr(++n));
            // Create has already added the band to the page, so the count includes it and the
            // first band gets Top 20, not 0.
            band->SetBounds(0, 20 * static_cast<int>(page->Children().size()), 718, 20);
        }
        auto* memo = TfrxComponent::Create<TfrxMemoView>(band);
        memo->SetName("Memo" + IntToStr(++n));
        // The count includes this memo too, so the first one in a band starts at 70 and the tenth
        // at 700.
        memo->SetBounds(70 * static_cast<int>(band->Children().size()), 0, 70, 18.8976);
        memo->Frame()->Typ = 15;
        // Alignment, text and font style change at intervals of 3, 2 and 5 memos, so neighbouring
        // objects carry different property values. The texts contain quotes, and half of them
        // Cyrillic letters, which have to survive being stored as XML.
        memo->HAlign = i % 3 ? haLeft : haRight;
        memo->DataField = "field";
        memo->SetText(i % 2 ? u"[Dset_orders.\"total\"]" : u"Итого: [SUM(<Dset_orders.\"total\">)]");
        if (i % 5 == 0) memo->Font()->SetStyle(1);
    }
    report.CheckDataPage();
    TMemoryStream ms;
    report.SaveToStream(ms);
    return ms.Data();
}

}  // namespace

int main() {
    {
        TfrxReport warm;  // classes registered outside the timings
    }
    const std::string bytes = MakeTemplate(20000);
    const std::string path = "/tmp/qrep_bench_template.fr3";
    {
        // Both loads below read this same file, so the cost of reading it is in both figures.
        TMemoryStream ms(bytes);
        ms.SaveToFile(path);
    }
    std::printf("template: %zu bytes, 20000 objects\n", bytes.size());
    // The document is destroyed inside the lambda, so freeing its tree is timed here, as it is for
    // the report in the next figure.
    const double xml = Best(5, [&] {
        TfrxXMLDocument doc;
        TMemoryStream ms(ReadFileBytes(path));
        doc.LoadFromStream(ms);
    });
    const double load = Best(5, [&] {
        TfrxReport report;
        report.EngineOptions()->NewSilentMode = simSilent;
        report.LoadFromFile(path);
    });
    PrintRatio("LoadFromFile vs XML document load", load, xml, 3.0);
    // The same load with the freeing of the tree left out, to show its share.
    std::vector<std::unique_ptr<TfrxReport>> kept;
    // The reports move into a vector that outlives the timing, so their trees are freed by the
    // clear below. All of them are in memory at once until then.
    const double loadOnly = Best(5, [&] {
        kept.push_back(std::make_unique<TfrxReport>());
        kept.back()->EngineOptions()->NewSilentMode = simSilent;
        kept.back()->LoadFromFile(path);
    });
    kept.clear();
    PrintRatio("  of which reading (tree not freed)", loadOnly, xml, 3.0);
    // What the memory traffic alone costs: filling and reading back as many
    // blocks of a memo's size, with nothing parsed or set.
    {
        // The size of the object alone; strings and other blocks it allocates separately are not
        // included.
        const size_t size = sizeof(TfrxMemoView);
        std::vector<std::unique_ptr<char[]>> blocks;
        for (int i = 0; i < 20000; ++i) blocks.push_back(std::make_unique<char[]>(size));
        // Being volatile, it forces the sum to be computed, so the compiler can't drop the reads.
        volatile uint64_t sink = 0;
        // Writes every block in full, then reads one byte in each 64: a block of 1000 bytes takes
        // 16 reads, at offsets 0 to 960. The blocks were allocated beforehand, so the allocator
        // isn't timed.
        const double touch = Best(5, [&] {
            for (auto& b : blocks) std::memset(b.get(), 1, size);
            uint64_t sum = 0;
            for (auto& b : blocks)
                for (size_t at = 0; at < size; at += 64) sum += static_cast<unsigned char>(b[at]);
            sink = sink + sum;
        });
        std::printf("a memo is %zu bytes; writing and reading 20000 of them: %.2f times the XML load\n", size,
                    touch / xml);
    }

    TfrxReport report;
    auto* page = TfrxComponent::Create<TfrxReportPage>(&report);
    page->LeftMargin = page->TopMargin = 10;
    // 50 bands of 10 memos make the 500 objects. Ten widths of 71.8 fill the band's 718 exactly,
    // and the texts run from Row 0 to Row 499.
    for (int b = 0; b < 50; ++b) {
        auto* band = TfrxComponent::Create<TfrxMasterData>(page);
        band->SetBounds(0, b * 20, 718, 20);
        for (int i = 0; i < 10; ++i) {
            auto* memo = TfrxComponent::Create<TfrxMemoView>(band);
            memo->SetBounds(i * 71.8, 0, 71.8, 20);
            memo->Frame()->Typ = 15;
            memo->SetText(u"Row " + AnsiToWide(IntToStr(b * 10 + i)));
        }
    }
    TBitmap bitmap(static_cast<int>(page->Width()), static_cast<int>(page->Height()));
    TCanvas& canvas = bitmap.Canvas();
    // The margins are scaled by frMM into the drawing's units. Both timed loops add these offsets,
    // so they cover the same places on the bitmap.
    const Extended ox = page->LeftMargin * frMM, oy = page->TopMargin * frMM;
    auto paintAll = [&] {
        // The cast to TfrxView relies on the loop above having put nothing but memos in the bands.
        for (TfrxComponent* band : page->Children())
            for (TfrxComponent* c : band->Children()) static_cast<TfrxView*>(c)->Paint(canvas, 1, 1, ox, oy);
    };
    paintAll();  // fonts resolved outside the timing
    const double paint = Best(20, paintAll);
    const double fill = Best(20, [&] {
        for (TfrxComponent* band : page->Children())
            for (TfrxComponent* c : band->Children()) {
                // Set again for each rectangle, so the baseline carries a brush assignment per
                // object as well as the fill.
                canvas.Brush = {0xFFFFFF, bsSolid};
                canvas.FillRect(static_cast<double>(c->AbsLeft() + ox), static_cast<double>(c->AbsTop() + oy),
                                static_cast<double>(c->AbsLeft() + ox + c->Width()),
                                static_cast<double>(c->AbsTop() + oy + c->Height()));
            }
    });
    PrintRatio("paint 500 memos vs fill 500 rectangles", paint, fill, 50.0);
    // The time is in seconds, so 0.005 is the 5 ms limit. Missing a target changes the printed
    // word, not the exit status.
    std::printf("paint 500 memos at 96 dpi: %.3f ms (target < 5 ms) %s\n", paint * 1000, paint < 0.005 ? "ok" : "OVER");
    return 0;
}
