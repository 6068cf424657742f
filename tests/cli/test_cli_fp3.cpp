/*
 * Builds a prepared report in memory, saves it, and runs the fp3 commands on the saved file.
 * MakeFp3 puts the same band on three pages and adds outline items to the first and third, so the
 * tests know the listing and can expect equal pictures.
 */
#include <gtest/gtest.h>

#include "platform/stream.h"
#include "report/engine/frx_preview_pages.h"
#include "report/model/frx_band.h"
#include "report/model/frx_page.h"
#include "report/model/frx_report.h"
#include "report/model/frx_view.h"
#include "tests/cli/cli_run.h"
#include "tests/support/table_fixture.h"

namespace {

// Three A4 pages with a memo each and a two-level outline.
std::string MakeFp3() {
    TfrxReport report;
    auto* page = TfrxComponent::Create<TfrxReportPage>(&report);
    page->SetName("Page1");
    page->SetDefaults();
    auto* band = TfrxComponent::Create<TfrxMasterData>(page);
    band->SetName("MasterData1");
    band->SetBounds(0, 0, 700, 20);
    auto* memo = TfrxComponent::Create<TfrxMemoView>(band);
    memo->SetName("Memo1");
    memo->SetBounds(0, 0, 200, 20);
    memo->Color = 0x0000FF;
    TfrxPreviewPages pages(&report);
    // The source page is registered before prepared pages are made from it.
    pages.RegisterSourcePage(page);
    for (int i = 0; i < 3; ++i) {
        pages.NewPreparedPage(page);
        pages.AddBand(band);
    }
    // The current page decides where an outline item points. It counts from 0, so 0 and 2 are
    // listed as page 1 and page 3.
    pages.CurPage = 0;
    pages.Outline()->AddItem(Utf8ToAnsi("Глава"), 10);
    pages.CurPage = 2;
    // Added without a return to the root level, this item goes under the previous one, hence its
    // deeper indent in the listing.
    pages.Outline()->AddItem("Part", 40);
    pages.EndPreparation();
    const std::string name = testing::TempDir() + "qrep_cli.fp3";
    pages.WriteToFile(name);
    return name;
}

TEST(CliFp3, InfoListsPagesAndOutline) {
    const std::string file = MakeFp3();
    CliRun r = Cli({"fp3", "info", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "pages: 3\n"
              "page 1: 210 x 297 mm\n"
              "page 2: 210 x 297 mm\n"
              "page 3: 210 x 297 mm\n"
              "outline:\n"
              "  Глава (page 1, top 10)\n"
              "    Part (page 3, top 40)\n");
    EXPECT_EQ(Cli({"fp3", "info", "/no/such.fp3"}).status, 1);
    // The first 100 bytes of a good file open normally but cannot be read as a report, so the
    // error is about the format.
    CliRun bad = Cli({"fp3", "info", WriteTempFile("cut.fp3", ReadFileBytes(file).substr(0, 100))});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "Invalid file format");
}

TEST(CliFp3, DrawWritesOnePicturePerSelectedPage) {
    const std::string file = MakeFp3();
    const std::string out = testing::TempDir() + "qrep_fp3.png";
    // The page number goes before the extension and is the number in the report, not a running
    // count: pages 1 and 3 give -1 and -3.
    CliRun r = Cli({"fp3", "draw", file, "--pages", "1,3", "--dpi", "48", "-o", out});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string one = testing::TempDir() + "qrep_fp3-1.png", three = testing::TempDir() + "qrep_fp3-3.png";
    EXPECT_EQ(r.out, one + "\n" + three + "\n");
    // A PNG file starts with a byte that is not text, so the letters are compared from the second
    // byte on.
    EXPECT_EQ(ReadFileBytes(one).substr(1, 3), "PNG");
    EXPECT_EQ(ReadFileBytes(three), ReadFileBytes(one));
    // Page 7 is a valid number the report lacks, so the status is 1; "x" below is no number and
    // gives 2.
    CliRun missing = Cli({"fp3", "draw", file, "--pages", "7", "-o", out});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "the report has no page 7\n");
    EXPECT_EQ(Cli({"fp3", "draw", file, "--pages", "x", "-o", out}).status, 2);
    EXPECT_EQ(Cli({"fp3", "draw", file}).status, 2);
    EXPECT_EQ(Cli({"fp3", "draw", file, "-o", "-"}).status, 2);
}

}  // namespace
