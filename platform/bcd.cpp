/*
 * Converts between a packed decimal of up to 64 digits, a 64-bit count of ten-thousandths, a
 * double and plain text. Reading a packed decimal goes through one step that checks it and spreads
 * its nibbles into a digit string, so every reader agrees on what is malformed; the result is then
 * false or a zero, depending on the function. The conversion to double is built on the text form.
 * No state is kept between calls.
 */
#include "platform/bcd.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr int kMaxDigits = 64;

struct Unpacked {
    bool Negative = false;
    int Places = 0;
    std::string Digits;  // all Precision digits, most significant first
};

// Bit 6 is masked out and not reported. On failure u may be partly filled, so callers must drop
// it. A Precision of 0 succeeds with no digits and reads as zero.
bool Unpack(const TBcd& bcd, Unpacked& u) {
    const int precision = bcd.Precision;
    u.Places = bcd.SignSpecialPlaces & 0x3F;
    u.Negative = (bcd.SignSpecialPlaces & 0x80) != 0;
    if (precision > kMaxDigits || u.Places > precision) return false;
    u.Digits.resize(precision);
    for (int i = 0; i < precision; ++i) {
        const uint8_t b = bcd.Fraction[i / 2];
        const int nibble = i % 2 == 0 ? b >> 4 : b & 0x0F;
        if (nibble > 9) return false;
        u.Digits[i] = static_cast<char>('0' + nibble);
    }
    return true;
}

}  // namespace

Currency Currency::FromDouble(double d) {
    if (std::isnan(d)) return {};
    const double scaled = std::round(d * 10000.0);  // halves away from zero
    // As a double this literal rounds to 2^63, one past INT64_MAX, so the test must be >=: casting
    // 2^63 itself is undefined. Infinities end at the limits too.
    constexpr double kLimit = 9223372036854775807.0;
    if (scaled >= kLimit) return {INT64_MAX};
    if (scaled <= -kLimit) return {INT64_MIN};
    return {static_cast<int64_t>(scaled)};
}

bool BCDToCurr(const TBcd& bcd, Currency& out) {
    Unpacked u;
    if (!Unpack(bcd, u)) return false;
    const int intDigits = static_cast<int>(u.Digits.size()) - u.Places;
    // Magnitude in ten-thousandths; the fifth decimal rounds half away from zero.
    unsigned __int128 v = 0;
    for (int i = 0; i < intDigits + 4; ++i) {
        const int digit = i < static_cast<int>(u.Digits.size()) ? u.Digits[i] - '0' : 0;
        v = v * 10 + digit;
        // Up to 68 digits can pass through here, more than 128 bits hold; without this exit a
        // wrapped value could look small enough to accept.
        if (v > (static_cast<unsigned __int128>(1) << 64)) return false;
    }
    // For 1.23456 the loop leaves 12345 and the next digit, 6, lifts it to 12346.
    if (intDigits + 4 < static_cast<int>(u.Digits.size()) && u.Digits[intDigits + 4] >= '5') ++v;
    const auto limit = static_cast<unsigned __int128>(INT64_MAX) + (u.Negative ? 1 : 0);
    if (v > limit) return false;
    out.Value = u.Negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(v)) : static_cast<int64_t>(v);
    return true;
}

TBcd CurrToBCD(Currency c, int precision, int decimals) {
    precision = precision < 1 ? 1 : (precision > kMaxDigits ? kMaxDigits : precision);
    decimals = decimals < 0 ? 0 : (decimals > precision ? precision : decimals);
    const bool negative = c.Value < 0;
    // Negating as unsigned also works for INT64_MIN, whose magnitude does not fit in int64_t.
    uint64_t mag = negative ? 0 - static_cast<uint64_t>(c.Value) : static_cast<uint64_t>(c.Value);
    if (decimals < 4) {
        uint64_t div = 1;
        for (int i = decimals; i < 4; ++i) div *= 10;
        const uint64_t rest = mag % div;
        mag /= div;
        // With two decimals div is 100: 1.2350 is 12350, rest 50 doubles to 100, and 123 becomes
        // 124.
        if (rest * 2 >= div) ++mag;
    }
    std::string digits = std::to_string(mag);
    std::string intPart, fracPart;
    if (decimals <= 4) {
        const int fracLen = decimals;
        // Keeps one digit before the point: 5 with two decimals becomes 005, split into 0 and 05.
        if (static_cast<int>(digits.size()) < fracLen + 1) digits.insert(0, fracLen + 1 - digits.size(), '0');
        intPart = digits.substr(0, digits.size() - fracLen);
        fracPart = digits.substr(digits.size() - fracLen);
    } else {
        if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
        intPart = digits.substr(0, digits.size() - 4);
        fracPart = digits.substr(digits.size() - 4) + std::string(decimals - 4, '0');
    }
    while (intPart.size() > 1 && intPart[0] == '0') intPart.erase(0, 1);
    // Too many integer digits for the precision: widen it rather than lose digits.
    int intRoom = precision - decimals;
    if (static_cast<int>(intPart.size()) > intRoom) {
        precision = std::min(kMaxDigits, static_cast<int>(intPart.size()) + decimals);
        intRoom = precision - decimals;
    }
    if (static_cast<int>(intPart.size()) < intRoom) intPart.insert(0, intRoom - intPart.size(), '0');
    const std::string all = intPart + fracPart;

    TBcd bcd;
    bcd.Precision = static_cast<uint8_t>(precision);
    // A negative amount that rounded to zero loses its sign, so -0.0040 at two decimals is stored
    // as plain zero.
    bcd.SignSpecialPlaces = static_cast<uint8_t>((negative && mag != 0 ? 0x80 : 0) | decimals);
    for (int i = 0; i < precision && i < static_cast<int>(all.size()); ++i) {
        const auto nibble = static_cast<uint8_t>(all[i] - '0');
        bcd.Fraction[i / 2] |= i % 2 == 0 ? static_cast<uint8_t>(nibble << 4) : nibble;
    }
    return bcd;
}

std::string BcdToStr(const TBcd& bcd) {
    Unpacked u;
    if (!Unpack(bcd, u)) return "0";
    const size_t intDigits = u.Digits.size() - u.Places;
    std::string intPart = u.Digits.substr(0, intDigits);
    std::string frac = u.Digits.substr(intDigits);
    while (!intPart.empty() && intPart[0] == '0') intPart.erase(0, 1);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    if (intPart.empty()) intPart = "0";
    std::string s;
    // Tested after stripping zeros, so -0.00 gives 0 while -0.50 gives -0.5.
    if (u.Negative && (intPart != "0" || !frac.empty())) s += '-';
    s += intPart;
    if (!frac.empty()) s += '.' + frac;
    return s;
}

double BcdToDouble(const TBcd& bcd) {
    // Malformed input arrives here as the text 0, so it cannot be told from a real zero.
    const std::string s = BcdToStr(bcd);
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}
