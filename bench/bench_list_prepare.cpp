// Preparing the list report (bench/list_report.h; ROWS rows, 100,000 by
// default) against its floor: the same 500,000 values formatted and the page
// elements written straight into the store. Targets: under 2 s and at most
// 4 times the floor.
#include <cstdio>
#include <cstdlib>

#include "bench/bench_data.h"
#include "bench/list_report.h"

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    TListReportBench bench(rows);
    std::printf("list report: %d rows, %d pages\n", rows, bench.PageCount());

    TfrxReport floorReport;
    const double floor = Best(3, [&] {
        TfrxPreviewPages pages(&floorReport);
        bench.FillByHand(pages);
        if (pages.Count() != bench.PageCount()) std::printf("the floor wrote %d pages\n", pages.Count());
    });
    std::printf("%-44s %10.3f s\n", "floor: format and write into the store", floor);

    TfrxReport& report = bench.Report();
    bool built = false;
    const double prepare = Best(3, [&] { built = report.BuildReport(); });
    if (!built) {
        std::printf("%-44s unavailable:", "BuildReport");
        for (const AnsiString& e : report.Errors()) std::printf(" %s", AnsiToUtf8(e).c_str());
        std::printf("\n");
        return 0;
    }
    if (report.PreviewPages()->Count() != bench.PageCount())
        std::printf("BuildReport made %d pages, not %d\n", report.PreviewPages()->Count(), bench.PageCount());
    std::printf("%-44s %10.3f s    (target < 2)  %s\n", "BuildReport", prepare, prepare < 2 ? "ok" : "OVER");
    PrintRatio("BuildReport against the floor", prepare, floor, 4);
    return 0;
}
