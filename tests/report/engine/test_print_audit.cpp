// Printing holds one built page (or one sheet of pages) at a time.
#include "report/engine/frx_print.h"
#include "tests/report/engine/print_fixture.h"

namespace {

struct CacheCase {
    TfrxPrintMode Mode;
    int MostHeld;  // pages built at once while printing
};

class PrintCache : public PrintTest, public ::testing::WithParamInterface<CacheCase> {};

TEST_P(PrintCache, EveryPageIsDroppedOnceItIsPrinted) {
    MakePages(std::vector<std::pair<double, double>>(4, {148, 210}));
    // The preview had built pages before printing.
    for (int i = 0; i < 4; ++i) ASSERT_NE(Pages->PageAt(i), nullptr);
    ASSERT_GT(Pages->PagesInCacheNow(), 1);
    Report.PrintOptions()->PrintMode = GetParam().Mode;
    Report.PrintOptions()->PrintOnSheet = 9;
    int most = 0;
    TfrxPrintHooks hooks;
    hooks.OnPrintPage = [&](TfrxReportPage*, int) { most = std::max(most, Pages->PagesInCacheNow()); };
    ASSERT_TRUE(frxPrintPreparedPages(*Pages, Printer, hooks));
    EXPECT_FALSE(Printer.Sheets.empty());
    EXPECT_EQ(most, GetParam().MostHeld);
    EXPECT_EQ(Pages->PagesInCacheNow(), 0);
}

// Two half pages share a landscape sheet when joined.
INSTANTIATE_TEST_SUITE_P(Modes, PrintCache,
                         ::testing::Values(CacheCase{pmDefault, 1}, CacheCase{pmScale, 1}, CacheCase{pmSplit, 1},
                                           CacheCase{pmJoin, 2}));

TEST_F(PrintTest, AnInvalidPrinterStillEmptiesTheCacheAndRestoresTheOptions) {
    MakePages(2);
    ASSERT_NE(Pages->PageAt(1), nullptr);
    Printer.Valid = false;
    Report.PrintOptions()->Copies = 0;
    EXPECT_FALSE(frxPrintPreparedPages(*Pages, Printer));
    EXPECT_EQ(Pages->PagesInCacheNow(), 0);
    EXPECT_TRUE(Printer.Sheets.empty());
    EXPECT_EQ(Report.PrintOptions()->Copies, 0);
    EXPECT_EQ(Pages->CopyNo, 0);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], "Printer selected is not valid");
}

}  // namespace
