// Edge cases of the library functions beyond what the reference programs
// print: errors, clamping, long texts and the results left to us.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "platform/date_format.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "platform/number_format.h"
#include "script/lib/lib_convert.h"
#include "script/lib/lib_format.h"
#include "script/lib/lib_mask.h"
#include "script/lib/lib_strings.h"

namespace {

// Built once, at the first call, and shared by reference afterwards. Passing the settings
// explicitly keeps the decimal comma and the day.month.year order of the expected texts
// independent of the machine's locale.
const TFormatSettings& Fs() {
    static const TFormatSettings fs = TFormatSettings::Russian();
    return fs;
}

// Only EConvertError is caught, so a function that raises another type fails the test. The fixed
// answer for a quiet return differs from every expected message, which makes a missing error
// visible.
std::string ErrorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const EConvertError& e) {
        return e.Message();
    }
    return "(no error)";
}

// Two failures are told apart: a placeholder that is malformed or meets the wrong kind of value,
// and one for which no argument is left.
TEST(LibFormat, BadPlaceholdersAndArgumentsRaise) {
    struct Case { const char* fmt; Variant::Array args; const char* error; };
    // A star takes an argument of its own: with {5} the width uses it up and %d finds none, and
    // with {"x", 1} the width is no integer. Kinds are not converted, so %d refuses "1" and True,
    // and %x refuses 1.0.
    const Case cases[] = {
        {"%", {1}, "Format '%' invalid or incompatible with argument"},
        {"%5", {1}, "Format '%5' invalid or incompatible with argument"},
        {"%.", {1}, "Format '%.' invalid or incompatible with argument"},
        {"%-", {1}, "Format '%-' invalid or incompatible with argument"},
        {"%q", {1}, "Format '%q' invalid or incompatible with argument"},
        {"a %d b", {}, "No argument for format 'a %d b'"},
        {"%5:s", {"x"}, "No argument for format '%5:s'"},
        {"%*d", {"x", 1}, "Format '%*d' invalid or incompatible with argument"},
        {"%*d", {5}, "No argument for format '%*d'"},
        {"%d", {"1"}, "Format '%d' invalid or incompatible with argument"},
        {"%d", {true}, "Format '%d' invalid or incompatible with argument"},
        {"%d", {Variant::Null()}, "Format '%d' invalid or incompatible with argument"},
        {"%s", {true}, "Format '%s' invalid or incompatible with argument"},
        {"%s", {2.5}, "Format '%s' invalid or incompatible with argument"},
        {"%f", {"1,5"}, "Format '%f' invalid or incompatible with argument"},
        {"%x", {1.0}, "Format '%x' invalid or incompatible with argument"},
        {"%:d", {1}, "Format '%:d' invalid or incompatible with argument"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf([&] { lib::Format(c.fmt, c.args, Fs()); }), c.error) << c.fmt;
}

TEST(LibFormat, ValuesByKind) {
    struct Case { const char* fmt; Variant::Array args; const char* expected; };
    // The hexadecimal width follows the argument's kind: -1 as a 64-bit integer gives sixteen F,
    // as a plain int eight, and the precision 3 is only a minimum. In "%2:s%0:s%s" the index 2
    // picks "c", 0 picks "a", and the unindexed placeholder continues after it with "b".
    const Case cases[] = {
        {"[%s]", {Variant::Null()}, "[]"},
        {"[%s]", {Variant()}, "[]"},
        {"%s", {WideString(u"wide")}, "wide"},
        {"%.2f", {Currency::FromDouble(12.345)}, "12,35"},  // currency is exact: 12,3450
        {"%m", {Currency::FromDouble(-5)}, "-5,00 \xF0."},
        {"%.1f", {Variant::FromDate(1.25)}, "1,3"},
        {"%u", {int64_t{-1}}, "18446744073709551615"},
        {"%x", {int64_t{-1}}, "FFFFFFFFFFFFFFFF"},
        {"%d", {int64_t{INT64_MIN}}, "-9223372036854775808"},
        {"%p", {255}, "000000FF"},
        {"%.3x", {-1}, "FFFFFFFF"},
        {"%-*d|", {-4, 7}, "7|"},                  // a negative star width counts as none
        {"%2:s%0:s%s", {"a", "b", "c"}, "cab"},     // an index moves the next argument
        {"%%%d%%", {5}, "%5%"},
        {"", {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(lib::Format(c.fmt, c.args, Fs()), c.expected) << c.fmt;
}

TEST(LibFormat, StringArgumentsAreCutTo255Characters) {
    // 300 characters are over the limit and 255 exactly at it. The "|" after the second shows that
    // formatting goes on behind a full-length argument.
    const AnsiString longText(300, 'x');
    EXPECT_EQ(lib::Format("%s", {longText}, Fs()), AnsiString(255, 'x'));
    EXPECT_EQ(lib::Format("%s|", {AnsiString(255, 'y')}, Fs()), AnsiString(255, 'y') + "|");
    // Literal text of the format is not cut.
    EXPECT_EQ(lib::Format(longText + "%d", {1}, Fs()), longText + "1");
}

TEST(LibMask, Layouts) {
    struct Case { const char* mask; const char* value; const char* expected; };
    // The middle field decides whether the value contains the mask's literals. With 0 it does not,
    // so "\\0\\00;0;_" puts two literal zeros before the digit 5. Without the field they are
    // expected in the value: "12:3" fits "00:00" and is filled up with a blank.
    const Case cases[] = {
        {"000;0;_", "12345", "12345"},            // extra characters stay at the end
        {"000", "12345", "123"},                  // but not in a value that holds the literals
        {"!000;0;_", "12345", "12345"},           // or in front when right-aligned
        {"!000;0;_", "", "   "},
        {"", "abc", "abc"},
        {";0", "abc", "abc"},
        {"0\\", "1", "1\\"},                      // a lone escape at the end is a literal
        {"\\0\\00;0;_", "5", "005"},
        {"_0_;0", "7", " 7 "},
        {"<>L>l<L;0;_", "abc", "abc"},
        {"00:00", "12:3", "12:3 "},
        {"00:00", "1234", "12:  "},               // the value lacks the literal: the rest is blank
    };
    for (const Case& c : cases) EXPECT_EQ(lib::FormatMaskText(c.mask, c.value, Fs()), c.expected) << c.mask;
}

// Positions count from 1, and the extreme arguments would overflow if start and count were simply
// added. Copy and Insert move a position before the text to its start, but Delete with such a
// position removes nothing.
TEST(LibStrings, PositionsClamp) {
    EXPECT_EQ(lib::Copy("abc", INT64_MIN, INT64_MAX), "abc");
    EXPECT_EQ(lib::Copy("abc", 2, INT64_MAX), "bc");
    EXPECT_EQ(lib::Copy("abc", INT64_MAX, 1), "");
    AnsiString s = "abc";
    lib::Delete(s, 1, INT64_MAX);
    EXPECT_EQ(s, "");
    s = "abc";
    lib::Delete(s, INT64_MIN, 2);
    EXPECT_EQ(s, "abc");
    s = "abc";
    lib::Insert("X", s, INT64_MIN);
    EXPECT_EQ(s, "Xabc");
    // Works on the "Xabc" left by the previous step, so the order of these two inserts matters.
    lib::Insert("Y", s, INT64_MAX);
    EXPECT_EQ(s, "XabcY");
    EXPECT_EQ(lib::Pos("", ""), 0);
    EXPECT_EQ(lib::Pos("a", ""), 0);
}

// Chr keeps the low byte, so 321 gives 65 and -1 gives 255, and Ord reads a byte as unsigned.
// Growing a text pads it with blanks, and a negative length empties it.
TEST(LibStrings, ChoicesLeftOpen) {
    EXPECT_EQ(lib::Ord(""), 0);
    EXPECT_EQ(lib::Ord("\xFF"), 255);
    EXPECT_EQ(lib::Chr(321), "A");
    EXPECT_EQ(lib::Chr(-1), "\xFF");
    AnsiString s = "ab";
    lib::SetLength(s, 5);
    EXPECT_EQ(s, "ab   ");
    lib::SetLength(s, -3);
    EXPECT_EQ(s, "");
    for (int month : {0, 13, -1, INT_MAX, INT_MIN}) EXPECT_EQ(lib::DaysInMonth(2000, month), 0) << month;
}

// Length counts the elements of an array but the characters of any other value's text, so 12345
// gives 5.
TEST(LibStrings, LengthAndPaths) {
    Variant::Array ten(10, Variant(0));
    EXPECT_EQ(lib::Length(Variant(ten)), 10);
    EXPECT_EQ(lib::Length(Variant(12345)), 5);
    EXPECT_EQ(lib::Length(Variant::Null()), 0);
    EXPECT_EQ(lib::ExtractFilePath("c:\\qrep\\temp.fr3"), "c:\\qrep\\");
    EXPECT_EQ(lib::ExtractFilePath(""), "");
    EXPECT_EQ(lib::NameCase("a\tb"), "A\tb");  // only a blank starts a word
    // The length is passed because the text begins with a zero byte, at which a plain C string
    // would end.
    EXPECT_EQ(lib::Trim(AnsiString("\0x\0", 3)), "x");
}

// The last value of the list is 2^63, one more than the largest 64-bit integer, so it must fail.
// Its negative is exactly the smallest one and is accepted.
TEST(LibConvert, RoundingFailuresRaise) {
    for (double v : {double(NAN), double(INFINITY), -double(INFINITY), 1e19, -1e19, 9223372036854775808.0})
        EXPECT_EQ(ErrorOf([&] { lib::Round(v); }), "Invalid floating point operation") << v;
    EXPECT_EQ(ErrorOf([] { lib::Trunc(NAN); }), "Invalid floating point operation");
    EXPECT_EQ(lib::Round(-9223372036854775808.0), INT64_MIN);
    EXPECT_EQ(lib::Trunc(-0.9), 0);
    // Either sign of zero is accepted for the fraction.
    EXPECT_TRUE(std::signbit(lib::Frac(-2.0)) || lib::Frac(-2.0) == 0);
    EXPECT_TRUE(std::isnan(lib::Frac(INFINITY)));
}

// The messages quote the input unchanged. "1.5" fails only because the settings use a decimal
// comma, and 29 February 2024 is valid because that is a leap year.
TEST(LibConvert, ErrorTextsAndValidity) {
    EXPECT_EQ(ErrorOf([] { lib::StrToInt("x"); }), "'x' is not a valid integer value");
    EXPECT_EQ(ErrorOf([] { lib::StrToFloat("1.5", Fs()); }), "'1.5' is not a valid floating point value");
    EXPECT_EQ(ErrorOf([] { lib::StrToDate("32.01.2024", Fs()); }), "'32.01.2024' is not a valid date");
    EXPECT_EQ(ErrorOf([] { lib::StrToTime("1:60", Fs()); }), "'1:60' is not a valid time");
    EXPECT_EQ(ErrorOf([] { lib::StrToDateTime("05.03.2024 x", Fs()); }), "'05.03.2024 x' is not a valid date and time");
    EXPECT_FALSE(lib::ValidInt(" "));
    EXPECT_FALSE(lib::ValidInt("12a"));
    EXPECT_FALSE(lib::ValidFloat("", Fs()));
    EXPECT_TRUE(lib::ValidDate(Variant::FromDate(EncodeDate(2024, 2, 29)), Fs()));
    EXPECT_FALSE(lib::ValidDate(Variant::Null(), Fs()));
    EXPECT_FALSE(lib::ValidDate(Variant(12), Fs()));
    EXPECT_TRUE(lib::ValidDate(Variant("29.02.2024"), Fs()));
}

}  // namespace

namespace {

// Script text reaches these functions unchecked: any picture or mask either
// gives a text or raises the conversion error, never anything else.
TEST(LibRobustness, ArbitraryPicturesNeverCrash) {
    // The percent sign appears three times so that placeholders come up more often.
    const char alphabet[] = "%%%dsfgxenmpu.*-:0123456789#,;'\"EeE+-yYmMdDhHnNsSzZtTcCaA/!<>\\_Ll9 ";
    // The fixed seed gives the same pictures on every run, so a failure can be repeated.
    uint32_t seed = 12345;
    // A linear congruential generator whose unsigned arithmetic wraps as intended. The low eight
    // bits are dropped because they repeat after few steps.
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    const Variant::Array args = {1, 2.5, "text", int64_t{-7}, Variant::Null(), 3, Currency::FromDouble(4.25)};
    for (int round = 0; round < 50000; ++round) {
        std::string picture;
        // Lengths run from 0 to 23, so the empty picture is tried too.
        const size_t len = next() % 24;
        // The - 1 leaves out the array's terminating zero byte.
        for (size_t i = 0; i < len; ++i) picture += alphabet[next() % (sizeof alphabet - 1)];
        // Only Format may refuse a picture. The three calls after it stand outside the try, so an
        // exception from them fails the test.
        try {
            lib::Format(picture, args, Fs());
        } catch (const EConvertError&) {
        }
        // Covers both signs, from -10000 / 7 to 10000 / 7, mostly with long fractions.
        FormatFloat(picture, static_cast<double>(static_cast<int>(next() % 20001) - 10000) / 7.0, Fs());
        FormatDateTime(picture, static_cast<double>(next() % 3000000) / 37.0, Fs());
        lib::FormatMaskText(picture, "12ab", Fs());
    }
}

}  // namespace
