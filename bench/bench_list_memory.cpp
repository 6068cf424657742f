// Peak memory of `qrep-cli render` writing the list report (bench/list_report.h)
// to PDF with the file cache on, at 10,000 and 100,000 rows (or the two
// counts given). Targets: under 200 MB, and growing by less than 10% from
// the smaller to the larger. Until the program can prepare templates, its
// rendering of the same pages from a prepared report file is measured.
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

// The peak of rendering Rows rows; Prepared tells whether the template
// path ran or the prepared report file stood in for it.
double Measure(int rows, bool& prepared) {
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
    if (!prepared) {
        TfrxPreviewPages pages(&bench.Report());
        bench.FillByHand(pages);
        pages.WriteToFile(fp3);
        r = Run({QREP_CLI, "render", fp3, "-o", out, "--quiet"});
        if (r.Status != 0) std::printf("qrep-cli render failed with status %d\n", r.Status);
    }
    for (const std::string& f : {data, tpl, fp3, out}) std::remove(f.c_str());
    rmdir(dir.c_str());
    return r.PeakMB;
}

}  // namespace

int main(int argc, char** argv) {
    const int small = argc > 1 ? std::max(50, std::atoi(argv[1])) : 10000;
    const int large = argc > 2 ? std::max(small, std::atoi(argv[2])) : 100000;
    bool preparedSmall = false, preparedLarge = false;
    const double a = Measure(small, preparedSmall), b = Measure(large, preparedLarge);
    const char* how = preparedSmall && preparedLarge ? "template and data file"
                                                     : "prepared report file (preparation unavailable)";
    std::printf("qrep-cli render to PDF from a %s, peak resident memory:\n", how);
    std::printf("%-44s %10.1f MB\n", (std::to_string(small) + " rows").c_str(), a);
    std::printf("%-44s %10.1f MB   (target < 200)  %s\n", (std::to_string(large) + " rows").c_str(), b,
                b < 200 ? "ok" : "OVER");
    const double growth = a > 0 ? (b - a) / a * 100 : 0;
    std::printf("%-44s %10.1f %%    (target < 10)   %s\n", "growth", growth, growth < 10 ? "ok" : "OVER");
    return 0;
}
