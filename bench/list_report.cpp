/*
 * Builds a made-up payment list as a data file image, as a report template over a table loaded
 * from that image, and as pages written straight into the prepared store. All of them take their
 * values from the same functions of the row index, so equal row counts give equal contents. The
 * constructor makes the table, source and template; FillByHand then borrows that template's bands.
 */
#include "bench/list_report.h"

#include <cstdio>

#include "memtable/data_file_format.h"
#include "platform/date_format.h"
#include "platform/number_format.h"
#include "tests/support/data_file_writer.h"

namespace {

const char* const kFieldNames[TListReportBench::kFields] = {"id", "name", "amount", "date", "note"};
const char* const kCaptions[TListReportBench::kFields] = {"No.", "Name", "Amount", "Date", "Note"};
// The columns abut: each left is the one before plus its width, as 260 + 120 = 380, and the last
// ends at 480 + 238 = 718, the width of the bands.
const Extended kLefts[TListReportBench::kFields] = {0, 60, 260, 380, 480};
const Extended kWidths[TListReportBench::kFields] = {60, 200, 120, 100, 238};

int64_t Id(int i) { return i + 1; }
std::string Name(int i) {
    char buf[32];
    // 37 and 1000003 share no factor, so no name comes twice in the first 1000003 rows.
    std::snprintf(buf, sizeof buf, "Customer %011d", i * 37 % 1000003);
    return buf;  // 20 characters
}
// The product needs 64 bits: from i = 271182 on it no longer fits an int. i = 1 gives 79.19, and i
// = 1263 wraps round to 16.97.
double Amount(int i) { return static_cast<double>((static_cast<int64_t>(i) * 7919) % 10000000) / 100.0; }
double Date(int i) { return 45000 + i % 1500; }
std::string Note(int i) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "Delivered to depot %09d", i);
    return buf;  // 28 characters
}

template <class T>
T* Make(TComponent* Parent, const char* Name) {
    T* obj = TfrxComponent::Create<T>(Parent);
    obj->SetName(Name);
    return obj;
}

}  // namespace

const char* TListReportBench::Caption(int Field) { return kCaptions[Field]; }
Extended TListReportBench::FieldLeft(int Field) { return kLefts[Field]; }
Extended TListReportBench::FieldWidth(int Field) { return kWidths[Field]; }

std::string TListReportBench::DataFile(int Rows) {
    using V = FixtureValue;
    // Widths 21 and 29 are one more than the characters in Name and Note. The values of a record
    // follow the order of this list.
    TDataFileFixtureWriter w({{"id", 3, 4}, {"name", 1, 21}, {"amount", 6, 8}, {"date", 9, 8}, {"note", 1, 29}});
    for (int i = 0; i < Rows; ++i)
        w.addRecord({V::integer(Id(i)), V::text(Name(i)), V::real(Amount(i)), V::real(Date(i)), V::text(Note(i))});
    return w.bytes();
}

void TListReportBench::RowTexts(int I, WideString (&Texts)[kFields]) {
    Texts[0] = AnsiToWide(IntToStr(Id(I)));
    Texts[1] = AnsiToWide(Name(I));
    // Must stay the same mask as the amount cell's DisplayFormat, or hand-filled pages differ from
    // the report.
    Texts[2] = AnsiToWide(FormatFloat("#,##0.00", Amount(I)));
    Texts[3] = AnsiToWide(DateToStr(Date(I)));
    Texts[4] = AnsiToWide(Note(I));
}

TListReportBench::TListReportBench(int Rows) : FRows(Rows) {
    // FOwner is declared before FReport, so the report is destroyed first, while the table and
    // source it refers to still exist.
    FTable = TComponent::Create<TdxMemData>(&FOwner);
    LoadTableFromImage(*FTable, DataFile(Rows));
    FSource = TComponent::Create<TfrxDBDataset>(&FOwner);
    FSource->SetName("Dset_list");
    FSource->SetUserName("Dset_list");
    FSource->SetDataSet(FTable);

    FReport.EngineOptions()->DoublePass = true;
    FReport.EngineOptions()->NewSilentMode = simSilent;
    FReport.AddDataset(FSource);
    FPage = Make<TfrxReportPage>(&FReport, "Page1");
    FPage->SetDefaults();  // A4, 10 mm margins

    FHeader = Make<TfrxPageHeader>(FPage, "PageHeader1");
    FHeader->SetBounds(0, 0, 718, kHeaderHeight);
    auto* title = Make<TfrxMemoView>(FHeader, "Title");
    title->SetBounds(0, 0, 718, 26);
    title->SetText(u"Customer payments");
    title->SetParentFont(false);
    title->Font()->SetSize(14);
    for (int f = 0; f < kFields; ++f) {
        auto* caption = Make<TfrxMemoView>(FHeader, ("Caption" + std::to_string(f + 1)).c_str());
        caption->SetBounds(kLefts[f], 34, kWidths[f], 20);
        caption->SetText(AnsiToWide(kCaptions[f]));
        caption->Frame()->Typ = 8;  // a line under it
    }

    FData = Make<TfrxMasterData>(FPage, "MasterData1");
    FData->SetBounds(0, kHeaderHeight + 10, 718, kBandHeight);
    FData->SetDataSet(FSource);
    for (int f = 0; f < kFields; ++f) {
        auto* cell = Make<TfrxMemoView>(FData, ("Cell" + std::to_string(f + 1)).c_str());
        cell->SetBounds(kLefts[f], 0, kWidths[f], kBandHeight);
        cell->SetDataSet(FSource);
        cell->DataField = kFieldNames[f];
        if (f == 2) {
            cell->DisplayFormat()->Kind = fkNumeric;
            cell->DisplayFormat()->FormatStr = "#,##0.00";
            cell->HAlign = haRight;
        }
        FCells[f] = cell;
    }

    FFooter = Make<TfrxPageFooter>(FPage, "PageFooter1");
    FFooter->SetBounds(0, 1000, 718, kFooterHeight);
    FPageNo = Make<TfrxMemoView>(FFooter, "PageNo");
    FPageNo->SetBounds(518, 8, 200, 20);
    FPageNo->HAlign = haRight;
    FPageNo->SetText(u"Page [Page#] of [TotalPages#]");
}

void TListReportBench::FillByHand(TfrxPreviewPages& Pages) {
    // The cells show the texts set here, not their fields.
    for (TfrxMemoView* c : FCells) c->DataField.clear();
    // Kept because each page overwrites the template's text with its finished numbers.
    const WideString footer = FPageNo->Text();
    Pages.StartPreparation();
    Pages.RegisterSourcePage(FPage);
    Pages.StartPass();
    const int pages = PageCount();
    // fr01cm turns mm into report units: 297 - 20 - 10 puts the footer 267 mm down. Header and 50
    // rows end at 15 + 50 * 5 = 265 mm, just above it.
    const Extended footerTop =
        (FPage->PaperHeight() - FPage->TopMargin - FPage->BottomMargin) * fr01cm - kFooterHeight;
    WideString texts[kFields];
    int row = 0;
    for (int p = 0; p < pages; ++p) {
        Pages.NewPreparedPage(FPage);
        FHeader->SetTop(0);
        Pages.AddBand(FHeader);
        for (int b = 0; b < kRowsPerPage && row < FRows; ++b, ++row) {
            RowTexts(row, texts);
            // One band and its cells serve every row, so top and texts must be set before AddBand.
            FData->SetTop(kHeaderHeight + b * kBandHeight);
            for (int f = 0; f < kFields; ++f) FCells[f]->SetText(texts[f]);
            Pages.AddBand(FData);
        }
        FFooter->SetTop(footerTop);
        FPageNo->SetText(u"Page " + AnsiToWide(IntToStr(p + 1)) + u" of " + AnsiToWide(IntToStr(pages)));
        Pages.AddBand(FFooter);
    }
    Pages.EndPreparation();
    // Puts back the expressions and field links, so that the report can be prepared from its data
    // source afterwards.
    FPageNo->SetText(footer);
    for (int f = 0; f < kFields; ++f) FCells[f]->DataField = kFieldNames[f];
}
