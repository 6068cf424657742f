// PDF export of the list report's pages (bench/list_report.h, written into
// the store by hand so that it runs without the engine) against its floor:
// the same texts and lines drawn straight on the PDF canvas. Targets: time
// and file size at most 1.5 times the floor's.
#include <cstdio>
#include <cstdlib>

#include "bench/bench_data.h"
#include "bench/list_report.h"
#include "platform/file_io.h"
#include "platform/graphics/canvas.h"
#include "report/export/frx_pdf_export.h"

namespace {

// Writes two PDFs from the same bench data and compares them: one through TfrxPDFExport from a
// filled page store, the other by DrawStraight with direct canvas calls. Both are timed with Best,
// then read back for their sizes, and deleted last. DrawStraight has to follow the layout
// constants of TListReportBench, or the floor would no longer show the same content as the
// exported pages.
constexpr int kDpi = 600;

// What the pages show, drawn with one call each.
void DrawStraight(const TListReportBench& bench, const std::string& file) {
    // Layout is given in pixels at 96 per inch and scaled to canvas dots: s = 600 / 96 = 6.25. The
    // 10 mm margin is 37.8 pixels, or about 236 dots.
    const double s = kDpi / 96.0, margin = 10 * 3.77953 * s;
    TPdfDocument pdf(file, 210, 297, kDpi);
    TCanvas& c = pdf.Canvas();
    WideString texts[TListReportBench::kFields];
    int row = 0;
    for (int p = 0; p < bench.PageCount(); ++p) {
        // The document starts with a page of its own, so only later pages are added.
        if (p > 0) pdf.NewPage(210, 297);
        c.Font.Name = "Arial";
        c.Font.PixelSize = 14 * 96 / 72.0 * s;
        c.TextOut(margin + 2 * s, margin + 1 * s, u"Customer payments");
        c.Font.PixelSize = 10 * 96 / 72.0 * s;
        for (int f = 0; f < TListReportBench::kFields; ++f) {
            const double x = margin + static_cast<double>(TListReportBench::FieldLeft(f)) * s;
            c.TextOut(x + 2 * s, margin + 35 * s, AnsiToWide(TListReportBench::Caption(f)));
            c.Line(x, margin + 54 * s, x + static_cast<double>(TListReportBench::FieldWidth(f)) * s, margin + 54 * s);
        }
        // row runs on across pages while b restarts, so the last page may end early.
        for (int b = 0; b < TListReportBench::kRowsPerPage && row < bench.Rows(); ++b, ++row) {
            TListReportBench::RowTexts(row, texts);
            const double y = margin + static_cast<double>(TListReportBench::kHeaderHeight +
                                                          b * TListReportBench::kBandHeight) * s;
            for (int f = 0; f < TListReportBench::kFields; ++f)
                c.TextOut(margin + static_cast<double>(TListReportBench::FieldLeft(f) + 2) * s, y + 1 * s, texts[f]);
        }
        c.TextOut(margin + 600 * s, margin + 1060 * s,
                  u"Page " + AnsiToWide(std::to_string(p + 1)) + u" of " + AnsiToWide(std::to_string(bench.PageCount())));
    }
    pdf.Finish();
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    TListReportBench bench(rows);
    TfrxReport report;
    TfrxPreviewPages pages(&report);
    // The store is filled once, outside the timing, so the export is charged for writing only.
    bench.FillByHand(pages);
    std::printf("list report PDF: %d pages\n", pages.Count());

    const std::string ours = "/tmp/qrep_bench_list.pdf", floorFile = "/tmp/qrep_bench_list_floor.pdf";
    // The default 100,000 rows get two runs, small reports three.
    const int runs = rows > 20000 ? 2 : 3;
    const double floor = Best(runs, [&] { DrawStraight(bench, floorFile); });
    const double exportTime = Best(runs, [&] {
        TfrxPDFExport pdf(pages);
        pdf.Export(ours);
    });
    // Each run overwrites the same path, so this is the last run's file.
    const double size = static_cast<double>(ReadFileBytes(ours).size());
    const double floorSize = static_cast<double>(ReadFileBytes(floorFile).size());
    std::printf("%-44s %10.3f s\n", "floor: texts and lines straight on the canvas", floor);
    PrintRatio("PDF export", exportTime, floor, 1.5);
    PrintRatio("PDF size", size / 1e6, floorSize / 1e6, 1.5, "MB");
    std::remove(ours.c_str());
    std::remove(floorFile.c_str());
    return 0;
}
