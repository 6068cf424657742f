// Memo text over 1,000,000 records: an expression memo and a data-bound memo
// against reading and formatting the same values through the platform.
#include <cstdio>

#include "bench/bench_data.h"
#include "gridexport/grid_export.h"
#include "gridexport/workbench_grid.h"
#include "platform/stream.h"
#include "platform/number_format.h"
#include "report/engine/frx_dataset.h"
#include "report/model/frx_band.h"
#include "report/model/frx_evaluator.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"
#include "tests/support/table_fixture.h"

// Builds a table in memory, wraps it in a report dataset and times two memos on a master data band
// as the dataset is walked. The expression memo is compared with reading the fields and formatting
// them directly, the bound memo with widening the display text and with a grid's text export.
// Everything shares one table cursor, so the timed walks must run one after another, and the
// TField pointers read whichever record the dataset has reached.
int main(int argc, char** argv) {
    const int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    TdxMemData table;
    AddField(table, "name", ftString, 30);
    AddField(table, "price", ftFloat);
    AddField(table, "qty", ftInteger);
    table.Open();
    // Values repeat with different periods, so neighbouring records differ. Record 1234 gets "item
    // 257", price 58.5 and quantity 12, and the expression memo then shows 702 as the product.
    for (int i = 0; i < records; ++i)
        AddRecord(table, {Variant(AnsiString("item ") + std::to_string(i % 977)), Variant(i % 1000 * 0.25),
                          Variant(i % 13)});
    TfrxDBDataset ds;
    ds.SetName("Dset");
    ds.SetDataSet(&table);
    TfrxReport report;
    report.AddDataset(&ds);
    ds.SetReportRef(&report);
    auto* page = TComponent::Create<TfrxReportPage>(&report);
    page->SetParent(&report);
    page->SetName("Page1");
    auto* band = TComponent::Create<TfrxMasterData>(&report);
    band->SetParent(page);
    band->SetName("MasterData1");
    auto* memo = TComponent::Create<TfrxMemoView>(&report);
    memo->SetParent(band);
    memo->SetName("Memo1");
    memo->SetText(u"[Dset.\"name\"] [FormatFloat('#,##0.00', <Dset.\"price\"> * <Dset.\"qty\">)]");
    // Done once, ahead of the timing, after the dataset and the memo are in place.
    report.Evaluator()->PrepareScript();

    size_t sink = 0;
    // Restarts from the first record on each call, so every run of Best covers the whole table.
    auto walk = [&](auto&& perRecord) {
        for (ds.First(); !ds.Eof(); ds.Next()) perRecord();
    };
    // "bound" as the second argument measures the data-bound memo only.
    const bool boundOnly = argc > 2 && std::string(argv[2]) == "bound";
    // With "bound" this time stays 0, and the expression figures below print as zero.
    const double expr = boundOnly ? 0 : Best(2, [&] {
        walk([&] {
            // The whole print cycle of a record is timed, not just the evaluation in GetData.
            memo->BeforePrint();
            memo->GetData();
            sink += memo->Memo()->Count();
            memo->AfterPrint();
        });
    });
    TField* name = table.FindField("name");
    TField* price = table.FindField("price");
    TField* qty = table.FindField("qty");
    const double direct = Best(2, [&] {
        walk([&] {
            WideString text = AnsiToWide(name->AsString() + " " +
                                         FormatFloat("#,##0.00", price->Value().AsDouble() * qty->Value().AsDouble()));
            sink += text.size();
        });
    });
    std::printf("expression memo: %.3f us a record (limit 1.5)\n", expr / records * 1e6);
    PrintRatio("expression memo, to reading and formatting directly", expr, direct, 5);
    // The memo's text is the same for all records, so this count shows whether compiled
    // expressions are reused.
    std::printf("compiled expressions after %d records: %d\n", records, report.Evaluator()->Cache().Count());

    auto* bound = TComponent::Create<TfrxMemoView>(&report);
    bound->SetParent(band);
    bound->SetName("Memo2");
    bound->SetDataSet(&ds);
    bound->DataField = "name";
    const double field = Best(2, [&] {
        walk([&] {
            bound->BeforePrint();
            bound->GetData();
            sink += bound->Memo()->Count();
            bound->AfterPrint();
        });
    });
    // What the grid export does per cell of that column: the display text, widened.
    const double grid = Best(2, [&] {
        walk([&] {
            WideString cell = AnsiToWide(name->DisplayText());
            sink += cell.size();
        });
    });
    PrintRatio("data-bound memo, to the cell's display text", field, grid, 2);
    // The text export of a grid holding only that field (and RecId, which
    // every grid shows).
    TdxMemData one;
    AddField(one, "name", ftString, 30);
    one.Open();
    // Copying the names happens before the timing and moves the shared cursor to the end; no later
    // step reads it.
    for (table.First(); !table.Eof(); table.Next()) AddRecord(one, {Variant(name->AsString())});
    // Declared after the table, so the owner is destroyed before it.
    TComponent owner;
    TdxDBGrid* g = CreateWorkbenchGrid(owner, one);
    const double exportTime = Best(2, [&] {
        TdxDBGridExportText w;
        w.Separator = "\t";
        w.Grid = g;
        w.ExportAll = true;
        TMemoryStream out;
        w.ExportTo(out);
        sink += static_cast<size_t>(out.Size());
    });
    PrintRatio("data-bound memo, to the grid's text export", field, exportTime, 2);
    // Letting the exit status depend on sink keeps the optimiser from removing the measured work.
    return sink == 42 ? 1 : 0;
}
