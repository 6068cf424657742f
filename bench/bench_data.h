// The benchmark table: 1,000,000 records of eight common column types.
#pragma once

#include <chrono>
#include <string>

#include "memtable/mem_data.h"

// The data file image. Without the wide-text column the workbench's own
// catalogue reader (and so `qrep-cli`) takes it too.
std::string MakeBenchFile(int records, bool wideColumn = true);
// A table with the file's fields (RecId first), closed.
void AddBenchFields(TdxMemData& t);

template <class F>
double Seconds(F&& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Best of `runs` timings.
template <class F>
double Best(int runs, F&& f) {
    double best = 1e100;
    for (int i = 0; i < runs; ++i) best = std::min(best, Seconds(f));
    return best;
}

void PrintRatio(const char* what, double value, double baseline, double limit, const char* unit = "s");
