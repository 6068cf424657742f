/*
 * Checks the XML export of a grid and the XSL stylesheet written next to it, byte for byte where
 * the layout matters. A test with data adds fields, opens the table, adds records and calls Bind
 * before it looks up a column or exports. The text then comes either from ExportToXML with a path
 * or from the fixture's Xml, which runs the exporter object directly. Dtd supplies the fixed part
 * of the document type, so a test spells out only what depends on its own columns and grouping.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/exception.h"
#include "tests/gridexport/grid_fixture.h"

namespace {

struct XmlExport : GridFixture {
    // A new exporter is made for each call, so two exports in one test share nothing but the grid
    // and its settings.
    std::string Xml(const std::string& fileName = Temp("grid.xml")) {
        TdxDBGridExportXML w;
        return Run(w, true, fileName);
    }
};

// The single %s takes the rest of the GRID content model. The text stops before the ROW attributes
// and the closing bracket because those depend on the visible columns.
const char* const kDtd =
    "<!DOCTYPE GRID [\r\n"
    "  <!ELEMENT GRID (BANDS, COLUMNS%s\r\n"
    "  <!ATTLIST GRID ExportVersion CDATA #REQUIRED>\r\n"
    "  <!ELEMENT BANDS (BAND*)>\r\n"
    "  <!ELEMENT BAND EMPTY>\r\n"
    "  <!ATTLIST BAND Index CDATA #REQUIRED>\r\n"
    "  <!ATTLIST BAND Caption CDATA #IMPLIED>\r\n"
    "  <!ELEMENT COLUMNS (COLUMN*)>\r\n"
    "  <!ELEMENT COLUMN EMPTY>\r\n"
    "  <!ATTLIST COLUMN Name CDATA #REQUIRED>\r\n"
    "  <!ATTLIST COLUMN Caption CDATA #IMPLIED>\r\n"
    "  <!ATTLIST COLUMN Index CDATA #REQUIRED>\r\n"
    "  <!ATTLIST COLUMN BandIndex CDATA #REQUIRED>\r\n"
    "  <!ATTLIST COLUMN RowIndex CDATA #REQUIRED>\r\n"
    "  <!ATTLIST COLUMN ColIndex CDATA #REQUIRED>\r\n"
    "  <!ATTLIST COLUMN Width CDATA #IMPLIED>\r\n"
    "  <!ELEMENT GROUP (GROUP*, ROW*)>\r\n"
    "  <!ATTLIST GROUP GroupText CDATA #IMPLIED>\r\n"
    "  <!ELEMENT ROWS (ROW*)>\r\n"
    "  <!ELEMENT ROW EMPTY>\r\n";

// The tail has to close the parenthesis and the declaration itself. The ROWS tail, for instance,
// makes the model read (BANDS, COLUMNS, ROWS*).
std::string Dtd(const std::string& gridTail) { return Format(kDtd, {gridTail}); }

TEST_F(XmlExport, WorkbenchGridDocumentAndStylesheetName) {
    AddField(table, "a", ftString, 20);
    AddField(table, "b", ftString, 20);
    table.Open();
    // The first value holds the five characters that have a meaning in XML, and each must come out
    // as a decimal reference. In the second, the two Cyrillic letters become 1040 and 1073 while
    // the space and the Latin c stay as they are.
    AddRecord(table, {"\"&<>'", Cp("Аб c")});
    Bind();
    // The space and the plus sign must be percent-encoded in the stylesheet link, as %20 and %2B,
    // yet stay literal in the name of the .xsl file on disk.
    const std::string path = Temp("my grid+1.xml");
    ExportToXML(grid, path, true);
    EXPECT_EQ(ReadFileBytes(path),
              "<?xml version = \"1.0\" ?>\r\n"
              "<?xml-stylesheet type=\"text/xsl\" href=\"my%20grid%2B1.xsl\"?>\r\n" +
                  Dtd(", ROWS*)>") +
                  "  <!ATTLIST ROW Column0 CDATA #IMPLIED>\r\n"
                  "  <!ATTLIST ROW Column1 CDATA #IMPLIED>\r\n"
                  "  <!ATTLIST ROW Column2 CDATA #IMPLIED>\r\n"
                  "]>\r\n"
                  "<GRID ExportVersion=\"1.0\">\r\n"
                  "  <BANDS>\r\n"
                  "    <BAND Index=\"0\" Caption=\"\"></BAND>\r\n"
                  "  </BANDS>\r\n"
                  "  <COLUMNS>\r\n"
                  "    <COLUMN Name=\"Column0\" Caption=\"RecId\" Index=\"0\" BandIndex=\"0\" RowIndex=\"0\" ColIndex=\"0\" Width=\"200\"></COLUMN>\r\n"
                  "    <COLUMN Name=\"Column1\" Caption=\"a\" Index=\"1\" BandIndex=\"0\" RowIndex=\"0\" ColIndex=\"1\" Width=\"200\"></COLUMN>\r\n"
                  "    <COLUMN Name=\"Column2\" Caption=\"b\" Index=\"2\" BandIndex=\"0\" RowIndex=\"0\" ColIndex=\"2\" Width=\"200\"></COLUMN>\r\n"
                  "  </COLUMNS>\r\n"
                  "  <ROWS>\r\n"
                  "    <ROW Column0=\"1\" Column1=\"&#34;&#38;&#60;&#62;&#39;\" Column2=\"&#1040;&#1073; c\"></ROW>\r\n"
                  "  </ROWS>\r\n"
                  "</GRID>\r\n");
    const std::string xsl = Temp("my grid+1.xsl");
    ASSERT_TRUE(std::filesystem::exists(xsl));
    const std::string s = ReadFileBytes(xsl);
    EXPECT_EQ(s.substr(0, s.find("<TABLE")),
              "<?xml version=\"1.0\"?>\r\n"
              "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\r\n"
              "  <xsl:template match=\"/\">\r\n"
              "    <HTML>\r\n"
              "      <BODY>\r\n"
              "        ");
    EXPECT_NE(s.find("        <TABLE style=\"font:8pt MS Sans Serif\" border=\"1\" CELLSPACING=\"0\" CELLPADDING=\"1\" "
                     "BGCOLOR=\"#FFFFFF\">\r\n"
                     "          <THEAD style=\"font:bold; background-color:#C0C0C0\">\r\n"),
              std::string::npos);
    // The xsl:if matches an attribute that is present but empty and writes a non-breaking space,
    // so the table cell still has content.
    EXPECT_NE(s.find("          <xsl:for-each select=\"GRID/ROWS/ROW\">\r\n"
                     "          <TR valign=\"top\">\r\n"
                     "            <TD align=\"left\">\r\n"
                     "              <xsl:value-of select=\"@Column0\"/>\r\n"
                     "              <xsl:if test=\"@Column0[.='']\">&#160;</xsl:if>\r\n"
                     "            </TD>\r\n"),
              std::string::npos);
    const std::string tail = "          </xsl:for-each>\r\n        </TABLE>\r\n      </BODY>\r\n    </HTML>\r\n"
                             "  </xsl:template>\r\n</xsl:stylesheet>\r\n";
    // Comparing the last bytes, rather than searching, also proves that nothing follows the
    // closing tag.
    EXPECT_EQ(s.substr(s.size() - tail.size()), tail);
}

TEST_F(XmlExport, DateTexts) {
    // The dots in the expected times come from this setting, while the dashes and the T do not
    // depend on it. DateFieldsAndNamedColumns expects colons.
    FormatSettings().TimeSeparator = '.';
    const TDateTime day = EncodeDate(2024, 3, 5);
    struct Case { double v; const char* text; };
    // The whole part of the value counts days and the fraction is the time of day. No fraction
    // gives a date alone, no days give a time alone, and -700000 lies before year 1, so it gives
    // empty text.
    const Case cases[] = {
        {day, "2024-03-05"},
        {day + EncodeTime(13, 4, 5, 0), "2024-03-05T13.04.05"},
        {EncodeTime(7, 8, 9, 0), "07.08.09"},
        {-700000.0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(XmlDateText(c.v), c.text) << c.v;
}

TEST_F(XmlExport, DateFieldsAndNamedColumns) {
    AddField(table, "d", ftDateTime);
    table.Open();
    AddRecord(table, {Variant::FromDate(EncodeDate(2001, 2, 3) + EncodeTime(4, 5, 6, 0))});
    AddRecord(table, {Variant::FromDate(EncodeDate(2001, 2, 3))});
    Bind();
    Col("d")->SetName("colDate");
    // With RecId hidden, colDate is the only attribute, which lets the next check demand that the
    // closing bracket follows it directly.
    Col("RecId")->Visible = false;
    const std::string xml = Xml();
    EXPECT_NE(xml.find("  <!ATTLIST ROW colDate CDATA #IMPLIED>\r\n]>"), std::string::npos);
    EXPECT_NE(xml.find("    <ROW colDate=\"2001-02-03T04:05:06\"></ROW>\r\n"
                       "    <ROW colDate=\"2001-02-03\"></ROW>\r\n"),
              std::string::npos);

    grid.LoadAllRecords = false;  // the data-set walk reads the fields
    EXPECT_NE(Xml().find("    <ROW colDate=\"2001-02-03T04:05:06\"></ROW>\r\n"
                         "    <ROW colDate=\"2001-02-03\"></ROW>\r\n"),
              std::string::npos);
}

TEST_F(XmlExport, GroupedRowsNestInGroups) {
    AddField(table, "g", ftString, 10);
    AddField(table, "h", ftString, 10);
    table.Open();
    AddRecord(table, {"A", "x"});
    AddRecord(table, {"A", "y"});
    AddRecord(table, {"B&", "x"});
    Bind();
    // Hiding RecId does not renumber the others: the rows below still use Column1 and Column2, so
    // the names follow the column's index and not its visible position.
    Col("RecId")->Visible = false;
    grid.GroupBy({Col("g"), Col("h")});
    const std::string xml = Xml();
    EXPECT_NE(xml.find(Dtd(", GROUP*)>")), std::string::npos);
    // 14 is the length of the searched line: two blanks, ten characters of tag, CR and LF.
    const std::string body = xml.substr(xml.find("  </COLUMNS>\r\n") + 14);
    // The group x appears under both A and B, since inner groups belong to their parent. Rows
    // still carry the grouped columns, and no ROWS element is written.
    EXPECT_EQ(body,
              "  <GROUP GroupText=\"A\">\r\n"
              "    <GROUP GroupText=\"x\">\r\n"
              "      <ROW Column1=\"A\" Column2=\"x\"></ROW>\r\n"
              "    </GROUP>\r\n"
              "    <GROUP GroupText=\"y\">\r\n"
              "      <ROW Column1=\"A\" Column2=\"y\"></ROW>\r\n"
              "    </GROUP>\r\n"
              "  </GROUP>\r\n"
              "  <GROUP GroupText=\"B&#38;\">\r\n"
              "    <GROUP GroupText=\"x\">\r\n"
              "      <ROW Column1=\"B&#38;\" Column2=\"x\"></ROW>\r\n"
              "    </GROUP>\r\n"
              "  </GROUP>\r\n"
              "</GRID>\r\n");
    const std::string xsl = ReadFileBytes(Temp("grid.xsl"));
    EXPECT_NE(xsl.find("        <xsl:for-each select=\"/GRID/GROUP\">\r\n"
                       "          <TABLE style=\"font:8pt MS Sans Serif\" BORDER=\"0\" CELLSPACING=\"0\" CELLPADDING=\"1\" BGCOLOR=\"#C0C0C0\">\r\n"),
              std::string::npos);
    // The inner paths are relative, so each loop sees just the children of the group around it.
    // The leading line break pins the exact indentation.
    EXPECT_NE(xsl.find("\r\n          <xsl:for-each select=\"GROUP\">\r\n"), std::string::npos);
    EXPECT_NE(xsl.find("\r\n              <xsl:for-each select=\"ROW\">\r\n"), std::string::npos);
}

TEST_F(XmlExport, EmptyGridAndUncreatableStylesheet) {
    // No field was added and the table was not opened, so the content model must end after
    // COLUMNS, with neither ROWS nor GROUP.
    Bind();
    EXPECT_NE(Xml().find(Dtd(")>")), std::string::npos);

    // A directory that already has the stylesheet's name makes creating that file fail.
    std::filesystem::create_directories(Temp("blocked.xsl"));
    const std::string path = Temp("blocked.xml");
    EXPECT_THROW(ExportToXML(grid, path, true), EFCreateError);
    // A failed stylesheet must not leave a document behind that links to it.
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
