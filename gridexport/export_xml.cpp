/*
 * Exports a grid as an XML document with an inline DTD, together with an XSL stylesheet beside it
 * that shows the document as HTML tables. BeginExport writes the stylesheet and the prolog,
 * WriteHeader the bands and columns, WriteNode nested groups and rows, and WriteFooter and
 * EndExport close what is still open. FDepth holds the current indent and FOpenGroups the number
 * of unclosed groups, so nodes must arrive in tree order. The DTD, the row attributes and the
 * stylesheet's paths all take their names from XmlColumnName and match only because of that.
 */
#include "gridexport/grid_export.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/exception.h"
#include "platform/file_io.h"
#include "platform/format_settings.h"

namespace {

// The range from * to ; takes in the digits and + , - . / : as well. Markup characters, both
// quotes, control characters and bytes above 127 fall outside and are written as numeric
// references.
bool IsPlainXmlChar(unsigned char c) {
    return c == ' ' || c == '!' || (c >= '*' && c <= ';') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           c == '_';
}

// The stylesheet's name as a relative URI: every byte but the unreserved
// ones percent-encoded, which also leaves nothing to escape in XML.
std::string HrefOf(std::string_view fileName) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : fileName) {
        const bool plain = c == '-' || c == '.' || c == '_' || c == '~' || (c >= '0' && c <= '9') ||
                           (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The byte is unsigned, so both halves stay within 0 to 15 as indexes. A space, 0x20,
            // becomes %20.
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Marks a missing date. AppendXmlDateText compares for exact equality, so the value has to be
// passed on without arithmetic.
constexpr double NoDate = -700000.0;

// Numbers and dates are taken from the field's value, everything else from its display text, and a
// text handler on the field always wins. The range test depends on the order of TFieldType between
// ftSmallint and ftDateTime. A null date gives an empty text.
AnsiString FieldValueText(const TField* f) {
    const TFieldType t = f->DataType();
    const bool numericOrDate = (t >= ftSmallint && t <= ftDateTime) || t == ftAutoInc;
    if (!numericOrDate || f->HasTextHandler()) return f->DisplayText();
    if (t == ftDate || t == ftTime || t == ftDateTime) return f->IsNull() ? AnsiString() : XmlDateText(f->AsDateTime());
    return f->AsString();
}

// The visible columns in the order of their grid indexes.
std::vector<TdxDBGridColumn*> ByIndex(std::vector<TdxDBGridColumn*> cols) {
    // The list came in by value, so sorting it leaves the caller's column order alone.
    std::stable_sort(cols.begin(), cols.end(),
                     [](const TdxDBGridColumn* a, const TdxDBGridColumn* b) { return a->Index() < b->Index(); });
    return cols;
}

}  // namespace

namespace {
// What each byte of the code page becomes, in a fixed slot so that a row of
// cells copies whole slots; built once per code page and thread.
struct XmlEscapeSlots {
    struct Slot {
        // The longest reference to a code up to 65535, such as &#65535;, has exactly 8 characters.
        // It fits because no terminator is stored; Length tells where the text ends.
        char Text[8];
        uint8_t Length;
    };
    // Starts at 0, so the first call of Current on a thread sees a different number and builds the
    // table.
    int CodePage = 0;
    std::array<Slot, 256> Slots{};
    void Build(int codePage) {
        CodePage = codePage;
        // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop
        // would never end.
        for (int c = 0; c < 256; ++c) {
            const unsigned char b = static_cast<unsigned char>(c);
            const std::string t = IsPlainXmlChar(b) ? std::string(1, static_cast<char>(b))
                                                    : "&#" + IntToStr(static_cast<int64_t>(AnsiCharToUnicode(b))) + ";";
            std::memcpy(Slots[b].Text, t.data(), t.size());
            Slots[b].Length = static_cast<uint8_t>(t.size());
        }
    }
    // Each thread has its own table, so rows can be escaped on several threads without a lock. The
    // code page is compared on every call, and a change rebuilds the table in place.
    static const XmlEscapeSlots& Current() {
        thread_local XmlEscapeSlots slots;
        const int cp = AnsiCodePage();
        if (slots.CodePage != cp) slots.Build(cp);
        return slots;
    }
};
}  // namespace

void AppendXmlEscaped(TCharBuffer& out, std::string_view ansi) {
    const auto& slots = XmlEscapeSlots::Current().Slots;
    // Eight bytes per input byte is both the longest escape and the size of each copy, so even the
    // last whole slot stays inside the room. "a<b" reserves 24 bytes and commits 7, as < becomes
    // &#60;.
    char* p = out.Room(8 * ansi.size());
    for (unsigned char b : ansi) {
        // Every slot is copied whole; the cursor moves by its length.
        std::memcpy(p, slots[b].Text, 8);
        p += slots[b].Length;
    }
    out.Commit(p);
}

// "yyyy-mm-dd", "hh:nn:ss" for a time alone, "yyyy-mm-dd\"T\"hh:nn:ss" when both.
void AppendXmlDateText(TCharBuffer& out, double v) {
    if (v == NoDate) return;
    // The nudge of 1e-11 days, about a microsecond, makes a value that rounding left just short of
    // a whole day count as that day. The result is used only to recognise a time alone: 0.75 has
    // day 0 and prints as 18 hours without a date.
    const double day = std::trunc(v + (v < 0 ? -1e-11 : 1e-11));
    const TTimeStamp ts = DateTimeToTimeStamp(v);
    const int time = ts.Time;
    // Time is in milliseconds since midnight: 45296000 gives 12, 34 and 56. Fractions of a second
    // are dropped.
    const int h = time / 3600000, m = time / 60000 % 60, s = time / 1000 % 60;
    // Taken from the format settings, so it need not be a colon; a zero character leaves the
    // separators out.
    const char sep = FormatSettings().TimeSeparator;
    char* p = out.Room(40);
    // Writes exactly two digits, so the argument must lie between 0 and 99.
    auto two = [&](int x) {
        p[0] = static_cast<char>('0' + x / 10);
        p[1] = static_cast<char>('0' + x % 10);
        p += 2;
    };
    auto hms = [&] {
        two(h);
        if (sep) *p++ = sep;
        two(m);
        if (sep) *p++ = sep;
        two(s);
    };
    if (day == 0) {
        hms();
        out.Commit(p);
        return;
    }
    int year, month, dd;
    DecodeDayNumber(ts.Date, year, month, dd);
    // Twelve places hold any int, whose longest form has 11 characters with its sign.
    char digits[12];
    auto r = std::to_chars(digits, digits + sizeof digits, year);
    // Short years are padded to four digits, 987 becoming 0987, while longer ones are kept whole.
    for (auto n = r.ptr - digits; n < 4; ++n) *p++ = '0';
    std::memcpy(p, digits, static_cast<size_t>(r.ptr - digits));
    p += r.ptr - digits;
    *p++ = '-';
    two(month);
    *p++ = '-';
    two(dd);
    // A date at midnight prints as the date alone, without a T part.
    if (time != 0) {
        *p++ = 'T';
        hms();
    }
    out.Commit(p);
}

AnsiString XmlEscape(std::string_view ansi) {
    TCharBuffer out;
    AppendXmlEscaped(out, ansi);
    return AnsiString(out.View());
}

AnsiString XmlDateText(double v) {
    TCharBuffer out;
    AppendXmlDateText(out, v);
    return AnsiString(out.View());
}

// A column without a name is called by its index, for example Column3, since an attribute needs
// some name.
AnsiString XmlColumnName(const TdxDBGridColumn* column) {
    return column->Name().empty() ? "Column" + IntToStr(column->Index()) : column->Name();
}

// The folder is split off first, so that a dot in it is not taken for an extension: out.d/grid
// gives out.d/grid.xsl. Just the last extension is replaced, a.b.xml giving a.b.xsl.
std::string XslFileNameFor(const std::string& xmlFileName) {
    const size_t slash = xmlFileName.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : xmlFileName.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? xmlFileName : xmlFileName.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);
    // The real name: names that differ only outside ASCII stay apart.
    return folder + name + ".xsl";
}

// Builds one nested loop with its own table for each group level and puts the data table into the
// innermost one. The nesting depth is fixed when the stylesheet is written, so it fits a document
// exported with the same grouping.
void TdxDBGridExportXSL::SaveToFile(const std::string& fileName, const TdxDBGrid& grid) {
    std::string out;
    auto line = [&](int blanks, std::string_view s) {
        out.append(static_cast<size_t>(blanks), ' ');
        out += s;
        out += "\r\n";
    };
    const AnsiString font = IntToStr(grid.Font.Size) + "pt " + grid.Font.Name;
    const int levels = grid.GroupLevels();
    const std::vector<TdxDBGridColumn*> cols = grid.VisibleColumns();

    line(0, "<?xml version=\"1.0\"?>");
    // The standard XSLT namespace, which current processors and browsers run.
    line(0, "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">");
    line(2, "<xsl:template match=\"/\">");
    line(4, "<HTML>");
    line(6, "<BODY>");
    for (int l = 0; l < levels; ++l) {
        const int p = 8 + 2 * l;
        // The outermost loop starts from the document root, while deeper ones select the children
        // of the group being visited. An absolute path there would repeat all groups inside each
        // group.
        line(p, l == 0 ? "<xsl:for-each select=\"/GRID/GROUP\">" : "<xsl:for-each select=\"GROUP\">");
        line(p, "  <TABLE style=\"font:" + font + "\" BORDER=\"0\" CELLSPACING=\"0\" CELLPADDING=\"1\" BGCOLOR=\"#C0C0C0\">");
        line(p, "    <TR valign=\"top\">");
        line(p, "      <TD align=\"left\" width=\"20\">&#160;</TD><TD align=\"left\" width=\"100\">");
        line(p, "        &#160;<xsl:value-of select=\"@GroupText\"/>");
        line(p, "      </TD>");
        line(p, "    </TR>");
        line(p, "    <TR valign=\"top\">");
        line(p, "      <TD align=\"left\" width=\"20\">&#160;</TD><TD align=\"left\" width=\"100\">");
    }
    const int p = 8 + 2 * levels;
    line(p, "<TABLE style=\"font:" + font + "\" border=\"1\" CELLSPACING=\"0\" CELLPADDING=\"1\" BGCOLOR=\"#FFFFFF\">");
    line(p, "  <THEAD style=\"font:bold; background-color:#C0C0C0\">");
    line(p, "    <TR valign=\"top\">");
    line(p, "      <xsl:for-each select=\"/GRID/COLUMNS/COLUMN\">");
    line(p, "        <TD align=\"left\">");
    line(p, "          <xsl:attribute name=\"width\"><xsl:value-of select=\"@Width\"/></xsl:attribute>");
    line(p, "          <xsl:value-of select=\"@Caption\"/>");
    line(p, "        </TD>");
    line(p, "      </xsl:for-each>");
    line(p, "    </TR>");
    line(p, "  </THEAD>");
    // Inside a group loop the current element is the innermost GROUP, so its rows are direct
    // children. Without groups the template still stands at the root and needs the full path.
    line(p, levels > 0 ? "  <xsl:for-each select=\"ROW\">" : "  <xsl:for-each select=\"GRID/ROWS/ROW\">");
    line(p, "  <TR valign=\"top\">");
    // The heading cells come from the COLUMN elements when the document is shown, but these cells
    // are fixed now. They line up as long as VisibleColumns has the order in which WriteHeader
    // lists the columns.
    for (const TdxDBGridColumn* c : cols) {
        const AnsiString name = XmlColumnName(c);
        line(p, "    <TD align=\"left\">");
        line(p, "      <xsl:value-of select=\"@" + name + "\"/>");
        // True for an attribute that exists but is empty. RenderRow writes an attribute for each
        // column even without text, so empty cells get a non-breaking space here.
        line(p, "      <xsl:if test=\"@" + name + "[.='']\">&#160;</xsl:if>");
        line(p, "    </TD>");
    }
    line(p, "  </TR>");
    line(p, "  </xsl:for-each>");
    line(p, "</TABLE>");
    // Closes from the innermost level outwards, using the same indent formula as the opening loop.
    for (int l = levels - 1; l >= 0; --l) {
        const int q = 8 + 2 * l;
        line(q, "      </TD>");
        line(q, "    </TR>");
        line(q, "  </TABLE>");
        line(q, "</xsl:for-each>");
    }
    line(6, "</BODY>");
    line(4, "</HTML>");
    line(2, "</xsl:template>");
    line(0, "</xsl:stylesheet>");

    // The text is complete before the file is opened, so nothing that fails while building it
    // touches the file.
    TAtomicFileStream file(fileName);
    file.WriteString(out);
    file.Commit();
}

void TdxDBGridExportXML::Line(std::string_view s) {
    // A negative depth is raised to 0, because the cast to size_t would turn it into a huge
    // length.
    std::string line(static_cast<size_t>(2 * std::max(FDepth, 0)), ' ');
    line += s;
    line += "\r\n";
    Emit(line);
}

void TdxDBGridExportXML::BeginExport() {
    // WriteNode refills the names when the count differs from the columns, so leftovers of an
    // equally wide export would otherwise be used again.
    FNames.clear();
    const TdxDBGrid& g = *Grid;
    FDepth = 0;
    FOpenGroups = 0;
    const std::string xsl = XslFileNameFor(FileName);
    // A file called grid.xsl would yield grid.xsl as its stylesheet too, and the two outputs would
    // overwrite each other. The check comes before anything is written.
    if (xsl == FileName || SameFile(xsl, FileName))
        throw EFCreateError(Format(msg::FCreateError, {FileName}) + ": the file would be its own stylesheet");
    TdxDBGridExportXSL().SaveToFile(xsl, g);
    const size_t slash = xsl.find_last_of('/');

    WriteLine("<?xml version = \"1.0\" ?>");
    // The standard processing instruction; the colon form is not recognised.
    WriteLine("<?xml-stylesheet type=\"text/xsl\" href=\"" +
              HrefOf(slash == std::string::npos ? xsl : xsl.substr(slash + 1)) + "\"?>");
    WriteLine("<!DOCTYPE GRID [");
    WriteLine(std::string("  <!ELEMENT GRID (BANDS, COLUMNS") +
              (g.TopLevelCount() == 0 ? ")>" : g.IsGrouped() ? ", GROUP*)>" : ", ROWS*)>"));
    for (const char* l : {"  <!ATTLIST GRID ExportVersion CDATA #REQUIRED>", "  <!ELEMENT BANDS (BAND*)>",
                          "  <!ELEMENT BAND EMPTY>", "  <!ATTLIST BAND Index CDATA #REQUIRED>",
                          "  <!ATTLIST BAND Caption CDATA #IMPLIED>", "  <!ELEMENT COLUMNS (COLUMN*)>",
                          "  <!ELEMENT COLUMN EMPTY>", "  <!ATTLIST COLUMN Name CDATA #REQUIRED>",
                          "  <!ATTLIST COLUMN Caption CDATA #IMPLIED>", "  <!ATTLIST COLUMN Index CDATA #REQUIRED>",
                          "  <!ATTLIST COLUMN BandIndex CDATA #REQUIRED>", "  <!ATTLIST COLUMN RowIndex CDATA #REQUIRED>",
                          "  <!ATTLIST COLUMN ColIndex CDATA #REQUIRED>", "  <!ATTLIST COLUMN Width CDATA #IMPLIED>",
                          "  <!ELEMENT GROUP (GROUP*, ROW*)>", "  <!ATTLIST GROUP GroupText CDATA #IMPLIED>",
                          "  <!ELEMENT ROWS (ROW*)>", "  <!ELEMENT ROW EMPTY>"})
        WriteLine(l);
    // Index order affects just how the declarations read; the order of attributes has no meaning
    // in XML.
    for (const TdxDBGridColumn* c : ByIndex(FColumns))
        WriteLine("  <!ATTLIST ROW " + XmlColumnName(c) + " CDATA #IMPLIED>");
    WriteLine("]>");
    WriteLine("<GRID ExportVersion=\"1.0\">");
}

void TdxDBGridExportXML::WriteHeader() {
    const TdxDBGrid& g = *Grid;
    FDepth = 1;
    Line("<BANDS>");
    FDepth = 2;
    // Hidden bands are listed as well, so a column's BandIndex can be matched with the Index
    // written here.
    for (size_t i = 0; i < g.Bands.size(); ++i)
        Line("<BAND Index=\"" + IntToStr(static_cast<int64_t>(i)) + "\" Caption=\"" + XmlEscape(g.Bands[i].Caption) +
             "\"></BAND>");
    FDepth = 1;
    Line("</BANDS>");
    FDepth = 0;

    FDepth = 1;
    Line("<COLUMNS>");
    FDepth = 2;
    for (const TdxDBGridColumn* c : FColumns) {
        int k = 0;  // place in its band row, hidden columns counted
        // Counts the columns ahead of this one in the same band and row. If one hidden column
        // comes first, the next gets ColIndex 1, not 0.
        for (int j = 0, n = g.ColumnCount(); j < n; ++j) {
            const TdxDBGridColumn* o = g.Columns(j);
            if (o == c) break;
            if (o->BandIndex == c->BandIndex && o->RowIndex == c->RowIndex) ++k;
        }
        Line("<COLUMN Name=\"" + XmlColumnName(c) + "\" Caption=\"" +
             XmlEscape(c->DisableCaption ? AnsiString() : c->Caption) + "\" Index=\"" + IntToStr(c->Index()) +
             "\" BandIndex=\"" + IntToStr(c->BandIndex) + "\" RowIndex=\"" + IntToStr(c->RowIndex) + "\" ColIndex=\"" +
             IntToStr(k) + "\" Width=\"" + IntToStr(c->Width) + "\"></COLUMN>");
    }
    FDepth = 1;
    Line("</COLUMNS>");
    FDepth = 0;

    // Rows of an ungrouped grid share one ROWS element, which WriteFooter closes under the same
    // test. The depth stays at 1, so that WriteNode indents the rows below it.
    if (!g.IsGrouped()) {
        FDepth = 1;
        Line("<ROWS>");
    }
}

// The tag is written before the depth falls, which aligns it with its opening tag. FDepth and
// FOpenGroups must change together, as WriteNode raises both for each group.
void TdxDBGridExportXML::CloseGroup() {
    Line("</GROUP>");
    --FOpenGroups;
    --FDepth;
}

// A group node first closes groups until as many are open as its level says: with levels 0 and 1
// open, a new level 1 node closes one and a level 0 node closes both. A data row closes nothing
// and lands in the innermost open group.
void TdxDBGridExportXML::WriteNode(const TdxGridNode& node) {
    const TdxDBGrid& g = *Grid;
    if (node.IsValid() && node.HasChildren()) {
        const int level = node.Level();
        while (level < FOpenGroups) CloseGroup();
        ++FDepth;
        Line("<GROUP GroupText=\"" + XmlEscape(node.DisplayText(g.GroupColumns()[static_cast<size_t>(level)])) + "\">");
        ++FOpenGroups;
        return;
    }
    ++FDepth;
    // Each entry holds a blank, the attribute name, the equals sign and the opening quote. It must
    // be filled before a row is queued or rendered, because RenderRow indexes it for each column.
    if (FNames.size() != FColumns.size()) {
        FNames.clear();
        for (const TdxDBGridColumn* c : FColumns) FNames.push_back(" " + XmlColumnName(c) + "=\"");
    }
    FRowBuf.Clear();
    if (FRows && node.IsValid() && !node.IsGroup()) {
        const char* stored = RowOf(node);
        if (FAllFast) {
            // The depth goes along with the row, since FDepth is lowered again right away.
            QueueRow(stored, FDepth);
            --FDepth;
            return;
        }
        RenderRow<true>(&node, stored, FDepth, FRowBuf);
    } else {
        RenderRow<false>(&node, nullptr, FDepth, FRowBuf);
    }
    Emit(FRowBuf.View());
    --FDepth;
}

// A cell's text where it cannot be read from the stored row.
AnsiString TdxDBGridExportXML::CellText(const TdxGridNode& node, const TdxDBGridColumn* c) const {
    AnsiString text;
    if (c->HasExportValue()) {
        Variant v = c->ExportValue(node.IsValid() ? node.Index : -1);
        text = v.IsEmptyOrNull() ? AnsiString()
               : v.Type() == TVarType::varDate ? XmlDateText(v.AsDate())
                                                : v.AsString();
    } else if (node.IsValid()) {
        // Only date fields give date values; others need no value at all.
        const TField* f = c->Field();
        bool dated = f && (f->DataType() == ftDate || f->DataType() == ftTime || f->DataType() == ftDateTime);
        Variant v = dated ? node.Value(c) : Variant();
        if (v.Type() == TVarType::varDate) text = XmlDateText(v.AsDate());
        else node.AppendDisplayText(c, text);
    } else if (const TField* f = c->Field()) {
        text = FieldValueText(f);
    }
    return text;
}

// There is no node to fall back on, so each column must be Fast, or RenderRow would dereference a
// null pointer.
void TdxDBGridExportXML::FormatRow(const char* row, int depth, TCharBuffer& out) const {
    RenderRow<true>(nullptr, row, depth, out);
}

template <bool kStored>
void TdxDBGridExportXML::RenderRow(const TdxGridNode* node, const char* row, int depth, TCharBuffer& out) const {
    // Raw text is collected here before it is escaped into the row. Being local to the thread, the
    // buffer keeps its memory from row to row without being shared.
    thread_local TCharBuffer cell;
    const size_t blanks = static_cast<size_t>(2 * std::max(depth, 0));
    char* indent = out.Room(blanks);
    std::memset(indent, ' ', blanks);
    out.Commit(indent + blanks);
    out.Append("<ROW");
    for (size_t i = 0; i < FColumns.size(); ++i) {
        out.Append(FNames[i]);
        const TFastColumn* fc = kStored ? &FFast[i] : nullptr;
        if (!fc || !fc->Fast) {
            AppendXmlEscaped(out, CellText(*node, FColumns[i]));
        } else {
            cell.Clear();
            if (fc->Dated) {
                TDateTime v;
                // If no date can be read, the cell stays empty and the attribute is still written
                // with empty quotes.
                if (fc->Text.ReadDateTime(row, v)) AppendXmlDateText(cell, v);
            } else {
                fc->Text.Append(cell, row);
            }
            AppendXmlEscaped(out, cell.View());
        }
        out.Append('"');
    }
    out.Append("></ROW>\r\n");
}

// WriteNode closes groups only when another group node arrives, so those still open after the last
// row are closed here.
void TdxDBGridExportXML::WriteFooter() {
    if (Grid->IsGrouped()) {
        while (FOpenGroups > 0) CloseGroup();
    } else {
        FDepth = 1;
        Line("</ROWS>");
        FDepth = 0;
    }
}

void TdxDBGridExportXML::EndExport() {
    FDepth = 0;
    Line("</GRID>");
}
