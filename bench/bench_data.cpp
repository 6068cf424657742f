/*
 * Makes the benchmark table's image in memory, gives an empty table the matching fields, and
 * prints a measurement beside its baseline. All random values come from one generator with a fixed
 * seed, so equal arguments give equal bytes and runs can be compared. AddBenchFields repeats
 * MakeBenchFile's eight columns in the same order, so it fits the image made with the wide-text
 * column.
 */
#include "bench/bench_data.h"

#include <cstdio>

#include "tests/support/data_file_writer.h"

namespace {
const char* const kWords[] = {"Иванов", "Петров", "Сидоров", "Кузнецов", "Смирнов", "Попов",
                              "Васильев", "Соколов", "Михайлов", "Новиков", "Фёдоров", "Морозов",
                              "Волков", "Алексеев", "Лебедев", "Семёнов", "Егоров", "Павлов"};

std::string Cp1251(const std::string& utf8) { return Utf8ToAnsi(utf8); }
}  // namespace

std::string MakeBenchFile(int records, bool wideColumn) {
    using V = FixtureValue;
    std::vector<FixtureColumn> cols{{"id", 3, 4},    {"name", 1, 31}, {"amount", 6, 8}, {"stamp", 11, 8},
                                    {"price", 7, 8}, {"flag", 5, 2},  {"wname", 20, 20}, {"note", 14, 0}};
    if (!wideColumn) cols.erase(cols.begin() + 6);
    TDataFileFixtureWriter w(cols);
    uint64_t seed = 12345;
    // The product wraps at 64 bits by design. The shift keeps the upper 31 bits, because the low
    // bits of such a generator repeat quickly and `% 2` would merely alternate.
    auto next = [&] { seed = seed * 6364136223846793005ULL + 1442695040888963407ULL; return seed >> 33; };
    std::vector<std::string> names;
    std::vector<std::u16string> wnames;
    for (const char* a : kWords)
        for (const char* b : kWords) {
            names.push_back(Cp1251(std::string(a) + " " + b));
            wnames.push_back(AnsiToWide(Cp1251(std::string(b) + " " + a)).substr(0, 20));
        }
    for (int i = 0; i < records; ++i) {
        size_t k = next() % names.size();
        std::vector<FixtureValue> rec{V::integer(static_cast<int64_t>(next() % 2000000) - 1000000), V::text(names[k]),
                                      V::real(static_cast<double>(next() % 100000) / 7.0),
                                      V::real(40000 + (next() % 4000) + 0.25),
                                      V::real(static_cast<double>(next() % 1000000) / 100.0), V::integer(next() % 2),
                                      V::wide(wnames[(k * 7) % wnames.size()]),
                                      V::text(Cp1251("заметка ") + std::to_string(next() % 1000))};
        // The value is drawn up and then dropped, and picking it takes no draw of its own, so the
        // other seven columns hold the same values with or without it. Index 6 must match the
        // column erased above.
        if (!wideColumn) rec.erase(rec.begin() + 6);
        w.addRecord(rec);
    }
    return w.bytes();
}

void AddBenchFields(TdxMemData& t) {
    struct F { const char* name; TFieldType type; int size; };
    const F fields[] = {{"id", ftInteger, 0}, {"name", ftString, 30}, {"amount", ftFloat, 0},
                        {"stamp", ftDateTime, 0}, {"price", ftCurrency, 0}, {"flag", ftBoolean, 0},
                        {"wname", ftWideString, 20}, {"note", ftMemo, 0}};
    for (const F& f : fields) {
        TFieldDef d;
        d.Name = f.name;
        d.SetDataType(f.type);
        if (f.size) d.Size = f.size;
        d.CreateField(&t, &t);
    }
}

// Only prints: OVER does not change the exit code. 1.0 against 0.5 is ratio 2, OVER for a limit of
// 1.5; a baseline of 0 gives ratio 0.
void PrintRatio(const char* what, double value, double baseline, double limit, const char* unit) {
    double ratio = baseline > 0 ? value / baseline : 0;
    std::printf("%-44s %10.4f %s  baseline %10.4f %s  ratio %6.2f  (target <= %.2f) %s\n", what, value, unit,
                baseline, unit, ratio, limit, ratio <= limit ? "ok" : "OVER");
}
