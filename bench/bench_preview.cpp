// The preview on the 2,000-page list report (bench/list_report.h, 100,000
// rows): the time from showing the report to its first page drawn at 100%
// in the page view (the 50 ms start included), and paging through the
// prepared report a page at a time. Baseline: the page's elements drawn
// straight on the canvas. Targets: the first page within 0.3 s, a page
// under 50 ms.
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "bench/bench_data.h"
#include "bench/list_report.h"
#include "platform/graphics/canvas.h"
#include "ui/preview_view.h"
#include "ui/preview_window.h"

namespace {
// One page of the list's elements drawn straight: frames and texts.
void DrawStraight(TCanvas& canvas) {
    canvas.Brush = {clWhite, bsSolid};
    canvas.FillRect(0, 0, 794, 1123);
    WideString texts[TListReportBench::kFields];
    for (int b = 0; b < TListReportBench::kRowsPerPage; ++b) {
        TListReportBench::RowTexts(b, texts);
        for (int f = 0; f < TListReportBench::kFields; ++f) {
            const double x = 37.8 + static_cast<double>(TListReportBench::FieldLeft(f));
            const double y = 37.8 + 56.7 + b * static_cast<double>(TListReportBench::kBandHeight);
            canvas.Font.Name = "Arial";
            canvas.Font.PixelSize = 13;
            canvas.TextOut(x + 2, y + 1, texts[f]);
        }
    }
}
}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    TListReportBench bench(rows);
    std::printf("preview: list report of %d rows, %d pages\n", rows, bench.PageCount());

    TBitmap bitmap(794, 1123);
    const double straight = Best(5, [&] { DrawStraight(bitmap.Canvas()); });

    TfrxReport& report = bench.Report();
    report.PreviewOptions()->Zoom = 1;
    TfrxPreviewWindow window(report);
    window.resize(1000, 760);
    QElapsedTimer clock;
    double firstPage = -1;
    report.OnProgress = [&](const AnsiString&) {
        if (firstPage >= 0 || window.View()->PageCount() == 0) return;
        window.View()->PageImage(0);
        firstPage = clock.nsecsElapsed() / 1e9;
    };
    bool ok = false;
    double total = 0;
    clock.start();
    window.show();
    // As ShowReport does: the window first, preparing 50 ms later.
    QTimer::singleShot(50, &window, [&] {
        ok = window.Prepare(true);
        total = clock.nsecsElapsed() / 1e9;
        app.quit();
    });
    app.exec();
    report.OnProgress = nullptr;
    if (!ok || firstPage < 0) {
        std::printf("the report was not prepared (%d pages)\n", window.PageCount());
        return 0;
    }
    std::printf("%-44s %10.3f s    (target < 0.3)  %s\n", "first page shown after Отчет", firstPage,
                firstPage < 0.3 ? "ok" : "OVER");
    std::printf("%-44s %10.1f x  (baseline %.2f ms)\n", "  ratio to drawing a page straight", firstPage / straight,
                straight * 1e3);
    std::printf("%-44s %10.3f s    (%d pages)\n", "whole report prepared in the window", total,
                window.PageCount());

    // Paging: each step shows a page not drawn before.
    TfrxPreviewView* view = window.View();
    const int count = window.PageCount();
    const int steps = std::min(count - 1, 60);
    int page = 0;
    const double paging = Seconds([&] {
        for (int i = 0; i < steps; ++i) {
            page = (page + 31) % count;
            window.SetPageNo(page);
            view->viewport()->repaint();
            // What the paint draws; from the cache when the paint ran.
            view->PageImage(page);
        }
    }) / std::max(1, steps);
    std::printf("%-44s %10.3f ms   (target < 50)  %s\n", "a page further, built and drawn", paging * 1e3,
                paging < 0.05 ? "ok" : "OVER");
    std::printf("%-44s %10.1f x  (baseline %.2f ms)\n", "  ratio to drawing a page straight", paging / straight,
                straight * 1e3);
    return 0;
}
