// The list report the engine and PDF benchmarks share: ROWS rows (100,000
// by default) of id, a 20-character name, an amount shown "#,##0.00", a date
// and a 28-character note; a data band 5 mm high on A4 with 10 mm margins,
// a page header with a title and captions, a page footer "Page [Page#] of
// [TotalPages#]", double pass: 50 rows a page.
#pragma once

#include <memory>
#include <string>

#include "memtable/mem_data.h"
#include "report/engine/frx_dataset.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_band.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"

class TListReportBench {
public:
    static constexpr int kRowsPerPage = 50;
    static constexpr int kFields = 5;

    explicit TListReportBench(int Rows);
    int Rows() const { return FRows; }
    int PageCount() const { return (FRows + kRowsPerPage - 1) / kRowsPerPage; }

    // The data file image of the rows, as qrep-cli loads it.
    static std::string DataFile(int Rows);
    // The template, over the memory table of the rows (data source Dset_list).
    TfrxReport& Report() { return FReport; }
    // The baseline of preparing it: the same values formatted and the page
    // elements written straight into the store, as the engine would write
    // them (header, 50 data bands, footer a page).
    void FillByHand(TfrxPreviewPages& Pages);

    // The fixed texts and places, for drawing the same page elements straight.
    static const char* Caption(int Field);
    static Extended FieldLeft(int Field);
    static Extended FieldWidth(int Field);
    static constexpr Extended kBandHeight = 5 * fr01cm;
    static constexpr Extended kHeaderHeight = 15 * fr01cm;
    static constexpr Extended kFooterHeight = 10 * fr01cm;
    // The formatted values of row I (0-based), in field order.
    static void RowTexts(int I, WideString (&Texts)[kFields]);

private:
    int FRows;
    TComponent FOwner;
    TdxMemData* FTable = nullptr;
    TfrxDBDataset* FSource = nullptr;
    TfrxReport FReport;
    TfrxReportPage* FPage = nullptr;
    TfrxPageHeader* FHeader = nullptr;
    TfrxMasterData* FData = nullptr;
    TfrxPageFooter* FFooter = nullptr;
    TfrxMemoView* FCells[kFields] = {};
    TfrxMemoView* FPageNo = nullptr;
};
