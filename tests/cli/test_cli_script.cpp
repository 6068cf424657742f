/*
 * Tests the script command's check and tree actions on short scripts written to a temporary
 * folder. A script error is expected as file:line:column: message with status 1, while a malformed
 * command line gives status 2 and a usage text. Write returns the path it wrote, and the tests
 * build the expected message from that path. Lines and columns count from 1, so changing a source
 * string also means working out its positions again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/commands.h"
#include "tests/cli/cli_run.h"
#include "platform/exception.h"

namespace {
// The folder is fixed and shared, so a name used again replaces the earlier file. The unnamed
// stream closes at the end of its statement, so the text is on disk before the path is returned.
// Binary mode keeps the line ends as given, on which the positions depend.
std::string Write(const std::string& name, const std::string& text) {
    auto dir = std::filesystem::temp_directory_path() / "qrep_cli_script";
    std::filesystem::create_directories(dir);
    std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(CliScript, CheckReportsOkOrTheFirstError) {
    CliRun ok = Cli({"script", "check", Write("ok.pas", "var i: Integer;\nbegin i := 1 end.\n")});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, "OK\n");

    std::string bad = Write("bad.pas", "begin\n  i := 1\n  j := 2\nend.\n");
    CliRun r = Cli({"script", "check", bad});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, bad + ":3:3: ';' expected\n");

    CliRun js = Cli({"script", "check", "--language", "JScript", Write("ok.js", "var x = 1;\nx++;\n")});
    EXPECT_EQ(js.status, 0) << js.out;
    CliRun wrong = Cli({"script", "check", "--language", "JScript", Write("bad.js", "if x then y;")});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find(":1:4: '(' expected"), std::string::npos) << wrong.err;
}

TEST(CliScript, ErrorsInUsedUnitsNameTheUnit) {
    // This unit has to be written first and to the same folder as main.pas, which names it without
    // a path.
    Write("broken.pas", "var : Integer;\nbegin end.\n");
    CliRun r = Cli({"script", "check", Write("main.pas", "uses 'broken.pas';\nbegin end.\n")});
    EXPECT_EQ(r.status, 1);
    // The error carries the unit's name as the uses clause gives it, without the folder. Column 5
    // is the colon, where an identifier should stand after "var ".
    EXPECT_EQ(r.err, "broken.pas:1:5: Identifier expected\n");
}

TEST(CliScript, TreePrintsTheIndentedDocument) {
    CliRun r = Cli({"script", "tree", Write("tree.pas", "begin x := 'я' end.")});
    EXPECT_EQ(r.status, 0);
    // Columns count characters, not bytes. The literal opens at column 12 and holds three
    // characters, so it ends before column 15; the Cyrillic letter takes two bytes in UTF-8, and
    // counting bytes would give 16.
    EXPECT_EQ(r.out,
              "<?xml version=\"1.0\"?>\r\n<program>\r\n  <compoundstmt pos=\"1:1\">\r\n    <assignstmt pos=\"1:7\">\r\n"
              "      <dsgn pos=\"1:7\">\r\n        <node text=\"x\" pos=\"1:8\"/>\r\n      </dsgn>\r\n"
              "      <expr pos=\"1:12\" pos1=\"1:15\">\r\n        <string text=\"'я'\" pos=\"1:15\"/>\r\n      </expr>\r\n"
              "    </assignstmt>\r\n  </compoundstmt>\r\n  <types/>\r\n</program>\r\n");
}

TEST(CliScript, BadCommandLines) {
    std::string f = Write("x.pas", "begin end.");
    const std::vector<std::vector<std::string>> bad = {
        {"script"}, {"script", "bogus", f}, {"script", "run"}, {"script", "run", "--time-limit", "x", f}, {"script", "check"}, {"script", "check", "--language"},
        {"script", "check", f, f}, {"script", "tree", "--bogus", f}};
    for (const auto& args : bad) {
        CliRun r = Cli(args);
        // The argument count is only a label to help find the failing case.
        EXPECT_EQ(r.status, 2) << args.size();
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
    }
    // An unknown language is a failure with status 1, not a usage error, and its message has no
    // line break at the end. A missing script file also gives 1.
    CliRun unknown = Cli({"script", "check", "--language", "Nope", f});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "Language 'Nope' not found");
    EXPECT_EQ(Cli({"script", "check", "/no/such/file.pas"}).status, 1);
}
}  // namespace

namespace {
TEST(CliScript, UnterminatedCommentsAndStringsAreNamed) {
    struct Case { const char* language; const char* source; const char* error; };
    // Each position is where the open comment or string begins, not where the text runs out. In
    // "begin x := 1; (* abc" the comment opens at column 15, and that is told although the input
    // ends later.
    const Case cases[] = {
        {"JScript", "/* abc", ":1:1: Unterminated comment"},
        {"JScript", "x = 1;\n/* abc", ":2:1: Unterminated comment"},
        {"JScript", "x = \"abc;\n", ":1:5: Unterminated string"},
        {"RiroreVazuru", "begin { abc", ":1:7: Unterminated comment"},
        {"RiroreVazuru", "begin x := 1; (* abc", ":1:15: Unterminated comment"},
        {"RiroreVazuru", "begin x := 'abc\nend.", ":1:12: Unterminated string"},
        {"R++Edizor", "int x; /* abc", ":1:8: Unterminated comment"},
        {"ZezorAzudav", "dim x\nx = \"abc\n", ":2:5: Unterminated string"},
        // An error before the comment is the one told.
        {"RiroreVazuru", "begin\n  i := 1\n  j := 2 { abc", ":3:3: ';' expected"},
    };
    for (const Case& c : cases) {
        std::string path = Write("open.txt", c.source);
        // The language is passed with each case, so one file with a neutral extension can serve
        // them all.
        CliRun r = Cli({"script", "check", "--language", c.language, path});
        EXPECT_EQ(r.status, 1) << c.source;
        EXPECT_EQ(r.err, path + c.error + "\n") << c.source;
    }
    // Delimiters inside strings and closed comments stay what they are.
    for (const char* ok : {"x = \"a/*b\";\n", "/* a */ x = 1;\n", "x = 1; // /*\n"}) {
        // Guards against the opposite mistake: a comment opener inside a string or a line comment
        // must not be taken for an open comment.
        CliRun r = Cli({"script", "check", "--language", "JScript", Write("closed.js", ok)});
        EXPECT_EQ(r.status, 0) << ok << r.err;
    }
}
}  // namespace
