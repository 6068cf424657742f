/*
 * Checks packed decimal numbers against text, double and Currency, where Currency is a 64-bit
 * count of ten-thousandths. Pack builds a TBcd by hand, so the decoders BcdToStr, BCDToCurr and
 * BcdToDouble are first tested without relying on the encoder CurrToBCD; a round trip then joins
 * the two directions. Malformed values come last: BCDToCurr reports them by returning false, while
 * the text and double forms give zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/bcd.h"

namespace {

// Packs a digit string ("12345", no sign or point) with the given places.
TBcd Pack(const char* digits, int places, bool negative = false) {
    // The loop below ORs digits into Fraction, so this counts on a default-constructed TBcd
    // starting with zero bytes.
    TBcd b;
    const int n = static_cast<int>(std::strlen(digits));
    b.Precision = static_cast<uint8_t>(n);
    // The top bit is the sign and the low six bits are the decimal places, so places must stay
    // below 64. Two places and a minus give 0x82.
    b.SignSpecialPlaces = static_cast<uint8_t>((negative ? 0x80 : 0) | places);
    for (int i = 0; i < n; ++i) {
        const auto d = static_cast<uint8_t>(digits[i] - '0');
        // Two digits share a byte, the earlier one in the high nibble: "123" becomes 0x12, 0x30.
        b.Fraction[i / 2] |= i % 2 == 0 ? static_cast<uint8_t>(d << 4) : d;
    }
    return b;
}

// 0.00005 is half of the smallest unit and so rounds to 1. NaN becomes 0, and 1e30 stops at the
// largest int64 instead of overflowing.
TEST(CurrencyTest, FromDoubleRoundsHalfAwayFromZero) {
    EXPECT_EQ(Currency::FromDouble(1.5).Value, 15000);
    EXPECT_EQ(Currency::FromDouble(0.00005).Value, 1);
    EXPECT_EQ(Currency::FromDouble(-0.00005).Value, -1);
    EXPECT_EQ(Currency::FromDouble(0.00004).Value, 0);
    EXPECT_EQ(Currency::FromDouble(-12.34567).Value, -123457);
    EXPECT_EQ(Currency::FromDouble(NAN).Value, 0);
    EXPECT_EQ(Currency::FromDouble(1e30).Value, INT64_MAX);
    EXPECT_DOUBLE_EQ(Currency{-25000}.ToDouble(), -2.5);
}

TEST(BcdTest, DecodesPackedDigits) {
    struct Case { TBcd bcd; const char* text; int64_t curr; };
    const Case cases[] = {
        {Pack("12345", 2), "123.45", 1234500},
        {Pack("12345", 2, true), "-123.45", -1234500},
        {Pack("0012300", 4), "1.23", 12300},
        {Pack("7", 0), "7", 70000},
        {Pack("00005", 5), "0.00005", 1},          // fifth decimal rounds half away from zero
        {Pack("00004", 5), "0.00004", 0},
        {Pack("000", 1, true), "0", 0},          // negative zero prints as zero
        {TBcd{}, "0", 0},                        // precision 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BcdToStr(c.bcd), c.text);
        Currency cur;
        ASSERT_TRUE(BCDToCurr(c.bcd, cur)) << c.text;
        EXPECT_EQ(cur.Value, c.curr) << c.text;
    }
    EXPECT_DOUBLE_EQ(BcdToDouble(Pack("12345", 2, true)), -123.45);
}

TEST(BcdTest, CurrencyRoundTrips) {
    // INT64_MIN has no positive counterpart in int64, so an encoder that simply negated the value
    // would overflow there.
    for (int64_t v : {int64_t{0}, int64_t{1}, int64_t{-1}, int64_t{15000}, int64_t{-1234567891234},
                      INT64_MAX, INT64_MIN}) {
        const TBcd b = CurrToBCD(Currency{v});
        // The default layout, 32 digits with 4 places, has room for the 19 digits of an int64, so
        // no value is rounded.
        EXPECT_EQ(b.Precision, 32);
        EXPECT_EQ(b.SignSpecialPlaces & 0x3F, 4);
        Currency back;
        ASSERT_TRUE(BCDToCurr(b, back)) << v;
        EXPECT_EQ(back.Value, v);
    }
    EXPECT_EQ(BcdToStr(CurrToBCD(Currency{-15000})), "-1.5");
    // Two places turn 1.2345 into 1.23 and 1.2355 into 1.24. Six places only add zeros, which the
    // text drops.
    EXPECT_EQ(BcdToStr(CurrToBCD(Currency{12345}, 10, 2)), "1.23");
    EXPECT_EQ(BcdToStr(CurrToBCD(Currency{12355}, 10, 2)), "1.24");
    EXPECT_EQ(BcdToStr(CurrToBCD(Currency{10000}, 10, 6)), "1");
    // A precision too small for the value grows instead of dropping digits.
    EXPECT_EQ(BcdToStr(CurrToBCD(Currency{123456780000}, 4, 2)), "12345678");
}

TEST(BcdTest, MalformedOrTooLargeInputIsRejected) {
    TBcd badNibble = Pack("12", 0);
    // The low nibble, 0xA, is not a decimal digit.
    badNibble.Fraction[0] = 0x1A;
    TBcd tooLong;
    tooLong.Precision = 65;
    TBcd placesOverPrecision = Pack("12", 0);
    // Three places on a two-digit number: the decimals may not outnumber the digits.
    placesOverPrecision.SignSpecialPlaces = 3;
    // Scaled by 10000 this needs 20 digits, past the int64 limit of about 9.2e18.
    TBcd overflow = Pack("9999999999999999", 0);  // 16 integer digits
    for (const TBcd& b : {badNibble, tooLong, placesOverPrecision, overflow}) {
        Currency c;
        EXPECT_FALSE(BCDToCurr(b, c));
    }
    EXPECT_EQ(BcdToStr(badNibble), "0");
    EXPECT_EQ(BcdToDouble(tooLong), 0);
    // Nibbles past the precision are not looked at.
    TBcd trailing = Pack("1", 0);
    trailing.Fraction[0] |= 0x0F;
    EXPECT_EQ(BcdToStr(trailing), "1");
    // 64 digits, the largest precision, still decodes as text.
    TBcd wide = Pack("1234567890123456789012345678901234567890123456789012345678901234", 60);
    EXPECT_EQ(BcdToStr(wide), "1234.567890123456789012345678901234567890123456789012345678901234");
}

}  // namespace
