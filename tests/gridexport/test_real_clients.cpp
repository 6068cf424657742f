// The written files opened by the programs people open them with:
// LibreOffice for the worksheet, xsltproc for XML + XSL, Chromium for HTML.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <unistd.h>

#include "tests/gridexport/grid_fixture.h"

namespace {

namespace fs = std::filesystem;

// The names are in order of preference: the first is sought in all directories before the second
// is tried. The result is empty when PATH is unset or nothing executable is found, and callers
// then skip their test.
std::string FindOnPath(std::initializer_list<const char*> names) {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    for (const char* name : names) {
        std::stringstream dirs(path);
        for (std::string dir; std::getline(dirs, dir, ':');) {
            fs::path p = fs::path(dir) / name;
            // An empty PATH entry is passed over, because joining it with the name would look in
            // the current directory.
            if (!dir.empty() && ::access(p.c_str(), X_OK) == 0) return p.string();
        }
    }
    return {};
}

std::string Quote(const std::string& s) {
    // Inside single quotes the shell expands nothing, but a single quote cannot be escaped there.
    // So it's becomes 'it'\''s': close, escaped quote, open again.
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command under a time limit; true when it exited with 0.
bool RunClient(const std::string& command) {
    // When the time runs out, timeout returns a non-zero status, so a hung program counts as a
    // failure.
    return std::system(("timeout 120 " + command).c_str()) == 0;
}

// Replaces "&#N;" character references with UTF-8.
std::string DecodeReferences(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s.compare(i, 2, "&#") == 0) {
            size_t end = s.find(';', i);
            if (end != std::string::npos) {
                // The digits lie between the two-character prefix and the semicolon: 1055 gives П.
                // Only decimal numbers that fit one UTF-16 unit are handled; a hexadecimal
                // reference would make stoi throw.
                char16_t c = static_cast<char16_t>(std::stoi(s.substr(i + 2, end - i - 2)));
                out += WideToUtf8(std::u16string(1, c));
                // The loop's own increment then steps past the semicolon. Without a semicolon the
                // ampersand is copied as plain text.
                i = end;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    // One row exists from the start, so rows.back() is valid before any line end is seen.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    // The second flag records that the last line has content even if the current field is empty,
    // so a final "" or the empty field after "a," is kept when no line end follows.
    bool quoted = false, any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            // Within quotes a doubled quote stands for one, and commas and line breaks are
            // ordinary text.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') { field += '"'; ++i; }
            else if (c == '"') quoted = false;
            else field += c;
        } else if (c == '"') { quoted = true; any = true; }
        else if (c == ',') { rows.back().push_back(field); field.clear(); }
        else if (c == '\n' || c == '\r') {
            // CR LF counts as one line end; otherwise it would add an extra row.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            rows.back().push_back(field);
            field.clear();
            any = false;
            rows.emplace_back();
        } else { field += c; any = true; }
    }
    if (!field.empty() || any) rows.back().push_back(field);
    // Each line end opens a new row at once, so text that ends in a line break leaves an empty one
    // to drop.
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

// Accepts a decimal comma as well as a point, so 1,5 and 1.5 compare equal. The text must have no
// thousands separators, and stod throws if it does not start with a number.
double Num(std::string s) {
    for (char& c : s)
        if (c == ',') c = '.';
    return std::stod(s);
}

struct RealClients : GridFixture {
    std::string dir;
    RealClients() {
        dir = Temp("clients");
        fs::create_directories(dir);
        AddField(table, "n", ftInteger);
        AddField(table, "x", ftFloat);
        AddField(table, "s", ftString, 40);
        AddField(table, "d", ftDate);
        table.Open();
        // The values cover what each format could distort: negative and fractional numbers,
        // Cyrillic with a comma, embedded quotes, markup and a leap day.
        AddRecord(table, {10, 1.5, Cp("Привет, мир"), Variant::FromDate(EncodeDate(2024, 1, 31))});
        AddRecord(table, {-3, 2.25, "plain \"quoted\"", Variant::FromDate(EncodeDate(1999, 12, 1))});
        AddRecord(table, {7, -0.75, "<script>alert(1)</script>", Variant::FromDate(EncodeDate(2000, 2, 29))});
        Bind();
    }
    // Texts as the grid shows them, in UTF-8, per record.
    std::vector<std::vector<std::string>> Expected() {
        std::vector<std::vector<std::string>> out;
        for (int r = 0; r < grid.RecordNodeCount(); ++r) {
            std::vector<std::string> row;
            // The grid is not grouped here, so the index r addresses the record nodes directly.
            for (TdxDBGridColumn* c : grid.VisibleColumns()) row.push_back(AnsiToUtf8(TdxGridNode{&grid, r}.DisplayText(c)));
            out.push_back(row);
        }
        return out;
    }
};

TEST_F(RealClients, LibreOfficeReadsTheWorksheet) {
    const std::string office = FindOnPath({"libreoffice", "soffice"});
    if (office.empty()) GTEST_SKIP() << "LibreOffice (libreoffice or soffice) is not on PATH";
    // A profile of its own keeps the run apart from the user's settings and from an office
    // instance that is already open.
    const std::string profile = "file://" + dir + "/lo-profile";
    auto convert = [&](const std::string& name) {
        const std::string xls = dir + "/" + name + ".xls";
        ExportToXLS(grid, xls, true);
        // The filter options ask for commas, double quotes and UTF-8, which is what ParseCsv and
        // the expected texts need.
        const std::string cmd = Quote(office) + " -env:UserInstallation=" + Quote(profile) +
                                " --headless --convert-to " + Quote("csv:Text - txt - csv (StarCalc):44,34,76") +
                                " --outdir " + Quote(dir) + " " + Quote(xls) + " >/dev/null 2>&1";
        // An ASSERT cannot be used here, because it returns without a value and this lambda
        // returns rows.
        EXPECT_TRUE(RunClient(cmd)) << cmd;
        return ParseCsv(ReadFileBytes(dir + "/" + name + ".csv"));
    };

    std::vector<std::vector<std::string>> csv = convert("plain");
    ASSERT_EQ(csv.size(), 4u);
    EXPECT_EQ(csv[0], (std::vector<std::string>{"RecId", "n", "x", "s", "d"}));
    const auto expected = Expected();
    for (size_t r = 0; r < 3; ++r) {
        ASSERT_EQ(csv[r + 1].size(), 5u) << r;
        EXPECT_EQ(Num(csv[r + 1][0]), r + 1.0);
        // Numbers are compared by value, since the two programs may write them differently;
        // strings and dates have to match as text.
        EXPECT_EQ(Num(csv[r + 1][1]), Num(expected[r][1]));
        EXPECT_EQ(Num(csv[r + 1][2]), Num(expected[r][2]));
        EXPECT_EQ(csv[r + 1][3], expected[r][3]);
        EXPECT_EQ(csv[r + 1][4], expected[r][4]);
    }
    EXPECT_EQ(csv[1][3], "Привет, мир");

    grid.ShowSummaryFooter = true;
    Col("n")->SummaryFooterType = TdxSummaryType::cstSum;
    // The summary takes its field by name, without regard to case (X for x) and even from another
    // column: d shows the maximum of n.
    Col("n")->SummaryFooterField = "n";
    Col("x")->SummaryFooterType = TdxSummaryType::cstAvg;
    Col("x")->SummaryFooterField = "X";
    Col("s")->SummaryFooterType = TdxSummaryType::cstCount;
    Col("d")->SummaryFooterType = TdxSummaryType::cstMax;
    Col("d")->SummaryFooterField = "n";
    csv = convert("summary");
    ASSERT_EQ(csv.size(), 5u);
    ASSERT_EQ(csv[4].size(), 5u);
    EXPECT_EQ(csv[4][0], "");
    // The sum is 10 - 3 + 7 = 14, the average (1.5 + 2.25 - 0.75) / 3 = 1, the count 3 and the
    // largest n 10.
    EXPECT_EQ(Num(csv[4][1]), 14.0);
    EXPECT_EQ(Num(csv[4][2]), 1.0);
    EXPECT_EQ(Num(csv[4][3]), 3.0);
    EXPECT_EQ(Num(csv[4][4]), 10.0);
}

TEST_F(RealClients, XsltprocTurnsXmlIntoATable) {
    const std::string xsltproc = FindOnPath({"xsltproc"});
    if (xsltproc.empty()) GTEST_SKIP() << "xsltproc is not on PATH";
    const std::string xml = dir + "/grid data.xml";
    // The stylesheet is passed to xsltproc by name below, so the link inside the document plays no
    // part in this test.
    ExportToXML(grid, xml, true);
    const std::string out = dir + "/xml.html";
    ASSERT_TRUE(RunClient(Quote(xsltproc) + " " + Quote(dir + "/grid data.xsl") + " " + Quote(xml) + " > " + Quote(out) +
                    " 2>/dev/null"));
    const std::string html = DecodeReferences(ReadFileBytes(out));

    // Rows of the body: each TR after the header, cells stripped of blanks.
    std::vector<std::vector<std::string>> rows;
    // A dot does not match line breaks in this regex dialect, hence [\s\S]. The lazy repeat stops
    // at the nearest closing tag instead of the last.
    const std::regex tr("<TR valign=\"top\">([\\s\\S]*?)</TR>"), td("<TD[^>]*>([\\s\\S]*?)</TD>");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), tr); it != std::sregex_iterator(); ++it) {
        std::string inner = (*it)[1];
        std::vector<std::string> cells;
        for (auto c = std::sregex_iterator(inner.begin(), inner.end(), td); c != std::sregex_iterator(); ++c) {
            std::string v = (*c)[1];
            // A blank cell ends up empty: the first erase removes everything, and in the second
            // npos + 1 wraps to 0.
            v.erase(0, v.find_first_not_of(" \r\n"));
            v.erase(v.find_last_not_of(" \r\n") + 1);
            cells.push_back(v);
        }
        rows.push_back(cells);
    }
    // The header row matches the pattern too, so three records give four rows.
    ASSERT_EQ(rows.size(), 4u) << html;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"RecId", "n", "x", "s", "d"}));
    auto unescape = [](std::string s) {
        // The ampersand is decoded last, so that an escaped "&lt;" in the data ends as those four
        // characters and not as an angle bracket.
        for (auto [from, to] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}})
            for (size_t p; (p = s.find(from)) != std::string::npos;) s.replace(p, std::strlen(from), to);
        return s;
    };
    const auto expected = Expected();
    for (size_t r = 0; r < 3; ++r) {
        ASSERT_EQ(rows[r + 1].size(), 5u);
        // The date column is left out because the grid shows it in another format than the XML.
        for (size_t c = 0; c < 4; ++c) EXPECT_EQ(unescape(rows[r + 1][c]), expected[r][c]) << r << "," << c;
    }
    EXPECT_EQ(rows[1][3], "Привет, мир");
    EXPECT_EQ(rows[1][4], "2024-01-31");  // dates go out as ISO text
}

TEST_F(RealClients, ChromiumShowsDataAsText) {
    const std::string chromium = FindOnPath({"chromium", "chromium-browser"});
    if (chromium.empty()) GTEST_SKIP() << "chromium is not on PATH";
    const std::string page = dir + "/page.htm";
    ExportToHTML(grid, page, true);
    const std::string out = dir + "/dom.html";
    std::string cmd = Quote(chromium) + " --headless --disable-gpu --no-first-run --disable-background-networking "
                      "--disable-component-update --disable-sync --user-data-dir=" + Quote(dir + "/chromium-profile");
    // Chromium refuses to start its sandbox as root, so a run as root needs this switch.
    if (::geteuid() == 0) cmd += " --no-sandbox";
    // The DOM is dumped after parsing, so the checks see what the browser made of the page and not
    // the bytes of the file.
    cmd += " --dump-dom " + Quote("file://" + page) + " > " + Quote(out) + " 2>/dev/null";
    ASSERT_TRUE(RunClient(cmd)) << cmd;
    const std::string dom = ReadFileBytes(out);

    EXPECT_EQ(dom.find("<script"), std::string::npos) << "data became an element";
    EXPECT_NE(dom.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    // The page is cp1251 without a declared charset: check the rows and
    // columns, and the ASCII texts.
    const std::regex tr("<tr[^>]*>((?:(?!<tr)[\\s\\S])*?)</tr>"), td("<td[^>]*>");
    std::vector<size_t> cellsPerRow;
    // The lookahead forbids a second row start inside a match, so a row that contains a table is
    // passed over in favour of the rows within it.
    for (auto it = std::sregex_iterator(dom.begin(), dom.end(), tr); it != std::sregex_iterator(); ++it) {
        std::string inner = (*it)[1];
        cellsPerRow.push_back(static_cast<size_t>(
            std::distance(std::sregex_iterator(inner.begin(), inner.end(), td), std::sregex_iterator())));
    }
    // Innermost rows only: the outer border table's row holds the grid.
    EXPECT_EQ(cellsPerRow, (std::vector<size_t>{5, 5, 5, 5})) << dom;
    EXPECT_NE(dom.find("plain \"quoted\""), std::string::npos);
    // The angle brackets on both sides demand that the text fills the whole cell; a bare 7 could
    // match elsewhere.
    for (const char* s : {">RecId<", ">10<", ">-3<", ">7<", ">31.01.2024<", ">29.02.2000<"})
        EXPECT_NE(dom.find(s), std::string::npos) << s;
}

}  // namespace
