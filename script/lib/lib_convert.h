// Conversions and arithmetic of the script library: numbers and dates to
// and from text under the user's format settings, rounding, calendar.
// Failures raise EConvertError with the platform's message texts.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/date_time.h"
#include "platform/exception.h"
#include "platform/format_settings.h"
#include "platform/strings.h"
#include "platform/variant.h"

namespace msg {
inline constexpr const char* InvalidFloatOp = "Invalid floating point operation";
inline constexpr const char* FloatOverflow = "Floating point overflow";
}  // namespace msg

QREP_EXCEPTION(EOverflow, Exception)

namespace lib {

int32_t StrToInt(std::string_view s);  // decimal, or hexadecimal after '$'
double StrToFloat(std::string_view s, const TFormatSettings& fs = FormatSettings());
TDateTime StrToDate(std::string_view s, const TFormatSettings& fs = FormatSettings());
TDateTime StrToTime(std::string_view s, const TFormatSettings& fs = FormatSettings());
TDateTime StrToDateTime(std::string_view s, const TFormatSettings& fs = FormatSettings());
bool ValidInt(std::string_view s);
bool ValidFloat(std::string_view s, const TFormatSettings& fs = FormatSettings());
// A date value (a date or a floating number of days) given instead of a
// text is first written as a short date.
bool ValidDate(const Variant& v, const TFormatSettings& fs = FormatSettings());

// Nearest integer, halves to the even neighbour; EInvalidOp-like
// EConvertError for NaN, infinities and values beyond 64 bits.
int64_t Round(double e);
int64_t Trunc(double e);  // towards zero, same failures
double Int(double e);     // the integral part, as a floating value
double Frac(double e);    // with the sign of e

// Days of the month; 0 for a month outside 1 to 12.
int DaysInMonth(int year, int month);

}  // namespace lib
