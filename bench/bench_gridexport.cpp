// Building the grid's nodes and exporting them, over the benchmark table.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "bench/bench_data.h"
#include "gridexport/grid_export.h"
#include "gridexport/workbench_grid.h"
#include "gridexport/worker_pool.h"

namespace {
// Baseline: the same number of bytes written with one buffered write loop.
double WriteLoop(const std::string& path, uintmax_t bytes) {
    // Opening, filling the buffer and closing are all timed, so the final flush counts too. The
    // last block is shorter: 150,000 bytes go out as 65,536, 65,536 and 18,928. Mode "wb" empties
    // the file, so each of the three runs writes the full size.
    return Best(3, [&] {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        static char buf[1 << 16];
        for (size_t i = 0; i < sizeof buf; ++i) buf[i] = static_cast<char>('a' + i % 26);
        for (uintmax_t left = bytes; left > 0;) {
            size_t n = static_cast<size_t>(std::min<uintmax_t>(left, sizeof buf));
            std::fwrite(buf, 1, n, f);
            left -= n;
        }
        std::fclose(f);
    });
}

// Matched as a case-sensitive prefix: "HTML" runs just the HTML export. "grid" matches no writer
// and selects the sorting and grouping in main. The node building is timed whatever is chosen.
const char* gOnly = nullptr;  // run only the writers whose label starts so

void Measure(const char* what, const std::string& path, double limit, const std::function<void()>& run) {
    if (gOnly && std::strncmp(what, gOnly, std::strlen(gOnly)) != 0) return;
    double t = Best(2, run);
    // The size is known only after the export has run; the baseline then writes that many bytes to
    // the same folder, so both sides use the same disk.
    uintmax_t size = std::filesystem::file_size(path);
    char label[96];
    std::snprintf(label, sizeof label, "%s (%.0f MB)", what, size / 1e6);
    PrintRatio(label, t, WriteLoop(path + ".base", size), limit);
    std::filesystem::remove(path + ".base");
}
// The benchmark table loaded from `file`, with the workbench's grid over it.
TdxDBGrid* BenchGrid(TComponent& owner, const std::string& file) {
    // Owner holds both the table and the grid, so it must outlive the returned pointer. The fields
    // are made while the table is closed, before Open and the load, and they expect an image that
    // includes the wide-text column.
    auto* table = TComponent::Create<TdxMemData>(&owner);
    AddBenchFields(*table);
    table->Open();
    TBufferStream s(file.data(), static_cast<int64_t>(file.size()));
    table->LoadFromDataStream(s);
    return CreateWorkbenchGrid(owner, *table);
}
}  // namespace

int main(int argc, char** argv) {
    int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    if (argc > 2) gOnly = argv[2];
    std::printf("generating %d records...\n", records);
    std::printf("text and XML rows formatted on %d helper threads\n", TWorkerPool::DefaultHelpers());
    std::string file = MakeBenchFile(records);
    TComponent owner;
    TdxDBGrid* grid = BenchGrid(owner, file);

    double nodes = Best(3, [&] { grid->LoadNodes(); });
    // Scaled to a million rows so that the target holds for any record count: 0.006 s for 60,000
    // rows is 0.1 s per million.
    std::printf("%-44s %10.4f s  per million rows %.4f s  (target <= 0.20) %s\n", "building the grid's nodes", nodes,
                nodes * 1e6 / records, nodes * 1e6 / records <= 0.2 ? "ok" : "OVER");

    if (!gOnly || std::strcmp(gOnly, "grid") == 0) {
        // Sorting and grouping in the grid itself (the window's header clicks).
        double sort = Seconds([&] { grid->SortBy(grid->ColumnByFieldName("name"), false); });
        double group = Seconds([&] { grid->GroupBy({grid->ColumnByFieldName("flag")}); });
        std::printf("%-44s %10.4f s\n%-44s %10.4f s\n", "grid sort by a text column", sort,
                    "grid grouping by a Boolean column", group);
        // Puts the grid back to ungrouped and unsorted, so the exports below do the same work
        // whether or not this block ran.
        grid->GroupBy({});
        grid->SortBy(nullptr, false);
    }

    // The process id in the name keeps two runs at the same time out of each other's files.
    std::string dir = (std::filesystem::temp_directory_path() / ("qrep-bench-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    Measure("text export", dir + "/out.txt", 5, [&] { ExportToText(*grid, dir + "/out.txt", true, "\t", "|", "|"); });
    Measure("XML export", dir + "/out.xml", 5, [&] { ExportToXML(*grid, dir + "/out.xml", true); });
    Measure("HTML export", dir + "/out.htm", 10, [&] { ExportToHTML(*grid, dir + "/out.htm", true); });

    // A worksheet holds 65,536 rows: measure it on a table that fits.
    TComponent small;
    // This grid has an owner of its own and is built even when gOnly leaves the Excel export out.
    TdxDBGrid* g2 = BenchGrid(small, MakeBenchFile(60000));
    Measure("Excel export, 60,000 rows", dir + "/out.xls", 10, [&] { ExportToXLS(*g2, dir + "/out.xls", true); });
    std::filesystem::remove_all(dir);
    return 0;
}
