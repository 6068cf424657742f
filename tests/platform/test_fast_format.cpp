// The buffer forms of the number, date and code-page conversions must give
// exactly the texts of the general functions they stand in for.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "platform/format_settings.h"

namespace {

// The seeded character is cut off again. Had AppendFloatGeneral overwritten the buffer, the
// returned text would lack its own first character.
std::string General(double v, int precision, const TFormatSettings& fs) {
    TCharBuffer b;
    b.Append("<");  // appends after what is there
    AppendFloatGeneral(b, v, precision, fs);
    return std::string(b.View().substr(1));
}

std::string Currency(double v, int precision, int digits, const TFormatSettings& fs) {
    TCharBuffer b;
    AppendFloatCurrency(b, v, precision, digits, fs);
    return std::string(b.View());
}

// Copying the bytes is the well-defined way to reinterpret them. Random bits reach subnormals,
// infinities and NaNs, which ordinary arithmetic on random numbers seldom gives.
double FromBits(uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Values where digit generation and rounding go wrong first.
std::vector<double> AwkwardDoubles() {
    const double inf = std::numeric_limits<double>::infinity();
    // 1.005 and 2.675 are stored slightly below their written values, so rounding them to two
    // decimals shows whether binary or decimal digits decide. 1e15 and 1e-5 lie where
    // fifteen-digit general text turns to an exponent. 5e-324 is the smallest positive double.
    std::vector<double> v = {0.0, -0.0, 1.0, -1.0, 0.1, 0.2, 0.3, 0.1 + 0.2, 1.0 / 3, 2.0 / 3, -1.0 / 7,
                             0.5, 2.5, 1.25, 0.005, 0.015, 1.005, 2.675, -0.005, 0.0049999999999999999,
                             999.995, 1234.565, 99999.995, 0.9999999999999999, 9.999999999999999e22,
                             1e-4, 1e-5, 0.00012345, 9.99999e-5, 1e14, 1e15, 1e16, 1e17, 1e18, 1e21, 1e22,
                             999999999999999.0, 999999999999999.4, 999999999999999.5, 9999999999999998.0,
                             123456789012345678.0, 1234567890123456.75, 123456789012.345, -123456.789,
                             4503599627370496.5, 9007199254740993.0, 5e-324, 2.2250738585072014e-308,
                             2.225073858507201e-308, DBL_MAX, -DBL_MAX, DBL_MIN, 1e-11, 1e-12, 3e-11,
                             std::nan(""), inf, -inf, 14285.714285714286, 7142.857142857143, 0.14285714285714285,
                             299792.458, 6.02214076e23, 1.602176634e-19, 4.35, 4.345, 8.675, 1.0000000000000002,
                             0.7999999999999999, 1.9999999999999998, 1e23, 8.41e21, 5.0e-5, 1.5e-5};
    // Powers of two and ten, and their neighbours.
    for (int e = -1074; e <= 1023; e += 7) v.push_back(std::ldexp(1.0, e));
    for (int e = -20; e <= 25; ++e) {
        const double p = std::pow(10.0, e);
        v.push_back(p);
        // The neighbours of a power of ten have one digit more or less before the point until
        // rounding carries them over.
        v.push_back(std::nextafter(p, 0.0));
        v.push_back(std::nextafter(p, inf));
        // Five times a power of ten is half of the next power, so it lands on or next to a
        // rounding tie.
        v.push_back(-p * 5);
    }
    return v;
}

TEST(FastFormat, FloatGeneralMatchesFloatToStrF) {
    TFormatSettings fs = TFormatSettings::Russian();
    TFormatSettings dot = fs;
    dot.DecimalSeparator = '.';
    // 0 and 25 lie outside the range of 1 to 18 that the random part draws from; the two functions
    // must agree there too.
    const int precisions[] = {15, 1, 2, 7, 12, 14, 16, 17, 18, 0, 25};
    for (TFormatSettings* s : {&fs, &dot})
        for (double v : AwkwardDoubles())
            for (int p : precisions)
                ASSERT_EQ(General(v, p, *s), FloatToStrF(v, TFloatFormat::ffGeneral, p, 0, *s)) << v << " precision " << p;

    // Every kind of double, and the decimals grids hold.
    std::mt19937_64 rng(20240611);
    // The fixed seed makes a failure repeatable. By turns the value is a raw bit pattern, a number
    // divided by seven with a long fraction, or a whole number divided by a power of ten up to
    // 1e11.
    for (int i = 0; i < 60000; ++i) {
        const double v = i % 3 == 0 ? FromBits(rng())
                         : i % 3 == 1 ? static_cast<double>(rng() % 100000000) / 7.0 * (i % 2 ? 1 : -1)
                                      : static_cast<double>(static_cast<int64_t>(rng() % 2000000000) - 1000000000) /
                                            std::pow(10.0, static_cast<double>(rng() % 12));
        // One value in five gets a random precision from 1 to 18, the others the usual 15.
        const int p = i % 5 == 0 ? static_cast<int>(rng() % 18) + 1 : 15;
        ASSERT_EQ(General(v, p, fs), FloatToStrF(v, TFloatFormat::ffGeneral, p, 0, fs)) << v << " precision " << p;
    }
}

TEST(FastFormat, FloatCurrencyMatchesFloatToStrF) {
    TFormatSettings fs = TFormatSettings::Russian();
    std::vector<double> values = AwkwardDoubles();
    std::mt19937_64 rng(77);
    // Whole cents from -1000000.00 to 999999.99, the kind of amount that should print without
    // stray digits.
    for (int i = 0; i < 2000; ++i) values.push_back(static_cast<double>(static_cast<int64_t>(rng() % 200000000) - 100000000) / 100.0);
    for (int i = 0; i < 500; ++i) values.push_back(FromBits(rng()));
    for (double v : values)
        for (int digits : {2, 0, 1, 4, 18})
            ASSERT_EQ(Currency(v, 15, digits, fs), FloatToStrF(v, TFloatFormat::ffCurrency, 15, digits, fs))
                << v << " digits " << digits;

    // Every sign placement, without separators and with a long sign.
    fs.ThousandSeparator = 0;
    fs.CurrencyString = "EUR";
    fs.DecimalSeparator = '.';
    // Sixteen negative and four positive layouts are paired, 64 combinations, so a layout that
    // reads the wrong setting shows up.
    for (int neg = 0; neg < 16; ++neg)
        for (int pos = 0; pos < 4; ++pos) {
            fs.NegCurrFormat = static_cast<uint8_t>(neg);
            fs.CurrencyFormat = static_cast<uint8_t>(pos);
            // -0.004 rounds to zero at two decimals, which tests whether the minus survives. -1e20
            // has 21 digits before the point, more than the precisions used here.
            for (double v : {-1234567.891, 1234567.891, -0.004, 0.0, -0.0, 5e-7, -1e20})
                for (int p : {15, 3, 18})
                    ASSERT_EQ(Currency(v, p, 2, fs), FloatToStrF(v, TFloatFormat::ffCurrency, p, 2, fs))
                        << v << " formats " << neg << "/" << pos << " precision " << p;
        }
}

// A calendar counted day by day decides the dates, year 1 to past 9999.
TEST(FastFormat, DayNumbersDecodeAsACalendarCounts) {
    int y = 1, m = 1, d = 1;
    const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The expected date moves on by one day per step, so it owes nothing to the formula under
    // test. Year 9999 ends on day 3652059, well inside the loop.
    for (int32_t n = 1; n <= 3700000; ++n) {
        int yy, mm, dd;
        DecodeDayNumber(n, yy, mm, dd);
        ASSERT_TRUE(yy == y && mm == m && dd == d) << n << ": " << yy << "-" << mm << "-" << dd;
        // IsLeapYear is the one platform function the calendar leans on, so a mistake in it would
        // shift the expected dates too.
        const int len = days[m - 1] + (m == 2 && IsLeapYear(y) ? 1 : 0);
        if (++d > len) {
            d = 1;
            if (++m > 12) { m = 1; ++y; }
        }
    }
    // Far days: their year starts on the day the year count says.
    auto yearStart = [](int64_t year) {  // day number of 1 January
        // Counts the days of the p full years before, plus one. For year 5, p is 4: 1460 + 1 - 0 +
        // 0 + 1 = 1462.
        const int64_t p = year - 1;
        return p * 365 + p / 4 - p / 100 + p / 400 + 1;
    };
    // Year 5000000 starts near day 1.83 billion, which still fits the int32 that DecodeDayNumber
    // takes.
    for (int64_t year : {10000, 12345, 99999, 123456, 287000, 5000000}) {
        int yy, mm, dd;
        DecodeDayNumber(static_cast<int32_t>(yearStart(year)), yy, mm, dd);
        EXPECT_TRUE(yy == year && mm == 1 && dd == 1) << year;
        // One day earlier must be 31 December, which catches a decoder that is off by one at the
        // turn of the year.
        DecodeDayNumber(static_cast<int32_t>(yearStart(year) - 1), yy, mm, dd);
        EXPECT_TRUE(yy == year - 1 && mm == 12 && dd == 31) << year;
    }
    int yy, mm, dd;
    // Day 1 is the first with a date; lower numbers decode to zeros in all three parts.
    for (int32_t n : {0, -1, INT32_MIN}) {
        DecodeDayNumber(n, yy, mm, dd);
        EXPECT_TRUE(yy == 0 && mm == 0 && dd == 0) << n;
    }
    // The largest int32 falls in about year 5.88 million; an overflow inside the decoder would
    // give a smaller or negative year.
    DecodeDayNumber(INT32_MAX, yy, mm, dd);
    EXPECT_GT(yy, 5000000);
}

TEST(FastFormat, StandardDateTimesMatchTheirPictures) {
    TFormatSettings fs = TFormatSettings::Russian();
    // -693593 is the first day of year 1 and the next two values lie before it. 1e15 is beyond any
    // int32 day number, and the last value is half a millisecond.
    std::vector<double> values = {0.0, 0.75, -0.25, -1.5, -700.25, 1.0, 45000.5, 45000.99999999, 45000.999999999,
                                  -693593.0, -693594.0, -693595.5, 2958465.0, 2958465.99998, 1e7 + 0.5, -1e7,
                                  1e15, -1e15, std::nan(""), 36526.000011574, 0.5 / 86400000.0};
    std::mt19937_64 rng(5);
    for (int i = 0; i < 20000; ++i) values.push_back(static_cast<double>(rng() % 6000000) / 1000.0 - 1000.0);
    // The direct form must take the separator from the settings, as the picture language does,
    // even when it is a zero character.
    for (char separator : {':', '\0', '-'}) {
        fs.TimeSeparator = separator;
        for (double v : values) {
            for (char kind : {'d', 't', 'c'}) {
                ASSERT_TRUE(IsStandardDateTime(kind, fs));
                TCharBuffer b;
                AppendStandardDateTime(b, v, kind, fs);
                const char* picture = kind == 'd' ? "dd.mm.yyyy" : kind == 't' ? "h:mm:ss" : "c";
                ASSERT_EQ(std::string(b.View()), FormatDateTime(picture, v, fs)) << v << " " << kind;
            }
        }
    }
    fs.ShortDateFormat = "yyyy-mm-dd";
    EXPECT_FALSE(IsStandardDateTime('d', fs));
    // A new date format rules out the direct d form but leaves t alone. Once the time format
    // changes as well, t and c are refused.
    EXPECT_TRUE(IsStandardDateTime('t', fs));
    fs.LongTimeFormat = "hh:nn";
    EXPECT_FALSE(IsStandardDateTime('t', fs));
    EXPECT_FALSE(IsStandardDateTime('c', fs));
}

TEST(FastFormat, WideToAnsiToMatchesWideToAnsi) {
    // Non-ASCII characters stand at different offsets, so a shortcut for runs of ASCII has to stop
    // in the right place. Lone surrogates and pairs are included, and the explicit lengths keep
    // the embedded zero that a plain literal would end at.
    const std::u16string texts[] = {
        u"", u"a", u"abcd", u"abcdefghij", u"Жук", u"Иванов Пётр", u"x Ж y", u"abcЖ", u"Жabcdefgh",
        u"€‰«»№", u"中文 text", u"\U0001F600", u"a\U0001F600b", std::u16string(1, u'\xD800'),
        std::u16string(u"\xDC00x", 2), std::u16string(u"a\0b", 3), u"\u0098\u00A0\u00FF", u"ÄÖÜ äöü ß",
        std::u16string(300, u'ж') + u"tail"};
    for (int cp : {1251, 1252}) {
        SetAnsiCodePage(cp);
        for (const std::u16string& w : texts) {
            // Both code pages are single-byte, so one byte for each UTF-16 unit is room enough.
            // The returned end decides how much is compared, and the filler after it is ignored.
            std::string out(w.size() + 1, '#');
            char* end = WideToAnsiTo(w, out.data());
            ASSERT_EQ(std::string(out.data(), end), WideToAnsi(w)) << cp << " " << WideToUtf8(w);
        }
    }
    // The code page is global state: left at 1252, it would change the results of later tests.
    SetAnsiCodePage(1251);
}

TEST(FastFormat, CharBufferGrowsKeepingItsText) {
    TCharBuffer b;
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        // Lengths run from 0 to 39, so empty appends occur too, and the text grows to about
        // 100,000 characters.
        const std::string piece(static_cast<size_t>(i % 40), static_cast<char>('a' + i % 26));
        b.Append(piece);
        b.Append('|');
        expected += piece + '|';
    }
    EXPECT_EQ(std::string(b.View()), expected);
    // The first pieces are empty and "b", so what stays is "|b|".
    b.Truncate(3);
    EXPECT_EQ(std::string(b.View()), expected.substr(0, 3));
    b.Clear();
    EXPECT_EQ(b.Size(), 0u);
}

}  // namespace

namespace {
// Seven characters fit the eight bytes lent by the caller, and Data still points at them. Nine do
// not, so the text has to move to other memory with its beginning intact, and the buffer must stay
// usable after Clear.
TEST(FastFormat, CharBufferOnCallerBytesMovesOutWhenFull) {
    char small[8];
    TCharBuffer b(small, sizeof small);
    b.Append("1234567");
    EXPECT_EQ(b.Data(), small);
    b.Append("89");  // past the caller's bytes
    EXPECT_NE(b.Data(), small);
    EXPECT_EQ(std::string(b.View()), "123456789");
    b.Clear();
    b.Append('x');
    EXPECT_EQ(std::string(b.View()), "x");
}
}  // namespace
