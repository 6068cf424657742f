/*
 * Exports small grids to the Excel binary format and checks the bytes by splitting them back into
 * records. A fresh writer runs on the fixture's grid, Parse cuts its output into Rec values, and
 * the tests read row, column, format index and value from the payloads. Records are found by
 * position, so the expected indexes depend on how many columns the grid exports. The row limit
 * test writes real files instead, because it also checks what is left on disk.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/exception.h"
#include "tests/gridexport/grid_fixture.h"

namespace {

// One record of the output: a type and its raw payload. In cell records the payload starts with
// row, column and format index, two bytes each, so the value begins at offset 6. The accessors do
// not look at type; the caller must know which kind of record it holds before reading a value.
struct Rec {
    uint16_t type;
    std::string data;
    // Low byte first. The casts stop bytes above 0x7F from being sign-extended: E3 04 gives 0xE3 |
    // 0x04 << 8 = 0x04E3, which is 1251.
    int U16(size_t at) const { return static_cast<uint8_t>(data[at]) | static_cast<uint8_t>(data[at + 1]) << 8; }
    int Row() const { return U16(0); }
    int Col() const { return U16(2); }
    int Xf() const { return U16(4); }
    std::string LabelText() const { return data.substr(8, static_cast<size_t>(U16(6))); }
    double Number() const { double d; std::memcpy(&d, data.data() + 6, 8); return d; }
    uint32_t Rk() const { return static_cast<uint32_t>(U16(6)) | static_cast<uint32_t>(U16(8)) << 16; }
};

std::vector<Rec> Parse(const std::string& bytes) {
    std::vector<Rec> out;
    // Each record is a four-byte header, type then payload length, followed by the payload. When
    // the length runs past the end, substr clips the data, the size check reports it, and pos
    // moves beyond the end so the loop stops.
    for (size_t pos = 0; pos + 4 <= bytes.size();) {
        Rec r;
        r.type = static_cast<uint16_t>(static_cast<uint8_t>(bytes[pos]) | static_cast<uint8_t>(bytes[pos + 1]) << 8);
        size_t len = static_cast<uint8_t>(bytes[pos + 2]) | static_cast<uint8_t>(bytes[pos + 3]) << 8;
        r.data = bytes.substr(pos + 4, len);
        EXPECT_EQ(r.data.size(), len) << "truncated record";
        out.push_back(r);
        pos += 4 + len;
    }
    return out;
}

// Takes bytes by iterator rather than as a C string, so zero bytes stay in the result.
std::string Hex(std::initializer_list<uint8_t> b) { return std::string(b.begin(), b.end()); }

constexpr uint16_t kLabel = 0x0204, kBlank = 0x0201, kNumber = 0x0203, kRk = 0x027E, kFormula = 0x0406;

struct ExcelExport : GridFixture {
    std::vector<Rec> Records() {
        TdxDBGridExportExcel w;
        return Parse(Run(w));
    }
    // The cell records (after DIMENSIONS, before EOF).
    std::vector<Rec> Cells() {
        std::vector<Rec> all = Records();
        size_t i = 0;
        while (all[i].type != 0x0200) ++i;
        return std::vector<Rec>(all.begin() + static_cast<long>(i) + 1, all.end() - 1);
    }
};

TEST_F(ExcelExport, WorkbenchGridRecordSequenceAndCellKinds) {
    AddField(table, "i", ftInteger);
    AddField(table, "f", ftFloat);
    AddField(table, "s", ftString, 20);
    AddField(table, "m", ftMemo);
    table.Open();
    AddRecord(table, {7, 2.5, Cp("Щи"), std::string(300, 'x')});
    AddRecord(table, {600000000, Variant::Null(), Variant::Null(), "short"});
    AddRecord(table, {-536870912, -1.0, "", ""});
    Bind();
    const int C = 5;  // RecId, i, f, s, m
    std::vector<Rec> r = Records();

    std::vector<uint16_t> types = {0x0409, 0x0042, 0x0080, 0x0092};
    // The counts grow with the columns: 4 + 5 + 5 = 14 font records, then 29 + 5 = 34 format
    // records, of which 29 are fixed and one belongs to each column.
    types.insert(types.end(), 4 + 5 + C, 0x0231);
    types.insert(types.end(), 29 + C, 0x0443);
    types.insert(types.end(), C, 0x007D);
    types.push_back(0x0200);
    types.insert(types.end(), C, kLabel);
    for (uint16_t t : {kRk, kRk, kNumber, kLabel, kLabel}) types.push_back(t);
    for (uint16_t t : {kRk, kNumber, kNumber, kLabel, kLabel}) types.push_back(t);
    for (uint16_t t : {kRk, kRk, kNumber, kLabel, kLabel}) types.push_back(t);
    types.push_back(0x000A);
    std::vector<uint16_t> got;
    for (const Rec& x : r) got.push_back(x.type);
    ASSERT_EQ(got, types);

    EXPECT_EQ(r[0].data, Hex({0x00, 0x00, 0x10, 0x00, 0x00, 0x00}));
    EXPECT_EQ(r[1].data, Hex({0xE3, 0x04}));  // code page 1251
    EXPECT_EQ(r[2].data, std::string(8, '\0'));
    EXPECT_EQ(r[3].data.substr(0, 2), Hex({0x0D, 0x00}));
    EXPECT_EQ(r[3].data.substr(2 + 4, 4), Hex({0xC0, 0xC0, 0xC0, 0x00}));  // 9: header colour (button face)
    EXPECT_EQ(r[4].data, Hex({0xC8, 0x00, 0x00, 0x00, 0xFF, 0x7F, 0x05}) + "Arial");
    EXPECT_EQ(r[8].data, Hex({0xA0, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x0D}) + "MS Sans Serif");  // grid font
    // Index of the first format record: 4 leading records plus 14 fonts gives 18. Adding a cell's
    // Xf() to it finds the format that cell uses, so xf0 + 29 is the RecId column's.
    const size_t xf0 = 4 + 9 + C;
    EXPECT_EQ(r[xf0 + 22].data, Hex({0x06, 0x00, 0x01, 0x00, 0x22, 0x78, 0x41, 0x02, 0x71, 0x71, 0x71, 0x71}));
    EXPECT_EQ(r[xf0 + 29].data, Hex({0x0A, 0x00, 0x01, 0x00, 0x21, 0x78, 0x41, 0x03, 0xA1, 0xA1, 0xA1, 0xA1}));
    EXPECT_EQ(r[xf0 + 29 + C].data, Hex({0x00, 0x00, 0x00, 0x00, 0x20, 0x1C, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(r[xf0 + 29 + C + C].data, Hex({0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00}));

    std::vector<Rec> cells(r.end() - 1 - 4 * C, r.end() - 1);
    for (int c = 0; c < C; ++c) {
        EXPECT_EQ(cells[static_cast<size_t>(c)].Xf(), 22);
        EXPECT_EQ(cells[static_cast<size_t>(c)].Col(), c);
    }
    EXPECT_EQ(cells[2].LabelText(), "f");
    const Rec* row1 = &cells[static_cast<size_t>(C)];
    EXPECT_EQ(row1[1].Row(), 1);
    EXPECT_EQ(row1[1].Xf(), 30);
    EXPECT_EQ(row1[1].Rk(), 0x1Eu);  // 7 * 4 + 2
    EXPECT_EQ(row1[2].Number(), 2.5);
    EXPECT_EQ(row1[3].LabelText(), "\xD9\xE8");
    EXPECT_EQ(row1[4].LabelText(), std::string(255, 'x'));
    const Rec* row2 = row1 + C;
    EXPECT_EQ(row2[1].Number(), 600000000.0);  // outside the RK range
    EXPECT_EQ(row2[2].Number(), 0.0);          // null float
    EXPECT_EQ(row2[3].LabelText(), "");
    EXPECT_EQ(row2[4].LabelText(), "short");
    const Rec* row3 = row2 + C;
    // -536870912 is -2^29, the lowest value a signed 30-bit integer holds, so it still takes the
    // compact form.
    EXPECT_EQ(row3[1].Rk(), static_cast<uint32_t>(-536870912 * 4 + 2));
    EXPECT_EQ(row3[4].Row(), 3);
}

TEST_F(ExcelExport, GridLinesOfOneExportDoNotLeakIntoTheNext) {
    Bind();
    // Runs a whole new export on each call. With RecId as the only column there are 10 fonts, so
    // the first column format is record 4 + 10 + 29 = 43; its last four bytes change with
    // ShowGrid.
    auto dataXf = [&] { return Records()[4 + 9 + 1 + 29].data.substr(8); };
    EXPECT_EQ(dataXf(), Hex({0xA1, 0xA1, 0xA1, 0xA1}));
    grid.ShowGrid = false;
    EXPECT_EQ(dataXf(), Hex({0, 0, 0, 0}));
    grid.ShowGrid = true;
    EXPECT_EQ(dataXf(), Hex({0xA1, 0xA1, 0xA1, 0xA1}));
}

TEST_F(ExcelExport, SummaryFooterFormulas) {
    AddField(table, "v", ftInteger);
    AddField(table, "w", ftFloat);
    table.Open();
    for (int i = 1; i <= 3; ++i) AddRecord(table, {i, i * 1.5});
    Bind();
    grid.ShowSummaryFooter = true;
    grid.ShowBands = true;
    Col("RecId")->SummaryFooterType = TdxSummaryType::cstCount;
    Col("v")->SummaryFooterType = TdxSummaryType::cstSum;
    // The field is named v, so the match ignores case. A name that matches nothing gives a blank
    // instead, as w shows below.
    Col("v")->SummaryFooterField = "V";
    Col("w")->SummaryFooterType = TdxSummaryType::cstAvg;
    Col("w")->SummaryFooterField = "nothing";
    std::vector<Rec> cells = Cells();
    // 19 cells: the band row's three blanks and caption, three headers, three data rows of three,
    // and three footer cells.
    ASSERT_EQ(cells.size(), 4u + 3 + 3 * 3 + 3);
    const Rec* footer = &cells[cells.size() - 3];
    // Rows 0 (bands) and 1 (header) are headers; data is rows 2 to 4.
    EXPECT_EQ(footer[0].type, kFormula);
    EXPECT_EQ(footer[0].data, Hex({0x05, 0x00, 0x00, 0x00, 0x18, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x00, 0x0B, 0x00,
                                   0x25, 0x02, 0xC0, 0x04, 0xC0, 0x00, 0x00, 0x42, 0x01, 0xA9, 0x00}));
    EXPECT_EQ(footer[1].type, kFormula);
    // Skips the 18 bytes before the formula itself, laid out as in footer[0]. The 01 01 is v's
    // column, where RecId had 00 00.
    EXPECT_EQ(footer[1].data.substr(18), Hex({0x25, 0x02, 0xC0, 0x04, 0xC0, 0x01, 0x01, 0x19, 0x10, 0x00, 0x00}));
    EXPECT_EQ(footer[2].type, kBlank);  // names no exported column
    EXPECT_EQ(footer[2].Xf(), 25);
    EXPECT_EQ(footer[2].Row(), 5);
    // The band row: blanks over every column, then the caption.
    EXPECT_EQ(cells[3].type, kLabel);
    EXPECT_EQ(cells[3].Xf(), 26);
}

TEST_F(ExcelExport, GroupRowsAndRowFooters) {
    AddField(table, "g", ftString, 10);
    AddField(table, "v", ftInteger);
    table.Open();
    AddRecord(table, {"A", 1});
    AddRecord(table, {"A", 2});
    Bind();
    Col("RecId")->Visible = false;
    Col("v")->SummaryType = TdxSummaryType::cstSum;
    grid.ShowRowFooter = true;
    // Grouping puts an indent column at 0, which moves g and v to sheet columns 1 and 2. Their
    // formats still count from 29, as RecId is hidden and takes none.
    grid.GroupBy({Col("g")});
    struct Cell { uint16_t type; int row, col, xf; };
    std::vector<Cell> got;
    for (const Rec& r : Cells()) got.push_back({r.type, r.Row(), r.Col(), r.Xf()});
    const std::vector<Cell> expected = {
        {kBlank, 0, 0, 23}, {kLabel, 0, 1, 22}, {kLabel, 0, 2, 22},                        // header
        {kLabel, 1, 0, 23}, {kBlank, 1, 1, 23}, {kBlank, 1, 2, 23},                        // group A
        {kBlank, 2, 0, 23}, {kLabel, 2, 1, 29}, {kRk, 2, 2, 30},                           // records
        {kBlank, 3, 0, 23}, {kLabel, 3, 1, 29}, {kRk, 3, 2, 30},
        {kBlank, 4, 0, 23}, {kBlank, 4, 1, 28}, {kLabel, 4, 2, 27},                        // footer
    };
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].type, expected[i].type) << i;
        EXPECT_EQ(got[i].row, expected[i].row) << i;
        EXPECT_EQ(got[i].col, expected[i].col) << i;
        EXPECT_EQ(got[i].xf, expected[i].xf) << i;
    }
}

TEST_F(ExcelExport, RefusesGridsBeyondTheSheetRowLimit) {
    AddField(table, "v", ftInteger);
    table.Open();
    for (int i = 0; i < 65535; ++i) AddRecord(table, {i});
    Bind();
    const std::string fits = Temp("fits.xls");
    ExportToXLS(grid, fits, true);  // header + 65535 rows: exactly the limit
    std::vector<Rec> r = Parse(ReadFileBytes(fits));
    // The last record closes the file, so the one before it is the last cell. Rows count from 0,
    // hence 65535.
    EXPECT_EQ(r[r.size() - 2].Row(), 65535);

    AddRecord(table, {1});
    grid.LoadNodes();
    const std::string tooBig = Temp("too-big.xls");
    try {
        ExportToXLS(grid, tooBig, true);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "The Excel worksheet format holds at most 65536 rows; this grid needs 65537 rows.");
    }
    EXPECT_FALSE(std::filesystem::exists(tooBig));
}

}  // namespace
