/*
 * Compares exported HTML pages with literal markup, either as one string or line by line. kHead
 * and kTail hold the parts of a default page that do not depend on its data, and Cell builds one
 * data cell. Tests that use Lines() pick lines by fixed index, so a line added to the page head
 * shifts their numbers. The later tests vary borders, colours, fonts, bands, grouping and
 * summaries.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "tests/gridexport/grid_fixture.h"

namespace {

struct HtmlExport : GridFixture {
    std::string Html() {
        TdxDBGridExportHTML w;
        return Run(w);
    }
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        std::string page = Html();
        // Relies on each line, the last included, ending in a line break. The loop then stops
        // exactly at the end of the page and adds no empty entry.
        for (size_t pos = 0; pos < page.size();) {
            size_t end = page.find("\r\n", pos);
            out.push_back(page.substr(pos, end - pos));
            pos = end + 2;
        }
        return out;
    }
};

// 17 lines, indexes 0 to 16: the title is 3, BODY 14, the outer table 15 and the inner one 16.
// Rows therefore start at 17.
const char* const kHead =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2//EN\">\r\n"
    "<HTML>\r\n"
    "<HEAD>\r\n"
    "<TITLE></TITLE> \r\n"
    "<STYLE>\r\n"
    "<!--\r\n"
    ".Band{font-family: MS Sans Serif; font-size: 8pt; color: #000000}\r\n"
    ".Header{font-family: MS Sans Serif; font-size: 8pt; color: #000000}\r\n"
    ".Footer{font-family: MS Sans Serif; font-size: 8pt; color: #000000}\r\n"
    ".RowFooter{font-family: MS Sans Serif; font-size: 8pt; color: #000000}\r\n"
    ".Group{font-family: MS Sans Serif; font-size: 8pt; color: #000000}\r\n"
    "-->\r\n"
    "</STYLE>\r\n"
    "</HEAD> \r\n"
    "<BODY BGCOLOR=#C0C0C0>\r\n"
    "<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=1 BGCOLOR=#C0C0C0><TR><TD>\r\n"
    "<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=1 BGCOLOR=#C0C0C0>\r\n";
const char* const kTail = "</TABLE>\r\n</TD></TR></TABLE>\r\n</BODY>\r\n</HTML>\r\n";

// The content goes in as it is, so callers pass text that is already escaped.
std::string Cell(const std::string& content) {
    return "<TD NOWRAP ALIGN=\"LEFT\" BGCOLOR=#FFFFFF><FONT STYLE=\"font-family: MS Sans Serif; font-size: 8pt; "
           "color: #000000\">" + content + "</FONT></TD>";
}

TEST_F(HtmlExport, WorkbenchGridPageWithEscapedData) {
    AddField(table, "a", ftString, 40);
    AddField(table, "b", ftString, 40);
    table.Open();
    AddRecord(table, {"<img src=x onerror=alert(1)>", "a&b \"q\""});
    AddRecord(table, {Cp("Ёж"), Variant::Null()});
    Bind();
    const std::string header =
        "<TR VALIGN=\"TOP\" class=\"Header\" BGCOLOR=#C0C0C0>"
        "<TD NOWRAP WIDTH=200 ALIGN=\"LEFT\">RecId</TD>"
        "<TD NOWRAP WIDTH=200 ALIGN=\"LEFT\">a</TD>"
        "<TD NOWRAP WIDTH=200 ALIGN=\"LEFT\">b</TD></TR>\r\n";
    // Markup in the data must come out as entities, the null as a non-breaking space, and the two
    // Cyrillic letters as their single code page bytes.
    EXPECT_EQ(Html(), kHead + header +
                          "<TR>" + Cell("1") + Cell("&lt;img src=x onerror=alert(1)&gt;") +
                          Cell("a&amp;b &quot;q&quot;") + "</TR>\r\n" +
                          "<TR>" + Cell("2") + Cell("\xA8\xE6") + Cell("&nbsp;") + "</TR>\r\n" + kTail);

    table.Close();
    table.Open();  // no records
    // The nodes are reloaded so the grid follows the emptied table. The header row stays though
    // there is nothing below it.
    grid.LoadNodes();
    EXPECT_EQ(Html(), kHead + header + kTail);
}

TEST_F(HtmlExport, TableAttributesFollowBorderAndGridLines) {
    Bind();
    // outer tells whether the page is expected to wrap the grid in a second, one-cell table. The
    // last two cases differ only in showGrid, which changes CELLSPACING from 1 to 0.
    struct Case { bool showGrid, flat; TdxBorderStyle border; const char* table; bool outer; };
    const Case cases[] = {
        {true, false, TdxBorderStyle::bsSingle, "<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=1 BGCOLOR=#C0C0C0>", true},
        {true, true, TdxBorderStyle::bsNone, "<TABLE BORDER=0 CELLSPACING=1 CELLPADDING=2 BGCOLOR=#C0C0C0>", false},
        {false, true, TdxBorderStyle::bsNone, "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=2 BGCOLOR=#C0C0C0>", false},
    };
    for (const Case& c : cases) {
        grid.ShowGrid = c.showGrid;
        grid.Flat = c.flat;
        grid.BorderStyle = c.border;
        std::vector<std::string> lines = Lines();
        EXPECT_EQ(lines[14], "<BODY BGCOLOR=#C0C0C0>");
        EXPECT_EQ(lines[15].rfind("<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=1 BGCOLOR=#C0C0C0><TR><TD>", 0) == 0, c.outer);
        EXPECT_EQ(lines[c.outer ? 16 : 15], c.table);
        // Third from the end: the wrapper's closing line comes just before BODY and HTML close.
        // Without a wrapper that place holds the grid table's own end tag.
        EXPECT_EQ(lines[lines.size() - 3] == "</TD></TR></TABLE>", c.outer);
    }
}

TEST_F(HtmlExport, ColoursResolveSystemColoursAndNoneIsBlack) {
    EXPECT_EQ(HtmlColor(clBtnFace), "C0C0C0");
    EXPECT_EQ(HtmlColor(clBtnShadow), "808080");
    EXPECT_EQ(HtmlColor(clNone), "000000");
    EXPECT_EQ(HtmlColor(0x0000FF), "FF0000");  // BGR storage
    // The low byte is red: 0x56 comes first, then 0x34 and 0x12.
    EXPECT_EQ(HtmlColor(0x123456), "563412");
}

TEST_F(HtmlExport, GroupedGridWithBandsFootersAndStyles) {
    AddField(table, "g", ftString, 10);
    AddField(table, "v", ftInteger);
    table.Open();
    AddRecord(table, {"A<", 1});
    AddRecord(table, {"A<", 2});
    AddRecord(table, {"", 4});
    Bind();
    grid.SetName("Grid1");
    grid.ShowBands = true;
    grid.ShowRowFooter = true;
    grid.ShowSummaryFooter = true;
    grid.Bands[0].Caption = "Band&1";
    grid.GroupNodeColor = clNone;
    // Set after Bind. Group rows and row footers take this font's bold and strikeout, while data
    // cells keep the columns' own 8pt font.
    grid.Font.Style = fsBold | fsStrikeOut;
    grid.Font.Name = "Arial";
    grid.Font.Size = 10;
    TdxDBGridColumn* v = Col("v");
    v->Alignment = TAlignment::taRightJustify;
    v->SummaryType = TdxSummaryType::cstSum;
    v->SummaryFooterType = TdxSummaryType::cstSum;
    v->Font.Style = fsItalic | fsUnderline;
    Col("RecId")->Visible = false;
    grid.GroupBy({Col("g")});

    std::vector<std::string> lines = Lines();
    EXPECT_EQ(lines[3], "<TITLE>Grid1</TITLE> ");
    EXPECT_EQ(lines[8], ".Footer{font-family: Arial; font-size: 10pt; color: #000000}");
    const std::vector<std::string> body(lines.begin() + 17, lines.end());
    const std::string vcell = "<TD NOWRAP ALIGN=\"RIGHT\" BGCOLOR=#FFFFFF><FONT STYLE=\"font-family: MS Sans Serif; "
                              "font-size: 8pt; color: #000000\"><I><U>";
    const std::string gcell = "<TD NOWRAP ALIGN=\"LEFT\" BGCOLOR=#FFFFFF><FONT STYLE=\"font-family: MS Sans Serif; "
                              "font-size: 8pt; color: #000000\">";
    const std::string indent = "<TD NOWRAP BGCOLOR=#000000 WIDTH=10></TD>";
    // With RecId hidden there are two data columns and one indent, so group rows span 3 and the
    // band spans 2. The row footers sum v per group, 4 and 1 + 2 = 3, and the last footer gives 4
    // + 3 = 7. Row footers use the grid font, the summary footer v's italic and underline. The
    // empty group caption carries no bold or strikeout tags.
    const std::vector<std::string> expected = {
        "<TR VALIGN=\"TOP\" class=\"Band\" BGCOLOR=#C0C0C0><TD NOWRAP WIDTH=10 COLSPAN=1></TD>"
        "<TD NOWRAP COLSPAN=2 ALIGN=\"CENTER\" HEIGHT=17>Band&amp;1</TD></TR>",
        "<TR VALIGN=\"TOP\" class=\"Header\" BGCOLOR=#C0C0C0><TD NOWRAP WIDTH=10 COLSPAN=1></TD>"
        "<TD NOWRAP WIDTH=200 ALIGN=\"LEFT\">g</TD><TD NOWRAP WIDTH=200 ALIGN=\"LEFT\">v</TD></TR>",
        // The empty group value sorts first.
        "<TR class=\"Group\" BGCOLOR=#000000><TD NOWRAP ALIGN=\"LEFT\" COLSPAN=3>&nbsp;</TD></TR>",
        "<TR>" + indent + gcell + "&nbsp;</FONT></TD>" + vcell + "4</U></I></FONT></TD></TR>",
        "<TR class=\"RowFooter\" BGCOLOR=#C0C0C0><TD NOWRAP BGCOLOR=000000 WIDTH=10></TD>"
        "<TD NOWRAP ALIGN=\"LEFT\" COLSPAN=1>&nbsp;</TD><TD NOWRAP ALIGN=\"RIGHT\"><B><STRIKE>4</STRIKE></B></TD></TR>",
        "<TR class=\"Group\" BGCOLOR=#000000><TD NOWRAP ALIGN=\"LEFT\" COLSPAN=3><B><STRIKE>A&lt;</STRIKE></B></TD></TR>",
        "<TR>" + indent + gcell + "A&lt;</FONT></TD>" + vcell + "1</U></I></FONT></TD></TR>",
        "<TR>" + indent + gcell + "A&lt;</FONT></TD>" + vcell + "2</U></I></FONT></TD></TR>",
        "<TR class=\"RowFooter\" BGCOLOR=#C0C0C0><TD NOWRAP BGCOLOR=000000 WIDTH=10></TD>"
        "<TD NOWRAP ALIGN=\"LEFT\" COLSPAN=1>&nbsp;</TD><TD NOWRAP ALIGN=\"RIGHT\"><B><STRIKE>3</STRIKE></B></TD></TR>",
        "<TR class=\"Footer\" BGCOLOR=#C0C0C0><TD NOWRAP WIDTH=10 COLSPAN=1></TD>"
        "<TD NOWRAP ALIGN=\"LEFT\"></TD><TD NOWRAP ALIGN=\"RIGHT\"><I><U>7</U></I></TD></TR>",
        "</TABLE>",
        "</TD></TR></TABLE>",
        "</BODY>",
        "</HTML>",
    };
    EXPECT_EQ(body, expected);
}

}  // namespace
