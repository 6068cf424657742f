// Locale settings (Russian defaults) and the number and date conversions
// that follow them. Strings here are ANSI (code page bytes).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/strings.h"

struct TFormatSettings {
    char DecimalSeparator = ',';
    char ThousandSeparator = '\xA0';  // no-break space in 1251
    char DateSeparator = '.';
    char TimeSeparator = ':';
    AnsiString ShortDateFormat = "dd.mm.yyyy";
    AnsiString LongDateFormat;   // set by the constructor
    AnsiString ShortTimeFormat = "h:mm";
    AnsiString LongTimeFormat = "h:mm:ss";
    AnsiString TimeAMString;
    AnsiString TimePMString;
    AnsiString CurrencyString;   // "р."
    uint8_t CurrencyFormat = 3;  // "1 р."
    uint8_t NegCurrFormat = 8;   // "-1 р."
    uint8_t CurrencyDecimals = 2;
    std::array<AnsiString, 12> ShortMonthNames;
    std::array<AnsiString, 12> LongMonthNames;
    std::array<AnsiString, 7> ShortDayNames;  // Sunday first
    std::array<AnsiString, 7> LongDayNames;
    TFormatSettings();
    static TFormatSettings Russian();
};

// The process-wide settings. Tests set them explicitly.
TFormatSettings& FormatSettings();

// Dates: TDateTime is days since 30 December 1899, time as the fraction.
using TDateTime = double;
inline constexpr int DateDelta = 693594;  // days from 0001-01-01 (day 1) to 1899-12-30
inline constexpr int MSecsPerDay = 86400000;

bool TryEncodeDate(int year, int month, int day, TDateTime& out);
TDateTime EncodeDate(int year, int month, int day);  // EConvertError when invalid
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
void DecodeDate(TDateTime d, int& year, int& month, int& day);
void DecodeTime(TDateTime d, int& hour, int& min, int& sec, int& msec);
// The date of a time stamp's day number (0001-01-01 = 1); all 0 below 1.
void DecodeDayNumber(int32_t dayNumber, int& year, int& month, int& day);
int DayOfWeek(TDateTime d);  // 1 = Sunday
bool IsLeapYear(int year);

// Time stamps as the data-set model stores them.
struct TTimeStamp {
    int32_t Time;  // ms since midnight
    int32_t Date;  // days, 0001-01-01 = 1
};
TTimeStamp DateTimeToTimeStamp(TDateTime d);
TDateTime TimeStampToDateTime(const TTimeStamp& t);
// Fails (returns false) for a value that is no valid time stamp.
bool TryMSecsToDateTime(double msecs, TDateTime& out);
double TimeStampToMSecs(const TTimeStamp& t);

// Picture formatting in the platform's style ("dd.mm.yyyy hh:nn:ss", "#,##0.00").
AnsiString FormatDateTime(std::string_view format, TDateTime d,
                          const TFormatSettings& fs = FormatSettings());
// Appends FormatDateTime of ShortDateFormat ('d'), LongTimeFormat ('t') or
// "c" ('c') when those are the usual Russian pictures; false (nothing
// appended) otherwise, and the caller formats the long way.
bool AppendStandardDateTime(AnsiString& out, TDateTime d, char kind, const TFormatSettings& fs = FormatSettings());
// Whether the settings' pictures for `kind` are those AppendStandardDateTime
// does directly; when so, the buffer form below appends the same text.
bool IsStandardDateTime(char kind, const TFormatSettings& fs = FormatSettings());
void AppendStandardDateTime(TCharBuffer& out, TDateTime d, char kind, const TFormatSettings& fs = FormatSettings());
AnsiString DateToStr(TDateTime d, const TFormatSettings& fs = FormatSettings());
AnsiString TimeToStr(TDateTime d, const TFormatSettings& fs = FormatSettings());
AnsiString DateTimeToStr(TDateTime d, const TFormatSettings& fs = FormatSettings());
bool TryStrToDate(std::string_view s, TDateTime& out, const TFormatSettings& fs = FormatSettings());
bool TryStrToTime(std::string_view s, TDateTime& out, const TFormatSettings& fs = FormatSettings());
bool TryStrToDateTime(std::string_view s, TDateTime& out, const TFormatSettings& fs = FormatSettings());

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
AnsiString FloatToStrF(double v, TFloatFormat format, int precision, int digits,
                       const TFormatSettings& fs = FormatSettings());
// General format, 15 significant digits.
AnsiString FloatToStr(double v, const TFormatSettings& fs = FormatSettings());
// Appends FloatToStrF(v, ffGeneral, precision, 0) to out.
void AppendFloatGeneral(AnsiString& out, double v, int precision, const TFormatSettings& fs = FormatSettings());
// The same texts written into a buffer, for code that formats millions of
// values (grid exports): FloatToStrF(v, ffGeneral, precision, 0) and
// FloatToStrF(v, ffCurrency, precision, digits).
void AppendFloatGeneral(TCharBuffer& out, double v, int precision, const TFormatSettings& fs = FormatSettings());
void AppendFloatCurrency(TCharBuffer& out, double v, int precision, int digits,
                         const TFormatSettings& fs = FormatSettings());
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
