// Peak memory of `qrep-cli render` writing the list report (bench/list_report.h)
// to PDF with the file cache on, at 10,000 and 100,000 rows (or the two
// counts given). Targets: under 200 MB, and growing by less than 10% from
// the smaller to the larger. Until the program can prepare templates, two
// stand-ins are measured: its rendering of the same pages from a prepared
// report file (read whole, without the file cache), and a child process
// that fills a store with the file cache on as the engine would and exports
// it.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/list_report.h"
#include "platform/file_io.h"
#include "report/export/frx_pdf_export.h"

namespace {

struct TChildRun {
    int Status = -1;
    double PeakMB = 0;
};

TChildRun Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout)) _exit(127);
        if (!freopen("/tmp/qrep_bench_memory.err", "w", stderr)) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, static_cast<double>(usage.ru_maxrss) / 1024};
}

void Save(const std::string& path, const std::string& bytes) {
    TAtomicFileStream f(path);
    f.WriteString(bytes);
    f.Commit();
}

// Where a peak comes from: preparing alone (to a prepared report file) and
// exporting that file alone, without the table and the engine.
struct TSteps {
    double PrepareMB = 0, ExportMB = 0;
};

// The peak of rendering Rows rows; Prepared tells whether the template
// path ran or the prepared report file stood in for it.
double Measure(int rows, bool& prepared, TSteps& steps) {
    const std::string dir = "/tmp/qrep_bench_memory_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    const std::string data = dir + "/list.bin", tpl = dir + "/list.fr3", fp3 = dir + "/list.fp3",
                      out = dir + "/list.pdf";
    TListReportBench bench(rows);
    bench.Report().EngineOptions()->UseFileCache = true;
    Save(data, TListReportBench::DataFile(rows));
    bench.Report().SaveToFile(tpl);
    TChildRun r = Run({QREP_CLI, "render", tpl, data, "-o", out, "--quiet"});
    prepared = r.Status == 0;
    if (prepared) {
        const TChildRun p = Run({QREP_CLI, "render", tpl, data, "-o", fp3, "--quiet"});
        const TChildRun e = p.Status == 0 ? Run({QREP_CLI, "render", fp3, "-o", out, "--quiet"}) : TChildRun{};
        steps = {p.PeakMB, e.Status == 0 ? e.PeakMB : 0};
    } else {
        TfrxPreviewPages pages(&bench.Report());
        bench.FillByHand(pages);
        pages.WriteToFile(fp3);
        r = Run({QREP_CLI, "render", fp3, "-o", out, "--quiet"});
        if (r.Status != 0) std::printf("qrep-cli render failed with status %d\n", r.Status);
    }
    // QREP_BENCH_KEEP keeps the files for a closer look.
    if (!std::getenv("QREP_BENCH_KEEP")) {
        for (const std::string& f : {data, tpl, fp3, out}) std::remove(f.c_str());
        rmdir(dir.c_str());
    }
    return r.PeakMB;
}

// The in-process stand-in: the table, a store filled with the file cache
// on and its PDF export, in a child whose peak is read.
double MeasureFileCache(int rows) {
    const std::string out = "/tmp/qrep_bench_memory_" + std::to_string(getpid()) + ".pdf";
    const pid_t pid = fork();
    if (pid == 0) {
        int status = 0;
        try {
            TListReportBench bench(rows);
            bench.Report().EngineOptions()->UseFileCache = true;
            TfrxPreviewPages pages(&bench.Report());
            bench.FillByHand(pages);
            TfrxPDFExport pdf(pages);
            pdf.Export(out);
        } catch (...) {
            status = 1;
        }
        _exit(status);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    std::remove(out.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("the child failed\n");
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

void PrintFigures(const char* how, int small, int large, double a, double b) {
    std::printf("%s, peak resident memory:\n", how);
    std::printf("%-44s %10.1f MB\n", (std::to_string(small) + " rows").c_str(), a);
    std::printf("%-44s %10.1f MB   (target < 200)  %s\n", (std::to_string(large) + " rows").c_str(), b,
                b < 200 ? "ok" : "OVER");
    const double growth = a > 0 ? (b - a) / a * 100 : 0;
    std::printf("%-44s %10.1f %%    (target < 10)   %s\n", "growth", growth, growth < 10 ? "ok" : "OVER");
}

void PrintSteps(const char* what, int small, int large, double a, double b) {
    const double growth = a > 0 ? (b - a) / a * 100 : 0;
    std::printf("%-44s %6.1f MB at %d rows, %6.1f MB at %d, growth %5.1f %%\n", what, a, small, b, large, growth);
}

}  // namespace

int main(int argc, char** argv) {
    const int small = argc > 1 ? std::max(50, std::atoi(argv[1])) : 10000;
    const int large = argc > 2 ? std::max(small, std::atoi(argv[2])) : 100000;
    // Before this process holds anything that a child would start with.
    const double cacheSmall = MeasureFileCache(small), cacheLarge = MeasureFileCache(large);
    bool preparedSmall = false, preparedLarge = false;
    TSteps stepsSmall, stepsLarge;
    const double a = Measure(small, preparedSmall, stepsSmall), b = Measure(large, preparedLarge, stepsLarge);
    if (preparedSmall && preparedLarge) {
        PrintFigures("qrep-cli render to PDF from the template and data file", small, large, a, b);
        std::printf("\nwhere it comes from (no targets):\n");
        PrintSteps("prepare to a prepared report file", small, large, stepsSmall.PrepareMB, stepsLarge.PrepareMB);
        PrintSteps("that file to PDF", small, large, stepsSmall.ExportMB, stepsLarge.ExportMB);
        return 0;
    }
    std::printf("report preparation unavailable: stand-ins measured\n");
    PrintFigures("qrep-cli render to PDF from a prepared report file (no file cache)", small, large, a, b);
    PrintFigures("store filled with the file cache on and exported to PDF", small, large, cacheSmall, cacheLarge);
    return 0;
}
