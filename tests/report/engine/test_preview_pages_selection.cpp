/*
 * Pins how frxParsePageNumbers expands a selection against a page count, and which texts raise
 * EConvertError instead.
 */
#include <gtest/gtest.h>

#include "platform/exception.h"
#include "report/engine/frx_page_selection.h"

namespace {

TEST(PageSelection, NumbersInTheOrderWritten) {
    struct Case {
        const char* Text;
        int Count;
        std::vector<int> Pages;
    } cases[] = {
        {"", 5, {}},
        {"1,3-5", 6, {1, 3, 4, 5}},
        {"3-", 6, {3, 4, 5, 6}},
        {"4-2", 6, {}},
        {" 2 , 4 ", 6, {2, 4}},
        {"5,1,1", 6, {5, 1, 1}},
        {"7", 6, {7}},
        {"1-1000000000", 3, {1, 2, 3}},
    };
    // Ranges are cut at Count, so 1-1000000000 with 3 pages gives three entries. Order and
    // duplicates survive, as 5,1,1 shows.
    for (const Case& c : cases) EXPECT_EQ(frxParsePageNumbers(c.Text, c.Count), c.Pages) << c.Text;
}

TEST(PageSelection, AnythingButNumbersFails) {
    for (const char* text : {"a", "1,,2", "1-x", "--", ","}) EXPECT_THROW(frxParsePageNumbers(text, 5), EConvertError) << text;
}

}  // namespace
