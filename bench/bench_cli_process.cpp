// Whole processes on the 1,000,000-record file: `qrep-cli info FILE` against
// `cat FILE | cksum`, both with the file in the system's cache, beside the
// load of the same file inside one process against one pass over its bytes.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/bench_data.h"
#include "memtable/data_file_format.h"
#include "platform/file_io.h"

extern char** environ;

namespace {
// Runs argv with standard output to /dev/null; false when it failed.
bool Run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace

int main(int argc, char** argv) {
    const int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qrep_bench_cli";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "bench.bin").string();
    {
        std::printf("generating %d records...\n", records);
        const std::string image = MakeBenchFile(records, false);
        TMemoryStream(image).SaveToFile(path);
        std::printf("data file: %.1f MB\n", image.size() / 1e6);
    }
    const std::vector<std::string> cli{QREP_CLI, "info", path};
    const std::vector<std::string> cksum{"/bin/sh", "-c", "cat '" + path + "' | cksum"};
    if (!Run(cli) || !Run(cksum)) {
        std::printf("FAILED to run %s or cat | cksum\n", QREP_CLI);
        return 1;
    }
    // Alternated, so that a busy moment of the machine hits both alike.
    double base = 1e100, info = 1e100;
    for (int i = 0; i < 10; ++i) {
        base = std::min(base, Seconds([&] { Run(cksum); }));
        info = std::min(info, Seconds([&] { Run(cli); }));
    }
    PrintRatio("qrep-cli info vs cat | cksum (processes)", info, base, 4);

    // Baseline: the file read once, every byte through a hash.
    volatile uint64_t sink = 0;
    const double read = Best(5, [&] {
        TFileBytes bytes(path, kDataFileLimit);
        uint64_t h = 0;
        for (unsigned char c : bytes.View()) h = h * 31 + c;
        sink = h;
    });
    double load = 1e100;
    for (int run = 0; run < 3; ++run) {
        TdxMemData t;
        load = std::min(load, Seconds([&] { LoadTable(t, path); }));
    }
    PrintRatio("load from the file vs byte-by-byte read pass", load, read, 8);
    (void)sink;
    std::filesystem::remove_all(dir);
    return 0;
}
