#include <gtest/gtest.h>

#include <string>

#include "platform/stream.h"
#include "tests/cli/cli_run.h"
#include "tests/support/table_fixture.h"

namespace {

const std::string kHeader = "<?xml version=\"1.0\"?>";

TEST(CliXml, CheckRefusesWhatIsPlainlyBroken) {
    const std::string cases[] = {
        "<a x=\"1>",                       // attribute value never closed
        "<a x=\"1\"><b>",                  // elements never closed
        "<a><!-- comment never closed",
        std::string("<a>\0</a>", 8),       // NUL byte
        "</a>",                            // an end tag for the first element
    };
    for (const std::string& body : cases) {
        CliRun r = Cli({"xml", "check", WriteTempFile("broken.fr3", kHeader + body)});
        EXPECT_EQ(r.status, 1) << body;
        EXPECT_EQ(r.err, "Invalid file format\n") << body;
        r = Cli({"xml", "format", WriteTempFile("broken.fr3", kHeader + body)});
        EXPECT_EQ(r.status, 1) << body;
    }
}

// What format writes, check accepts and format writes again the same (an
// attribute text that begins with a space loses it: nothing reads it).
TEST(CliXml, FormattedFilesReadBack) {
    for (const char* body : {"<a x   ><b/></a>", "<r><b// y=\"1\"/><c /></r>", "<a q ld ld=\"0\"=\"0\"><b/></a>"}) {
        for (bool compact : {false, true}) {
            std::string once = WriteTempFile("once.fr3", "");
            std::vector<std::string> args{"xml", "format", WriteTempFile("in.fr3", kHeader + body), "-o", once};
            if (compact) args.push_back("--compact");
            ASSERT_EQ(Cli(args).status, 0) << body;
            EXPECT_EQ(Cli({"xml", "check", once}).out, "OK\n") << body;
            CliRun again = Cli({"xml", "format", once});
            ASSERT_EQ(again.status, 0);
            CliRun first = Cli({"xml", "format", WriteTempFile("in.fr3", kHeader + body)});
            EXPECT_EQ(again.out, first.out) << body;
        }
    }
}

}  // namespace
