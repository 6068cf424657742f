/*
 * Turns a grid into an HTML 3.2 page made of a style block and one main table. The output is
 * written strictly in sequence, so BeginExport must come first, then WriteHeader, WriteNode for
 * each node, WriteFooter and EndExport. Band, header, group, data and footer rows are each padded
 * on the left for the group levels, so that their columns line up. Cell text passes through the
 * escaping helpers on its way into a row, and the markup that opens a data cell is kept in
 * FCellOpen between rows.
 */
#include "gridexport/grid_export.h"

#include <cstdio>

namespace {

// Escaped so that data and captions cannot inject markup into the page.
AnsiString HtmlText(std::string_view s) {
    AnsiString out;
    out.reserve(s.size());
    for (char c : s) {
        // Just these four characters can end text or a quoted attribute or start an entity; other
        // bytes pass unchanged, in the grid's own code page.
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

const char* AlignmentText(TAlignment a) {
    switch (a) {
    case TAlignment::taRightJustify: return "RIGHT";
    case TAlignment::taCenter: return "CENTER";
    default: return "LEFT";
    }
}

// Tags close in the reverse order of opening, which keeps them properly nested: bold italic "a<b"
// becomes <B><I>a&lt;b</I></B>.
AnsiString Styled(const TFont& font, std::string_view text) {
    AnsiString s;
    if (font.Style & fsBold) s += "<B>";
    if (font.Style & fsItalic) s += "<I>";
    if (font.Style & fsUnderline) s += "<U>";
    if (font.Style & fsStrikeOut) s += "<STRIKE>";
    s += HtmlText(text);
    if (font.Style & fsStrikeOut) s += "</STRIKE>";
    if (font.Style & fsUnderline) s += "</U>";
    if (font.Style & fsItalic) s += "</I>";
    if (font.Style & fsBold) s += "</B>";
    return s;
}

// Browsers of the HTML 3.2 kind draw no border around an empty cell, so an empty text is replaced
// by a non-breaking space.
AnsiString StyledOrSpace(const TFont& font, std::string_view text) {
    return text.empty() ? AnsiString("&nbsp;") : Styled(font, text);
}

AnsiString FontStyleLine(const char* cls, const TFont& font, TColor color) {
    return AnsiString(".") + cls + "{font-family: " + font.Name + "; font-size: " + IntToStr(font.Size) +
           "pt; color: #" + HtmlColor(color) + "}";
}

// Covers the indent columns with a single cell: for 2 levels it spans the two 10-wide cells that
// WriteNode puts before a data row. An ungrouped grid gets no cell at all, since a span of 0 would
// not mean "nothing".
AnsiString GroupCell(int levels) {
    return levels > 0 ? "<TD NOWRAP WIDTH=10 COLSPAN=" + IntToStr(levels) + "></TD>" : AnsiString();
}

}  // namespace

// Gives six hex digits in red, green, blue order without the leading #, which callers add. Red
// 255, green 128, blue 0 gives FF8000.
AnsiString HtmlColor(TColor c) {
    uint32_t rgb = ColorToRGB(c);
    static const char kHex[] = "0123456789ABCDEF";
    const uint8_t parts[3] = {GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)};
    AnsiString out(6, '0');
    for (int i = 0; i < 3; ++i) {
        // Each byte fills two places, high half first: 0xC0 becomes C and 0.
        out[static_cast<size_t>(2 * i)] = kHex[parts[i] >> 4];
        out[static_cast<size_t>(2 * i + 1)] = kHex[parts[i] & 15];
    }
    return out;
}

void TdxDBGridExportHTML::BeginExport() {
    // The cache is checked by its size alone, so without this a second export with equally many
    // columns would reuse the fonts and colours of the first.
    FCellOpen.clear();
    const TdxDBGrid& g = *Grid;
    WriteLine("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2//EN\">");
    WriteLine("<HTML>");
    WriteLine("<HEAD>");
    WriteLine("<TITLE>" + HtmlText(g.Name()) + "</TITLE> ");
    WriteLine("<STYLE>");
    // The HTML comment hides the rules from browsers that do not know STYLE and would otherwise
    // show them as text.
    WriteLine("<!--");
    WriteLine(FontStyleLine("Band", g.BandFont, g.BandFont.Color));
    WriteLine(FontStyleLine("Header", g.HeaderFont, g.HeaderFont.Color));
    WriteLine(FontStyleLine("Footer", g.Font, g.Font.Color));
    WriteLine(FontStyleLine("RowFooter", g.Font, g.RowFooterTextColor));
    WriteLine(FontStyleLine("Group", g.Font, g.GroupNodeTextColor));
    WriteLine("-->");
    WriteLine("</STYLE>");
    WriteLine("</HEAD> ");
    WriteLine("<BODY BGCOLOR=#C0C0C0>");
    // A single border is drawn by an outer table with one cell. EndExport repeats this test to
    // close it, so BorderStyle must not change during an export.
    if (g.BorderStyle == TdxBorderStyle::bsSingle)
        WriteLine("<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=1 BGCOLOR=#C0C0C0><TR><TD>");
    // The flat look has no borders; its 1-pixel cell spacing lets the table's grey background show
    // through as thin lines.
    const char* attrs = !g.ShowGrid ? "BORDER=0 CELLSPACING=0 CELLPADDING=2"
                        : g.Flat    ? "BORDER=0 CELLSPACING=1 CELLPADDING=2"
                                    : "BORDER=1 CELLSPACING=0 CELLPADDING=1";
    WriteLine(AnsiString("<TABLE ") + attrs + " BGCOLOR=#C0C0C0>");
}

void TdxDBGridExportHTML::WriteHeader() {
    const TdxDBGrid& g = *Grid;
    const int levels = g.GroupLevels();
    if (g.ShowBands) {
        AnsiString row = "<TR VALIGN=\"TOP\" class=\"Band\" BGCOLOR=#" + HtmlColor(g.BandColor) + ">" + GroupCell(levels);
        for (size_t b = 0; b < g.Bands.size(); ++b) {
            const TdxGridBand& band = g.Bands[b];
            if (!band.Visible) continue;
            // The index passed is the band's place in Bands with hidden bands counted, which is
            // why the loop skips those instead of working on a filtered list.
            row += "<TD NOWRAP COLSPAN=" + IntToStr(g.BandColumnCount(static_cast<int>(b))) + " ALIGN=\"" +
                   AlignmentText(band.Alignment) + "\" HEIGHT=" + IntToStr(g.BandRowHeight) + ">" +
                   StyledOrSpace(g.BandFont, band.Caption) + "</TD>";
        }
        WriteLine(row + "</TR>");
    }
    if (g.ShowHeader) {
        AnsiString row = "<TR VALIGN=\"TOP\" class=\"Header\" BGCOLOR=#" + HtmlColor(g.HeaderColor) + ">" + GroupCell(levels);
        for (TdxDBGridColumn* c : FColumns)
            row += "<TD NOWRAP WIDTH=" + IntToStr(c->HeaderWidth()) + " ALIGN=\"" + AlignmentText(c->HeaderAlignment) +
                   "\">" + StyledOrSpace(g.HeaderFont, c->DisableCaption ? AnsiString() : c->Caption) + "</TD>";
        WriteLine(row + "</TR>");
    }
}

// Writes one table row for the node, then any row footers due after it. An invalid node takes the
// data branch, so its level and children are never asked for.
void TdxDBGridExportHTML::WriteNode(const TdxGridNode& node) {
    const TdxDBGrid& g = *Grid;
    const int levels = g.GroupLevels();
    const AnsiString groupColor = HtmlColor(g.GroupNodeColor);
    const AnsiString indent = "<TD NOWRAP BGCOLOR=#" + groupColor + " WIDTH=10></TD>";
    AnsiString row;
    if (node.IsValid() && node.HasChildren()) {
        const int level = node.Level();
        row = "<TR class=\"Group\" BGCOLOR=#" + groupColor + ">";
        for (int i = 0; i < level; ++i) row += indent;
        // The caption cell takes all the width left after the indents. With 5 columns and 2
        // levels, a level 1 node has 1 indent and a span of 6, which equals the 7 cells of a data
        // row.
        row += "<TD NOWRAP ALIGN=\"LEFT\" COLSPAN=" + IntToStr(static_cast<int64_t>(FColumns.size()) + levels - level) +
               ">" + StyledOrSpace(g.Font, node.DisplayText(g.GroupColumns()[static_cast<size_t>(level)])) + "</TD>";
    } else {
        // A cell's markup up to its text depends only on its column.
        if (FCellOpen.size() != FColumns.size()) {
            // Filled at the first data row after BeginExport. The column set must stay the same
            // until the export ends, as a later change of font or colour would not be noticed.
            FCellOpen.clear();
            for (TdxDBGridColumn* c : FColumns)
                FCellOpen.push_back(AnsiString("<TD NOWRAP ALIGN=\"") + AlignmentText(c->Alignment) + "\" BGCOLOR=#" +
                                    HtmlColor(c->Color) + "><FONT STYLE=\"font-family: " + c->Font.Name +
                                    "; font-size: " + IntToStr(c->Font.Size) + "pt; color: #" +
                                    HtmlColor(c->Font.Color) + "\">");
        }
        row = "<TR>";
        for (int i = 0; i < levels; ++i) row += indent;
        for (size_t i = 0; i < FColumns.size(); ++i) {
            row += FCellOpen[i];
            row += StyledOrSpace(FColumns[i]->Font, CellText(node, FColumns[i]));
            row += "</FONT></TD>";
        }
    }
    WriteLine(row + "</TR>");

    if (!node.IsValid() || !g.ShowRowFooter) return;
    for (const TdxRowFooter& footer : g.RowFootersAfter(node)) {
        row = "<TR class=\"RowFooter\" BGCOLOR=#" + HtmlColor(g.RowFooterColor) + ">";
        for (int i = 0; i <= footer.Level; ++i) row += "<TD NOWRAP BGCOLOR=" + groupColor + " WIDTH=10></TD>";
        bool first = true;
        for (TdxDBGridColumn* c : FColumns) {
            row += AnsiString("<TD NOWRAP ALIGN=\"") + AlignmentText(c->Alignment) + "\"";
            // The first column absorbs the levels that the indent cells leave over. With 2 levels,
            // 3 columns and a footer of level 0 there is 1 indent, a span of 2 and 2 more cells, 5
            // in all like a data row. The footer's level must be below the number of levels, or
            // the span would drop to 0.
            if (first) row += " COLSPAN=" + IntToStr(levels - footer.Level);
            first = false;
            AnsiString text;
            bool has = g.RowFooterText(footer, c, text);
            row += ">" + (has && !text.empty() ? Styled(g.Font, text) : AnsiString("&nbsp;")) + "</TD>";
        }
        WriteLine(row + "</TR>");
    }
}

void TdxDBGridExportHTML::WriteFooter() {
    const TdxDBGrid& g = *Grid;
    // In dataset mode the summary row appears only when PartialLoad is set.
    if (!g.ShowSummaryFooter || (g.IsDataSetMode() && !g.PartialLoad)) return;
    AnsiString row = "<TR class=\"Footer\" BGCOLOR=#" + HtmlColor(g.HeaderColor) + ">" + GroupCell(g.GroupLevels());
    for (TdxDBGridColumn* c : FColumns) {
        AnsiString text = g.SummaryFooterText(c);
        row += AnsiString("<TD NOWRAP ALIGN=\"") + AlignmentText(c->Alignment) + "\">" +
               (text.empty() ? AnsiString() : Styled(c->Font, text)) + "</TD>";
    }
    WriteLine(row + "</TR>");
}

void TdxDBGridExportHTML::EndExport() {
    // The inner table has to end before the outer cell that may enclose it.
    WriteLine("</TABLE>");
    if (Grid->BorderStyle == TdxBorderStyle::bsSingle) WriteLine("</TD></TR></TABLE>");
    WriteLine("</BODY>");
    WriteLine("</HTML>");
}
