#include "platform/decimal.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

// 17 significant digits identify any double; they are rounded half away
// from zero to the precision asked for. The shortest digits that identify
// the value give the same answer cheaply when they fit the precision, when
// there are 17 of them (then they are the 17-digit form), or when there are
// 16 whose last digit does not sit next to 0 or 5 (then the 17-digit form
// agrees on the first 15 digits and rounds the same way).
Decimal ToDecimal(double v, int precision) {
    Decimal d;
    d.Negative = std::signbit(v);
    if (v == 0) { d.Negative = false; return d; }
    char buf[48];
    if (precision <= 15) {
        auto res = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(v), std::chars_format::scientific);
        if (res.ec == std::errc()) {
            *res.ptr = 0;
            const char* e = std::strchr(buf, 'e');
            DigitBuf digits;
            for (const char* p = buf; e && p < e; ++p)
                if (*p != '.') digits += *p;
            size_t n = digits.size();
            char last = n ? digits[n - 1] : '0';
            bool exact = static_cast<int>(n) <= precision || n == 17 ||
                         (n == 16 && last != '0' && last != '4' && last != '5' && last != '9');
            if (e && exact) {
                d.Digits = digits;
                d.Exp = std::atoi(e + 1) + 1;
                d.Trim();
                d.RoundTo(precision);
                return d;
            }
        }
    }
    auto res = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(v), std::chars_format::scientific, 16);
    *res.ptr = 0;
    const char* e = std::strchr(buf, 'e');
    for (const char* p = buf; p < e; ++p)
        if (*p >= '0' && *p <= '9') d.Digits += *p;
    d.Exp = std::atoi(e + 1) + 1;
    d.Trim();
    d.RoundTo(precision);
    return d;
}

Decimal ToDecimal(int64_t tenThousandths) {
    Decimal d;
    d.Negative = tenThousandths < 0;
    uint64_t u = d.Negative ? 0 - static_cast<uint64_t>(tenThousandths) : static_cast<uint64_t>(tenThousandths);
    d.Digits = std::to_string(u);
    d.Exp = static_cast<int>(d.Digits.size()) - 4;
    d.Trim();
    if (d.IsZero()) d.Negative = false;
    return d;
}

AnsiString SpecialText(double v) {
    if (std::isnan(v)) return "NAN";
    return v < 0 ? "-INF" : "INF";
}

char* ExponentTo(char* p, int e, bool alwaysSign, int minDigits) {
    if (e < 0) *p++ = '-';
    else if (alwaysSign) *p++ = '+';
    char digits[12];
    const auto r = std::to_chars(digits, digits + sizeof digits, e < 0 ? -static_cast<int64_t>(e) : e);
    const int n = static_cast<int>(r.ptr - digits);
    for (int i = n; i < minDigits; ++i) *p++ = '0';
    std::memcpy(p, digits, static_cast<size_t>(n));
    return p + n;
}
