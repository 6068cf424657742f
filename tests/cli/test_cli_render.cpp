// qrep-cli render: prepared report files and templates to .fp3, .pdf and
// pictures, and the command's failures.
#define POINTERHOLDER_TRANSITION 4
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <filesystem>

#include "platform/file_io.h"
#include "platform/stream.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_band.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"
#include "tests/cli/cli_process.h"
#include "tests/cli/cli_run.h"
#include "tests/cli/fp3_file.h"
#include "tests/support/data_file_writer.h"
#include "tests/support/table_fixture.h"

namespace {

// Counts pages with qpdf, which throws when the file is not a usable PDF, so a broken output fails
// the test instead of counting as zero pages.
int PdfPages(const std::string& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    return static_cast<int>(QPDFPageDocumentHelper(pdf).getAllPages().size());
}

class CliRender : public ::testing::Test {
protected:
    // Has to be declared before Fp3, whose initializer already writes into this folder.
    ScratchFolder Folder{"render"};
    std::string Fp3 = MakeFp3(Folder.Path() + "/in.fp3");
    std::string Out(const std::string& name) const { return Folder.Path() + "/" + name; }
};

TEST_F(CliRender, PreparedReportToPdf) {
    CliRun r = Cli({"render", Fp3, "-o", Out("a.pdf")});
    ASSERT_EQ(r.status, 0) << r.err;
    // A PDF render is silent on success. Pictures differ: the next test expects their file names
    // on standard output.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(PdfPages(Out("a.pdf")), 3);
    // The report has three pages, so the open range "3-" leaves just the last one.
    r = Cli({"render", Fp3, "-o", Out("b.pdf"), "--pages", "3-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(PdfPages(Out("b.pdf")), 1);
    // The same input gives the same file.
    ASSERT_EQ(Cli({"render", Fp3, "-o", Out("c.pdf")}).status, 0);
    EXPECT_EQ(ReadFileBytes(Out("a.pdf")), ReadFileBytes(Out("c.pdf")));
}

TEST_F(CliRender, PreparedReportToPictures) {
    CliRun r = Cli({"render", Fp3, "-o", Out("p.png"), "--pages", "1,3", "--dpi", "30"});
    ASSERT_EQ(r.status, 0) << r.err;
    // One file is written per page, with the page number put before the extension. The number is
    // that of the page in the report: pages 1 and 3 give p-1 and p-3, not p-1 and p-2.
    EXPECT_EQ(r.out, Out("p-1.png") + "\n" + Out("p-3.png") + "\n");
    // A PNG file starts with one non-text byte followed by the letters PNG, hence the offset of 1.
    EXPECT_EQ(ReadFileBytes(Out("p-1.png")).substr(1, 3), "PNG");
    EXPECT_FALSE(std::filesystem::exists(Out("p-2.png")));
}

TEST_F(CliRender, PreparedReportToPreparedReport) {
    ASSERT_EQ(Cli({"render", Fp3, "-o", Out("copy.fp3")}).status, 0);
    // The copy is compared by what "fp3 info" tells about both files, not byte by byte, so the two
    // files may be written differently.
    CliRun a = Cli({"fp3", "info", Fp3}), b = Cli({"fp3", "info", Out("copy.fp3")});
    EXPECT_EQ(a.out, b.out);
    EXPECT_NE(a.out.find("pages: 3\n"), std::string::npos);
}

TEST_F(CliRender, BadCommandLines) {
    const std::vector<std::vector<std::string>> cases = {
        {"render", Fp3},                                        // no -o
        {"render", Fp3, "-o", "-"},                             // standard output
        {"render", Fp3, "-o", Out("x.txt")},                    // unknown kind
        {"render", Fp3, "-o", Out("x.fp3"), "--pages", "1"},    // a file of all pages
        {"render", Fp3, "-o", Out("x.pdf"), "--time-limit", "0"},
        {"render", Fp3, "-o", Out("x.png"), "--dpi", "5"},
        {"render", Fp3, Out("data.bin"), "-o", Out("x.pdf")},   // data for a prepared report
        {"render", "-o", Out("x.pdf")},
    };
    // The whole vector is one command line. Its last argument labels a failure, since the status
    // alone would not tell which case broke.
    for (const auto& c : cases) {
        CliRun r = Cli(c);
        EXPECT_EQ(r.status, 2) << c.back() << ": " << r.err;
    }
    // Several of the cases name x.pdf as output, so this shows that a rejected command line does
    // not leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(Out("x.pdf")));
}

// These command lines have the right form but cannot be carried out, so the status is 1 and not 2.
// An unreadable page selection such as "a" counts here too, although it is a mistake in an
// argument.
TEST_F(CliRender, FailuresNameTheirCause) {
    struct {
        std::vector<std::string> Args;
        const char* Err;
    } cases[] = {
        {{"render", Out("none.fp3"), "-o", Out("x.pdf")}, "Cannot open file"},
        {{"render", Out("none.fr3"), "-o", Out("x.pdf")}, "Cannot open file"},
        {{"render", Fp3, "-o", Out("x.pdf"), "--pages", "4"}, "The report has no page 4 (it has 3)"},
        {{"render", Fp3, "-o", Out("x.pdf"), "--pages", "a"}, "Invalid page selection"},
        {{"render", Fp3, "-o", Fp3}, "it is the input file"},
        {{"render", Fp3, "-o", Out("no/such/x.pdf")}, "Cannot create file"},
        {{"render", WriteTempFile("cut.fp3", "<?xml version=\"1.0\"?><preparedreport"), "-o", Out("x.pdf")},
         "Invalid file format"},
    };
    for (auto& c : cases) {
        CliRun r = Cli(c.Args);
        EXPECT_EQ(r.status, 1) << c.Err;
        // Only part of the message is matched, which leaves room for a path or other detail around
        // it.
        EXPECT_NE(r.err.find(c.Err), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(Out("x.pdf")));
    // One case names the input as its own output. It has to be refused without removing the input.
    EXPECT_TRUE(std::filesystem::exists(Fp3));
}

// A template with one data band over Dset_items.
std::string ItemsTemplate(const std::string& folder, const char* dataset) {
    // The dataset name goes in twice, on the band and on the memo. The memo's DataField "name" has
    // to match the column that ItemsData writes.
    const std::string xml = std::string(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<TfrxReport Version=\"4.12\" ScriptLanguage=\"RiroreVazuru\" ScriptText.Text=\"begin&#13;&#10;end.\">\n"
        "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" PaperSize=\"9\" LeftMargin=\"10\" "
        "RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\">\n"
        "<TfrxMasterData Name=\"MasterData1\" Height=\"20\" Top=\"20\" Width=\"718\" DataSetName=\"") +
        dataset +
        "\">\n"
        // A template without its own data source list reaches the table
        // through data-bound objects only, not through expressions.
        "<TfrxMemoView Name=\"Memo1\" Left=\"0\" Top=\"0\" Width=\"300\" Height=\"18\" "
        "DataSetName=\"" + dataset + "\" DataField=\"name\"/>\n"
        "</TfrxMasterData>\n</TfrxReportPage>\n</TfrxReport>\n";
    const std::string path = folder + "/items.fr3";
    TAtomicFileStream f(path);
    f.WriteString(xml);
    f.Commit();
    return path;
}

std::string ItemsData(const std::string& folder) {
    using V = FixtureValue;
    // One text column called "name" and three records, so the data band has three rows to print.
    TDataFileFixtureWriter w({{"name", 1, 21}});
    for (const char* n : {"pen", "ink", "paper"}) w.addRecord({V::text(n)});
    const std::string path = folder + "/items.bin";
    TAtomicFileStream f(path);
    f.WriteString(w.bytes());
    f.Commit();
    return path;
}

TEST_F(CliRender, TemplateOverDataFiles) {
    const std::string tpl = ItemsTemplate(Folder.Path(), "Dset_items"), data = ItemsData(Folder.Path());
    CliRun r = Cli({"render", tpl, data, "-o", Out("items.pdf")});
    // A build that cannot prepare reports says "not available". That one failure skips the test;
    // other failures go on to the assertion below.
    if (r.status == 1 && r.err.find("not available") != std::string::npos)
        GTEST_SKIP() << "report preparation is not in this build yet: " << r.err;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Three rows of height 20 take only a small part of an A4 page, so a second page would mean a
    // layout error.
    EXPECT_EQ(PdfPages(Out("items.pdf")), 1);
    ASSERT_EQ(Cli({"render", tpl, data, "-o", Out("items.fp3")}).status, 0);
    CliRun info = Cli({"fp3", "info", Out("items.fp3")});
    EXPECT_NE(info.out.find("pages: 1\n"), std::string::npos) << info.out;
}

// Covers three causes in turn: a data source that was not supplied, a template cut off in its
// first tag, and a data file that does not exist. Each has to end with status 1 and a message.
TEST_F(CliRender, TemplateFailuresExitWithTheReportsErrors) {
    const std::string data = ItemsData(Folder.Path());
    // The data source is not loaded: the report's list names one that does not exist.
    const std::string tpl = Folder.Path() + "/missing.fr3";
    {
        TAtomicFileStream f(tpl);
        f.WriteString(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<TfrxReport Version=\"4.12\" PropData=\"08446174617365747301010C2D000000446174615365743D22447365745F6F746865722220446174"
            "615365744E616D653D22447365745F6F74686572220000095661726961626C65730100055374796C650100\">\n<TfrxReportPage Name=\"Page1\"/>\n</TfrxReport>\n");
        f.Commit();
    }
    CliRun r = Cli({"render", tpl, data, "-o", Out("m.pdf")});
    EXPECT_EQ(r.status, 1);
    // The message has to name the missing source, so that a user can tell which data file was left
    // out.
    EXPECT_NE(r.err.find("Dset_other"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Out("m.pdf")));
    // Not a template at all.
    r = Cli({"render", WriteTempFile("bad.fr3", "<TfrxReport"), "-o", Out("m.pdf")});
    EXPECT_EQ(r.status, 1);
    // Only the presence of some message is required here, not its wording.
    EXPECT_NE(r.err, "");
    // A data file that is not there.
    r = Cli({"render", ItemsTemplate(Folder.Path(), "Dset_items"), Out("none.bin"), "-o", Out("m.pdf")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Cannot open file"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Out("m.pdf")));
}

TEST_F(CliRender, SampleTemplatesRenderFromTheSampleData) {
    // QREP_SOURCE_DIR is a macro that expands to a string literal and is joined to the next
    // literal by the compiler, so there can be no operator between them.
    const std::string samples = QREP_SOURCE_DIR "/samples/";
    for (const char* t : {"clients", "orders_by_client", "every_object", "address_labels", "invoice_long_note"}) {
        // Each template gets the same three data files, whether or not it uses them all.
        CliRun r = Cli({"render", samples + "templates/" + t + ".fr3", samples + "save/clients.bin",
                        samples + "save/orders.bin", samples + "save/goods.bin", "-o", Out(std::string(t) + ".pdf")});
        if (r.status == 1 && r.err.find("not available") != std::string::npos)
            GTEST_SKIP() << "report preparation is not in this build yet";
        ASSERT_EQ(r.status, 0) << t << ": " << r.err;
        // The exact number of pages is left open, so editing a sample does not break the test as
        // long as something is printed.
        EXPECT_GE(PdfPages(Out(std::string(t) + ".pdf")), 1) << t;
    }
}

// Unlike the test above, this one has no way to skip: a build without report preparation fails
// here. Both samples have to fill at least two pages.
TEST_F(CliRender, SubreportAndCrossTabSamplesRender) {
    const std::string samples = QREP_SOURCE_DIR "/samples/";
    for (const char* t : {"client_subreports", "months_crosstab"}) {
        CliRun r = Cli({"render", samples + "templates/" + t + ".fr3", samples + "save/clients.bin",
                        samples + "save/orders.bin", samples + "save/goods.bin", "-o", Out(std::string(t) + ".pdf")});
        ASSERT_EQ(r.status, 0) << t << ": " << r.err;
        EXPECT_GE(PdfPages(Out(std::string(t) + ".pdf")), 2) << t;
    }
}

TEST_F(CliRender, SeparateRunsWriteTheSameBytes) {
    // Two fonts, no outline and no links: the file Qt wrote, with its fonts
    // in an order that must not change from run to run.
    const std::string samples = QREP_SOURCE_DIR "/samples/";
    std::string bytes[3];
    for (int i = 0; i < 3; ++i) {
        const std::string out = Out("same" + std::to_string(i) + ".pdf");
        // Each round is a process of its own. Repeating the export inside one process could hide
        // an order that depends on per-process state, such as the seed of Qt's hash tables.
        ProcessRun r = RunCli({"render", samples + "templates/clients.fr3", samples + "save/clients.bin", "-o", out,
                               "--quiet"});
        ASSERT_EQ(r.status, 0) << r.err;
        bytes[i] = ReadFileBytes(out);
    }
    EXPECT_EQ(bytes[1], bytes[0]);
    EXPECT_EQ(bytes[2], bytes[0]);
    QPDF pdf;
    pdf.processMemoryFile("same", bytes[0].data(), bytes[0].size());
    // Guards the test's own premise. With fewer than two fonts in the file there would be no order
    // to get wrong, and the byte comparison would prove little.
    int descriptors = 0;
    for (QPDFObjectHandle o : pdf.getAllObjects())
        if (o.isDictionary() && o.getKey("/Type").isNameAndEquals("/FontDescriptor")) ++descriptors;
    EXPECT_GE(descriptors, 2);
}

TEST_F(CliRender, TimeLimitStopsALongExport) {
    // Thousands of pages take far longer than the limit to write.
    const std::string big = MakeFp3(Out("big.fp3"), 3000);
    CliRun r = Cli({"render", big, "-o", Out("big.pdf"), "--time-limit", "0.05"});
    EXPECT_EQ(r.status, 1);
    // Compared in full: the limit is printed as it was typed, and nothing else is written to the
    // error output.
    EXPECT_EQ(r.err, "Export terminated: time limit of 0.05 s exceeded\n");
    // The export was stopped while it was under way, and no partial file may remain.
    EXPECT_FALSE(std::filesystem::exists(Out("big.pdf")));
}

TEST_F(CliRender, WholeProgramExitStatus) {
    // RunCli starts the real program, so this covers the status the process itself hands back, for
    // a success and for a failure.
    ProcessRun ok = RunCli({"render", Fp3, "-o", Out("w.pdf"), "--quiet"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.err, "");
    // Page 7 lies beyond the report's three. Whether w.pdf exists is not checked, because the run
    // before has already written it.
    ProcessRun bad = RunCli({"render", Fp3, "-o", Out("w.pdf"), "--pages", "7"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("no page 7"), std::string::npos) << bad.err;
}

}  // namespace
