// The prepared pages store with a list report's load: PAGES pages (default
// 2,000) of 50 bands with 5 memos each. Figures: writing the bands, the
// memory the store holds with and without its file cache, building and
// drawing a page against drawing its memos straight on the canvas, and the
// prepared report file against writing and reading its bytes.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/bench_data.h"
#include "platform/file_io.h"
#include "platform/graphics/canvas.h"
#include "platform/stream.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_band.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"
#include "xml/xml_reader.h"

namespace {

constexpr int kBands = 50, kMemos = 5;

struct TListReport {
    TfrxReport Report;
    TfrxReportPage* Page;
    TfrxMasterData* Band;
    TfrxMemoView* Memos[kMemos];
    TListReport() {
        Page = TfrxComponent::Create<TfrxReportPage>(&Report);
        Page->SetName("Page1");
        Page->SetDefaults();
        Band = TfrxComponent::Create<TfrxMasterData>(Page);
        Band->SetName("MasterData1");
        Band->SetBounds(0, 0, 718, 20);
        for (int m = 0; m < kMemos; ++m) {
            auto* memo = TfrxComponent::Create<TfrxMemoView>(Band);
            memo->SetName("Memo" + std::to_string(m + 1));
            memo->SetBounds(m * 140, 0, 140, 20);
            memo->Frame()->Typ = 15;
            Memos[m] = memo;
        }
    }
};

size_t HeapInUse() { return mallinfo2().uordblks; }

// Fills the store as the engine would for a list of rows.
void Fill(TListReport& r, TfrxPreviewPages& pages, int pageCount) {
    pages.StartPreparation();
    pages.RegisterSourcePage(r.Page);
    pages.StartPass();
    int row = 0;
    for (int p = 0; p < pageCount; ++p) {
        pages.NewPreparedPage(r.Page);
        for (int b = 0; b < kBands; ++b, ++row) {
            r.Band->SetTop(b * 20);
            const std::u16string n = u"Row " + std::u16string(1, static_cast<char16_t>(u'0' + row % 10));
            for (int m = 0; m < kMemos; ++m) r.Memos[m]->SetText(n);
            pages.AddBand(r.Band);
        }
    }
    pages.EndPreparation();
}

}  // namespace

int main(int argc, char** argv) {
    const int pageCount = argc > 1 ? std::atoi(argv[1]) : 2000;
    // QREP_XML_SCAN=0..3 lowers the instruction set skipped pages are checked with.
    if (const char* scan = std::getenv("QREP_XML_SCAN")) SetXMLScan(static_cast<TXMLScan>(std::atoi(scan)));
    const double memos = static_cast<double>(pageCount) * kBands * kMemos;
    std::printf("prepared pages: %d pages, %.0f placed memos\n", pageCount, memos);

    // Writing, and the memory held without the file cache.
    TListReport r;
    double writeSeconds = 0;
    size_t held = 0;
    {
        const size_t before = HeapInUse();
        auto pages = std::make_unique<TfrxPreviewPages>(&r.Report);
        writeSeconds = Seconds([&] { Fill(r, *pages, pageCount); });
        held = HeapInUse() - before;
        std::printf("%-44s %10.3f us   (target <= 2)  %s\n", "AddBand, per placed memo", writeSeconds / memos * 1e6,
                    writeSeconds / memos * 1e6 <= 2 ? "ok" : "OVER");
        std::printf("%-44s %10.1f B    (target <= 150) %s\n", "memory held, per placed memo", held / memos,
                    held / memos <= 150 ? "ok" : "OVER");

        // A page not in the cache, built and drawn, against its memos drawn
        // straight on the canvas.
        TBitmap bitmap(794, 1123);
        TCanvas& canvas = bitmap.Canvas();
        const int sample = std::min(pageCount, 40);
        int next = 0;
        const double drawPage = Best(sample, [&] {
            pages->DrawPageTo(next, canvas, 1, 1, 0, 0);
            next = (next + 7) % pageCount;
        });
        const double straight = Best(sample, [&] {
            canvas.Brush = {clWhite, bsSolid};
            canvas.FillRect(0, 0, 794, 1123);
            for (int b = 0; b < kBands; ++b)
                for (int m = 0; m < kMemos; ++m) {
                    const double x = 37.8 + m * 140, y = 37.8 + b * 20;
                    canvas.Pen.Color = clBlack;
                    canvas.Pen.Width = 1;
                    canvas.Brush = {clWhite, bsClear};
                    canvas.Rectangle(x, y, x + 141, y + 21);
                    canvas.Font.Name = "Arial";
                    canvas.Font.PixelSize = 13;
                    canvas.TextOut(x + 2, y + 1, u"Row 7");
                }
        });
        PrintRatio("PageAt + DrawPageTo of an uncached page", drawPage * 1e3, straight * 1e3, 2, "ms");

        // The prepared report file against its bytes.
        const std::string file = "/tmp/qrep_bench_pages.fp3", raw = "/tmp/qrep_bench_pages.raw";
        const double write = Best(3, [&] { pages->WriteToFile(file); });
        const std::string bytes = ReadFileBytes(file);
        const double writeBytes = Best(3, [&] {
            TAtomicFileStream s(raw);
            s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
            s.Commit();
        });
        std::printf("prepared report file: %.1f MB\n", static_cast<double>(bytes.size()) / 1e6);
        PrintRatio("WriteToFile", write, writeBytes, 3);
        TfrxReport other;
        TfrxPreviewPages back(&other);
        // Taken in turns, so that a busy machine weighs on both alike.
        double read = 1e100, readBytes = 1e100;
        for (int i = 0; i < 10; ++i) {
            read = std::min(read, Seconds([&] { back.ReadFromFile(file); }));
            readBytes = std::min(readBytes, Seconds([&] {
                const std::string b = ReadFileBytes(file);
                if (b.size() != bytes.size()) std::printf("short read\n");
            }));
        }
        PrintRatio("ReadFromFile", read, readBytes, 3);
        if (back.Count() != pageCount) std::printf("read back %d pages of %d\n", back.Count(), pageCount);
        if (!std::getenv("QREP_KEEP_FP3")) std::remove(file.c_str());
        std::remove(raw.c_str());
    }

    // With the file cache the memory stays flat.
    {
        r.Report.EngineOptions()->UseFileCache = true;
        r.Report.EngineOptions()->MaxMemSize = 10;
        const size_t before = HeapInUse();
        TfrxPreviewPages pages(&r.Report);
        Fill(r, pages, pageCount);
        const double mb = static_cast<double>(HeapInUse() - before) / 1048576;
        std::printf("%-44s %10.1f MB   (target < 50)  %s\n", "memory held with the file cache", mb,
                    mb < 50 ? "ok" : "OVER");
    }
    return 0;
}
