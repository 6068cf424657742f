// Date and time text: the picture language ("dd.mm.yyyy hh:nn:ss"), the
// direct form of the default pictures, and reading dates and times back.
#pragma once

#include <string_view>

#include "platform/date_time.h"
#include "platform/locale_settings.h"
#include "platform/strings.h"

AnsiString FormatDateTime(std::string_view format, TDateTime d,
                          const TFormatSettings& fs = FormatSettings());
// Whether the settings' pictures for `kind` are the usual Russian ones that
// the standard form below writes directly: ShortDateFormat ('d'),
// LongTimeFormat ('t') or "c" ('c').
bool IsStandardDateTime(char kind, const TFormatSettings& fs = FormatSettings());
// FormatDateTime of the picture of `kind`, written at p when
// IsStandardDateTime(kind, fs); returns the end, at most 40 bytes on.
char* StandardDateTimeTo(char* p, TDateTime d, char kind, const TFormatSettings& fs = FormatSettings());
void AppendStandardDateTime(TCharBuffer& out, TDateTime d, char kind, const TFormatSettings& fs = FormatSettings());
// The same appended to a string; false (nothing appended) when the pictures
// are not the standard ones, and the caller formats the long way.
bool AppendStandardDateTime(AnsiString& out, TDateTime d, char kind, const TFormatSettings& fs = FormatSettings());
AnsiString DateToStr(TDateTime d, const TFormatSettings& fs = FormatSettings());
AnsiString TimeToStr(TDateTime d, const TFormatSettings& fs = FormatSettings());
AnsiString DateTimeToStr(TDateTime d, const TFormatSettings& fs = FormatSettings());
bool TryStrToDate(std::string_view s, TDateTime& out, const TFormatSettings& fs = FormatSettings());
bool TryStrToTime(std::string_view s, TDateTime& out, const TFormatSettings& fs = FormatSettings());
bool TryStrToDateTime(std::string_view s, TDateTime& out, const TFormatSettings& fs = FormatSettings());
