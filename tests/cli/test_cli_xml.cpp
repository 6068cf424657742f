/*
 * Tests the xml command's check and format actions on small documents written to temporary files.
 * Formatting is compared byte for byte, including the CRLF line ends of the indented form. A
 * document that does not parse gives status 1 with one fixed message, and a wrong command line
 * gives 2 with the usage text.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "cli/commands.h"
#include "tests/cli/cli_run.h"
#include "platform/exception.h"
#include "platform/stream.h"
#include "tests/support/table_fixture.h"

namespace {

// Holds things that formatting drops or redoes: the standalone attribute, a comment and
// indentation by tabs. The character reference in the memo text has to come through as it is.
const std::string kSource =
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n"
    "<TfrxReport Version=\"6\">\n\t<!-- pages -->\n\t<Page Name=\"P\"><Memo Text=\"a&#38;b\" /></Page>\n</TfrxReport>\n";

TEST(CliXml, CheckTellsValidFromInvalid) {
    CliRun ok = Cli({"xml", "check", WriteTempFile("ok.fr3", kSource)});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, "OK\n");
    // The cases are a missing XML declaration, tags that do not match, a bare < inside an
    // attribute value and an empty file. The first is stricter than XML 1.0 itself, where the
    // declaration may be left out.
    for (const char* bad : {"<a/>", "<?xml version=\"1.0\"?><a><b></a>", "<?xml version=\"1.0\"?><a x=\"<\"/>", ""}) {
        CliRun r = Cli({"xml", "check", WriteTempFile("bad.fr3", bad)});
        EXPECT_EQ(r.status, 1) << bad;
        EXPECT_EQ(r.err, "Invalid file format\n") << bad;
    }
}

TEST(CliXml, FormatWritesIndentedOrCompact) {
    std::string path = WriteTempFile("fmt.fr3", kSource);
    CliRun r = Cli({"xml", "format", path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<TfrxReport Version=\"6\">\r\n  <Page Name=\"P\">\r\n"
              "    <Memo Text=\"a&#38;b\" />\r\n  </Page>\r\n</TfrxReport>\r\n");
    // The target exists beforehand, so the command has to replace an existing file.
    std::string out = WriteTempFile("fmt_out.fr3", "");
    r = Cli({"xml", "format", "--compact", path, "-o", out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFileBytes(out),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport Version=\"6\"><Page Name=\"P\">"
              "<Memo Text=\"a&#38;b\" /></Page></TfrxReport>");
    // Input and output are the same file, so the document has to be read in full before the file
    // is overwritten.
    r = Cli({"xml", "format", out, "-o", out});  // in place
    EXPECT_EQ(r.status, 0);
    // The declaration is 38 characters long and CRLF makes 40. The compact text had no line break
    // there, so finding one proves that the file was rewritten in indented form.
    EXPECT_EQ(ReadFileBytes(out).substr(0, 40), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n");

    r = Cli({"xml", "format", WriteTempFile("bad.fr3", "<?xml?><a></b>")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Invalid file format\n");
}

TEST(CliXml, BadCommandLinesPrintUsage) {
    // The file name f is only a placeholder. Status 2 shows that the arguments are judged first; a
    // file that cannot be opened gives 1, as in the last check below.
    const std::vector<std::string> cases[] = {
        {"xml"}, {"xml", "lint", "f"}, {"xml", "check"}, {"xml", "check", "a", "b"},
        {"xml", "format"}, {"xml", "format", "f", "--pretty"}, {"xml", "format", "f", "-o"},
    };
    for (const auto& args : cases) {
        CliRun r = Cli(args);
        EXPECT_EQ(r.status, 2) << args.size();
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
    }
    CliRun missing = Cli({"xml", "check", "/nonexistent/x.fr3"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("Cannot open file"), std::string::npos);
}

}  // namespace
