/*
 * Pins the Russian defaults of a freshly constructed TFormatSettings by comparing its text fields
 * with UTF-8 literals converted to code page 1251.
 */
#include <gtest/gtest.h>

#include "platform/locale_settings.h"

namespace {

AnsiString A(std::string_view utf8) { return Utf8ToAnsi(utf8, 1251); }

TEST(FormatSettingsDefaults, RussianTextsAreCp1251) {
    const TFormatSettings fs;
    EXPECT_EQ(fs.LongDateFormat, A("d MMMM yyyy 'г.'"));
    EXPECT_EQ(fs.CurrencyString, A("р."));
    EXPECT_EQ(fs.LongMonthNames[0], A("Январь"));
    EXPECT_EQ(fs.LongMonthNames[11], A("Декабрь"));
    EXPECT_EQ(fs.ShortMonthNames[4], A("май"));
    EXPECT_EQ(fs.LongDayNames[0], A("воскресенье"));
    EXPECT_EQ(fs.ShortDayNames[6], A("Сб"));
    EXPECT_TRUE(fs.TimeAMString.empty());
    // Repeated calls must yield one shared object, not a new copy each time.
    EXPECT_EQ(&FormatSettings(), &FormatSettings());
}

}  // namespace
