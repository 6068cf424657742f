/*
 * Tests the template command's check, format and paint actions, mostly on one sample template that
 * contains many kinds of object. The sample is only read: results go to the temporary folder, and
 * the password test saves its protected template there too. A template that cannot be used gives
 * status 1, and a wrong command line gives 2.
 */
#include <gtest/gtest.h>

#include "platform/stream.h"
#include "report/model/frx_report.h"
#include "tests/cli/cli_run.h"
#include "tests/support/table_fixture.h"

namespace {

const std::string kSample = QREP_SOURCE_DIR "/samples/templates/every_object.fr3";

TEST(CliTemplate, CheckCountsPagesBandsAndObjects) {
    CliRun r = Cli({"template", "check", kSample});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The counts belong to the sample file, so adding an object to it means changing this line
    // too.
    EXPECT_EQ(r.out, "OK\npages: 3, bands: 2, objects: 16\n");
    CliRun bad = Cli({"template", "check",
                      WriteTempFile("bad.fr3", "<?xml version=\"1.0\"?><TfrxReport><TfrxThing Name=\"x\"/></TfrxReport>")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "Cannot find class TfrxThing\n");
    CliRun missing = Cli({"template", "check", "/no/such.fr3"});
    EXPECT_EQ(missing.status, 1);
}

// The first pass may change the sample's layout, so its result is not compared with the sample.
// Formatting that result again must change nothing.
TEST(CliTemplate, FormatGivesTheSameBytesForItsOwnOutput) {
    const std::string once = testing::TempDir() + "qrep_once.fr3";
    const std::string twice = testing::TempDir() + "qrep_twice.fr3";
    ASSERT_EQ(Cli({"template", "format", kSample, "-o", once}).status, 0);
    ASSERT_EQ(Cli({"template", "format", once, "-o", twice}).status, 0);
    EXPECT_EQ(ReadFileBytes(once), ReadFileBytes(twice));
    // Without -o the text goes to standard output, and it has to be the same bytes as in the file.
    CliRun out = Cli({"template", "format", once});
    EXPECT_EQ(out.out, ReadFileBytes(once));
}

TEST(CliTemplate, PasswordOpensAProtectedTemplate) {
    const std::string source = WriteTempFile("plain.fr3", ReadFileBytes(kSample));
    const std::string locked = testing::TempDir() + "qrep_locked.fr3";
    {
        // The protected file is made through the report model. The password is set after loading
        // and before saving, so the source opens without one and only the saved file asks for it.
        TfrxReport r;
        r.EngineOptions()->NewSilentMode = simSilent;
        ASSERT_TRUE(r.LoadFromFile(source));
        r.ReportOptions()->Password = "s3cret";
        r.SaveToFile(locked);
    }
    CliRun none = Cli({"template", "check", locked});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "Invalid password\n");
    EXPECT_EQ(Cli({"template", "check", locked, "--password", "wrong"}).status, 1);
    CliRun right = Cli({"template", "check", locked, "--password", "s3cret"});
    EXPECT_EQ(right.status, 0) << right.err;
}

TEST(CliTemplate, PaintWritesThePage) {
    const std::string png = testing::TempDir() + "qrep_page.png";
    CliRun r = Cli({"template", "paint", kSample, "--dpi", "48", "-o", png});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bytes = ReadFileBytes(png);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    // Page 9 has a valid form, but the sample has just three pages, so this is a failure with
    // status 1. A resolution of 0, a missing -o and standard output as the target are usage errors
    // with status 2.
    EXPECT_EQ(Cli({"template", "paint", kSample, "--page", "9", "-o", png}).status, 1);
    EXPECT_EQ(Cli({"template", "paint", kSample, "--dpi", "0", "-o", png}).status, 2);
    EXPECT_EQ(Cli({"template", "paint", kSample}).status, 2);
    EXPECT_EQ(Cli({"template", "paint", kSample, "-o", "-"}).status, 2);
}

}  // namespace
