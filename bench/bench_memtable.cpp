// Loading, sorting and memory of a 1,000,000-record table.
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <numeric>

#include "bench/bench_data.h"

int main(int argc, char** argv) {
    int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    std::printf("generating %d records...\n", records);
    std::string file = MakeBenchFile(records);
    std::printf("data file: %.1f MB\n", file.size() / 1e6);

    // Baselines: one pass that reads every byte of the same buffer, byte
    // by byte through a hash, and as a plain sum the compiler vectorises.
    volatile uint64_t sink = 0;
    double readPass = Best(5, [&] {
        uint64_t h = 0;
        for (unsigned char c : file) h = h * 31 + c;
        sink = h;
    });
    double sumPass = Best(5, [&] {
        uint64_t h = 0;
        for (unsigned char c : file) h += c;
        sink = h;
    });

    // Each load into a fresh table, so that freeing old rows is not timed.
    double load = 1e100;
    for (int run = 0; run < 3; ++run) {
        TdxMemData fresh;
        AddBenchFields(fresh);
        fresh.Open();
        load = std::min(load, Seconds([&] {
            TBufferStream s(file.data(), static_cast<int64_t>(file.size()));
            fresh.LoadFromDataStream(s);
        }));
    }
    TdxMemData t;
    AddBenchFields(t);
    t.Open();
    // Large blocks are mapped rather than taken from the heap: both count.
    auto used = [] { struct mallinfo2 m = mallinfo2(); return m.uordblks + m.hblkhd; };
    size_t heapBefore = used();
    {
        TBufferStream s(file.data(), static_cast<int64_t>(file.size()));
        t.LoadFromDataStream(s);
    }
    size_t heapAfter = used();
    if (t.RecordCount() != records) std::printf("LOADED ONLY %d records\n", t.RecordCount());
    PrintRatio("load from memory vs byte-by-byte read pass", load, readPass, 8);
    PrintRatio("load from memory vs vectorised byte sum", load, sumPass, 8);
    double mem = static_cast<double>(heapAfter - heapBefore);
    std::printf("%-44s %10.1f MB  file %10.1f MB  ratio %6.2f  (target <= 2.00) %s\n", "table memory vs file size",
                mem / 1e6, file.size() / 1e6, mem / file.size(), mem / file.size() <= 2 ? "ok" : "OVER");

    // Sorting against std::sort of the extracted keys with the same comparison.
    TField* id = t.FieldByName("id");
    TField* name = t.FieldByName("name");
    std::vector<int32_t> ikeys;
    std::vector<std::string> skeys;
    for (t.First(); !t.Eof(); t.Next()) {
        ikeys.push_back(id->AsInteger());
        skeys.push_back(name->AsString());
    }
    double intBase = Best(3, [&] {
        std::vector<int32_t> k = ikeys;
        std::sort(k.begin(), k.end());
    });
    double intSort = Seconds([&] { t.SetSortedField("id"); });
    PrintRatio("sort by integer vs std::sort of keys", intSort, intBase, 3);

    TTextCollator coll(false);
    double strBase = Seconds([&] {
        std::vector<std::string> k = skeys;
        std::sort(k.begin(), k.end(), [&](const std::string& a, const std::string& b) { return coll.Compare(a, b) < 0; });
    });
    double strSort = Seconds([&] { t.SetSortedField("name"); });
    PrintRatio("sort by string (locale) vs std::sort of keys", strSort, strBase, 3);
    (void)sink;
    return 0;
}
