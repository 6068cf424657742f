/*
 * Checks turning TDateTime values into text and back. A date is a day count whose fraction is the
 * time, and each test passes in its own TFormatSettings. Pictures are formatted and compared with
 * known texts, texts are parsed and compared with encoded dates, and bad texts must be refused.
 * The last test holds the direct standard forms against FormatDateTime.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/date_format.h"

namespace {

// Literals here are UTF-8 while formatted text is in code page 1251, so expected texts are
// converted before they are compared.
AnsiString A(std::string_view utf8) { return Utf8ToAnsi(utf8, 1251); }

TEST(FormatDateTimeTest, Pictures) {
    const TFormatSettings fs;
    // Tuesday, 5 March 2024, 14:07:09.045
    const TDateTime dt = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
    struct Case { const char* picture; const char* expected; };
    // Repeating a letter picks its form: d is the bare day, dd pads it, ddd and dddd name the
    // weekday. A slash prints the date separator, here a dot. Quoted text is copied, and an
    // unclosed quote runs to the end. An empty picture acts like c.
    const Case cases[] = {
        {"d.m.yy", "5.3.24"},
        {"dd/mm/yyyy", "05.03.2024"},
        {"ddd dddd", "Вт вторник"},
        {"ddddd", "05.03.2024"},
        {"dddddd", "5 Март 2024 г."},
        {"mmm mmmm", "мар Март"},
        {"h:n:s", "14:7:9"},
        {"hh:mm:ss.zzz", "14:07:09.045"},
        {"hh mm", "14 07"},           // m after h means minutes
        {"mm hh", "03 14"},
        {"z", "45"},
        {"t|tt", "14:07|14:07:09"},
        {"h am/pm", "2 pm"},
        {"hh AM/PM", "02 PM"},
        {"h a/p", "2 p"},
        {"'d' \"mm\" d", "d mm 5"},
        {"yyyy'unterminated", "2024unterminated"},
        {"c", "05.03.2024 14:07:09"},
        {"", "05.03.2024 14:07:09"},
        {"[x]", "[x]"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.picture, dt, fs), A(c.expected)) << c.picture;
    // The hour after midnight reads 12, not 0, on the twelve-hour clock.
    EXPECT_EQ(FormatDateTime("h am/pm", EncodeTime(0, 30, 0, 0), fs), "12 am");
    // With a zero fraction, c leaves the time out.
    EXPECT_EQ(FormatDateTime("c", EncodeDate(2024, 3, 5), fs), "05.03.2024");
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn", -1.25, fs), "29.12.1899 06:00");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd", -693593, fs), "0001-01-01");
}

// ddddd stands for ShortDateFormat and dddddd for LongDateFormat, so both settings expand to
// themselves here. Formatting must come to an end without throwing; the resulting text is not
// checked.
TEST(FormatDateTimeTest, SelfReferencingSettingsDoNotRecurseForever) {
    TFormatSettings fs;
    fs.ShortDateFormat = "ddddd";
    fs.LongDateFormat = "dddddd";
    EXPECT_NO_THROW(FormatDateTime("c dddddd", 1000.5, fs));
}

TEST(DateStrings, ToAndFromText) {
    const TFormatSettings fs;
    const TDateTime dt = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0);
    EXPECT_EQ(DateToStr(dt, fs), "05.03.2024");
    EXPECT_EQ(TimeToStr(dt, fs), "14:07:09");
    EXPECT_EQ(DateTimeToStr(dt, fs), "05.03.2024 14:07:09");
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5), fs), "05.03.2024");

    TDateTime out;
    ASSERT_TRUE(TryStrToDateTime("05.03.2024 14:07:09", out, fs));
    // Adding date and time rounds in floating point, so a difference of 1e-9 day, about 0.09 ms,
    // is allowed.
    EXPECT_NEAR(out, dt, 1e-9);
    ASSERT_TRUE(TryStrToDate(" 5.3.2024 ", out, fs));
    EXPECT_EQ(out, EncodeDate(2024, 3, 5));
    ASSERT_TRUE(TryStrToTime("7:05", out, fs));
    EXPECT_NEAR(out, EncodeTime(7, 5, 0, 0), 1e-12);
    ASSERT_TRUE(TryStrToTime("2:05 PM", out, fs));
    EXPECT_NEAR(out, EncodeTime(14, 5, 0, 0), 1e-12);
    ASSERT_TRUE(TryStrToDateTime("14:07", out, fs));  // time alone
    EXPECT_NEAR(out, EncodeTime(14, 7, 0, 0), 1e-12);
    ASSERT_TRUE(TryStrToDateTime("29.12.1899 06:00", out, fs));
    EXPECT_DOUBLE_EQ(out, -1.25);

    // Refused are impossible days and months, trailing letters, a separator other than the
    // configured one, hour 25, minute 61, and a number too long for a 32-bit int.
    for (const char* bad : {"", "31.02.2024", "1.13.2024", "05.03.2024x", "05-03-2024", "25:00", "10:61",
                            "05.03.2024 25:00", "99999999999.1.1"})
        EXPECT_FALSE(TryStrToDateTime(bad, out, fs)) << bad;
    // A valid time after the date is still too much for the date-only parser.
    EXPECT_FALSE(TryStrToDate("05.03.2024 10:00", out, fs));
}

TEST(DateStrings, OrderAndTwoDigitYears) {
    TFormatSettings fs;
    TDateTime out;
    ASSERT_TRUE(TryStrToDate("05.03.24", out, fs));
    EXPECT_EQ(out, EncodeDate(2024, 3, 5));
    int y, m, d;
    DecodeDate(out, y, m, d);
    ASSERT_TRUE(TryStrToDate("1.2.99", out, fs));
    DecodeDate(out, y, m, d);
    EXPECT_EQ(y, 1999);
    ASSERT_TRUE(TryStrToDate("1.2.0024", out, fs));  // four digits typed: taken as is
    DecodeDate(out, y, m, d);
    EXPECT_EQ(y, 24);

    // The order of the parts comes from the picture, while its slashes stand for DateSeparator.
    // That is why the text to parse has dashes.
    fs.ShortDateFormat = "yyyy/mm/dd";
    fs.DateSeparator = '-';
    ASSERT_TRUE(TryStrToDate("2024-03-05", out, fs));
    EXPECT_EQ(out, EncodeDate(2024, 3, 5));
    fs.ShortDateFormat = "m/d/yyyy";
    fs.DateSeparator = '/';
    ASSERT_TRUE(TryStrToDate("3/5/2024", out, fs));
    EXPECT_EQ(out, EncodeDate(2024, 3, 5));
}

// The direct forms of the default pictures agree with the picture language.
TEST(DateText, StandardPicturesMatchFormatDateTime) {
    TFormatSettings fs = TFormatSettings::Russian();
    // Several values sit just beside midnight, where rounding may carry into the next day:
    // 0.99999999 is 0.864 ms before it. Both forms must carry alike.
    const double values[] = {0, 0.5, 1, -1.25, 45000, 45000.999999, 45000.0000001, 2958465.99999, -693593,
                             36526.5 + 1.0 / 86400, 0.99999999, 12.000011574};
    for (double v : values) {
        for (char kind : {'d', 't', 'c'}) {
            const char* picture = kind == 'd' ? "dd.mm.yyyy" : kind == 't' ? "h:mm:ss" : "c";
            // Starting with "x" shows that the function appends and does not overwrite.
            AnsiString out = "x";
            ASSERT_TRUE(AppendStandardDateTime(out, v, kind, fs));
            EXPECT_EQ(out, "x" + FormatDateTime(picture, v, fs)) << v << " " << kind;
        }
    }
    fs.ShortDateFormat = "yyyy-mm-dd";
    AnsiString out;
    // With another date format there is no direct form: the result is false and nothing is
    // written.
    EXPECT_FALSE(AppendStandardDateTime(out, 1, 'd', fs));
    EXPECT_TRUE(out.empty());
}

}  // namespace
