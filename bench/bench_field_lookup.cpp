// Finding fields by name in a table of many columns, and loading a data file
// whose catalogue has that many columns, as ratios to making the fields.
#include <cstdio>
#include <cstdlib>

#include "bench/bench_data.h"
#include "gridexport/workbench_grid.h"
#include "memtable/data_file_format.h"
#include "tests/support/data_file_writer.h"
#include "tests/support/table_fixture.h"

namespace {
void AddColumns(TdxMemData& t, int columns) {
    for (int i = 0; i < columns; ++i) {
        TFieldDef d;
        d.Name = "Column" + IntToStr(i);
        d.SetDataType(ftInteger);
        d.CreateField(&t, &t);
    }
}
}  // namespace

int main(int argc, char** argv) {
    const int columns = argc > 1 ? std::atoi(argv[1]) : 40000;
    std::printf("%d columns\n", columns);

    // Baseline: making the fields, which every lookup below then finds.
    const double make = Best(3, [&] {
        TdxMemData t;
        AddColumns(t, columns);
    });
    const double lookups = Best(3, [&] {
        TdxMemData t;
        AddColumns(t, columns);
        for (int i = 0; i < columns; ++i)
            if (!t.FindField("COLUMN" + IntToStr(i))) std::abort();
    }) - make;
    PrintRatio("finding every field by name", lookups, make, 3);

    std::vector<FixtureColumn> catalogue;
    std::vector<FixtureValue> record;
    for (int i = 0; i < columns; ++i) {
        catalogue.push_back({"Column" + std::to_string(i), 3, 4});
        record.push_back(FixtureValue::integer(i));
    }
    TDataFileFixtureWriter w(catalogue);
    w.addRecord(record);
    const std::string path = WriteTempFile("bench_columns.bin", w.bytes());
    const double load = Best(3, [&] {
        TComponent owner;
        auto* t = TComponent::Create<TdxMemData>(&owner);
        LoadTable(*t, path);
        CreateWorkbenchGrid(owner, *t);
    });
    PrintRatio("loading the file with its grid", load, make, 10);
    std::printf("%-44s %10.4f s  (target < 1) %s\n", "loading the file with its grid, absolute", load,
                load < 1 ? "ok" : "OVER");
}
