// The four writers' output rule by rule: the walk's choice of rows, columns
// with their own export values, and the less common grid settings (nested
// groups, bands, footers, fonts, colours) of each writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/exception.h"
#include "tests/gridexport/grid_fixture.h"

namespace {

// A column kind that supplies its own export value per node.
class ValueColumn : public TdxDBGridColumn {
public:
    using TdxDBGridColumn::TdxDBGridColumn;
    // Filled after Bind has loaded the nodes: values are looked up only when a writer asks for
    // them, so a test may set or change them at any point before the export.
    std::vector<Variant> Values;  // by record node index
    bool HasExportValue() const override { return true; }
    // Gives Null for a negative index and for a node past the end of Values, so a test may supply
    // fewer values than there are rows. The sign is tested before the cast, since a negative int
    // turned into size_t would become a huge index.
    Variant ExportValue(int nodeIndex) const override {
        return nodeIndex >= 0 && static_cast<size_t>(nodeIndex) < Values.size() ? Values[static_cast<size_t>(nodeIndex)]
                                                                                 : Variant::Null();
    }
};

// One record of the Excel stream: its type and its payload, without the four header bytes. The
// accessors read fixed little-endian offsets and check neither type nor length, so the caller must
// know which kind of record it holds. Cell records begin with row, column and format index, two
// bytes each; the cell's content follows at offset 6.
struct Rec {
    uint16_t type;
    std::string data;
    // The casts to uint8_t stop a signed char from spreading its sign bit over the result. Bytes
    // 0x90 0x01 give 0x90 | 0x01 << 8 = 0x0190 = 400.
    int U16(size_t at) const { return static_cast<uint8_t>(data[at]) | static_cast<uint8_t>(data[at + 1]) << 8; }
    int Row() const { return U16(0); }
    int Col() const { return U16(2); }
    int Xf() const { return U16(4); }
    // A label holds a two-byte length at offset 6 and its text from offset 8. An empty label is
    // therefore eight bytes long and gives an empty string, while substr throws if the payload is
    // shorter than that.
    std::string LabelText() const { return data.substr(8, static_cast<size_t>(U16(6))); }
    // The eight bytes at offset 6 need not be aligned for a double, hence memcpy. They are taken
    // in the host's byte order, which matches the file on a little-endian machine.
    double Number() const {
        double d;
        std::memcpy(&d, data.data() + 6, 8);
        return d;
    }
    // Returns the packed number still encoded. Bit 1 marks an integer kept in the upper 30 bits,
    // so an integer n reads as n * 4 + 2. The high word is made unsigned before the shift so that
    // a set top bit does not overflow an int.
    uint32_t Rk() const { return static_cast<uint32_t>(U16(6)) | static_cast<uint32_t>(U16(8)) << 16; }
};

// Cuts the stream into records: two bytes of type, two bytes of length, then that many bytes of
// payload, the numbers low byte first. Fewer than four bytes left over end the loop without an
// error, and a payload cut off by the end of the stream comes out shorter than its stated length.
std::vector<Rec> Parse(const std::string& bytes) {
    std::vector<Rec> out;
    for (size_t pos = 0; pos + 4 <= bytes.size();) {
        Rec r;
        r.type = static_cast<uint16_t>(static_cast<uint8_t>(bytes[pos]) | static_cast<uint8_t>(bytes[pos + 1]) << 8);
        size_t len = static_cast<uint8_t>(bytes[pos + 2]) | static_cast<uint8_t>(bytes[pos + 3]) << 8;
        r.data = bytes.substr(pos + 4, len);
        out.push_back(r);
        pos += 4 + len;
    }
    return out;
}

// Building the string from an iterator range keeps zero bytes, which a conversion from a plain C
// string would stop at. Values computed at run time need a cast to uint8_t at the call, because
// braces refuse a narrowing conversion.
std::string Hex(std::initializer_list<uint8_t> b) { return std::string(b.begin(), b.end()); }

constexpr uint16_t kLabel = 0x0204, kBlank = 0x0201, kNumber = 0x0203, kRk = 0x027E, kFormula = 0x0406,
                   kColInfo = 0x007D, kFont = 0x0231, kXf = 0x0443, kDimensions = 0x0200;

// Breaks at CR LF pairs only. Empty lines in the middle are kept, but a final CR LF adds no empty
// element: "a\r\n\r\nb\r\n" gives "a", "", "b". The result is the same without the last CR LF, so
// a test that cares about it must look at the raw text.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> out;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return out;
}

// "blanks" blanks before the text.
std::string Ind(int blanks, const std::string& text) { return std::string(static_cast<size_t>(blanks), ' ') + text; }

// Each helper makes a new writer and runs it over the grid as it stands at that moment. A test can
// therefore change grid settings between two calls and compare the outputs, but settings it does
// not reset carry over to the next call.
struct ExportAudit : GridFixture {
    std::string Text(bool exportAll = true, const char* sep = ",", const char* begin = "", const char* end = "") {
        TdxDBGridExportText w;
        w.Separator = sep;
        w.ValueBegin = begin;
        w.ValueEnd = end;
        return Run(w, exportAll);
    }
    std::string Html() {
        TdxDBGridExportHTML w;
        return Run(w);
    }
    // Exports everything, since Run is called with its default; the selection has no part in the
    // Excel checks.
    std::vector<Rec> Excel() {
        TdxDBGridExportExcel w;
        return Parse(Run(w));
    }
    // The cell records: after DIMENSIONS, before EOF.
    std::vector<Rec> ExcelCells() {
        // The search for DIMENSIONS has no end test, so this is for exports that do write a
        // workbook. A grid without a data set writes nothing and must not be read through here.
        std::vector<Rec> all = Excel();
        size_t i = 0;
        while (all[i].type != kDimensions) ++i;
        // Leaves out the DIMENSIONS record itself and the last record of the stream. What remains
        // keeps the order of writing, which is not strictly by column in every row.
        return std::vector<Rec>(all.begin() + static_cast<long>(i) + 1, all.end() - 1);
    }
    // Runs a fresh export on each call. The records keep their file order, so an index into the
    // result counts within the one type.
    std::vector<Rec> ExcelRecordsOf(uint16_t type) {
        std::vector<Rec> out;
        for (const Rec& r : Excel())
            if (r.type == type) out.push_back(r);
        return out;
    }
    // The XML comes back from memory, but the writer also leaves a stylesheet on disk, named after
    // fileName with the extension xsl. Tests that read audit.xsl must call this first.
    std::string Xml(const std::string& fileName = Temp("audit.xml")) {
        TdxDBGridExportXML w;
        return Run(w, true, fileName);
    }
    // The grid takes ownership of the column and the returned pointer only borrows it. The
    // downcast holds because the column handed over was made as a ValueColumn on the same line.
    ValueColumn* AddValueColumn(const char* fieldName, const char* caption) {
        auto* c = static_cast<ValueColumn*>(grid.AddColumn(std::make_unique<ValueColumn>(&grid)));
        c->SetFieldName(fieldName);
        c->Caption = caption;
        c->Width = 200;
        return c;
    }
};

// ---- the walk

TEST_F(ExportAudit, WalkChoosesNodesOrRecordsAndTheRowsToWrite) {
    AddField(table, "v", ftInteger);
    table.Open();
    for (int i = 1; i <= 3; ++i) AddRecord(table, {i * 10});
    Bind();
    // Sorting makes node order differ from record order, so the rows show which of the two the
    // walk followed.
    grid.SortBy(Col("v"), true);  // nodes run 3, 2, 1; the table 1, 2, 3
    struct Case {
        bool loadAll, partial, exportAll;
        std::vector<int32_t> selected;
        const char* rows;
    };
    // Selected numbers are node indexes even when the walk goes over the records. With nodes 3, 2,
    // 1, the selection {2, 0} means node 2, which is record 1, then node 0, which is record 3,
    // hence "1,10" before "3,30". Read as record positions it would give the opposite order.
    const Case cases[] = {
        {true, false, true, {1}, "3,30\r\n2,20\r\n1,10\r\n"},     // nodes; selection ignored with export-all
        {true, false, false, {1}, "2,20\r\n"},                    // the selected node only
        {true, false, false, {}, "3,30\r\n2,20\r\n1,10\r\n"},     // nothing selected: everything
        {false, false, true, {}, "1,10\r\n2,20\r\n3,30\r\n"},     // data-set mode: the records
        {false, false, false, {2, 0}, "1,10\r\n3,30\r\n"},        // selected records in selection order
        {true, true, true, {}, "1,10\r\n2,20\r\n3,30\r\n"},       // partial load with export-all: records
        {true, true, false, {}, "1,10\r\n2,20\r\n3,30\r\n"},      // ... also when nothing is selected
        {true, true, false, {0}, "3,30\r\n"},                     // partial load with a selection: nodes
    };
    for (const Case& c : cases) {
        grid.LoadAllRecords = c.loadAll;
        grid.PartialLoad = c.partial;
        grid.SelectedNodes = c.selected;
        // The caption line is followed by an empty line before the first row. On failure the
        // message prints the three flags and the size of the selection, which identify the case.
        EXPECT_EQ(Text(c.exportAll), std::string("RecId,v\r\n\r\n") + c.rows)
            << c.loadAll << c.partial << c.exportAll << c.selected.size();
    }
    // A grouped grid holds nodes whatever the load option.
    grid.PartialLoad = false;
    // Without grouping these two settings would mean a walk over the records. The group lines
    // "10", "20" and "30" in the output prove that nodes were walked. The selection left by the
    // last case has no effect, because Text() exports everything.
    grid.LoadAllRecords = false;
    grid.GroupBy({Col("v")});
    EXPECT_EQ(Text(), "RecId,v\r\n\r\n10\r\n1,10\r\n20\r\n2,20\r\n30\r\n3,30\r\n");
}

TEST_F(ExportAudit, NoDataSourceOrDataSetWritesAnEmptyFile) {
    // Bind is not called, so the grid starts with no data source at all; later it gets a source
    // that has no data set. In both states the file exists but holds not even a caption line or
    // the frame of a page.
    const std::string path = Temp("audit-empty.txt");
    ExportToText(grid, path, true, "\t", "|", "|");
    EXPECT_EQ(ReadFileBytes(path), "");
    grid.SetDataSource(&source);  // a source without a data set
    ExportToHTML(grid, path, true);
    EXPECT_EQ(ReadFileBytes(path), "");
    ExportToXLS(grid, path, true);
    EXPECT_EQ(ReadFileBytes(path), "");
}

// A stream that takes nothing.
class FullStream : public TStream {
public:
    // Accepting zero bytes is how this stream reports failure: Write does not throw, so the
    // exception the test expects has to come from the code that called it.
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
};

// The walk over the records moves the table's own cursor and disables its controls while it runs.
// Both have to be put back when the export ends in an exception, not only after a normal end.
TEST_F(ExportAudit, FailedWriteStillRestoresTheDataSetAfterADataSetWalk) {
    AddField(table, "v", ftInteger);
    table.Open();
    for (int i = 1; i <= 3; ++i) AddRecord(table, {i});
    Bind();
    grid.LoadAllRecords = false;
    // The focused node and the current record are set to positions away from the start, so a walk
    // that leaves either at the beginning or the end of the data is noticed.
    grid.FocusedIndex = 2;
    table.First();
    table.Next();
    // The writer is set up by hand because Run would send the output to a memory stream, where the
    // write succeeds.
    TdxDBGridExportText w;
    w.Grid = &grid;
    w.ExportAll = true;
    FullStream full;
    EXPECT_THROW(w.ExportTo(full), Exception);
    EXPECT_EQ(table.RecNo(), 2);
    EXPECT_FALSE(table.ControlsDisabled());
    EXPECT_EQ(grid.FocusedIndex, 2);
}

// ---- the text writer

TEST_F(ExportAudit, TextDelimitersOnValuesOnlyAndDisabledCaptionsKeepTheirPlace) {
    AddField(table, "a", ftString, 10);
    AddField(table, "b", ftString, 10);
    table.Open();
    AddRecord(table, {"x;\"", ""});
    Bind();
    Col("a")->DisableCaption = true;
    // The disabled caption leaves an empty place between two separators, so the columns stay in
    // line with the values. Captions get no delimiters. A delimiter or separator inside a value is
    // written as it is, so x;" becomes "x;"" and the empty string becomes "".
    EXPECT_EQ(Text(true, ";", "\"", "\""), "RecId;;b\r\n\r\n\"1\";\"x;\"\";\"\"\r\n");

    // With no visible column each line is still written, only empty: the caption line, the blank
    // line after it and the single record give three CR LF pairs.
    for (int i = 0; i < grid.ColumnCount(); ++i) grid.Columns(i)->Visible = false;
    EXPECT_EQ(Text(true, ";", "\"", "\""), "\r\n\r\n\r\n");
}

// ---- columns with their own export value, in every writer

struct ExportValueAudit : ExportAudit {
    // Owned by the grid; null until SetUp has added the column.
    ValueColumn* value = nullptr;
    const double day = EncodeDate(2020, 1, 2);
    void SetUp() override {
        AddField(table, "s", ftString, 10);
        table.Open();
        for (const char* s : {"a", "b", "c", "d", "e"}) AddRecord(table, {s});
        Bind();
        // Hiding the two field columns leaves the value column as the only one exported. It keeps
        // its place in the grid's column list, after RecId at 0 and s at 1, so the XML names it
        // Column2.
        Col("RecId")->Visible = false;
        Col("s")->Visible = false;
        value = AddValueColumn("s", "val");
        // One value per record and one per path through the writers: an integer, a fraction, a
        // text that needs escaping in markup, Null and a date.
        value->Values = {Variant(int32_t{7}), Variant(2.5), Variant("t<"), Variant::Null(), Variant::FromDate(day)};
    }
};

TEST_F(ExportValueAudit, TextAndHtmlWriteTheValueAsText) {
    // The date is compared with the variant's own text rather than a literal, so the test follows
    // the format settings. The decimal comma in 2,5 comes from the Russian settings the fixture
    // installs. Null gives an empty line in the text file and a non-breaking space in HTML.
    const std::string date = Variant::FromDate(day).AsString();
    EXPECT_EQ(Text(), "val\r\n\r\n7\r\n2,5\r\nt<\r\n\r\n" + date + "\r\n");
    const std::string html = Html();
    // Each content is searched for together with the end of the font style before it and the
    // closing tags after it. A bare "7" could match somewhere else in the page.
    for (const std::string& content : {std::string("7"), std::string("2,5"), std::string("t&lt;"),
                                       std::string("&nbsp;"), date})
        EXPECT_NE(html.find("color: #000000\">" + content + "</FONT></TD></TR>"), std::string::npos) << content;
}

TEST_F(ExportValueAudit, ExcelCellKindFollowsTheValue) {
    // The first cell is the caption, so value i is in cell i + 1.
    std::vector<Rec> cells = ExcelCells();
    ASSERT_EQ(cells.size(), 6u);  // the header and five rows
    EXPECT_EQ(cells[1].type, kRk);
    // The integer 7 is packed as 7 * 4 + 2 = 30. The fraction 2.5 goes out as a full double
    // instead, while Null and the date become labels.
    EXPECT_EQ(cells[1].Rk(), 7u * 4 + 2);
    EXPECT_EQ(cells[2].type, kNumber);
    EXPECT_EQ(cells[2].Number(), 2.5);
    EXPECT_EQ(cells[3].type, kLabel);
    EXPECT_EQ(cells[3].LabelText(), "t<");
    EXPECT_EQ(cells[4].type, kLabel);
    EXPECT_EQ(cells[4].LabelText(), "");
    EXPECT_EQ(cells[5].type, kLabel);
    EXPECT_EQ(cells[5].LabelText(), Variant::FromDate(day).AsString());
    // The format of a data cell is 29 plus the number of its exported data column; with one
    // visible column that is 29 for every row, whatever the kind of cell.
    for (size_t i = 1; i < cells.size(); ++i) EXPECT_EQ(cells[i].Xf(), 29);

    // Without a field the column's cells are empty labels, value or not.
    value->SetFieldName("");
    cells = ExcelCells();
    EXPECT_EQ(cells[1].type, kLabel);
    EXPECT_EQ(cells[1].LabelText(), "");
}

TEST_F(ExportValueAudit, XmlWritesDatesAsDateTextAndEscapesTheRest) {
    // Here the date takes the year-month-day form, not the locale text the other writers use. The
    // fraction still has its decimal comma, and "<" is written as a numeric character reference.
    const std::string xml = Xml();
    EXPECT_NE(xml.find("  <ROWS>\r\n"
                       "    <ROW Column2=\"7\"></ROW>\r\n"
                       "    <ROW Column2=\"2,5\"></ROW>\r\n"
                       "    <ROW Column2=\"t&#60;\"></ROW>\r\n"
                       "    <ROW Column2=\"\"></ROW>\r\n"
                       "    <ROW Column2=\"2020-01-02\"></ROW>\r\n"
                       "  </ROWS>\r\n"),
              std::string::npos);
}

// ---- the HTML writer

TEST_F(ExportAudit, HtmlHeaderCellsAndColumnAlignment) {
    AddField(table, "a", ftString, 10);
    AddField(table, "b", ftString, 10);
    table.Open();
    AddRecord(table, {"q", "r"});
    Bind();
    Col("RecId")->Visible = false;
    TdxDBGridColumn* a = Col("a");
    // A disabled caption and an empty one both end up as a non-breaking space. The header's
    // alignment is separate from the column's: a is right-aligned in the header and centred in the
    // data row.
    a->DisableCaption = true;
    a->HeaderAlignment = TAlignment::taRightJustify;
    a->Width = 77;
    a->Alignment = TAlignment::taCenter;
    TdxDBGridColumn* b = Col("b");
    b->Caption = "";
    b->HeaderAlignment = TAlignment::taCenter;
    b->Color = clBtnFace;
    // A TColor keeps red in its low byte, so 0x0000FF is red and appears as #FF0000 in the page.
    b->Font.Color = 0x0000FF;
    std::vector<std::string> lines = SplitLines(Html());
    EXPECT_EQ(lines[17],
              "<TR VALIGN=\"TOP\" class=\"Header\" BGCOLOR=#C0C0C0><TD NOWRAP WIDTH=77 ALIGN=\"RIGHT\">&nbsp;</TD>"
              "<TD NOWRAP WIDTH=200 ALIGN=\"CENTER\">&nbsp;</TD></TR>");
    EXPECT_EQ(lines[18],
              "<TR><TD NOWRAP ALIGN=\"CENTER\" BGCOLOR=#FFFFFF><FONT STYLE=\"font-family: MS Sans Serif; "
              "font-size: 8pt; color: #000000\">q</FONT></TD>"
              "<TD NOWRAP ALIGN=\"LEFT\" BGCOLOR=#C0C0C0><FONT STYLE=\"font-family: MS Sans Serif; "
              "font-size: 8pt; color: #FF0000\">r</FONT></TD></TR>");
}

TEST_F(ExportAudit, HtmlStyleBlockTakesEachFontAndColour) {
    Bind();
    // Each colour is a small number in the red byte, so 0x000001 shows as #010000 and every style
    // line can be traced to the setting it came from. The footer, row footer and group styles
    // share the grid's font; the last two replace its colour with their own.
    grid.BandFont = TFont{"Band Face", 11, 0x000001, 0};
    grid.HeaderFont = TFont{"Head Face", 12, 0x000002, 0};
    grid.Font = TFont{"Grid Face", 13, 0x000003, 0};
    grid.RowFooterTextColor = 0x000004;
    grid.GroupNodeTextColor = 0x000005;
    std::vector<std::string> lines = SplitLines(Html());
    EXPECT_EQ(lines[6], ".Band{font-family: Band Face; font-size: 11pt; color: #010000}");
    EXPECT_EQ(lines[7], ".Header{font-family: Head Face; font-size: 12pt; color: #020000}");
    EXPECT_EQ(lines[8], ".Footer{font-family: Grid Face; font-size: 13pt; color: #030000}");
    EXPECT_EQ(lines[9], ".RowFooter{font-family: Grid Face; font-size: 13pt; color: #040000}");
    EXPECT_EQ(lines[10], ".Group{font-family: Grid Face; font-size: 13pt; color: #050000}");
}

TEST_F(ExportAudit, HtmlSummaryFooterOnlyOutsideDataSetModeUnlessLoadingPartially) {
    AddField(table, "v", ftInteger);
    table.Open();
    AddRecord(table, {1});
    AddRecord(table, {2});
    Bind();
    grid.ShowSummaryFooter = true;
    Col("v")->SummaryFooterType = TdxSummaryType::cstSum;
    // The sum is 1 + 2 = 3, and RecId has no summary, so its cell is empty. The closing table tag
    // is part of the searched text, which makes the footer the last row of the table.
    const std::string footer = "<TR class=\"Footer\" BGCOLOR=#C0C0C0><TD NOWRAP ALIGN=\"LEFT\"></TD>"
                               "<TD NOWRAP ALIGN=\"LEFT\">3</TD></TR>\r\n</TABLE>";
    struct Case { bool loadAll, partial, written; };
    // The footer is missing only in the case where both LoadAllRecords and PartialLoad are off;
    // either one alone is enough to get it.
    for (const Case& c : {Case{true, false, true}, Case{false, false, false}, Case{false, true, true}}) {
        grid.LoadAllRecords = c.loadAll;
        grid.PartialLoad = c.partial;
        EXPECT_EQ(Html().find(footer) != std::string::npos, c.written) << c.loadAll << c.partial;
    }
}

TEST_F(ExportAudit, HtmlNestedGroupsIndentAndSpan) {
    AddField(table, "g", ftString, 10);
    AddField(table, "h", ftString, 10);
    AddField(table, "v", ftInteger);
    table.Open();
    AddRecord(table, {"A", "x", 1});
    AddRecord(table, {"A", "y", 2});
    Bind();
    Col("RecId")->Visible = false;
    Col("v")->SummaryType = TdxSummaryType::cstSum;
    grid.ShowRowFooter = true;
    grid.GroupBy({Col("g"), Col("h")});
    std::vector<std::string> lines = SplitLines(Html());
    // Drops everything up to and including the caption row and the four closing lines of the page,
    // which leaves the group, record and footer rows.
    const std::vector<std::string> body(lines.begin() + 18, lines.end() - 4);
    const std::string indent = "<TD NOWRAP BGCOLOR=#C0C0C0 WIDTH=10></TD>";
    const std::string footIndent = "<TD NOWRAP BGCOLOR=C0C0C0 WIDTH=10></TD>";
    auto cell = [](const char* text) {
        return std::string("<TD NOWRAP ALIGN=\"LEFT\" BGCOLOR=#FFFFFF><FONT STYLE=\"font-family: MS Sans Serif; "
                           "font-size: 8pt; color: #000000\">") + text + "</FONT></TD>";
    };
    // A row is five columns wide: two group levels and three data columns. A footer has level + 1
    // indent cells, a first cell spanning 2 - level, and two more cells: 2 + 1 + 2 at level 1 and
    // 1 + 2 + 2 at level 0.
    auto footer = [&](int level, const char* sum) {
        std::string row = "<TR class=\"RowFooter\" BGCOLOR=#C0C0C0>";
        for (int i = 0; i <= level; ++i) row += footIndent;
        return row + "<TD NOWRAP ALIGN=\"LEFT\" COLSPAN=" + std::to_string(2 - level) +
               ">&nbsp;</TD><TD NOWRAP ALIGN=\"LEFT\">&nbsp;</TD><TD NOWRAP ALIGN=\"LEFT\">" + sum + "</TD></TR>";
    };
    // A group's footer follows its last row and comes after the footers of the groups inside it,
    // so the sums run 1, 2 and then 3 for the whole of A. Group captions span the columns their
    // indent leaves: 5 at level 0 and 4 at level 1.
    const std::vector<std::string> expected = {
        "<TR class=\"Group\" BGCOLOR=#C0C0C0><TD NOWRAP ALIGN=\"LEFT\" COLSPAN=5>A</TD></TR>",
        "<TR class=\"Group\" BGCOLOR=#C0C0C0>" + indent + "<TD NOWRAP ALIGN=\"LEFT\" COLSPAN=4>x</TD></TR>",
        "<TR>" + indent + indent + cell("A") + cell("x") + cell("1") + "</TR>",
        footer(1, "1"),
        "<TR class=\"Group\" BGCOLOR=#C0C0C0>" + indent + "<TD NOWRAP ALIGN=\"LEFT\" COLSPAN=4>y</TD></TR>",
        "<TR>" + indent + indent + cell("A") + cell("y") + cell("2") + "</TR>",
        footer(1, "2"),
        footer(0, "3"),
    };
    EXPECT_EQ(body, expected);
}

// ---- the Excel writer

TEST_F(ExportAudit, ExcelPaletteAndFontsTakeTheGridsColoursAndFonts) {
    Bind();
    // The colours are numbered by their expected place in the palette, so an entry in the wrong
    // place shows up. Numbers 7 and 8 are skipped because those two places hold system colours.
    grid.HeaderFont = TFont{"Tahoma", 9, 0x000001, fsItalic | fsStrikeOut};
    grid.HeaderColor = 0x000002;
    grid.GroupNodeTextColor = 0x000003;
    grid.GroupNodeColor = 0x000004;
    grid.Font = TFont{"Arial", 10, 0x000005, fsBold | fsUnderline};
    grid.Color = 0x000006;
    grid.BandFont = TFont{"Courier New", 12, 0x000009, 0};
    grid.BandColor = 0x00000A;
    grid.RowFooterTextColor = 0x00000B;
    grid.RowFooterColor = 0x00000C;
    grid.GridLineColor = 0x00000D;
    Col("RecId")->Font = TFont{"Col", 7, 0, fsBold};
    std::vector<Rec> r = Excel();

    // The palette starts with the number of entries, 13, as two bytes. Each entry is then red,
    // green, blue and a zero byte.
    std::string palette = Hex({0x0D, 0x00});
    auto entry = [&](uint32_t rgb) {
        palette += static_cast<char>(GetRValue(rgb));
        palette += static_cast<char>(GetGValue(rgb));
        palette += static_cast<char>(GetBValue(rgb));
        palette += '\0';
    };
    for (uint32_t k : {1u, 2u, 3u, 4u, 5u, 6u}) entry(k);
    // System colours are symbolic values, so they are resolved to real components before they can
    // be compared with the file.
    entry(ColorToRGB(clWindowFrame));
    entry(ColorToRGB(clWindow));
    for (uint32_t k : {9u, 10u, 11u, 12u, 13u}) entry(k);
    ASSERT_EQ(r[3].type, 0x0092);
    EXPECT_EQ(r[3].data, palette);

    // Font height is in twentieths of a point: 10 points give 200. The colour byte is 8 plus the
    // place in the palette counted from 0, so the grid font's colour, fifth in the palette, is 12.
    auto font = [](uint16_t height, uint8_t flags, uint8_t colour, const std::string& name) {
        return Hex({static_cast<uint8_t>(height & 0xFF), static_cast<uint8_t>(height >> 8), flags, 0x00, colour, 0x00,
                    static_cast<uint8_t>(name.size())}) + name;
    };
    // Numbering starts at 5 because four standard fonts come first and the format leaves out
    // number 4. The column's own font has colour 0 in the grid but is written with 12, the colour
    // of the grid font; only its name, size and style are its own.
    const std::vector<std::string> fonts = {
        font(200, 0x05, 12, "Arial"),        // 5: grid font
        font(180, 0x0A, 8, "Tahoma"),        // 6: header font
        font(200, 0x05, 10, "Arial"),        // 7: grid font, group colour
        font(240, 0x00, 16, "Courier New"),  // 8: band font
        font(200, 0x05, 18, "Arial"),        // 9: grid font, row-footer colour
        font(140, 0x01, 12, "Col"),          // 10: the column's own font
    };
    for (size_t i = 0; i < fonts.size(); ++i) {
        ASSERT_EQ(r[8 + i].type, kFont);
        EXPECT_EQ(r[8 + i].data, fonts[i]) << i;
    }
}

TEST_F(ExportAudit, ExcelColumnInfoGroupCaptionsAndNestedRowFooters) {
    AddField(table, "g", ftString, 10);
    AddField(table, "h", ftString, 10);
    AddField(table, "v", ftInteger);
    table.Open();
    AddRecord(table, {"A", "x", 1});
    AddRecord(table, {"A", "y", 2});
    Bind();
    Col("RecId")->Visible = false;
    Col("g")->Width = 100;
    Col("h")->Width = 50;
    Col("v")->Width = 10;
    Col("g")->SummaryType = TdxSummaryType::cstCount;
    Col("v")->SummaryType = TdxSummaryType::cstSum;
    grid.ShowRowFooter = true;
    grid.GroupBy({Col("g"), Col("h")});

    // The column number stands twice, as the first and last column the record covers. Width is
    // pixels * 36: 100 gives 3600 and 10 gives 360. The two group columns in front have a fixed
    // width of 400.
    auto colInfo = [](int col, int width) {
        return Hex({static_cast<uint8_t>(col), 0, static_cast<uint8_t>(col), 0, static_cast<uint8_t>(width & 0xFF),
                    static_cast<uint8_t>(width >> 8), 15, 0, 0, 0, 0, 0});
    };
    std::vector<Rec> info = ExcelRecordsOf(kColInfo);
    ASSERT_EQ(info.size(), 5u);
    EXPECT_EQ(info[0].data, colInfo(0, 400));
    EXPECT_EQ(info[1].data, colInfo(1, 400));
    EXPECT_EQ(info[2].data, colInfo(2, 3600));
    EXPECT_EQ(info[3].data, colInfo(3, 1800));
    EXPECT_EQ(info[4].data, colInfo(4, 360));

    struct Cell {
        uint16_t type;
        int row, col, xf;
        std::string text;
        bool operator==(const Cell&) const = default;
    };
    // Text is filled in for labels only, so packed numbers are compared by type, place and format
    // but not by value.
    std::vector<Cell> got;
    for (const Rec& c : ExcelCells()) got.push_back({c.type, c.Row(), c.Col(), c.Xf(), c.type == kLabel ? c.LabelText() : ""});
    // Cells are listed in the order of writing. In the last row the blank that fills column 2
    // comes after the cells of columns 3 and 4, so sorting the list by column would break the
    // comparison. The texts under g are record counts, 1, 1 and 2, and those under v are sums, 1,
    // 2 and 3.
    const std::vector<Cell> expected = {
        // header
        {kBlank, 0, 0, 23, ""}, {kBlank, 0, 1, 23, ""}, {kLabel, 0, 2, 22, "g"}, {kLabel, 0, 3, 22, "h"}, {kLabel, 0, 4, 22, "v"},
        // group A, level 0
        {kLabel, 1, 0, 23, "A"}, {kBlank, 1, 1, 23, ""}, {kBlank, 1, 2, 23, ""}, {kBlank, 1, 3, 23, ""}, {kBlank, 1, 4, 23, ""},
        // group x, level 1
        {kBlank, 2, 0, 23, ""}, {kLabel, 2, 1, 23, "x"}, {kBlank, 2, 2, 23, ""}, {kBlank, 2, 3, 23, ""}, {kBlank, 2, 4, 23, ""},
        // record
        {kBlank, 3, 0, 23, ""}, {kBlank, 3, 1, 23, ""}, {kLabel, 3, 2, 29, "A"}, {kLabel, 3, 3, 30, "x"}, {kRk, 3, 4, 31, ""},
        // footer of x (level 1): nothing to fill between the indent and the columns
        {kBlank, 4, 0, 23, ""}, {kBlank, 4, 1, 23, ""}, {kLabel, 4, 2, 27, "1"}, {kBlank, 4, 3, 28, ""}, {kLabel, 4, 4, 27, "1"},
        {kBlank, 5, 0, 23, ""}, {kLabel, 5, 1, 23, "y"}, {kBlank, 5, 2, 23, ""}, {kBlank, 5, 3, 23, ""}, {kBlank, 5, 4, 23, ""},
        {kBlank, 6, 0, 23, ""}, {kBlank, 6, 1, 23, ""}, {kLabel, 6, 2, 29, "A"}, {kLabel, 6, 3, 30, "y"}, {kRk, 6, 4, 31, ""},
        {kBlank, 7, 0, 23, ""}, {kBlank, 7, 1, 23, ""}, {kLabel, 7, 2, 27, "1"}, {kBlank, 7, 3, 28, ""}, {kLabel, 7, 4, 27, "2"},
        // footer of A (level 0): the first text moves left to column 1, one blank fills column 2
        {kBlank, 8, 0, 23, ""}, {kLabel, 8, 1, 27, "2"}, {kBlank, 8, 3, 28, ""}, {kLabel, 8, 4, 27, "3"}, {kBlank, 8, 2, 28, ""},
    };
    // The sizes must agree before the loop, which indexes both lists with the same number.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i] == expected[i]) << "cell " << i;
}

TEST_F(ExportAudit, ExcelSummaryFunctionsAndTheirArea) {
    AddField(table, "a", ftInteger);
    AddField(table, "b", ftInteger);
    AddField(table, "c", ftInteger);
    table.Open();
    for (int i = 1; i <= 3; ++i) AddRecord(table, {i, i, i});
    Bind();
    grid.ShowSummaryFooter = true;
    Col("RecId")->SummaryFooterType = TdxSummaryType::cstMin;
    // RecId's summary is taken over field a, so the formula stands in column 0 and refers to
    // column 1. For column a the field is written as "A", which shows that the name is matched
    // without regard to case.
    Col("RecId")->SummaryFooterField = "a";
    Col("a")->SummaryFooterType = TdxSummaryType::cstMax;
    Col("a")->SummaryFooterField = "A";
    Col("b")->SummaryFooterType = TdxSummaryType::cstAvg;
    Col("b")->SummaryFooterField = "b";
    Col("c")->SummaryFooterField = "c";  // type none
    std::vector<Rec> cells = ExcelCells();
    ASSERT_EQ(cells.size(), 4u * 5);
    // Four columns and five rows: the caption row, three records and the footer, which starts at
    // cell 4 * 4 = 16.
    const Rec* footer = &cells[16];
    // The footer is row 4, after the caption row 0 and the records in rows 1 to 3, which are the
    // area's first and last rows. The column to summarise is given twice, as the area's first and
    // last column. The length 0x0B covers the seven bytes after it and the four of fn.
    auto formula = [](uint8_t col, uint8_t summarised, std::initializer_list<uint8_t> fn) {
        return Hex({0x04, 0x00, col, 0x00, 0x18, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x00, 0x0B, 0x00, 0x25, 0x01, 0xC0,
                    0x03, 0xC0, summarised, summarised}) + Hex(fn);
    };
    EXPECT_EQ(footer[0].data, formula(0, 1, {0x42, 0x01, 0x06, 0x00}));
    EXPECT_EQ(footer[1].data, formula(1, 1, {0x42, 0x01, 0x07, 0x00}));
    EXPECT_EQ(footer[2].data, formula(2, 2, {0x42, 0x01, 0x05, 0x00}));
    EXPECT_EQ(footer[3].type, kBlank);
    EXPECT_EQ(footer[3].Xf(), 25);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(footer[i].type, kFormula);
}

TEST_F(ExportAudit, ExcelDataSetWalkReadsTheFieldsAndFieldlessColumnsAreEmptyLabels) {
    AddField(table, "i", ftInteger);
    AddField(table, "f", ftFloat);
    AddField(table, "s", ftString, 10);
    table.Open();
    AddRecord(table, {7, 1.5, "x"});
    AddRecord(table, {Variant::Null(), Variant::Null(), Variant::Null()});
    Bind();
    // Two ways to have no field: a name the table does not know and no name at all. Both columns
    // still take up a place in every row.
    grid.CreateColumn()->SetFieldName("nosuch");
    grid.CreateColumn();
    grid.LoadAllRecords = false;
    std::vector<Rec> cells = ExcelCells();
    ASSERT_EQ(cells.size(), 3u * 6);
    const Rec* row = &cells[6];
    // Packed integers again: RecId 1 reads as 1 * 4 + 2 = 6, and 7 as 30 = 0x1E.
    EXPECT_EQ(row[0].Rk(), 6u);
    EXPECT_EQ(row[1].Rk(), 0x1Eu);
    EXPECT_EQ(row[2].type, kNumber);
    EXPECT_EQ(row[2].Number(), 1.5);
    EXPECT_EQ(row[3].LabelText(), "x");
    for (int c = 4; c < 6; ++c) {
        EXPECT_EQ(row[c].type, kLabel);
        EXPECT_EQ(row[c].LabelText(), "");
        EXPECT_EQ(row[c].Xf(), 29 + c);
    }
    // In a walk over the records the cell's kind follows the field's type, not the value: a null
    // float is still a full number, 0.0, and a null string an empty label.
    row = &cells[12];
    EXPECT_EQ(row[1].type, kRk);
    EXPECT_EQ(row[1].Rk(), 2u);  // null integer: 0
    EXPECT_EQ(row[2].type, kNumber);
    EXPECT_EQ(row[2].Number(), 0.0);
    EXPECT_EQ(row[3].LabelText(), "");
}

TEST_F(ExportAudit, ExcelBandRowPlacesEachCaptionOverItsColumns) {
    AddField(table, "a", ftString, 10);
    AddField(table, "b", ftString, 10);
    table.Open();
    Bind();
    grid.Bands = {TdxGridBand{"B0", TAlignment::taCenter, true, 0}, TdxGridBand{"B1", TAlignment::taLeftJustify, true, 0}};
    // RecId and a stay in band 0, so B0 belongs over column 0 and B1 over column 2.
    Col("b")->BandIndex = 1;
    grid.ShowBands = true;
    std::vector<Rec> cells = ExcelCells();
    // The band row is written as three blanks across all columns and then two labels on top of
    // them, followed by the three captions. There are no records.
    ASSERT_EQ(cells.size(), 3u + 2 + 3);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(cells[static_cast<size_t>(c)].type, kBlank);
        EXPECT_EQ(cells[static_cast<size_t>(c)].Xf(), 23);
    }
    EXPECT_EQ(cells[3].Col(), 0);
    EXPECT_EQ(cells[3].LabelText(), "B0");
    EXPECT_EQ(cells[4].Col(), 2);
    EXPECT_EQ(cells[4].LabelText(), "B1");
    EXPECT_EQ(cells[4].Xf(), 26);
    EXPECT_EQ(cells[5].Row(), 1);  // the header follows

    // The same bands in the page: one cell per band spanning its columns.
    EXPECT_NE(Html().find("<TR VALIGN=\"TOP\" class=\"Band\" BGCOLOR=#C0C0C0>"
                          "<TD NOWRAP COLSPAN=2 ALIGN=\"CENTER\" HEIGHT=17>B0</TD>"
                          "<TD NOWRAP COLSPAN=1 ALIGN=\"LEFT\" HEIGHT=17>B1</TD></TR>\r\n"),
              std::string::npos);
}

TEST_F(ExportAudit, ExcelExportsAtMost256Columns) {
    Bind();
    // RecId from Bind and 299 more columns on the same field make 300, well past the limit.
    for (int i = 0; i < 299; ++i) grid.CreateColumn()->SetFieldName("RecId");
    ASSERT_EQ(grid.VisibleColumns().size(), 300u);
    std::vector<Rec> r = Excel();
    size_t fonts = 0, xfs = 0, infos = 0, labels = 0;
    for (const Rec& x : r) {
        fonts += x.type == kFont;
        xfs += x.type == kXf;
        infos += x.type == kColInfo;
        labels += x.type == kLabel;
    }
    // Four standard fonts, five for the parts of the grid and one per exported column. The formats
    // are counted the same way: 29 shared ones and 256 for the columns.
    EXPECT_EQ(fonts, 4u + 5 + 256);
    EXPECT_EQ(xfs, 29u + 256);
    EXPECT_EQ(infos, 256u);
    EXPECT_EQ(labels, 256u);  // header captions; no records

    // Font indexes are one byte: the columns past font 255 keep the grid font.
    std::vector<Rec> xf = ExcelRecordsOf(kXf);
    // Column fonts start at number 10, so column 245 gets 10 + 245 = 255, the last number a byte
    // can hold. From column 246 on the font is 5, the grid font. The cast matters because a signed
    // char would read 255 as -1.
    EXPECT_EQ(static_cast<uint8_t>(xf[29 + 245].data[0]), 255);
    for (size_t i = 246; i < 256; ++i) EXPECT_EQ(xf[29 + i].data[0], 5) << i;

    // Group columns come first and the sheet ends at column 255.
    grid.GroupBy({Col("RecId")});
    int lastColumn = 0;
    infos = labels = 0;
    for (const Rec& x : Excel()) {
        infos += x.type == kColInfo;
        if (x.type == kLabel || x.type == kBlank) lastColumn = std::max(lastColumn, x.Col());
    }
    EXPECT_EQ(infos, 256u);  // one group column and 255 data columns
    // Columns count from 0, so 255 is the 256th. The group column uses up one of the places, which
    // leaves one fewer for data.
    EXPECT_EQ(lastColumn, 255);
}

// ---- the XML writer

TEST_F(ExportAudit, XmlColumnsBandsAndAttributeOrders) {
    AddField(table, "a", ftString, 10);
    AddField(table, "b", ftString, 10);
    AddField(table, "c", ftString, 10);
    table.Open();
    AddRecord(table, {"1", "2", "3"});
    Bind();
    grid.Bands = {TdxGridBand{"B<0", TAlignment::taCenter, true, 0}, TdxGridBand{Cp("Б"), TAlignment::taCenter, true, 0}};
    Col("RecId")->Visible = false;  // still counted in its band row
    Col("a")->BandIndex = 1;
    Col("b")->DisableCaption = true;
    Col("c")->RowIndex = 1;
    Col("c")->Width = 33;
    // Names count the grid's columns from RecId at 0, but the cells run by band, then by row
    // within the band, then by place. That gives Column2, Column3, Column1 in the column list and
    // the rows, while the attribute declarations keep the order 1, 2, 3. The second band's caption
    // comes out as a numeric reference.
    const std::string xml = Xml();
    EXPECT_NE(xml.find("  <!ELEMENT ROW EMPTY>\r\n"
                       "  <!ATTLIST ROW Column1 CDATA #IMPLIED>\r\n"
                       "  <!ATTLIST ROW Column2 CDATA #IMPLIED>\r\n"
                       "  <!ATTLIST ROW Column3 CDATA #IMPLIED>\r\n]>\r\n"),
              std::string::npos);
    EXPECT_NE(xml.find("  <BANDS>\r\n"
                       "    <BAND Index=\"0\" Caption=\"B&#60;0\"></BAND>\r\n"
                       "    <BAND Index=\"1\" Caption=\"&#1041;\"></BAND>\r\n"
                       "  </BANDS>\r\n"
                       "  <COLUMNS>\r\n"
                       "    <COLUMN Name=\"Column2\" Caption=\"\" Index=\"2\" BandIndex=\"0\" RowIndex=\"0\" ColIndex=\"1\" Width=\"200\"></COLUMN>\r\n"
                       "    <COLUMN Name=\"Column3\" Caption=\"c\" Index=\"3\" BandIndex=\"0\" RowIndex=\"1\" ColIndex=\"0\" Width=\"33\"></COLUMN>\r\n"
                       "    <COLUMN Name=\"Column1\" Caption=\"a\" Index=\"1\" BandIndex=\"1\" RowIndex=\"0\" ColIndex=\"0\" Width=\"200\"></COLUMN>\r\n"
                       "  </COLUMNS>\r\n"
                       "  <ROWS>\r\n"
                       "    <ROW Column2=\"2\" Column3=\"3\" Column1=\"1\"></ROW>\r\n"
                       "  </ROWS>\r\n"
                       "</GRID>\r\n"),
              std::string::npos);
    // The stylesheet's cells run in display order too.
    const std::string xsl = ReadFileBytes(Temp("audit.xsl"));
    // The closing quote and bracket are part of the searched text so that it finds the output of
    // the value and not the test for an empty one, which names the same attribute.
    const size_t c2 = xsl.find("@Column2\"/>"), c3 = xsl.find("@Column3\"/>"), c1 = xsl.find("@Column1\"/>");
    // Checking c1 is enough: npos is the largest size_t, so if c2 < c3 < c1 and c1 was found, the
    // other two were found as well.
    ASSERT_NE(c1, std::string::npos);
    EXPECT_LT(c2, c3);
    EXPECT_LT(c3, c1);
}

TEST_F(ExportAudit, XmlValueTextsOfNodesAndOfFields) {
    static_cast<TIntegerField*>(AddField(table, "i", ftInteger))->DisplayFormat = "0000";
    static_cast<TFloatField*>(AddField(table, "f", ftFloat))->DisplayFormat = "0.00";
    AddField(table, "bo", ftBoolean);
    // The handler reports which kind of text it was asked for. Both walks must show "D", the
    // display text, for the string and the integer alike.
    AddField(table, "s", ftString, 10)->OnGetText = [](TField*, AnsiString& text, bool display) {
        text = display ? "D" : "E";
    };
    AddField(table, "n", ftInteger)->OnGetText = [](TField*, AnsiString& text, bool display) {
        text = display ? "D" : "E";
    };
    AddField(table, "d", ftDate);
    table.Open();
    AddRecord(table, {7, 1.5, true, "x", 3, Variant::Null()});
    Bind();
    // The node walk takes the grid's display texts (dates aside).
    EXPECT_NE(Xml().find("    <ROW Column0=\"1\" Column1=\"0007\" Column2=\"1,50\" Column3=\"True\" Column4=\"D\" "
                         "Column5=\"D\" Column6=\"\"></ROW>\r\n"),
              std::string::npos);
    // The data-set walk takes numbers without their display format.
    grid.LoadAllRecords = false;
    EXPECT_NE(Xml().find("    <ROW Column0=\"1\" Column1=\"7\" Column2=\"1,5\" Column3=\"True\" Column4=\"D\" "
                         "Column5=\"D\" Column6=\"\"></ROW>\r\n"),
              std::string::npos);
}

TEST_F(ExportAudit, XmlDateTextBoundaries) {
    struct Case { double v; const char* text; };
    // Whole days count from 1899-12-30 and the fraction is the time of day, counted forward even
    // below zero: -1.25 is day -1, 1899-12-29, at 0.25 of a day, 06:00. In -0.5 the whole part is
    // 0, so only the time 12:00:00 remains.
    const Case cases[] = {
        {0.0, "00:00:00"},                        // day 0: the time alone, even at midnight
        {1.0, "1899-12-31"},
        {-0.5, "12:00:00"},                       // still day 0
        {-1.25, "1899-12-29T06:00:00"},
        {EncodeDate(5, 6, 7), "0005-06-07"},      // four-digit year
        {EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 0), "9999-12-31T23:59:59"},
        {1.0 - 1e-12, "1899-12-31"},              // within 1E-11 of a whole day
    };
    for (const Case& c : cases) EXPECT_EQ(XmlDateText(c.v), c.text) << c.v;
}

TEST_F(ExportAudit, XslOfAGroupedGrid) {
    AddField(table, "g", ftString, 10);
    table.Open();
    AddRecord(table, {"A"});
    Bind();
    Col("RecId")->Visible = false;
    grid.GroupBy({Col("g")});
    // Called for the stylesheet it leaves on disk; the XML it returns is not needed.
    Xml();
    const std::string font = "font:8pt MS Sans Serif";
    // The indents are those of the file, not the nesting depth: the inner table starts at 10
    // inside a cell at 14. Column1 is g, since the hidden RecId still counts as column 0.
    const std::vector<std::string> expected = {
        "<?xml version=\"1.0\"?>",
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">",
        Ind(2, "<xsl:template match=\"/\">"),
        Ind(4, "<HTML>"),
        Ind(6, "<BODY>"),
        Ind(8, "<xsl:for-each select=\"/GRID/GROUP\">"),
        Ind(10, "<TABLE style=\"" + font + "\" BORDER=\"0\" CELLSPACING=\"0\" CELLPADDING=\"1\" BGCOLOR=\"#C0C0C0\">"),
        Ind(12, "<TR valign=\"top\">"),
        Ind(14, "<TD align=\"left\" width=\"20\">&#160;</TD><TD align=\"left\" width=\"100\">"),
        Ind(16, "&#160;<xsl:value-of select=\"@GroupText\"/>"),
        Ind(14, "</TD>"),
        Ind(12, "</TR>"),
        Ind(12, "<TR valign=\"top\">"),
        Ind(14, "<TD align=\"left\" width=\"20\">&#160;</TD><TD align=\"left\" width=\"100\">"),
        Ind(10, "<TABLE style=\"" + font + "\" border=\"1\" CELLSPACING=\"0\" CELLPADDING=\"1\" BGCOLOR=\"#FFFFFF\">"),
        Ind(12, "<THEAD style=\"font:bold; background-color:#C0C0C0\">"),
        Ind(14, "<TR valign=\"top\">"),
        Ind(16, "<xsl:for-each select=\"/GRID/COLUMNS/COLUMN\">"),
        Ind(18, "<TD align=\"left\">"),
        Ind(20, "<xsl:attribute name=\"width\"><xsl:value-of select=\"@Width\"/></xsl:attribute>"),
        Ind(20, "<xsl:value-of select=\"@Caption\"/>"),
        Ind(18, "</TD>"),
        Ind(16, "</xsl:for-each>"),
        Ind(14, "</TR>"),
        Ind(12, "</THEAD>"),
        Ind(12, "<xsl:for-each select=\"ROW\">"),
        Ind(12, "<TR valign=\"top\">"),
        Ind(14, "<TD align=\"left\">"),
        Ind(16, "<xsl:value-of select=\"@Column1\"/>"),
        Ind(16, "<xsl:if test=\"@Column1[.='']\">&#160;</xsl:if>"),
        Ind(14, "</TD>"),
        Ind(12, "</TR>"),
        Ind(12, "</xsl:for-each>"),
        Ind(10, "</TABLE>"),
        Ind(14, "</TD>"),
        Ind(12, "</TR>"),
        Ind(10, "</TABLE>"),
        Ind(8, "</xsl:for-each>"),
        Ind(6, "</BODY>"),
        Ind(4, "</HTML>"),
        Ind(2, "</xsl:template>"),
        "</xsl:stylesheet>",
    };
    const std::string xsl = ReadFileBytes(Temp("audit.xsl"));
    EXPECT_EQ(SplitLines(xsl), expected);
    // SplitLines gives the same list with or without a final CR LF, so the end of the file needs
    // its own check.
    EXPECT_EQ(xsl.substr(xsl.size() - 2), "\r\n");
}

}  // namespace
