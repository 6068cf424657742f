#include <gtest/gtest.h>

#include <sstream>

#include "cli/commands.h"
#include "tests/cli/cli_run.h"
#include "platform/exception.h"
#include "platform/stream.h"
#include "tests/support/data_file_writer.h"
#include "tests/support/table_fixture.h"

namespace {
using V = FixtureValue;

std::string Cp(const char* utf8) { return Utf8ToAnsi(utf8); }

std::string SampleFile() {
    TDataFileFixtureWriter w({{"name", 1, 21}, {"qty", 3, 4}, {"price", 6, 8}, {"note", 14, 0}});
    w.addRecord({V::text(Cp("яблоко")), V::integer(3), V::real(1.5), V::text("n1")});
    w.addRecord({V::text(Cp("Банан")), V::integer(1), V::null(), V::text("n2")});
    w.addRecord({V::text(Cp("арбуз")), V::integer(2), V::real(0.25), V::null()});
    return WriteTempFile("cli.bin", w.bytes());
}

TEST(Cli, InfoListsColumnsAndCount) {
    CliRun r = Cli({"info", SampleFile()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "version: 1\nname\tftString\t21\nqty\tftInteger\t0\nprice\tftFloat\t0\nnote\tftMemo\t0\nrecords: 3\n");
}

TEST(Cli, DumpWritesUtf8TabDelimitedWithoutRecIdAndBlobs) {
    CliRun r = Cli({"dump", SampleFile()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "name\tqty\tprice\r\nяблоко\t3\t1,5\r\nБанан\t1\t\r\nарбуз\t2\t0,25\r\n");
}

TEST(Cli, DumpSortsByFieldWithOptions) {
    struct Case { std::vector<std::string> opts; std::vector<std::string> firstColumn; };
    const Case cases[] = {
        {{"--sort", "qty"}, {"Банан", "арбуз", "яблоко"}},
        {{"--sort", "qty", "--desc"}, {"яблоко", "арбуз", "Банан"}},
        {{"--sort", "name", "--case-insensitive"}, {"арбуз", "Банан", "яблоко"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"dump", SampleFile()};
        args.insert(args.end(), c.opts.begin(), c.opts.end());
        CliRun r = Cli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> names;
        std::istringstream in(r.out);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) names.push_back(line.substr(0, line.find('\t')));
        EXPECT_EQ(names, c.firstColumn) << c.opts[1];
    }
}

TEST(Cli, DumpToFile) {
    std::string out = WriteTempFile("dump.txt", "");
    CliRun r = Cli({"dump", SampleFile(), "-o", out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFileBytes(out).substr(0, 15), "name\tqty\tprice\r");
}

TEST(Cli, ErrorsCarryTheSystemMessages) {
    EXPECT_EQ(Cli({"info", "/nonexistent.bin"}).err, "Cannot open file /nonexistent.bin: No such file or directory");
    EXPECT_EQ(Cli({"dump", SampleFile(), "--sort", "nope"}).err, "Field 'nope' not found");
    std::string bad = std::string("Ver", 3) + std::string(8, '\0');
    TDataFileFixtureWriter::putI32(bad, 1);
    TDataFileFixtureWriter::putI32(bad, 21);
    TDataFileFixtureWriter::putI16(bad, 1);
    TDataFileFixtureWriter::putI16(bad, 300);
    EXPECT_EQ(Cli({"info", WriteTempFile("bad.bin", bad)}).err, "The data is incorrect");
    CliRun usage = Cli({});
    EXPECT_NE(usage.status, 0);
    EXPECT_NE(usage.err.find("usage"), std::string::npos);
}
}  // namespace

namespace {
TEST(CliExport, WritesEachFormatLikeTheWorkbench) {
    std::string in = SampleFile();
    std::string txt = WriteTempFile("export.txt", "");
    ASSERT_EQ(Cli({"export", "--format", "txt", in, "-o", txt}).status, 0);
    EXPECT_EQ(AnsiToUtf8(ReadFileBytes(txt)),
              "RecId\tname\tqty\tprice\tnote\r\n\r\n"
              "|1|\t|яблоко|\t|3|\t|1,5|\t|n1|\r\n"
              "|2|\t|Банан|\t|1|\t||\t|n2|\r\n"
              "|3|\t|арбуз|\t|2|\t|0,25|\t||\r\n");

    std::string html = WriteTempFile("export.htm", "");
    ASSERT_EQ(Cli({"export", "--format", "html", in, "-o", html}).status, 0);
    EXPECT_NE(ReadFileBytes(html).find("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2//EN\">"), std::string::npos);

    std::string xls = WriteTempFile("export.xls", "");
    ASSERT_EQ(Cli({"export", "--format", "xls", in, "-o", xls}).status, 0);
    EXPECT_EQ(ReadFileBytes(xls).substr(0, 4), std::string("\x09\x04\x06\x00", 4));

    std::string xml = WriteTempFile("my export.xml", "");
    ASSERT_EQ(Cli({"export", "--format", "xml", in, "-o", xml}).status, 0);
    EXPECT_NE(ReadFileBytes(xml).find("href=\"my%20export.xsl\""), std::string::npos);
    EXPECT_FALSE(ReadFileBytes(xml.substr(0, xml.rfind('/')) + "/my export.xsl").empty());
}

TEST(CliExport, SortsAndGroupsTheGrid) {
    std::string txt = WriteTempFile("grouped.txt", "");
    ASSERT_EQ(Cli({"export", "--format", "txt", SampleFile(), "-o", txt, "--group", "qty", "--sort", "name", "--desc"}).status, 0);
    std::string text = AnsiToUtf8(ReadFileBytes(txt));
    // Groups ascending by qty, each group's caption line before its rows.
    EXPECT_NE(text.find("\r\n1\r\n|2|"), std::string::npos) << text;
    EXPECT_LT(text.find("\r\n2\r\n|3|"), text.find("\r\n3\r\n|1|"));
}

TEST(CliExport, RefusesBadArguments) {
    EXPECT_EQ(Cli({"export", "--format", "pdf", SampleFile(), "-o", "/tmp/x"}).status, 2);
    EXPECT_EQ(Cli({"export", "--format", "txt", SampleFile()}).status, 2);
    EXPECT_EQ(Cli({"export", "--format", "txt", SampleFile(), "-o", "/tmp/x", "--group", "nope"}).err,
              "Field 'nope' not found");
    EXPECT_EQ(Cli({"export", "--format", "txt", SampleFile(), "-o", "/nonexistent/dir/x.txt"}).err,
              "Cannot create file /nonexistent/dir/x.txt: No such file or directory");
}
}  // namespace
