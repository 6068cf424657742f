// The exact decimal fast path: the digits ToDecimal gives, computed in
// integer arithmetic for the doubles where that is exact. Defined in the
// header so that the number texts compile it with their own code: grid
// exports format a number per cell.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/decimal.h"

namespace fast_decimal_detail {

inline constexpr uint64_t kPow10[19] = {1ULL,
                                 10ULL,
                                 100ULL,
                                 1000ULL,
                                 10000ULL,
                                 100000ULL,
                                 1000000ULL,
                                 10000000ULL,
                                 100000000ULL,
                                 1000000000ULL,
                                 10000000000ULL,
                                 100000000000ULL,
                                 1000000000000ULL,
                                 10000000000000ULL,
                                 100000000000000ULL,
                                 1000000000000000ULL,
                                 10000000000000000ULL,
                                 100000000000000000ULL,
                                 1000000000000000000ULL};

constexpr std::array<uint64_t, 28> Pow5Table() {
    std::array<uint64_t, 28> t{};
    uint64_t v = 1;
    for (size_t i = 0; i < t.size(); ++i, v *= 5) t[i] = v;
    return t;
}
inline constexpr std::array<uint64_t, 28> kPow5 = Pow5Table();

// The 17 significant digits of a > 0, correctly rounded, as an integer in
// [1e16, 1e17), with the decimal exponent of the first digit. a = m * 2^e2
// times 10^k = m * 5^k * 2^(e2 + k) is exact in 128 bits for 0 <= k <= 27,
// which covers 1e-11 .. 1e17; false outside that, for subnormals and for
// exact ties (whose rounding the general route decides).
inline bool Digits17(double a, uint64_t& digits, int& exp10) {
    uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const int biased = static_cast<int>(bits >> 52) & 0x7FF;
    if (biased == 0 || biased == 0x7FF) return false;
    const uint64_t m = (bits & ((1ULL << 52) - 1)) | (1ULL << 52);
    const int e2 = biased - 1075;
    const int log2 = e2 + 52;  // a lies in [2^log2, 2^(log2 + 1))
    if (log2 < -64 || log2 > 64) return false;
    // floor(log2 * log10(2)): the first digit's exponent or one below it.
    const int estimate = (log2 * 78913) >> 18;
    int k = 16 - estimate;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (k < 0 || k > 27) return false;
        const unsigned __int128 product = static_cast<unsigned __int128>(m) * kPow5[static_cast<size_t>(k)];
        const int shift = e2 + k;
        unsigned __int128 whole;
        bool up = false;
        if (shift >= 0) {
            if (shift > 8) return false;
            whole = product << shift;
        } else {
            const int t = -shift;
            if (t > 120) return false;
            whole = product >> t;
            const unsigned __int128 rest = product - (whole << t);
            const unsigned __int128 half = static_cast<unsigned __int128>(1) << (t - 1);
            if (rest == half) return false;
            up = rest > half;
        }
        if (whole >= kPow10[17]) { --k; continue; }
        if (whole < kPow10[16]) { ++k; continue; }
        digits = static_cast<uint64_t>(whole) + (up ? 1 : 0);
        exp10 = 16 - k;
        if (digits == kPow10[17]) {
            digits = kPow10[16];
            ++exp10;
        }
        return true;
    }
    return false;
}

}  // namespace fast_decimal_detail

// ToDecimal(v, precision) without going through digit strings: its result
// is always the 17 correctly rounded digits rounded half away from zero to
// the precision (its shortest-digit shortcuts agree with that except,
// possibly, for powers of two, whose rounding interval is lopsided; they
// are left to ToDecimal, as is whatever Digits17 declines).
inline bool FastDecimal(double v, int precision, Decimal& d) {
    if (v == 0) {
        d = Decimal{};
        return true;
    }
    if (!std::isfinite(v)) return false;
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    if ((bits & ((1ULL << 52) - 1)) == 0) return false;
    uint64_t n;
    int exp10;
    if (!fast_decimal_detail::Digits17(std::fabs(v), n, exp10)) return false;
    int count = 17;
    if (precision < 17) {
        // Fifteen digits, the usual case, divide by a constant.
        const uint64_t div = precision == 15 ? 100 : fast_decimal_detail::kPow10[17 - precision];
        const uint64_t rest = precision == 15 ? n % 100 : n % div;
        n = precision == 15 ? n / 100 : n / div;
        if (rest >= div / 2) ++n;
        count = precision;
        if (n == fast_decimal_detail::kPow10[precision]) {
            n = fast_decimal_detail::kPow10[precision - 1];
            ++exp10;
        }
    }
    // Trailing zeros go eight, four, two and one at a time.
    while (n % 100000000 == 0) {
        n /= 100000000;
        count -= 8;
    }
    if (n % 10000 == 0) {
        n /= 10000;
        count -= 4;
    }
    if (n % 100 == 0) {
        n /= 100;
        count -= 2;
    }
    if (n % 10 == 0) {
        n /= 10;
        count -= 1;
    }
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char text[24];
    int i = count;
    while (i >= 2) {
        const auto pair = static_cast<size_t>(n % 100) * 2;
        n /= 100;
        text[--i] = kPairs[pair + 1];
        text[--i] = kPairs[pair];
    }
    if (i == 1) text[0] = static_cast<char>('0' + n);
    d.Negative = std::signbit(v);
    d.Digits = std::string_view(text, static_cast<size_t>(count));
    d.Exp = exp10 + 1;
    return true;
}
