/*
 * Writes a grid as an Excel binary worksheet: a flat run of records, each with a type, a length
 * and its data. Execute and ExportTo refuse a grid with too many rows before the inherited export
 * starts. BeginExport must run first, because it picks the exported columns and writes the
 * palette, fonts and cell formats that the later methods refer to by bare number. The header, node
 * and footer methods then place cells at FRowCount, with the group columns on the left and the
 * exported columns after them. FHeaderRows carries the height of the header to the summary
 * formulas.
 */
#include "gridexport/grid_export.h"

#include <algorithm>
#include <cstring>

#include "platform/exception.h"

namespace {

// Low byte first, so 0x0409 is stored as 09 04. Bits above the sixteenth are dropped without
// notice, so callers must keep values in range.
void Put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

void PutDouble(std::string& s, double v) {
    char b[8];
    std::memcpy(b, &v, 8);  // little-endian host
    s.append(b, 8);
}

std::string Bytes(std::initializer_list<uint8_t> b) {
    return std::string(b.begin(), b.end());
}

// The range of a signed 30-bit integer, -2^29 to 2^29 - 1: the short number cell gives two of its
// 32 bits to flags.
constexpr int64_t RkMin = -536870912;
constexpr int64_t RkMax = 536870911;

}  // namespace

// Must count the very rows the Write methods produce: a new kind of row there needs its count
// here, or the limit check passes a sheet that is too long. Without a grid or data set the answer
// is 0, which passes the check.
int64_t TdxDBGridExportExcel::NeededRows() const {
    if (!Grid || !Grid->DataSet()) return 0;
    int64_t rows = (Grid->ShowBands ? 1 : 0) + (Grid->ShowHeader ? 1 : 0);
    // A walk over the data set writes one row per record; a walk over nodes may add several footer
    // rows after a node, so those have to be visited to be counted.
    if (WalksDataSet()) {
        rows += EffectiveExportAll() ? Grid->DataSet()->RecordCount() : Grid->SelectedCount();
    } else {
        const bool footers = Grid->ShowRowFooter;
        ForEachExportedNode([&](const TdxGridNode& node) {
            ++rows;
            if (footers) rows += static_cast<int64_t>(Grid->RowFootersAfter(node).size());
        });
    }
    if (Grid->ShowSummaryFooter) ++rows;
    return rows;
}

void TdxDBGridExportExcel::CheckRowLimit() const {
    // Row numbers are 16-bit in the format: refuse rather than wrap around.
    const int64_t rows = NeededRows();
    // The limit itself is allowed: 65536 rows numbered from 0 end at 65535, the largest 16-bit
    // value.
    if (rows > MaxRows)
        throw Exception("The Excel worksheet format holds at most 65536 rows; this grid needs " + IntToStr(rows) +
                        " rows.");
}

void TdxDBGridExportExcel::Execute() {
    // Checked before the file is created, so a refused grid leaves no file;
    // the walk that counts the rows then runs once.
    CheckRowLimit();
    FRowsChecked = true;
    // Clears the flag on any way out, exceptions included, so that a later direct ExportTo counts
    // the rows again.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{FRowsChecked};
    TdxDBGridExport::Execute();
}

// A direct call has had no check yet, so it is made here before anything reaches the stream.
void TdxDBGridExportExcel::ExportTo(TStream& stream) {
    if (!FRowsChecked) CheckRowLimit();
    TdxDBGridExport::ExportTo(stream);
}

// The length field holds 16 bits while the data is appended whole: data over 65535 bytes would
// make a reader look for the next record in the wrong place.
void TdxDBGridExportExcel::Record(uint16_t type, std::string_view data) {
    std::string r;
    Put16(r, type);
    Put16(r, static_cast<uint32_t>(data.size()));
    r += data;
    Write(r);
}

// Row, column, format and text length take 8 bytes, which leaves 65527 for the text. The length
// counts bytes, not characters.
void TdxDBGridExportExcel::Label(int col, int xf, std::string_view text) {
    text = text.substr(0, 0xFFFF - 8);  // the record length is 16-bit
    std::string d;
    Put16(d, static_cast<uint32_t>(FRowCount));
    Put16(d, static_cast<uint32_t>(col));
    Put16(d, static_cast<uint32_t>(xf));
    Put16(d, static_cast<uint32_t>(text.size()));
    d += text;
    Record(0x0204, d);
}

// A cell with a format but no value, so that fill and borders also show where there is nothing to
// write.
void TdxDBGridExportExcel::Blank(int col, int xf) {
    std::string d;
    Put16(d, static_cast<uint32_t>(FRowCount));
    Put16(d, static_cast<uint32_t>(col));
    Put16(d, static_cast<uint32_t>(xf));
    Record(0x0201, d);
}

void TdxDBGridExportExcel::Number(int col, int xf, double v) {
    std::string d;
    Put16(d, static_cast<uint32_t>(FRowCount));
    Put16(d, static_cast<uint32_t>(col));
    Put16(d, static_cast<uint32_t>(xf));
    PutDouble(d, v);
    Record(0x0203, d);
}

// Values outside the 30-bit range go out as doubles instead, so a large integer is still written
// as a number.
void TdxDBGridExportExcel::Integer(int col, int xf, int64_t v) {
    if (v < RkMin || v > RkMax) {
        Number(col, xf, static_cast<double>(v));
        return;
    }
    std::string d;
    Put16(d, static_cast<uint32_t>(FRowCount));
    Put16(d, static_cast<uint32_t>(col));
    Put16(d, static_cast<uint32_t>(xf));
    // Shifts the value past the two flag bits and sets the one that marks an integer: 5 becomes
    // 22, and -1 becomes -2, stored as 0xFFFFFFFE.
    Put32(d, static_cast<uint32_t>(v * 4 + 2));
    Record(0x027E, d);
}

void TdxDBGridExportExcel::BeginExport() {
    const TdxDBGrid& g = *Grid;
    const int levels = g.GroupLevels();
    // The sheet ends at column 255 and the group columns come first.
    const size_t room = static_cast<size_t>(std::max(0, MaxColumns - levels));
    // Cuts columns off the end only, so an index into FExported fits FColumns too. With 256 sheet
    // columns and 2 group levels, 254 are left.
    FExported.assign(FColumns.begin(), FColumns.begin() + static_cast<long>(std::min(FColumns.size(), room)));
    FHeaderRows = 0;

    Record(0x0409, Bytes({0x00, 0x00, 0x10, 0x00, 0x00, 0x00}));
    // Readers otherwise guess the code page of the LABEL bytes.
    std::string cp;
    Put16(cp, static_cast<uint32_t>(AnsiCodePage()));
    Record(0x0042, cp);
    Record(0x0080, std::string(8, '\0'));

    std::string pal;
    Put16(pal, 13);
    // Colour numbers start at 8, so the order here is what the fonts below rely on: 8 is the
    // header font's colour, 12 the grid font's, 18 the row footer text's. The count above must
    // match this list.
    for (TColor c : {g.HeaderFont.Color, g.HeaderColor, g.GroupNodeTextColor, g.GroupNodeColor, g.Font.Color, g.Color,
                     clWindowFrame, clWindow, g.BandFont.Color, g.BandColor, g.RowFooterTextColor, g.RowFooterColor,
                     g.GridLineColor}) {
        uint32_t rgb = ColorToRGB(c);
        pal += static_cast<char>(GetRValue(rgb));
        pal += static_cast<char>(GetGValue(rgb));
        pal += static_cast<char>(GetBValue(rgb));
        pal += '\0';
    }
    Record(0x0092, pal);

    const std::string arial = Bytes({0xC8, 0x00, 0x00, 0x00, 0xFF, 0x7F, 0x05}) + "Arial";
    // These take font numbers 0 to 3. The format has no font 4, so the next one written is number
    // 5.
    for (int i = 0; i < 4; ++i) Record(0x0231, arial);
    auto font = [&](const TFont& f, int colorIndex) {
        std::string d;
        // Heights are in twentieths of a point: size 10 gives 200.
        Put16(d, static_cast<uint32_t>(f.Size * 20));
        Put16(d, f.Style & (fsBold | fsItalic | fsUnderline | fsStrikeOut));
        Put16(d, static_cast<uint32_t>(colorIndex));
        // The name's length is stored in one byte.
        std::string_view name = std::string_view(f.Name).substr(0, 255);
        d += static_cast<char>(name.size());
        d += name;
        Record(0x0231, d);
    };
    // Fonts 5 to 9, in this order: grid, header, group rows, bands, row footers. The exported
    // columns' own fonts follow from 10.
    font(g.Font, 12);
    font(g.HeaderFont, 8);
    font(g.Font, 10);
    font(g.BandFont, 16);
    font(g.Font, 18);
    for (TdxDBGridColumn* c : FExported) font(c->Font, 12);

    const uint8_t b = g.ShowGrid ? 0xA1 : 0x00;
    // Formats are numbered by the order of these calls, from 0. The fixed ones end at 28: 22
    // header, 23 group cells, 24 and 25 summary footer, 26 bands, 27 and 28 row footers. One
    // inserted or removed shifts every number used in the Write methods.
    auto xf = [&](std::initializer_list<uint8_t> d) { Record(0x0443, Bytes(d)); };
    xf({0x00, 0x00, 0xF5, 0xFF, 0x20, 0x00, 0x00, 0xCE, 0x00, 0x00, 0x00, 0x00});
    for (int i = 0; i < 2; ++i) xf({0x01, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0x00, 0x00, 0x00, 0x00});
    for (int i = 0; i < 2; ++i) xf({0x02, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0x00, 0x00, 0x00, 0x00});
    for (int i = 0; i < 10; ++i) xf({0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0x00, 0x00, 0x00, 0x00});
    xf({0x00, 0x00, 0x01, 0x00, 0x20, 0x00, 0x00, 0xCE, 0x00, 0x00, 0x00, 0x00});
    for (uint8_t fmt : {0x21, 0x1F, 0x20, 0x1E, 0x0D})
        xf({0x01, fmt, 0xF5, 0xFF, 0x20, 0xF8, 0x00, 0xCE, 0x00, 0x00, 0x00, 0x00});
    xf({0x05, 0x00, 0x01, 0x00, 0x21, 0x78, 0x41, 0x03, b, b, b, b});
    xf({0x06, 0x00, 0x01, 0x00, 0x22, 0x78, 0x41, 0x02, 0x71, 0x71, 0x71, 0x71});
    xf({0x07, 0x00, 0x01, 0x00, 0x21, 0x78, 0xC1, 0x02, 0x00, 0x00, 0x00, 0x00});
    xf({0x05, 0x00, 0x01, 0x00, 0x22, 0x78, 0xC1, 0x02, 0xB9, 0xB9, 0xB9, 0xB9});
    xf({0x05, 0x00, 0x01, 0x00, 0x22, 0x78, 0xC1, 0x02, 0xB9, 0x00, 0xB9, 0x00});
    xf({0x08, 0x00, 0x01, 0x00, 0x22, 0x78, 0x41, 0x02, 0x71, 0x71, 0x71, 0x00});
    xf({0x09, 0x00, 0x01, 0x00, 0x21, 0x78, 0xC1, 0x02, 0xB9, 0xB9, 0xB9, 0xB9});
    xf({0x09, 0x00, 0x01, 0x00, 0x21, 0x78, 0xC1, 0x02, 0xB9, 0x00, 0xB9, 0x00});
    // One format per exported column, numbered 29 + i, which WriteNode relies on.
    for (size_t i = 0; i < FExported.size(); ++i) {
        TAlignment a = FExported[i]->Alignment;
        uint8_t align = a == TAlignment::taRightJustify ? 0x23 : a == TAlignment::taCenter ? 0x22 : 0x21;
        // The font index is one byte wide: columns past it keep the grid font.
        const uint8_t fontIndex = 10 + i <= 0xFF ? static_cast<uint8_t>(10 + i) : 0x05;
        xf({fontIndex, 0x00, 0x01, 0x00, align, 0x78, 0x41, 0x03, b, b, b, b});
    }

    auto colinfo = [&](int col, int width) {
        std::string d;
        Put16(d, static_cast<uint32_t>(col));
        Put16(d, static_cast<uint32_t>(col));
        Put16(d, static_cast<uint32_t>(std::clamp(width, 0, 0xFFFF)));
        Put16(d, 15);
        Put16(d, 0);
        Put16(d, 0);
        Record(0x007D, d);
    };
    for (int l = 0; l < levels; ++l) colinfo(l, 400);
    // Widths are in 1/256 of a character: 64 gives 2304, or 9 characters. From 1821 up the product
    // passes 65535 and is clamped.
    for (size_t i = 0; i < FExported.size(); ++i) colinfo(levels + static_cast<int>(i), FExported[i]->HeaderWidth() * 36);

    Record(0x0200, Bytes({0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00}));
}

void TdxDBGridExportExcel::WriteHeader() {
    const TdxDBGrid& g = *Grid;
    const int levels = g.GroupLevels();
    if (g.ShowBands) {
        // The whole row is filled with blanks first, since a band's caption takes only the first
        // of its columns.
        for (int l = 0; l < levels; ++l) Blank(l, 23);
        for (size_t i = 0; i < FExported.size(); ++i) Blank(levels + static_cast<int>(i), 23);
        // With 1 group level and visible bands of 2 and 3 columns, the captions go to columns 1
        // and 3. A hidden band does not move the position.
        int col = levels;
        for (size_t b = 0; b < g.Bands.size(); ++b) {
            if (!g.Bands[b].Visible) continue;
            Label(col, 26, g.Bands[b].Caption);
            col += g.BandColumnCount(static_cast<int>(b));
        }
        ++FRowCount;
        ++FHeaderRows;
    }
    if (g.ShowHeader) {
        for (int l = 0; l < levels; ++l) Blank(l, 23);
        for (size_t i = 0; i < FExported.size(); ++i) {
            const TdxDBGridColumn* c = FExported[i];
            Label(levels + static_cast<int>(i), 22, c->DisableCaption ? AnsiString() : c->Caption);
        }
        ++FRowCount;
        ++FHeaderRows;
    }
}

// Writes one record or node, then the row footers due after it. Unlike WriteHeader it leaves
// FRowCount on the last row written, not past it. An invalid node means the values come from the
// data set's current record.
void TdxDBGridExportExcel::WriteNode(const TdxGridNode& node) {
    const TdxDBGrid& g = *Grid;
    const int levels = g.GroupLevels();
    const bool hasNode = node.IsValid();
    if (g.IsGrouped() && hasNode) {
        const int level = node.Level();
        for (int l = 0; l < levels; ++l) {
            // The group text goes under its own level's column; a node at none of the group levels
            // gets blanks in all of them.
            if (l == level) Label(l, 23, node.DisplayText(g.GroupColumns()[static_cast<size_t>(l)]));
            else Blank(l, 23);
        }
    }
    const bool groupRow = hasNode && node.HasChildren();
    for (size_t i = 0; i < FExported.size(); ++i) {
        const TdxDBGridColumn* c = FExported[i];
        const int col = levels + static_cast<int>(i);
        const int xf = 29 + static_cast<int>(i);
        // A group row has no values of its own; its cells only carry the group format.
        if (groupRow) {
            Blank(col, 23);
            continue;
        }
        TField* f = c->FieldName().empty() ? nullptr : c->Field();
        if (!f) {
            Label(col, xf, "");
            continue;
        }
        // A column's own export value goes before the field, and its type, not the field's,
        // decides the kind of cell. Index -1 stands for no node.
        if (c->HasExportValue()) {
            Variant v = c->ExportValue(hasNode ? node.Index : -1);
            switch (v.Type()) {
            case TVarType::varInteger: Integer(col, xf, v.AsInteger()); break;
            case TVarType::varDouble:
            case TVarType::varCurrency: Number(col, xf, v.AsDouble()); break;
            default: Label(col, xf, v.AsString());
            }
            continue;
        }
        switch (f->DataType()) {
        case ftSmallint: case ftInteger: case ftWord: case ftBytes: case ftAutoInc:
            // With a node the value is the node's own, and an empty or null one is written as 0.
            if (hasNode) {
                Variant v = node.Value(c);
                Integer(col, xf, v.IsEmptyOrNull() ? 0 : v.AsInt64());
            } else {
                Integer(col, xf, f->AsInteger());
            }
            break;
        case ftFloat: case ftCurrency: case ftBCD:
            if (hasNode) {
                Variant v = node.Value(c);
                Number(col, xf, v.IsEmptyOrNull() ? 0.0 : v.AsDouble());
            } else {
                Number(col, xf, f->AsFloat());
            }
            break;
        // All other field types go out as the text the grid displays.
        default: {
            AnsiString text = hasNode ? node.DisplayText(c) : f->DisplayText();
            if (f->DataType() == ftMemo && text.size() > 255) text.resize(255);
            Label(col, xf, text);
        }
        }
    }

    if (!hasNode || !g.ShowRowFooter) return;
    for (const TdxRowFooter& footer : g.RowFootersAfter(node)) {
        // Advanced before each footer, because the node's own row is still the current one.
        ++FRowCount;
        const int f = footer.Level;
        for (int l = 0; l <= f; ++l) Blank(l, 23);
        for (size_t k = 0; k < FExported.size(); ++k) {
            AnsiString text;
            if (g.RowFooterText(footer, FExported[k], text)) {
                // The first column's text moves left to the cell after the footer's own level.
                // With 3 levels and a footer of level 0 it lands in column 1, not 3.
                int col = (k == 0 && levels - f - 1 > 0) ? f + 1 : levels + static_cast<int>(k);
                Label(col, 27, text);
            } else {
                Blank(levels + static_cast<int>(k), 28);
            }
        }
        // Fills the cells the moved text passed over, the first data column included: columns 3
        // and 2 in that example. For the innermost level nothing moved, and the loop does not run.
        for (int col = levels; col >= f + 2; --col) Blank(col, 28);
    }
}

// Writes formulas over the rows above, not computed totals, so the results follow the cells when
// they are edited.
void TdxDBGridExportExcel::WriteFooter() {
    const TdxDBGrid& g = *Grid;
    if (!g.ShowSummaryFooter) return;
    const int levels = g.GroupLevels();
    for (int l = 0; l < levels; ++l) Blank(l, 25);
    for (size_t i = 0; i < FExported.size(); ++i) {
        const TdxDBGridColumn* c = FExported[i];
        const int col = levels + static_cast<int>(i);
        int s = -1;
        // A count runs over the column's own cells; other summaries look up the column of their
        // field, ignoring case. If that field is not among the exported columns, the cell stays
        // blank.
        if (c->SummaryFooterType == TdxSummaryType::cstCount) {
            s = static_cast<int>(i);
        } else {
            for (size_t j = 0; j < FExported.size(); ++j)
                if (SameText(FExported[j]->FieldName(), c->SummaryFooterField)) { s = static_cast<int>(j); break; }
        }
        if (c->SummaryFooterType == TdxSummaryType::cstNone || s < 0) {
            Blank(col, 25);
            continue;
        }
        std::string d;
        Put16(d, static_cast<uint32_t>(FRowCount));
        Put16(d, static_cast<uint32_t>(col));
        Put16(d, 24);
        // The stored result is left at zero, as no total is worked out here.
        d.append(8, '\0');
        Put16(d, 0x0003);
        // The formula's length in bytes: 7 for the cell range and 4 for the function. Each case of
        // the switch below must therefore add exactly 4.
        Put16(d, 11);
        d += '\x25';
        // The range runs from the first row under the header to the row above this one: with 2
        // header rows and 10 rows after them, FRowCount is 12 and the range is rows 2 to 11,
        // counted from 0.
        Put16(d, static_cast<uint32_t>(FHeaderRows) | 0xC000);
        Put16(d, (static_cast<uint32_t>(FRowCount - 1) & 0xFFFF) | 0xC000);
        // First and last column are the same. One byte is enough because BeginExport cut the
        // columns to the sheet's width.
        d += static_cast<char>(levels + s);
        d += static_cast<char>(levels + s);
        switch (c->SummaryFooterType) {
        case TdxSummaryType::cstSum: d += Bytes({0x19, 0x10, 0x00, 0x00}); break;
        case TdxSummaryType::cstMin: d += Bytes({0x42, 0x01, 0x06, 0x00}); break;
        case TdxSummaryType::cstMax: d += Bytes({0x42, 0x01, 0x07, 0x00}); break;
        case TdxSummaryType::cstCount: d += Bytes({0x42, 0x01, 0xA9, 0x00}); break;
        default: d += Bytes({0x42, 0x01, 0x05, 0x00}); break;
        }
        Record(0x0406, d);
    }
}

// The closing record has no data, just its type and a zero length, and nothing may follow it.
void TdxDBGridExportExcel::EndExport() {
    Record(0x000A, "");
}
