/*
 * Turns a double into text in two stages: FastDecimal or ToDecimal makes decimal digits, then
 * small writers put them at a raw cursor and return the new end. The writers check no bounds, so a
 * caller first reserves RoomFor or kGeneralRoom bytes and afterwards keeps only what lies before
 * the returned end. Infinities and NaN become SpecialText before ToDecimal is reached.
 */
#include "platform/number_format.h"

#include <algorithm>
#include <cmath>

#include "platform/decimal.h"
#include "platform/fast_decimal.h"

namespace {

// Each text is written at a cursor with room enough; strings and buffers
// take the same writers. The small ones are inlined: exports write a number
// per cell.

// Integer part of d, with thousand separators when sep is non-zero.
[[gnu::always_inline]] inline char* IntegerPartTo(char* p, const Decimal& d, char sep) {
    // Exp is the number of digits before the point: 1234.5 has digits 12345 and Exp 4. At zero or
    // below there is no integer digit, so a single '0' stands in.
    if (d.Exp <= 0) {
        *p++ = '0';
        return p;
    }
    for (int i = 0; i < d.Exp; ++i) {
        *p++ = d.DigitAt(i);
        const int left = d.Exp - 1 - i;
        // A separator follows a digit when a multiple of three digits is still to come: 1234567
        // gets one after the 1 (six left) and one after the 4 (three left).
        if (sep && left > 0 && left % 3 == 0) *p++ = sep;
    }
    return p;
}

// Writes no sign; callers place it, because a currency pattern may put it away from the digits.
[[gnu::always_inline]] inline char* FixedTo(char* p, const Decimal& d, int decimals, char thousands,
                                            const TFormatSettings& fs) {
    p = IntegerPartTo(p, d, thousands);
    if (decimals > 0) {
        *p++ = fs.DecimalSeparator;
        // For 0.05 Exp is -1, so two decimals ask for digits -1 and 0. This needs DigitAt to
        // answer '0' outside the stored digits.
        for (int i = 0; i < decimals; ++i) *p++ = d.DigitAt(d.Exp + i);
    }
    return p;
}

// At most kGeneralRoom bytes for up to 19 digits.
constexpr size_t kGeneralRoom = 48;
// The digits are written as they stand, so d must already be rounded; precision only decides
// between the fixed and the exponent form.
char* GeneralTo(char* p, const Decimal& d, int precision, int expDigits, const TFormatSettings& fs) {
    if (d.IsZero()) {
        *p++ = '0';
        return p;
    }
    if (d.Negative) *p++ = '-';
    const std::string_view digits = d.Digits;
    const int n = static_cast<int>(digits.size());
    // Fixed form down to 0.00001, below it the exponent form.
    if (d.Exp > precision || d.Exp < -4) {
        *p++ = digits[0];
        if (n > 1) {
            *p++ = fs.DecimalSeparator;
            std::memcpy(p, digits.data() + 1, static_cast<size_t>(n - 1));
            p += n - 1;
        }
        *p++ = 'E';
        // One digit stands before the separator, so the exponent is one less than Exp: 1e15 at
        // precision 15 has Exp 16 and is written with exponent 15.
        return ExponentTo(p, d.Exp - 1, false, expDigits);
    }
    if (d.Exp <= 0) {
        *p++ = '0';
        *p++ = fs.DecimalSeparator;
        // 0.00012 has digits 12 and Exp -3, so three zeros go between the separator and the
        // digits.
        for (int i = 0; i < -d.Exp; ++i) *p++ = '0';
        std::memcpy(p, digits.data(), static_cast<size_t>(n));
        return p + n;
    }
    // Digits may be fewer than the integer places: 1200 held as 12 with Exp 4 is filled up with
    // zeros.
    for (int i = 0; i < d.Exp; ++i) *p++ = i < n ? digits[static_cast<size_t>(i)] : '0';
    if (n > d.Exp) {
        *p++ = fs.DecimalSeparator;
        std::memcpy(p, digits.data() + d.Exp, static_cast<size_t>(n - d.Exp));
        p += n - d.Exp;
    }
    return p;
}

char* ExponentFormTo(char* p, Decimal d, int precision, int expDigits, const TFormatSettings& fs) {
    // Rounding comes before Exp is read, since a carry such as 9.99 to 10.0 raises it.
    d.RoundTo(precision);
    if (d.Negative && !d.IsZero()) *p++ = '-';
    *p++ = d.DigitAt(0);
    if (precision > 1) {
        *p++ = fs.DecimalSeparator;
        for (int i = 1; i < precision; ++i) *p++ = d.DigitAt(i);
    }
    *p++ = 'E';
    return ExponentTo(p, d.IsZero() ? 0 : d.Exp - 1, true, expDigits);
}

// d already rounded to the decimals.
char* CurrencyTo(char* p, const Decimal& d, int decimals, const TFormatSettings& fs) {
    // In these patterns '$' stands for the currency string and '*' for the unsigned number; other
    // characters are copied. Each pattern has one of either, which is why RoomFor counts the
    // currency string once.
    static const char* const kPos[4] = {"$*", "*$", "$ *", "* $"};
    static const char* const kNeg[16] = {"($*)", "-$*", "$-*", "$*-", "(*$)", "-*$", "*-$", "*$-",
                                         "-* $", "-$ *", "* $-", "$ *-", "$ -*", "*- $", "($ *)", "(* $)"};
    // An amount that rounds to zero loses its sign: -0.004 with two decimals takes the positive
    // pattern.
    const bool negative = d.Negative && !d.IsZero();
    // The masks keep out-of-range settings inside the tables: a NegCurrFormat of 19 acts as 3.
    const char* pattern = negative ? kNeg[fs.NegCurrFormat & 15] : kPos[fs.CurrencyFormat & 3];
    for (const char* c = pattern; *c; ++c) {
        if (*c == '$') {
            std::memcpy(p, fs.CurrencyString.data(), fs.CurrencyString.size());
            p += fs.CurrencyString.size();
        } else if (*c == '*') {
            p = FixedTo(p, d, decimals, fs.ThousandSeparator, fs);
        } else {
            *p++ = *c;
        }
    }
    return p;
}

// Room any form of d takes: beyond the precision (at most 19) the general
// form takes over, which is short.
size_t RoomFor(const Decimal& d, const TFormatSettings& fs) {
    // Twice the integer digits covers them and their separators; the 64 covers sign, up to 18
    // decimals, exponent, and a digit gained when rounding carries.
    return static_cast<size_t>(2 * std::clamp(d.Exp, 1, 19)) + 64 + fs.CurrencyString.size();
}

// Rounds d as the format shows it.
inline char* DecimalTo(char* p, Decimal& d, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
    switch (format) {
    case TFloatFormat::ffGeneral:
        return GeneralTo(p, d, precision, std::clamp(digits, 0, 4), fs);
    case TFloatFormat::ffExponent:
        return ExponentFormTo(p, d, precision, std::clamp(digits, 0, 4), fs);
    case TFloatFormat::ffFixed:
    case TFloatFormat::ffNumber:
    case TFloatFormat::ffCurrency:
        // More integer digits than the precision cannot be shown in fixed form: 1234567 at
        // precision 5 is held as 12346 with Exp 7 and comes out as 1,2346E6 under the default
        // settings.
        if (d.Exp > precision) return GeneralTo(p, d, precision, 0, fs);
        digits = std::clamp(digits, 0, 18);
        d.RoundDecimals(digits);
        if (format == TFloatFormat::ffCurrency) return CurrencyTo(p, d, digits, fs);
        if (d.Negative && !d.IsZero()) *p++ = '-';
        return FixedTo(p, d, digits, format == TFloatFormat::ffNumber ? fs.ThousandSeparator : 0, fs);
    }
    return p;
}

AnsiString DecimalText(Decimal d, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
    // Allocated at full room, then cut to the length written.
    AnsiString s(RoomFor(d, fs), '\0');
    s.resize(static_cast<size_t>(DecimalTo(s.data(), d, format, precision, digits, fs) - s.data()));
    return s;
}

// The digits of a finite v, the fast way where it applies.
Decimal DigitsOf(double v, int precision) {
    Decimal d;
    if (!FastDecimal(v, precision, d)) d = ToDecimal(v, precision);
    return d;
}

// The format is a template argument so that the general form drops the switch and asks for a small
// constant room.
template <TFloatFormat format>
void AppendFloat(TCharBuffer& out, double v, int precision, int digits, const TFormatSettings& fs) {
    precision = std::clamp(precision, 1, 18);
    Decimal d;
    // The finiteness test runs only after FastDecimal declines, which spares it on the fast path.
    // This relies on FastDecimal declining infinities and NaN.
    if (!FastDecimal(v, precision, d)) {
        if (!std::isfinite(v)) {
            out.Append(SpecialText(v));
            return;
        }
        d = ToDecimal(v, precision);
    }
    if constexpr (format == TFloatFormat::ffGeneral) {
        out.Commit(GeneralTo(out.Room(kGeneralRoom), d, precision, 0, fs));
    } else {
        out.Commit(DecimalTo(out.Room(RoomFor(d, fs)), d, format, precision, digits, fs));
    }
}

}  // namespace

AnsiString FloatToStrF(double v, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
    if (!std::isfinite(v)) return SpecialText(v);
    precision = std::clamp(precision, 1, 18);
    return DecimalText(ToDecimal(v, precision), format, precision, digits, fs);
}

AnsiString FloatToStr(double v, const TFormatSettings& fs) {
    return FloatToStrF(v, TFloatFormat::ffGeneral, 15, 0, fs);
}

void AppendFloatGeneral(TCharBuffer& out, double v, int precision, const TFormatSettings& fs) {
    AppendFloat<TFloatFormat::ffGeneral>(out, v, precision, 0, fs);
}

void AppendFloatCurrency(TCharBuffer& out, double v, int precision, int digits, const TFormatSettings& fs) {
    AppendFloat<TFloatFormat::ffCurrency>(out, v, precision, digits, fs);
}

void AppendFloatGeneral(AnsiString& out, double v, int precision, const TFormatSettings& fs) {
    if (!std::isfinite(v)) {
        out += SpecialText(v);
        return;
    }
    precision = std::clamp(precision, 1, 18);
    char text[kGeneralRoom];
    out.append(text, static_cast<size_t>(GeneralTo(text, DigitsOf(v, precision), precision, 0, fs) - text));
}

AnsiString CurrToStrF(double v, TFloatFormat format, int digits, const TFormatSettings& fs) {
    if (!std::isfinite(v)) return SpecialText(v);
    // Currency holds four decimals exactly; format from those digits.
    double scaled = std::round(v * 10000.0);
    // The limit lies just under the int64_t maximum of about 9.223e18, so the cast below cannot
    // overflow. Larger amounts are formatted from the double.
    if (std::fabs(scaled) >= 9.2e18) return FloatToStrF(v, format, 18, digits, fs);
    // The integer is the amount times 10000: 123.45678 becomes 1234568, which stands for 123.4568.
    // Precision 19 is as many digits as an int64_t can have.
    return DecimalText(ToDecimal(static_cast<int64_t>(scaled)), format, 19, digits, fs);
}
