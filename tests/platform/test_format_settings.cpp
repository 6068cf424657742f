/*
 * Checks the regional settings and the conversions that depend on them: dates, floating-point and
 * currency text, number pictures, and the parsing of numbers and dates. The tests work on settings
 * objects of their own and change fields to see that output and parsing follow. Most are tables of
 * inputs with exact expected texts; rejected input shows either as a false result or as an
 * EConvertError whose message is compared.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/exception.h"
#include "platform/format_settings.h"

namespace {

// Settings hold one byte for each Cyrillic letter, the source file two, so an expected text must
// be converted before it can be equal.
AnsiString A(std::string_view utf8) { return Utf8ToAnsi(utf8, 1251); }

TEST(FormatSettingsDefaults, RussianTextsAreCp1251) {
    const TFormatSettings fs;
    // The quotes are part of the format: they keep the closing letters from being read as picture
    // codes.
    EXPECT_EQ(fs.LongDateFormat, A("d MMMM yyyy 'г.'"));
    EXPECT_EQ(fs.CurrencyString, A("р."));
    // Month names are indexed from 0, and so are day names, with Sunday first. DayOfWeek counts
    // from 1, so its result needs one subtracted before it can index them.
    EXPECT_EQ(fs.LongMonthNames[0], A("Январь"));
    EXPECT_EQ(fs.LongMonthNames[11], A("Декабрь"));
    EXPECT_EQ(fs.ShortMonthNames[4], A("май"));
    EXPECT_EQ(fs.LongDayNames[0], A("воскресенье"));
    EXPECT_EQ(fs.ShortDayNames[6], A("Сб"));
    EXPECT_TRUE(fs.TimeAMString.empty());
    // Both calls must return the same object, otherwise a change made through one reference would
    // not be seen through the next.
    EXPECT_EQ(&FormatSettings(), &FormatSettings());
}

TEST(Dates, EncodeDecodeAroundTheEpochAndTheEnds) {
    struct Case { int y, m, d; double value; int dow; };
    // The rows cover both sides of day 0, the leap day of 2000, which exists because 2000 divides
    // by 400, and the first and last days of the range, years 1 and 9999.
    const Case cases[] = {
        {1899, 12, 30, 0, 7},   {1899, 12, 29, -1, 6},     {1900, 1, 1, 2, 2},
        {2000, 2, 29, 36585, 3}, {2024, 12, 31, 45657, 3}, {1, 1, 1, -693593, 2},
        {9999, 12, 31, 2958465, 6},
    };
    for (const auto& c : cases) {
        TDateTime d;
        ASSERT_TRUE(TryEncodeDate(c.y, c.m, c.d, d)) << c.y;
        EXPECT_EQ(d, c.value);
        int y, m, dd;
        DecodeDate(d, y, m, dd);
        // Folding the three parts into one number, such as 20241231, lets one assertion compare
        // the whole date.
        EXPECT_EQ(y * 10000 + m * 100 + dd, c.y * 10000 + c.m * 100 + c.d);
        EXPECT_EQ(DayOfWeek(d), c.dow) << c.y;
    }
    TDateTime d;
    // Refused in turn are a leap day in a common year, year 0 and month 13.
    EXPECT_FALSE(TryEncodeDate(1900, 2, 29, d));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, d));
    EXPECT_FALSE(TryEncodeDate(2020, 13, 1, d));
    EXPECT_THROW(EncodeDate(2021, 4, 31), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
}

TEST(Dates, NegativeDatesKeepTheTimeAsAbsoluteFraction) {
    // -1.25 is 29 December 1899, 06:00.
    int y, m, d, h, n, s, ms;
    DecodeDate(-1.25, y, m, d);
    DecodeTime(-1.25, h, n, s, ms);
    EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
    EXPECT_EQ(h, 6);
    const TTimeStamp ts = DateTimeToTimeStamp(-1.25);
    // DateDelta is the time stamp's number for day 0, so the whole part -1 lands one below it.
    EXPECT_EQ(ts.Date, DateDelta - 1);
    EXPECT_EQ(ts.Time, 6 * 3600000);
    // On the way back the time has to be subtracted when the day is negative: -1 - 0.25 gives
    // -1.25, while adding it would give -0.75, another day.
    EXPECT_DOUBLE_EQ(TimeStampToDateTime(ts), -1.25);
}

TEST(Dates, TimeStampRoundTrips) {
    for (double v : {0.0, 0.5, 45657.75, -1.25, -693593.0, -693593.999988426, 2958465.5}) {
        const TTimeStamp ts = DateTimeToTimeStamp(v);
        EXPECT_NEAR(TimeStampToDateTime(ts), v, 1e-8) << v;
        TDateTime back;
        // The millisecond count goes on from the stamp just made, so a failure of this line alone
        // points at the second conversion.
        ASSERT_TRUE(TryMSecsToDateTime(TimeStampToMSecs(ts), back)) << v;
        EXPECT_NEAR(back, v, 1e-8) << v;
    }
    EXPECT_EQ(DateTimeToTimeStamp(-693593.0).Date, 1);
    // Day 2 with 1000 ms is 2 * 86400000 + 1000 = 172801000.
    EXPECT_EQ(TimeStampToMSecs({1000, 2}), 2.0 * MSecsPerDay + 1000);
    TDateTime out;
    EXPECT_FALSE(TryMSecsToDateTime(0, out));
    EXPECT_FALSE(TryMSecsToDateTime(MSecsPerDay - 1.0, out));  // day 0
    EXPECT_FALSE(TryMSecsToDateTime(-5.0 * MSecsPerDay, out));
    // Comparisons with NaN come out false, so a plain range check could let it through; it has to
    // be refused all the same.
    EXPECT_FALSE(TryMSecsToDateTime(NAN, out));
    // Exactly one day's worth of milliseconds is day 1, the lowest accepted value, which is 1
    // January of year 1.
    EXPECT_TRUE(TryMSecsToDateTime(MSecsPerDay, out));
    EXPECT_EQ(out, -693593.0);
}

TEST(FormatDateTimeTest, Pictures) {
    const TFormatSettings fs;
    // Tuesday, 5 March 2024, 14:07:09.045
    const TDateTime dt = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
    struct Case { const char* picture; const char* expected; };
    // dddddd expands to LongDateFormat, and t and tt to the short and long time formats, so these
    // rows depend on the default settings. A bare z is not padded, hence "45", while zzz gives
    // "045".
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
    EXPECT_EQ(FormatDateTime("h am/pm", EncodeTime(0, 30, 0, 0), fs), "12 am");
    EXPECT_EQ(FormatDateTime("c", EncodeDate(2024, 3, 5), fs), "05.03.2024");
    // The whole part of -1.25 picks 29 December 1899, and a quarter of a day after its midnight is
    // 06:00.
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn", -1.25, fs), "29.12.1899 06:00");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd", -693593, fs), "0001-01-01");
}

TEST(FormatDateTimeTest, SelfReferencingSettingsDoNotRecurseForever) {
    TFormatSettings fs;
    fs.ShortDateFormat = "ddddd";
    fs.LongDateFormat = "dddddd";
    // c leads to ShortDateFormat, which here is ddddd and so leads back to ShortDateFormat. An
    // expansion without a limit on nesting would exhaust the stack.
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
    EXPECT_NEAR(out, dt, 1e-9);
    // Blanks around the date are skipped, and day and month need no leading zero.
    ASSERT_TRUE(TryStrToDate(" 5.3.2024 ", out, fs));
    EXPECT_EQ(out, EncodeDate(2024, 3, 5));
    ASSERT_TRUE(TryStrToTime("7:05", out, fs));
    EXPECT_NEAR(out, EncodeTime(7, 5, 0, 0), 1e-12);
    // The PM suffix adds twelve hours, so 2:05 becomes 14:05.
    ASSERT_TRUE(TryStrToTime("2:05 PM", out, fs));
    EXPECT_NEAR(out, EncodeTime(14, 5, 0, 0), 1e-12);
    ASSERT_TRUE(TryStrToDateTime("14:07", out, fs));  // time alone
    EXPECT_NEAR(out, EncodeTime(14, 7, 0, 0), 1e-12);
    // For a day before day 0 the parser must move away from zero by the time, giving -1 - 0.25.
    ASSERT_TRUE(TryStrToDateTime("29.12.1899 06:00", out, fs));
    EXPECT_DOUBLE_EQ(out, -1.25);

    for (const char* bad : {"", "31.02.2024", "1.13.2024", "05.03.2024x", "05-03-2024", "25:00", "10:61",
                            "05.03.2024 25:00", "99999999999.1.1"})
        EXPECT_FALSE(TryStrToDateTime(bad, out, fs)) << bad;
    EXPECT_FALSE(TryStrToDate("05.03.2024 10:00", out, fs));
}

TEST(DateStrings, OrderAndTwoDigitYears) {
    TFormatSettings fs;
    TDateTime out;
    // Two typed digits leave the century to be filled in: 24 becomes 2024, while 99 below becomes
    // 1999.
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

    fs.ShortDateFormat = "yyyy/mm/dd";
    fs.DateSeparator = '-';
    ASSERT_TRUE(TryStrToDate("2024-03-05", out, fs));
    EXPECT_EQ(out, EncodeDate(2024, 3, 5));
    fs.ShortDateFormat = "m/d/yyyy";
    fs.DateSeparator = '/';
    // With the month first this is 5 March; read in the default order it would be 3 May.
    ASSERT_TRUE(TryStrToDate("3/5/2024", out, fs));
    EXPECT_EQ(out, EncodeDate(2024, 3, 5));
}

TEST(FloatText, FloatToStrTable) {
    const TFormatSettings fs;
    struct Case { double v; const char* expected; };
    // General text keeps at most fifteen significant digits, so 0.30000000000000004 prints as 0,3
    // and 999999999999999.9 rounds up to 1E15. 1e14 and 0.0001 are still written out, while 1e15
    // and 1e-5 switch to an exponent. Negative zero loses its sign.
    const Case cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-1.5, "-1,5"},
        {0.1, "0,1"},
        {1.0 / 3, "0,333333333333333"},
        {2.0 / 3, "0,666666666666667"},
        {100, "100"},
        {1e14, "100000000000000"},
        {1e15, "1E15"},
        {-1.5e15, "-1,5E15"},
        {1.5e-5, "1,5E-5"},
        {1e-5, "1E-5"},
        {0.0001, "0,0001"},
        {123456789012345678.0, "1,23456789012346E17"},
        {0.30000000000000004, "0,3"},
        {999999999999999.9, "1E15"},
        {1e300, "1E300"},
        {INFINITY, "INF"},
        {-INFINITY, "-INF"},
        {NAN, "NAN"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.v, fs), c.expected) << c.v;
}

TEST(FloatText, FloatToStrFFormats) {
    const TFormatSettings fs;
    // 0xA0 is the no-break space, which separates thousands in the default settings.
    const AnsiString nb = "\xA0";
    struct Case { double v; TFloatFormat f; int precision, digits; AnsiString expected; };
    // Precision counts significant digits. digits counts decimals, but for the exponent form it is
    // the least number of exponent digits: 2 gives E+03, 0 gives E-4. 0.285 is stored slightly
    // below its written value and still gives 0,29, so the rounding goes by decimal digits. A
    // result that rounds to zero drops its minus.
    const Case cases[] = {
        {1234.5678, TFloatFormat::ffFixed, 15, 2, "1234,57"},
        {2.5, TFloatFormat::ffFixed, 15, 0, "3"},           // halves away from zero
        {-2.5, TFloatFormat::ffFixed, 15, 0, "-3"},
        {0.285, TFloatFormat::ffFixed, 15, 2, "0,29"},
        {-0.001, TFloatFormat::ffFixed, 15, 2, "0,00"},
        {0.5, TFloatFormat::ffFixed, 15, 3, "0,500"},
        {1e20, TFloatFormat::ffFixed, 15, 2, "1E20"},
        {1234567.891, TFloatFormat::ffNumber, 15, 2, "1" + nb + "234" + nb + "567,89"},
        {-999.999, TFloatFormat::ffNumber, 15, 2, "-1" + nb + "000,00"},
        {123, TFloatFormat::ffNumber, 15, 0, "123"},
        {1234.5, TFloatFormat::ffExponent, 4, 2, "1,235E+03"},
        {-0.00012, TFloatFormat::ffExponent, 3, 0, "-1,20E-4"},
        {0, TFloatFormat::ffExponent, 2, 1, "0,0E+0"},
        {1234.5, TFloatFormat::ffCurrency, 15, 2, "1" + nb + A("234,50 р.")},
        {-1234.5, TFloatFormat::ffCurrency, 15, 2, "-1" + nb + A("234,50 р.")},
        {1.0 / 3, TFloatFormat::ffGeneral, 4, 0, "0,3333"},
        {12345, TFloatFormat::ffGeneral, 3, 2, "1,23E04"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStrF(c.v, c.f, c.precision, c.digits, fs), c.expected) << c.v << " " << c.expected;
}

TEST(FloatText, CurrencyFormatsFollowSettings) {
    TFormatSettings fs;
    const AnsiString rub = A("р.");
    // The literal is split because a hex escape takes in all hex digits that follow: unsplit,
    // "\xA0234" would be read as a single, far too large escape.
    EXPECT_EQ(CurrToStrF(1234.5, TFloatFormat::ffCurrency, 2, fs), "1\xA0" "234,50 " + rub);
    EXPECT_EQ(CurrToStrF(-0.5, TFloatFormat::ffCurrency, 2, fs), "-0,50 " + rub);
    // Sixteen significant digits have to survive here, one more than general text shows.
    EXPECT_EQ(CurrToStrF(123456789012.3456, TFloatFormat::ffFixed, 4, fs), "123456789012,3456");
    EXPECT_EQ(CurrToStrF(0.1, TFloatFormat::ffGeneral, 0, fs), "0,1");
    // Four decimals are the most an amount keeps, so 1.23456 rounds up in the last of them.
    EXPECT_EQ(CurrToStrF(1.23456, TFloatFormat::ffFixed, 4, fs), "1,2346");
    fs.CurrencyString = "$";
    fs.ThousandSeparator = ',';
    fs.DecimalSeparator = '.';
    // Positive format 0 puts the sign directly before the number, and negative format 0 adds
    // parentheses around that. Negative format 15 below puts the sign last, after a space, inside
    // the parentheses.
    fs.CurrencyFormat = 0;
    fs.NegCurrFormat = 0;
    EXPECT_EQ(CurrToStrF(1234.5, TFloatFormat::ffCurrency, 2, fs), "$1,234.50");
    EXPECT_EQ(CurrToStrF(-1234.5, TFloatFormat::ffCurrency, 2, fs), "($1,234.50)");
    fs.NegCurrFormat = 15;
    EXPECT_EQ(CurrToStrF(-1, TFloatFormat::ffCurrency, 0, fs), "(1 $)");
}

TEST(FloatText, FormatFloatPictures) {
    const TFormatSettings fs;
    struct Case { AnsiString picture; double v; AnsiString expected; };
    // A 0 forces a digit and a # shows one only where needed: 7 under "000" is 007, and 0 under
    // "#" is empty. A comma turns on grouping. Semicolons part the sections for positive, negative
    // and zero values. Two zeros before the point of an exponent picture keep two digits there, so
    // 1234.5 becomes 12,3E+2.
    const Case cases[] = {
        {"0.00", 3.14159, "3,14"},
        {"0.00", -0.004, "0,00"},
        {"#.##", 0.5, ",5"},
        {"#.##", 1, "1"},
        {"0.0#", 1.5, "1,5"},
        {"0.0#", 1.257, "1,26"},
        {"000", 7, "007"},
        {"#", 0, ""},
        {"#,##0.00", 1234567.891, "1\xA0" "234\xA0" "567,89"},
        {"#,##0", -1234, "-1\xA0" "234"},
        {"0", 12345, "12345"},                        // more digits than placeholders
        {"0.00E+00", 1234.5, "1,23E+03"},
        {"0.00e-00", 0.000123, "1,23e-04"},
        {"00.0E+0", 1234.5, "12,3E+2"},
        {"0.0E+0", 0, "0,0E+0"},
        {"'N='0", 5, "N=5"},
        {A("0\" шт.\""), 3, A("3 шт.")},
        {"0.00;(0.00)", -2.5, "(2,50)"},
        {"0.00;(0.00);'zero'", 0, "zero"},
        {"0.00;(0.00);'zero'", 0.001, "zero"},      // rounds to zero
        {"0;;'z'", -3, "-3"},                        // empty negative section uses the first
        {"", 1.5, "1,5"},
        {"0 %", 12, "12 %"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.picture, c.v, fs), c.expected) << c.picture << " " << c.v;
}

TEST(NumberParsing, Floats) {
    TFormatSettings fs;
    struct Case { const char* text; double value; };
    // Digits on one side of the separator are enough, as in ",5" and "7,", while a lone comma is
    // refused below. Blanks around the number are allowed, blanks inside it are not.
    const Case ok[] = {{"1,5", 1.5}, {" -2 ", -2}, {"+3,25E2", 325}, {"1e-3", 0.001}, {",5", 0.5}, {"7,", 7}};
    for (const auto& c : ok) {
        double v = 0;
        EXPECT_TRUE(TryStrToFloat(c.text, v, fs)) << c.text;
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
    // "1.5" fails only because the separator is a comma in these settings, and "1e999" because it
    // exceeds the range of a double.
    for (const char* bad : {"", " ", "1.5", "1,5,5", "1e", "e5", "--1", "1 5", "abc", "1e999", ","}) {
        double v;
        EXPECT_FALSE(TryStrToFloat(bad, v, fs)) << bad;
    }
    fs.DecimalSeparator = '.';
    // After the change of separator the two spellings swap roles: the point parses and the comma
    // throws.
    EXPECT_DOUBLE_EQ(StrToFloat("1.5", fs), 1.5);
    try {
        StrToFloat("1,5", fs);
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'1,5' is not a valid floating point value");
    }
    try {
        StrToFloat(A("один"), fs);
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'один' is not a valid floating point value");  // shown as UTF-8
    }
}

TEST(NumberParsing, Integers) {
    struct Case { const char* text; int32_t value; };
    // $ and 0x introduce hexadecimal, which may fill all 32 bits, so $ffffffff is -1. Decimal text
    // must fit the signed range, which is why 2147483648 is refused. A leading blank is accepted,
    // a trailing one is not.
    const Case ok[] = {{"0", 0}, {"-17", -17}, {" +42", 42}, {"$FF", 255}, {"$ffffffff", -1},
                       {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN}, {"0x10", 16}};
    for (const auto& c : ok) {
        int32_t v = 0;
        EXPECT_TRUE(TryStrToInt(c.text, v)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    for (const char* bad : {"", "-", "$", "2147483648", "-2147483649", "1.0", "12a", "$G", "1 "}) {
        int32_t v;
        EXPECT_FALSE(TryStrToInt(bad, v)) << bad;
    }
    int64_t big;
    // The lowest value is one larger in magnitude than the highest, so a parser that collects a
    // positive int64 and then negates it would fail on this text.
    ASSERT_TRUE(TryStrToInt64("-9223372036854775808", big));
    EXPECT_EQ(big, INT64_MIN);
    EXPECT_FALSE(TryStrToInt64("9223372036854775808", big));
    EXPECT_THROW(StrToInt("x"), EConvertError);
    try {
        StrToInt("12a");
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'12a' is not a valid integer value");
    }
}

}  // namespace

namespace {
// The direct forms of the default pictures agree with the picture language.
TEST(DateText, StandardPicturesMatchFormatDateTime) {
    TFormatSettings fs = TFormatSettings::Russian();
    // 45000.0000001 is 8.64 ms past midnight and 45000.999999 about 86 ms before it. The second
    // part of the sixth group adds one second to noon, where a truncating form would lose that
    // second.
    const double values[] = {0, 0.5, 1, -1.25, 45000, 45000.999999, 45000.0000001, 2958465.99999, -693593,
                             36526.5 + 1.0 / 86400, 0.99999999, 12.000011574};
    for (double v : values) {
        for (char kind : {'d', 't', 'c'}) {
            // These are the pictures that the kinds d, t and c stand for under the Russian
            // settings, so a change of those defaults would have to be made here as well.
            const char* picture = kind == 'd' ? "dd.mm.yyyy" : kind == 't' ? "h:mm:ss" : "c";
            AnsiString out = "x";
            ASSERT_TRUE(AppendStandardDateTime(out, v, kind, fs));
            // The "x" in front must still be there, as the function adds to text the caller
            // already has.
            EXPECT_EQ(out, "x" + FormatDateTime(picture, v, fs)) << v << " " << kind;
        }
    }
    fs.ShortDateFormat = "yyyy-mm-dd";
    AnsiString out;
    EXPECT_FALSE(AppendStandardDateTime(out, 1, 'd', fs));
    // On refusal the output stays empty, so a caller can fall back to FormatDateTime without
    // clearing anything.
    EXPECT_TRUE(out.empty());
}
}  // namespace
