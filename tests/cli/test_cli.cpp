/*
 * Runs the program's commands in process through Cli and checks the exit status, the text on each
 * stream and the files left on disk. The tests build their data files in the temporary folder,
 * mostly through SampleFile, and pass the path in an argument list. Status 0 stands for success, 1
 * for a command that started and failed, and 2 for a command line that was refused. Text goes into
 * the data files in the ANSI code page, so expected values in UTF-8 match only after a conversion
 * by the command or by the test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "cli/commands.h"
#include "tests/cli/cli_run.h"
#include "platform/exception.h"
#include "platform/stream.h"
#include "tests/support/data_file_writer.h"
#include "tests/support/table_fixture.h"

namespace {
using V = FixtureValue;

// Literals here are UTF-8, while the data file and the text export hold ANSI text, so Cyrillic
// values are converted before they are stored.
std::string Cp(const char* utf8) { return Utf8ToAnsi(utf8); }

// Three records whose file order differs from the order by name and by qty (3, 1, 2), so a sort
// that does nothing is noticed. The second record has a null price and the third a null note,
// which covers nulls in a number and in a memo column.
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
    // Only the string column reports its size. The numeric columns print 0 although the file
    // declares 4 and 8 bytes for them.
    EXPECT_EQ(r.out, "version: 1\nname\tftString\t21\nqty\tftInteger\t0\nprice\tftFloat\t0\nnote\tftMemo\t0\nrecords: 3\n");
}

TEST(Cli, DumpWritesUtf8TabDelimitedWithoutRecIdAndBlobs) {
    CliRun r = Cli({"dump", SampleFile()});
    EXPECT_EQ(r.status, 0);
    // The null price of the second record leaves an empty last field, so that line ends with a tab
    // before its line break. Numbers use a decimal comma: 1.5 is written as 1,5.
    EXPECT_EQ(r.out, "name\tqty\tprice\r\nяблоко\t3\t1,5\r\nБанан\t1\t\r\nарбуз\t2\t0,25\r\n");
}

TEST(Cli, DumpSortsByFieldWithOptions) {
    struct Case { std::vector<std::string> opts; std::vector<std::string> firstColumn; };
    // The first column identifies the records, so the order of names shows the order of rows. In
    // the last case a comparison by character code would put the capital Б before the small а;
    // ignoring case gives арбуз, Банан, яблоко.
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
        // The header line is read and dropped, so only data rows are collected below.
        std::getline(in, line);
        while (std::getline(in, line)) names.push_back(line.substr(0, line.find('\t')));
        EXPECT_EQ(names, c.firstColumn) << c.opts[1];
    }
}

TEST(Cli, DumpToFile) {
    // The output file already exists and is empty, so the command has to write over it.
    std::string out = WriteTempFile("dump.txt", "");
    CliRun r = Cli({"dump", SampleFile(), "-o", out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // The 15 bytes are the three names, two tabs and the carriage return: 4 + 1 + 3 + 1 + 5 + 1.
    EXPECT_EQ(ReadFileBytes(out).substr(0, 15), "name\tqty\tprice\r");
}

TEST(Cli, ErrorsCarryTheSystemMessages) {
    // These messages have no line break at the end, because Cli appends the exception's text as it
    // is.
    EXPECT_EQ(Cli({"info", "/nonexistent.bin"}).err, "Cannot open file /nonexistent.bin: No such file or directory");
    EXPECT_EQ(Cli({"dump", SampleFile(), "--sort", "nope"}).err, "Field 'nope' not found");
    // The explicit length keeps just the three letters, without the literal's closing zero. The
    // file made here exists and can be opened, so the error has to come from reading its contents.
    std::string bad = std::string("Ver", 3) + std::string(8, '\0');
    TDataFileFixtureWriter::putI32(bad, 1);
    TDataFileFixtureWriter::putI32(bad, 21);
    TDataFileFixtureWriter::putI16(bad, 1);
    TDataFileFixtureWriter::putI16(bad, 300);
    EXPECT_EQ(Cli({"info", WriteTempFile("bad.bin", bad)}).err, "The data is incorrect");
    // An empty command line is answered with the usage text on the error stream and a status other
    // than 0.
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
    // Unlike dump, this export keeps RecId and the memo column. Each value stands between bars, so
    // a null shows as two bars with nothing between them, and a blank line follows the header.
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
    // The length has to be given because the last byte is zero; built from the bare literal, the
    // expected string would end after three bytes.
    EXPECT_EQ(ReadFileBytes(xls).substr(0, 4), std::string("\x09\x04\x06\x00", 4));

    // The space in the name tells two rules apart: the link inside the XML is percent-encoded,
    // while the stylesheet on disk keeps the plain space.
    std::string xml = WriteTempFile("my export.xml", "");
    ASSERT_EQ(Cli({"export", "--format", "xml", in, "-o", xml}).status, 0);
    EXPECT_NE(ReadFileBytes(xml).find("href=\"my%20export.xsl\""), std::string::npos);
    EXPECT_FALSE(ReadFileBytes(xml.substr(0, xml.rfind('/')) + "/my export.xsl").empty());
}

TEST(CliExport, SortsAndGroupsTheGrid) {
    std::string txt = WriteTempFile("grouped.txt", "");
    // Grouping takes precedence over the sort. By name descending alone the rows would be records
    // 1, 2, 3 (яблоко, Банан, арбуз); grouped by qty they come as 2, 3, 1.
    ASSERT_EQ(Cli({"export", "--format", "txt", SampleFile(), "-o", txt, "--group", "qty", "--sort", "name", "--desc"}).status, 0);
    std::string text = AnsiToUtf8(ReadFileBytes(txt));
    // Groups ascending by qty, each group's caption line before its rows.
    EXPECT_NE(text.find("\r\n1\r\n|2|"), std::string::npos) << text;
    EXPECT_LT(text.find("\r\n2\r\n|3|"), text.find("\r\n3\r\n|1|"));
}

TEST(CliExport, RefusesBadArguments) {
    const std::string out = testing::TempDir() + "qrep_refused.txt";
    // An unknown format and a missing output are found in the command line itself, hence status 2.
    // The field name and the output path below are well formed and fail only when the command uses
    // them.
    EXPECT_EQ(Cli({"export", "--format", "pdf", SampleFile(), "-o", out}).status, 2);
    EXPECT_EQ(Cli({"export", "--format", "txt", SampleFile()}).status, 2);
    EXPECT_EQ(Cli({"export", "--format", "txt", SampleFile(), "-o", out, "--group", "nope"}).err,
              "Field 'nope' not found");
    EXPECT_EQ(Cli({"export", "--format", "txt", SampleFile(), "-o", "/nonexistent/dir/x.txt"}).err,
              "Cannot create file /nonexistent/dir/x.txt: No such file or directory");
}
}  // namespace

namespace {
TEST(CliOptions, ConventionalCommandLines) {
    const std::string in = SampleFile();
    // The expected output of the option cases comes from two plain runs, so the table checks only
    // that other spellings mean the same thing.
    const std::string dumped = Cli({"dump", in}).out;
    const std::string sorted = Cli({"dump", in, "--sort", "qty"}).out;
    // Were the two outputs equal, a case that ignored its --sort option would still pass.
    ASSERT_NE(dumped, sorted);
    struct Case { std::vector<std::string> args; int status; std::string out; std::string err; };
    // The first word has to be the command, so a leading --sort is taken for an unknown one, while
    // options may stand before or after the file. A single dash as output means standard output,
    // in separate, attached and long form. After a double dash every word is an operand, which
    // makes --help an unexpected argument there.
    const Case cases[] = {
        {{"dump", in, "--sort=qty"}, 0, sorted, ""},
        {{"--sort", "qty", "dump", in}, 2, "", "qrep-cli: unknown command --sort\n"},
        {{"dump", "--sort", "qty", in}, 0, sorted, ""},
        {{"dump", in, "-o", "-"}, 0, dumped, ""},
        {{"dump", in, "--output=-"}, 0, dumped, ""},
        {{"dump", in, "-o-"}, 0, dumped, ""},
        {{"dump", in, "-o"}, 2, "", "qrep-cli: option -o needs a value (OUT)\n"},
        {{"dump", in, "--sort"}, 2, "", "qrep-cli: option --sort needs a value (FIELD)\n"},
        {{"dump", in, "--desc=yes"}, 2, "", "qrep-cli: option --desc takes no value\n"},
        {{"dump", in, "--bogus"}, 2, "", "qrep-cli: unknown option --bogus\n"},
        {{"dump", in, "-q"}, 2, "", "qrep-cli: unknown option -q\n"},
        {{"dump"}, 2, "", "qrep-cli: missing FILE.bin\n"},
        {{"dump", in, in}, 2, "", "qrep-cli: unexpected argument " + in + "\n"},
        {{"dump", "--", in, "--help"}, 2, "", "qrep-cli: unexpected argument --help\n"},
        {{"export", in, "-o", "-"}, 2, "", "qrep-cli: option --format is required\n"},
        {{"export", in, "--format", "xml", "-o", "-"}, 2, "", "qrep-cli: --format xml writes two files: -o - cannot be used\n"},
        {{"export", in, "--format", "pdf", "-o", "-"}, 2, "", "qrep-cli: unknown format pdf (txt, html, xls or xml)\n"},
        {{"xml"}, 2, "", "qrep-cli: missing command after xml\n"},
        {{"xml", "lint"}, 2, "", "qrep-cli: unknown command xml lint\n"},
        {{"frobnicate"}, 2, "", "qrep-cli: unknown command frobnicate\n"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        CliRun r = Cli(c.args);
        EXPECT_EQ(r.status, c.status) << line << r.err;
        EXPECT_EQ(r.out, c.out) << line;
        // The message first, then the usage and where to find help.
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << line << r.err;
        if (c.status == 2) {
            EXPECT_NE(r.err.find("usage:"), std::string::npos) << line;
        }
    }
}

TEST(CliOptions, HelpAndVersionGoToStandardOutput) {
    // Help wins over the other checks: "dump x -h" succeeds without a file x, and "export --help"
    // without the required format.
    const std::vector<std::string> lines[] = {{"--help"}, {"-h"}, {"info", "--help"}, {"dump", "x", "-h"},
                                              {"export", "--help"}, {"xml", "--help"}, {"xml", "format", "--help"},
                                              {"script", "check", "--help"}, {"--version"}};
    for (const auto& args : lines) {
        CliRun r = Cli(args);
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_EQ(r.err, "") << args[0];
        EXPECT_FALSE(r.out.empty()) << args[0];
    }
    EXPECT_NE(Cli({"--help"}).out.find("  qrep-cli script tree FILE [--language NAME]\n"), std::string::npos);
    EXPECT_NE(Cli({"dump", "--help"}).out.find("  -o, --output OUT"), std::string::npos);
    // Only the nine characters of the name and the space are compared, so a new version number
    // does not break the test.
    EXPECT_EQ(Cli({"--version"}).out.substr(0, 9), "qrep-cli ");
}

TEST(CliFiles, AnOutputThatIsAnInputIsRefused) {
    const std::string in = SampleFile();
    const std::string before = ReadFileBytes(in);
    const std::string dir = in.substr(0, in.rfind('/'));
    const std::string link = dir + "/link.bin", hard = dir + "/hard.bin";
    // Links left by an earlier run are removed first, since creating a link over an existing name
    // throws.
    std::filesystem::remove(link);
    std::filesystem::remove(hard);
    std::filesystem::create_symlink(in, link);
    std::filesystem::create_hard_link(in, hard);
    // Four ways to name the input: its own path, a symbolic link, a hard link and a path with an
    // extra dot. Comparing path strings would catch only the first, so the command has to
    // recognise the file itself.
    for (const std::string& out : {in, link, hard, dir + "/./cli.bin"}) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"dump", in, "-o", out}, {"export", "--format", "txt", in, "-o", out}}) {
            CliRun r = Cli(args);
            EXPECT_EQ(r.status, 1) << out;
            EXPECT_EQ(r.err, "Cannot create file " + out + ": it is the input file") << out;
        }
    }
    // Refusing after the output was opened for writing would be too late, as the input would
    // already be truncated.
    EXPECT_EQ(ReadFileBytes(in), before);
    // The XML export's stylesheet counts as an output too.
    const std::string xslInput = WriteTempFile("data.xsl", before);
    // The name given with -o is harmless here; the conflict comes from the stylesheet name derived
    // from it, data.xml giving data.xsl.
    CliRun xsl = Cli({"export", "--format", "xml", xslInput, "-o", dir + "/data.xml"});
    EXPECT_EQ(xsl.err, "Cannot create file " + dir + "/data.xsl: it is the input file");
    EXPECT_EQ(ReadFileBytes(xslInput), before);
    // With an output already ending in .xsl, the derived stylesheet name equals the output name,
    // and the second file would overwrite the first.
    CliRun own = Cli({"export", "--format", "xml", in, "-o", dir + "/own.xsl"});
    EXPECT_EQ(own.status, 1);
    EXPECT_EQ(own.err, "Cannot create file " + dir + "/own.xsl: the file would be its own stylesheet");
    EXPECT_FALSE(std::filesystem::exists(dir + "/own.xsl"));
}

TEST(CliFiles, AFailedExportKeepsTheOldFile) {
    const std::string out = WriteTempFile("kept.txt", "old");
    // The unknown field is reported with status 1 while the output holds its old bytes. The same
    // command without that option then replaces them, which shows that the path was writable all
    // along.
    EXPECT_EQ(Cli({"export", "--format", "txt", SampleFile(), "-o", out, "--group", "nope"}).status, 1);
    EXPECT_EQ(ReadFileBytes(out), "old");
    EXPECT_EQ(Cli({"export", "--format", "txt", SampleFile(), "-o", out}).status, 0);
    EXPECT_NE(ReadFileBytes(out), "old");
}

TEST(CliExport, StylesheetsKeepTheirRealNames) {
    // Both calls give the same path, so the slash position found in the second one also fits the
    // first.
    const std::string dir = WriteTempFile("x", "").substr(0, WriteTempFile("x", "").rfind('/'));
    // The names cover letters outside ASCII and the characters that have a meaning of their own
    // inside an XML attribute.
    for (const char* name : {"Отчёт", "Заказ", "a&b \"c\""}) {
        const std::string xml = dir + "/" + name + ".xml";
        ASSERT_EQ(Cli({"export", "--format", "xml", SampleFile(), "-o", xml}).status, 0);
        EXPECT_TRUE(std::filesystem::exists(dir + "/" + name + ".xsl")) << name;
    }
    // The link encodes the UTF-8 bytes of the name: О is D0 9E, so five letters become ten encoded
    // bytes.
    EXPECT_NE(ReadFileBytes(dir + "/Отчёт.xml").find("href=\"%D0%9E%D1%82%D1%87%D1%91%D1%82.xsl\""), std::string::npos);
    // Ampersand, space and quote become %26, %20 and %22, so none of them can end the attribute or
    // start an entity.
    EXPECT_NE(ReadFileBytes(dir + "/a&b \"c\".xml").find("href=\"a%26b%20%22c%22.xsl\""), std::string::npos);
}

TEST(CliFiles, AFileEndingInsideARecordIsLoadedWithAWarning) {
    const std::string whole = ReadFileBytes(SampleFile());
    struct Case { size_t cut; const char* records; };
    // The last record has 4 + 6 + 1 + 4 + 1 + 9 + 4 bytes.
    for (const Case& c : {Case{1, "2 records"}, Case{20, "2 records"}, Case{29, "1 record"}}) {
        // The cut is counted from the end of the file, so the byte named in the warning is the
        // length of what remains.
        const std::string path = WriteTempFile("cut.bin", whole.substr(0, whole.size() - c.cut));
        CliRun r = Cli({"info", path});
        // A truncated file is still a success: the complete records are kept and the loss is told
        // on the error stream only.
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "warning: " + path + ": the file ends inside a record at byte " +
                             std::to_string(whole.size() - c.cut) + "; " + c.records + " loaded\n");
        // The first character of the expected text is the record count, which works while the
        // count has one digit.
        EXPECT_NE(r.out.find(std::string("records: ") + c.records[0] + "\n"), std::string::npos) << r.out;
    }
    EXPECT_EQ(Cli({"info", SampleFile()}).err, "");
}

// Every column is found by name once per load and again by --sort: with a
// scan per lookup this catalogue took seconds.
TEST(CliFiles, AWideCatalogueLoadsAtOnce) {
    constexpr int kColumns = 40000;
    std::vector<FixtureColumn> cols;
    std::vector<V> record;
    for (int i = 0; i < kColumns; ++i) {
        cols.push_back({"c" + std::to_string(i), 3, 4});
        // Each value equals its column's number, so the last column can be recognised in the
        // output by 39999.
        record.push_back(V::integer(i));
    }
    TDataFileFixtureWriter w(cols);
    w.addRecord(record);
    const std::string path = WriteTempFile("wide.bin", w.bytes());
    CliRun info = Cli({"info", path});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("c39999\tftInteger\t0\nrecords: 1\n"), std::string::npos);
    // The capital C differs from the stored name c39999, so this also checks that field names are
    // found without regard to case.
    CliRun dump = Cli({"dump", path, "--sort", "C39999"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_NE(dump.out.find("\t39999\r\n"), std::string::npos);
}
}  // namespace
