// The text and XML writers make record rows straight from the table's rows,
// on several threads for large grids. Their output must be what the grid's
// display texts give, cell by cell, in the walk's order.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "tests/gridexport/grid_fixture.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();

// Builds the same output twice: Text and Xml run the writers, while ExpectedText and ExpectedRows
// rebuild it from the nodes' display texts and values without a writer. Both sides must agree on
// separators, quotes and line ends, so a change to the settings in Text() needs the same change in
// ExpectedText.
struct FastExport : GridFixture {
    std::string Text() {
        TdxDBGridExportText w;
        w.Separator = "\t";
        w.ValueBegin = "|";
        w.ValueEnd = "|";
        return Run(w);
    }
    std::string Xml() {
        TdxDBGridExportXML w;
        return Run(w);
    }

    // The text export's lines as the nodes' display texts make them.
    std::string ExpectedText() {
        std::string out;
        const std::vector<TdxDBGridColumn*> cols = grid.VisibleColumns();
        for (size_t i = 0; i < cols.size(); ++i) out += (i ? "\t" : "") + cols[i]->Caption;
        out += "\r\n\r\n";
        // The walk visits group nodes as well as records, in output order. A group line is only
        // the text of the column grouped at its level; a record line wraps each value in bars with
        // tabs between.
        grid.ForEachNode([&](TdxGridNode node) {
            if (node.HasChildren()) {
                out += node.DisplayText(grid.GroupColumns()[static_cast<size_t>(node.Level())]) + "\r\n";
                return;
            }
            for (size_t i = 0; i < cols.size(); ++i) out += (i ? "\t|" : "|") + node.DisplayText(cols[i]) + "|";
            out += "\r\n";
        });
        return out;
    }

    // The XML export's ROW lines as the nodes' values and texts make them.
    std::vector<std::string> ExpectedRows() {
        std::vector<std::string> rows;
        const std::vector<TdxDBGridColumn*> cols = grid.VisibleColumns();
        // Rows sit two spaces deeper for each group level. Ungrouped, 2 * 1 + 2 gives 4 spaces;
        // with two group levels, 2 * 3 gives 6.
        const std::string indent(static_cast<size_t>(2 * (grid.GroupLevels() + 1) + (grid.IsGrouped() ? 0 : 2)), ' ');
        grid.ForEachNode([&](TdxGridNode node) {
            if (node.HasChildren()) return;
            std::string row = indent + "<ROW";
            for (TdxDBGridColumn* c : cols) {
                const Variant v = node.Value(c);
                const TFieldType t = c->Field()->DataType();
                // A null in a date field is not varDate, so it goes through the display text like
                // the other types.
                const bool dated = (t == ftDate || t == ftTime || t == ftDateTime) && v.Type() == TVarType::varDate;
                row += " " + XmlColumnName(c) + "=\"" + XmlEscape(dated ? XmlDateText(v.AsDate()) : node.DisplayText(c)) + "\"";
            }
            rows.push_back(row + "></ROW>");
        });
        return rows;
    }

    static std::vector<std::string> RowLines(const std::string& xml) {
        std::vector<std::string> rows;
        for (size_t pos = 0; pos < xml.size();) {
            size_t end = xml.find("\r\n", pos);
            if (end == std::string::npos) end = xml.size();
            const std::string line = xml.substr(pos, end - pos);
            // The space after ROW keeps out tags whose names only start with those letters.
            if (line.find("<ROW ") != std::string::npos) rows.push_back(line);
            pos = end + 2;
        }
        return rows;
    }

    // For XML only the ROW lines are compared; group lines are left to the test that groups. The
    // row check is fatal, so one difference in a large grid gives one message and not thousands.
    void ExpectBothWritersMatch() {
        EXPECT_EQ(Text(), ExpectedText());
        const std::vector<std::string> rows = RowLines(Xml()), expected = ExpectedRows();
        ASSERT_EQ(rows.size(), expected.size());
        for (size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i], expected[i]) << "row " << i;
    }

    // A field of every type the table stores, records cycling through
    // awkward values of each (null among them).
    void FillEveryType(int records) {
        // Position ties each type to its list in values below: both have 15 entries, and a new
        // type needs one in each, at the same place.
        const TFieldType types[] = {ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat,
                                    ftCurrency, ftDate, ftTime, ftDateTime, ftAutoInc, ftMemo, ftGraphic,
                                    ftWideString, ftLargeint};
        for (TFieldType type : types)
            AddField(table, FieldTypeName(type), type, type == ftString || type == ftWideString ? 10 : 0);
        table.Open();
        using V = Variant;
        const V null = V::Null();
        // Limits and odd cases for each type: bytes above 0x7F, signed zero, NaN and infinities,
        // decimals with no exact binary form, dates before day 0, an embedded zero byte kept by
        // the explicit length 7, and a lone surrogate. Each list holds a null, so missing values
        // are covered for every type.
        const std::vector<std::vector<Variant>> values = {
            {V(AnsiString("plain")), V(AnsiString("x\ty|\"&<>")), V(Cp("Жёлтый")), V(AnsiString("\xFF\x98\x88'")), null},
            {V(-32768), V(32767), V(0), null},
            {V(INT32_MIN), V(INT32_MAX), V(-1), V(0), null},
            {V(0), V(65535), null},
            {V(true), V(false), null},
            {V(-0.0), V(1e-5), V(1e15), V(1e16), V(std::nan("")), V(kInf), V(-kInf), V(5e-324), V(DBL_MAX), V(1.0 / 3),
             V(100000.0 / 7), V(0.1 + 0.2), V(1234567890123456.75), null},
            {V(0.005), V(-0.005), V(2.675), V(999999.995), V(-1234567.891), V(1e20), V(0.0), V(std::nan("")), null},
            {V::FromDate(-700), V::FromDate(0), V::FromDate(-693593), V::FromDate(2958465), V::FromDate(1e6),
             V::FromDate(45000), null},
            {V::FromDate(0.0), V::FromDate(0.75), V::FromDate(0.999999), V::FromDate(0.0000001), null},
            {V::FromDate(-700.25), V::FromDate(45000.5), V::FromDate(45000), V::FromDate(0.5), V::FromDate(-693593.5),
             V::FromDate(2958465.99999), V::FromDate(36526.000011574), V::FromDate(-0.5), null},
            {null},
            {V(AnsiString("memo\r\nline")), V(AnsiString(std::string("bin\0ary", 7))), null},
            {V(AnsiString("\x89PNG")), null},
            {V(WideString(u"Жук €")), V(WideString(u"中\U0001F600a")), V(WideString(std::u16string(1, u'\xD800'))),
             V(WideString(u"ascii only")), null},
            {V(INT64_MIN), V(INT64_MAX), V(int64_t(0)), null},
        };
        for (int r = 0; r < records; ++r) {
            std::vector<Variant> row;
            // Each field cycles through its own list at its own length, so combinations shift from
            // row to row. Record 7 takes the boolean at 7 % 3 = 1, false, and the smallint at 7 %
            // 4 = 3, null. The longest list has 14 values, so 30 records reach them all.
            for (size_t f = 0; f < values.size(); ++f) row.push_back(values[f][static_cast<size_t>(r) % values[f].size()]);
            AddRecord(table, row);
        }
        Bind();
    }
};

TEST_F(FastExport, EveryTypeAndAwkwardValues) {
    FillEveryType(60);
    ExpectBothWritersMatch();
}

TEST_F(FastExport, GroupedGridKeepsGroupLinesInPlace) {
    FillEveryType(60);
    // The lists have 3 and 4 values, so the 60 records fall five to each of the 12 pairs and no
    // pair is without rows.
    grid.GroupBy({Col("ftBoolean"), Col("ftSmallint")});
    ExpectBothWritersMatch();
    // Group lines stand between the rows at their depths.
    const std::string xml = Xml();
    // The null smallint sorts first inside False, so its empty GroupText comes before -32768.
    EXPECT_NE(xml.find("\r\n  <GROUP GroupText=\"False\">\r\n    <GROUP GroupText=\"\">\r\n      <ROW "),
              std::string::npos);
    EXPECT_NE(xml.find("></ROW>\r\n    </GROUP>\r\n    <GROUP GroupText=\"-32768\">\r\n      <ROW "), std::string::npos);
    EXPECT_NE(xml.find("></ROW>\r\n    </GROUP>\r\n  </GROUP>\r\n  <GROUP GroupText=\"True\">\r\n    <GROUP "),
              std::string::npos);
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t p = xml.find(what); p != std::string::npos; p = xml.find(what, p + 1)) ++n;
        return n;
    };
    const size_t groups = static_cast<size_t>(grid.NodeCount() - grid.RecordNodeCount());
    EXPECT_EQ(count("<GROUP GroupText="), groups);
    EXPECT_EQ(count("</GROUP>\r\n"), groups);
}

// A column the fast path cannot make (a display format) sends the rows
// through the general path one by one; the output is the same.
TEST_F(FastExport, ColumnNeedingTheGeneralPath) {
    FillEveryType(30);
    static_cast<TFloatField*>(table.FieldByName("ftCurrency"))->DisplayFormat = "#,##0.000;(#)";
    // The handler's text carries angle brackets, so the XML comparison also covers escaping on
    // this path.
    table.FieldByName("ftInteger")->OnGetText = [](TField* f, AnsiString& text, bool) { text = "<" + f->AsString() + ">"; };
    ExpectBothWritersMatch();
}

// More rows than one batch, over several threads, grouped into many small
// groups so that group lines fall between queued rows everywhere.
TEST_F(FastExport, LargeGridOverSeveralBatches) {
    AddField(table, "k", ftInteger);
    AddField(table, "v", ftFloat);
    AddField(table, "w", ftWideString, 8);
    AddField(table, "d", ftDateTime);
    table.Open();
    // 997 is prime and does not divide 7919, so any 997 successive rows have different keys. That
    // makes 997 groups of 50 or 51 rows, whose members are spread over the whole table.
    const int records = 50000;
    for (int i = 0; i < records; ++i)
        AddRecord(table, {Variant((i * 7919) % 997), Variant(static_cast<double>(i) / 7 - 5000),
                          Variant(WideString(i % 3 ? u"Яблоко" : u"pear")), Variant::FromDate(40000 + i / 1000.0)});
    Bind();
    ExpectBothWritersMatch();
    grid.GroupBy({Col("k")});
    ExpectBothWritersMatch();
}

}  // namespace
