// Number text: the general, exponent, fixed, number and currency forms of
// a double, number pictures ("#,##0.00"), and reading numbers back.
// Strings are ANSI (code page bytes).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/locale_settings.h"
#include "platform/strings.h"

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
AnsiString FloatToStrF(double v, TFloatFormat format, int precision, int digits,
                       const TFormatSettings& fs = FormatSettings());
// General format, 15 significant digits.
AnsiString FloatToStr(double v, const TFormatSettings& fs = FormatSettings());
// The texts of FloatToStrF(v, ffGeneral, precision, 0) and
// FloatToStrF(v, ffCurrency, precision, digits) written into a buffer, for
// code that formats millions of values (grid exports).
void AppendFloatGeneral(TCharBuffer& out, double v, int precision, const TFormatSettings& fs = FormatSettings());
void AppendFloatCurrency(TCharBuffer& out, double v, int precision, int digits,
                         const TFormatSettings& fs = FormatSettings());
// The general text appended to a string.
void AppendFloatGeneral(AnsiString& out, double v, int precision, const TFormatSettings& fs = FormatSettings());
AnsiString FormatFloat(std::string_view format, double v,
                       const TFormatSettings& fs = FormatSettings());
// Currency with CurrencyDecimals and CurrencyString per CurrencyFormat.
AnsiString CurrToStrF(double v, TFloatFormat format, int digits,
                      const TFormatSettings& fs = FormatSettings());
bool TryStrToFloat(std::string_view s, double& out, const TFormatSettings& fs = FormatSettings());
bool TryStrToInt(std::string_view s, int32_t& out);
bool TryStrToInt64(std::string_view s, int64_t& out);
double StrToFloat(std::string_view s, const TFormatSettings& fs = FormatSettings());  // EConvertError
int32_t StrToInt(std::string_view s);  // EConvertError
