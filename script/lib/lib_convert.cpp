/*
 * Converts script text to numbers and dates, tests whether such a conversion would work, and
 * rounds floating values to integers. The parsing is the platform's: the date and time functions
 * turn its false answer into an EConvertError that quotes the text, while the Valid functions pass
 * the answer on and drop the parsed value. Round and Trunc share one range check before their
 * cast.
 */
#include "script/lib/lib_convert.h"

#include <cmath>

#include "platform/date_format.h"
#include "platform/exception.h"
#include "platform/number_format.h"

namespace lib {
namespace {

[[noreturn]] void ConvertFail(const char* message, std::string_view s) {
    throw EConvertError(::Format(message, {AnsiToUtf8(s)}));
}

// Finite and within the 64-bit range, else the platform's float error.
double Checked(double e) {
    // The bounds are 2^63 and -2^63. The upper one is refused because int64_t ends one below it,
    // the lower one still fits; casting a value beyond them would be undefined behaviour.
    if (!std::isfinite(e) || e >= 9223372036854775808.0 || e < -9223372036854775808.0)
        throw EConvertError(msg::InvalidFloatOp);
    return e;
}

}  // namespace

int32_t StrToInt(std::string_view s) { return ::StrToInt(s); }

double StrToFloat(std::string_view s, const TFormatSettings& fs) { return ::StrToFloat(s, fs); }

TDateTime StrToDate(std::string_view s, const TFormatSettings& fs) {
    TDateTime d;
    if (!TryStrToDate(s, d, fs)) ConvertFail(msg::InvalidDate, s);
    return d;
}

TDateTime StrToTime(std::string_view s, const TFormatSettings& fs) {
    TDateTime d;
    if (!TryStrToTime(s, d, fs)) ConvertFail(msg::InvalidTime, s);
    return d;
}

TDateTime StrToDateTime(std::string_view s, const TFormatSettings& fs) {
    TDateTime d;
    if (!TryStrToDateTime(s, d, fs)) ConvertFail(msg::InvalidDateTime, s);
    return d;
}

bool ValidInt(std::string_view s) {
    int32_t v;
    return TryStrToInt(s, v);
}

bool ValidFloat(std::string_view s, const TFormatSettings& fs) {
    double v;
    return TryStrToFloat(s, v, fs);
}

bool ValidDate(const Variant& v, const TFormatSettings& fs) {
    TDateTime d;
    // Dates are floating numbers of days to scripts.
    if (v.Type() == TVarType::varDate || v.Type() == TVarType::varDouble)
        return std::isfinite(v.AsDouble()) && TryStrToDate(DateToStr(v.AsDouble(), fs), d, fs);
    if (v.IsEmptyOrNull()) return false;
    try {
        return TryStrToDate(v.AsString(), d, fs);
    } catch (const Exception&) {
        // An exception while the value's text is taken or parsed counts as "not a date", so the
        // caller gets an answer and no error.
        return false;
    }
}

int64_t Round(double e) {
    // nearbyint rounds by the current mode, which is to nearest, ties to even.
    return static_cast<int64_t>(Checked(std::nearbyint(e)));
}

int64_t Trunc(double e) { return static_cast<int64_t>(Checked(std::trunc(e))); }

double Int(double e) { return std::trunc(e); }

// -2.75 gives -0.75; an infinity gives NaN.
double Frac(double e) {
    if (std::isinf(e)) return 0.0 * e;
    return e - std::trunc(e);
}

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    // February 2024 gives 29, February 2023 takes kDays[1], which is 28.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace lib
