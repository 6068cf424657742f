/*
 * Supplies the Russian defaults that hold Cyrillic text. The literals are UTF-8 and pass through
 * Cp1251 into the code page bytes an AnsiString holds here; the plain defaults sit in the header's
 * initializers. FormatSettings hands out one shared, changeable object.
 */
#include "platform/locale_settings.h"

namespace {
constexpr int kCyrillic = 1251;

AnsiString Cp1251(std::string_view utf8) { return Utf8ToAnsi(utf8, kCyrillic); }
}  // namespace

TFormatSettings::TFormatSettings() {
    LongDateFormat = Cp1251("d MMMM yyyy 'г.'");
    CurrencyString = Cp1251("р.");
    static const char* const kLongMonths[12] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                                "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    static const char* const kShortMonths[12] = {"янв", "фев", "мар", "апр", "май", "июн",
                                                 "июл", "авг", "сен", "окт", "ноя", "дек"};
    static const char* const kLongDays[7] = {"воскресенье", "понедельник", "вторник", "среда",
                                             "четверг",     "пятница",     "суббота"};
    static const char* const kShortDays[7] = {"Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"};
    for (int i = 0; i < 12; ++i) {
        LongMonthNames[i] = Cp1251(kLongMonths[i]);
        ShortMonthNames[i] = Cp1251(kShortMonths[i]);
    }
    for (int i = 0; i < 7; ++i) {
        LongDayNames[i] = Cp1251(kLongDays[i]);
        ShortDayNames[i] = Cp1251(kShortDays[i]);
    }
}

TFormatSettings TFormatSettings::Russian() { return TFormatSettings(); }

// Built on the first call, which C++ makes thread-safe. Later changes through the reference are
// not guarded, so they must not run while another thread formats with it.
TFormatSettings& FormatSettings() {
    static TFormatSettings settings;
    return settings;
}
