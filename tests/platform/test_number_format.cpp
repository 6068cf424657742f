/*
 * Checks number-to-text and text-to-number conversion against tables of inputs and exact outputs.
 * Each formatting test passes its own TFormatSettings, so the comma, the 0xA0 group separator and
 * the rouble sign come from that object's defaults until a test changes them. Parsing is tested
 * through Try functions, which report failure by their result, and through throwing ones, whose
 * message quotes the rejected text.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/exception.h"
#include "platform/number_format.h"

namespace {

// Literals here are UTF-8 while the formatted results are 1251 bytes, so expected text with
// Cyrillic letters has to be converted before comparing.
AnsiString A(std::string_view utf8) { return Utf8ToAnsi(utf8, 1251); }

TEST(FloatText, FloatToStrTable) {
    const TFormatSettings fs;
    struct Case { double v; const char* expected; };
    // Values are rounded to 15 significant digits before the form is chosen: 999999999999999.9
    // becomes 1E15, while 1e14, with exactly 15 integer digits, stays plain. At the small end
    // 0.00001 is still plain and 9.9e-6 already takes an exponent. Negative zero loses its sign.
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
        {1.5e-5, "0,000015"},
        {9.9e-6, "9,9E-6"},
        {1e-5, "0,00001"},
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
    const AnsiString nb = "\xA0";
    struct Case { double v; TFloatFormat f; int precision, digits; AnsiString expected; };
    // Precision counts significant digits and is applied first: 0.285 is stored slightly below
    // that value, yet 15 digits restore 0.285 and two decimals then give 0,29. For ffExponent, and
    // for ffGeneral once it needs an exponent, the last number is the minimum count of exponent
    // digits, so 12345 with 3 and 2 gives 1,23E04.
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
    // The literal is split after \xA0 because a hex escape would otherwise swallow the digits that
    // follow.
    EXPECT_EQ(CurrToStrF(1234.5, TFloatFormat::ffCurrency, 2, fs), "1\xA0" "234,50 " + rub);
    EXPECT_EQ(CurrToStrF(-0.5, TFloatFormat::ffCurrency, 2, fs), "-0,50 " + rub);
    // Sixteen significant digits survive here, one more than FloatToStr would keep.
    EXPECT_EQ(CurrToStrF(123456789012.3456, TFloatFormat::ffFixed, 4, fs), "123456789012,3456");
    // The general form ignores the digits argument: zero does not cut 0,1 down to 0.
    EXPECT_EQ(CurrToStrF(0.1, TFloatFormat::ffGeneral, 0, fs), "0,1");
    EXPECT_EQ(CurrToStrF(1.23456, TFloatFormat::ffFixed, 4, fs), "1,2346");
    fs.CurrencyString = "$";
    fs.ThousandSeparator = ',';
    fs.DecimalSeparator = '.';
    // Format 0 puts the sign directly before the amount, and negative format 0 replaces the minus
    // with parentheses.
    fs.CurrencyFormat = 0;
    fs.NegCurrFormat = 0;
    EXPECT_EQ(CurrToStrF(1234.5, TFloatFormat::ffCurrency, 2, fs), "$1,234.50");
    EXPECT_EQ(CurrToStrF(-1234.5, TFloatFormat::ffCurrency, 2, fs), "($1,234.50)");
    // Negative format 15 keeps the parentheses but moves the sign behind the amount, after a
    // space.
    fs.NegCurrFormat = 15;
    EXPECT_EQ(CurrToStrF(-1, TFloatFormat::ffCurrency, 0, fs), "(1 $)");
}

TEST(FloatText, FormatFloatPictures) {
    const TFormatSettings fs;
    struct Case { AnsiString picture; double v; AnsiString expected; };
    // A 0 forces a digit and a # drops it when it is not needed, so 0.5 under #.## loses its
    // leading zero. Two integer places before an exponent take two digits: 1234.5 under 00.0E+0
    // becomes 12,3E+2. Sections stand for positive, negative and zero; a filled negative section
    // supplies its own sign, so -2.5 prints as (2,50) without a minus.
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
        {"#,##0.00", 1e20, "1E20"},                  // 18 integer digits and more: general form
        {"0.0", 123456789012345678.0, "1,23456789012346E17"},
        {"#,##0", 1e16, "10\xA0" "000\xA0" "000\xA0" "000\xA0" "000\xA0" "000"},
        {"0E+0 x0#.0,", 1234.5, "1E+3 x0#.0,"},       // after the exponent all is text
        {"0E+0+E+00000", 5, "5E+0+E+00000"},          // its zeros were digit places past the last digit
    };
    for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.picture, c.v, fs), c.expected) << c.picture << " " << c.v;
}

TEST(NumberParsing, Floats) {
    TFormatSettings fs;
    struct Case { const char* text; double value; };
    // Blanks on both sides are accepted, and digits may be absent on one side of the separator.
    const Case ok[] = {{"1,5", 1.5}, {" -2 ", -2}, {"+3,25E2", 325}, {"1e-3", 0.001}, {",5", 0.5}, {"7,", 7}};
    for (const auto& c : ok) {
        double v = 0;
        EXPECT_TRUE(TryStrToFloat(c.text, v, fs)) << c.text;
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
    // A lone separator has no digit, 1e999 overflows a double, and 1.5 fails because the default
    // separator is a comma.
    for (const char* bad : {"", " ", "1.5", "1,5,5", "1e", "e5", "--1", "1 5", "abc", "1e999", ","}) {
        double v;
        EXPECT_FALSE(TryStrToFloat(bad, v, fs)) << bad;
    }
    // Parsing follows the settings passed in, so the accepted and the rejected spelling now change
    // places.
    fs.DecimalSeparator = '.';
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
    // Hexadecimal input fills the 32-bit pattern, which is why $ffffffff is -1 and not an
    // overflow.
    const Case ok[] = {{"0", 0}, {"-17", -17}, {" +42", 42}, {"$FF", 255}, {"$ffffffff", -1},
                       {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN}, {"0x10", 16}};
    for (const auto& c : ok) {
        int32_t v = 0;
        EXPECT_TRUE(TryStrToInt(c.text, v)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    // Unlike the float parser, this one rejects a trailing blank. The two long numbers lie just
    // one step outside the int32_t range.
    for (const char* bad : {"", "-", "$", "2147483648", "-2147483649", "1.0", "12a", "$G", "1 "}) {
        int32_t v;
        EXPECT_FALSE(TryStrToInt(bad, v)) << bad;
    }
    int64_t big;
    // Asserted, not just expected, because the next line reads the value this call stores.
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
