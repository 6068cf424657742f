// The format settings: separators, date and time pictures, month and day
// names and the currency form, with Russian defaults. Strings are ANSI
// (code page bytes). The conversions that follow them are in
// date_format.h and number_format.h.
#pragma once

#include <array>
#include <cstdint>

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
