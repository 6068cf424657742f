/*
 * Evaluates expressions and memo texts through the calc command in process and compares the
 * printed value or the error message. Data files named with --data become datasets that
 * expressions refer to by a name made from the file name, as calc.bin gives Dset_calc. A report
 * template can be loaded as well, and its script runs before the expression is evaluated.
 */
#include <gtest/gtest.h>

#include "tests/cli/cli_run.h"
#include "tests/support/data_file_writer.h"
#include "tests/support/table_fixture.h"

namespace {
using V = FixtureValue;

// The second record has a null price, so the tests can see what a null gives in an expression.
std::string Data() {
    TDataFileFixtureWriter w({{"name", 1, 21}, {"qty", 3, 4}, {"price", 6, 8}});
    w.addRecord({V::text("pen"), V::integer(3), V::real(1.5)});
    w.addRecord({V::text("ink"), V::integer(2), V::null()});
    return WriteTempFile("calc.bin", w.bytes());
}

// The source folder is compiled in as a macro, so the samples are found from any working
// directory.
std::string Sample(const char* name) { return std::string(QREP_SOURCE_DIR "/samples/") + name; }

TEST(CliCalc, ValuesAndMemoTexts) {
    const std::string data = Data();
    struct TCase { std::vector<std::string> Args; const char* Out; };
    // Without --record the first record is current, and numbering starts at 1. A null price prints
    // as 0. The memo case gives 1.5 * 1000 = 1500 with a no-break space between thousands; its
    // literal is split there because the digits after \xA0 would otherwise be read as part of the
    // escape.
    const TCase cases[] = {
        {{"calc", "--data", data, "Dset_calc.\"name\""}, "pen\n"},
        {{"calc", "--data", data, "--record", "2", "Dset_calc.\"name\""}, "ink\n"},
        {{"calc", "--data", data, "--record=2", "Dset_calc.\"price\""}, "0\n"},
        {{"calc", "--data", data, "<Dset_calc.\"qty\"> * <Dset_calc.\"price\">"}, "4,5\n"},
        {{"calc", "--data", data, "--memo", "[Dset_calc.\"name\"]: [FormatFloat('#,##0.00', <Dset_calc.\"price\"> * 1000)]"},
         "pen: 1\xC2\xA0" "500,00\n"},
        {{"calc", "--memo", "[3.14159 #n%2,2f] [1=1 #bno,yes]"}, "3,14 yes\n"},
        {{"calc", "IIF(2 > 1, 'a', 'b')"}, "a\n"},
    };
    for (const TCase& c : cases) {
        CliRun r = Cli(c.Args);
        EXPECT_EQ(r.status, 0) << c.Args.back() << r.err;
        EXPECT_EQ(r.out, c.Out) << c.Args.back();
    }
}

TEST(CliCalc, Failures) {
    const std::string data = Data();
    struct TCase { std::vector<std::string> Args; int Status; const char* Err; };
    // Record 3 is well formed but the file has two records, so it fails with status 1, even though
    // the expression 1 reads no field. Record 0 can exist in no dataset and is refused as a bad
    // command line. A null message means that only the status is compared.
    const TCase cases[] = {
        {{"calc", "--data", data, "<Dset_calc.\"nope\">"}, 1, "Field not found: Dset_calc.\"nope\"\n"},
        {{"calc", "1 / 0"}, 1, "Error in Calc expression: Floating point division by zero\n"},
        {{"calc", "--memo", "[1 / 0]"}, 1, "Memo1: Floating point division by zero\n"},
        {{"calc", "<Nothing>"}, 1, "Unknown variable or datafield: Nothing\n"},
        {{"calc", "--data", data, "--record", "3", "1"}, 1, "Dataset Dset_calc has no record 3\n"},
        {{"calc", "--record", "0", "1"}, 2, nullptr},
    };
    for (const TCase& c : cases) {
        CliRun r = Cli(c.Args);
        EXPECT_EQ(r.status, c.Status) << c.Args.back();
        if (c.Err) {
            EXPECT_EQ(r.err, c.Err) << c.Args.back();
        }
        EXPECT_EQ(r.out, "");
    }
}

TEST(CliCalc, TimeLimitStopsTheTemplatesScript) {
    // The loop is in the template's script and the expression is only 1, so the limit has to cover
    // the script that runs on loading.
    const std::string path = WriteTempFile(
        "loop.fr3",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<TfrxReport ScriptText.Text=\"begin while True do ; end.\"/>");
    CliRun r = Cli({"calc", "--template", path, "--time-limit", "0.2", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Script terminated: time limit of 0.2 s exceeded\n");
    EXPECT_EQ(Cli({"calc", "--time-limit", "soon", "1"}).status, 2);
}

TEST(CliCalc, TemplatesOverTheSampleFiles) {
    // Two --data options add up to two datasets, and the memo text reads the first client's id.
    CliRun r = Cli({"calc", "--template", Sample("templates/orders_by_client.fr3"), "--data",
                    Sample("save/clients.bin"), "--data", Sample("save/orders.bin"), "--memo",
                    "[Page#]/[Dset_clients.\"id\"]"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1/1\n");
    // Without its data files the template fails even for an expression that uses none of its
    // datasets.
    r = Cli({"calc", "--template", Sample("templates/orders_by_client.fr3"), "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("does not exist"), std::string::npos) << r.err;
}

}  // namespace
