/*
 * Converts between calendar fields, TDateTime and time stamps by way of a day number in which
 * 0001-01-01 is 1. Decoding rounds to whole milliseconds, splits off the day and breaks each part
 * down; encoding checks the fields and shifts the day number by DateDelta. For negative values the
 * time of day is still counted away from zero, and both directions must keep to that.
 */
#include "platform/date_time.h"

#include <algorithm>
#include <cmath>
#include <climits>

#include "platform/exception.h"

namespace {
const int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                               {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
}  // namespace

void DecodeDayNumber(int32_t t, int& year, int& month, int& day) {
    if (t <= 0) {
        year = month = day = 0;
        return;
    }
    // Days counted from 0000-03-01, so that the leap day ends each year;
    // then whole 400-year eras, years of the era, and months of 153 days
    // per five.
    const uint32_t z = static_cast<uint32_t>(t) - 1 + 306;
    const uint32_t era = z / 146097, doe = z - era * 146097;
    // The corrections take out the leap days so that 365 divides evenly. On the last day of an
    // era, doe 146096, the sum is 146096 - 100 + 4 - 1 = 145999, which gives year 399; without the
    // last term it would be 400.
    const uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const uint32_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp runs from 0 for March to 11 for February, so January and February belong to the next
    // calendar year.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(era * 400 + yoe) + (month <= 2 ? 1 : 0);
}

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
    if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
    const int* md = kMonthDays[IsLeapYear(year) ? 1 : 0];
    if (day < 1 || day > md[month - 1]) return false;
    for (int i = 0; i < month - 1; ++i) day += md[i];
    const int y = year - 1;
    // For 1900-01-01, y is 1899: 693135 + 474 - 18 + 4 + 1 - 693594 = 2, two days after day 0.
    out = static_cast<TDateTime>(y * 365 + y / 4 - y / 100 + y / 400 + day - DateDelta);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime d;
    if (!TryEncodeDate(year, month, day, d)) throw EConvertError("Invalid argument to date encode");
    return d;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out) {
    if (hour < 0 || hour >= 24 || min < 0 || min >= 60 || sec < 0 || sec >= 60 || msec < 0 || msec >= 1000)
        return false;
    out = (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    TDateTime d;
    if (!TryEncodeTime(hour, min, sec, msec, d)) throw EConvertError("Invalid argument to time encode");
    return d;
}

void DecodeDate(TDateTime d, int& year, int& month, int& day) {
    DecodeDayNumber(DateTimeToTimeStamp(d).Date, year, month, day);
}

void DecodeTime(TDateTime d, int& hour, int& min, int& sec, int& msec) {
    const int t = DateTimeToTimeStamp(d).Time;
    hour = t / 3600000;
    min = t / 60000 % 60;
    sec = t / 1000 % 60;
    msec = t % 1000;
}

int DayOfWeek(TDateTime d) {
    const int days = DateTimeToTimeStamp(d).Date;
    return ((days % 7) + 7) % 7 + 1;
}

TTimeStamp DateTimeToTimeStamp(TDateTime d) {
    // Out-of-range input saturates instead of overflowing.
    double ms = std::round(d * MSecsPerDay);
    constexpr double kMax = 9.0e15;
    // Written as a negated comparison so that NaN enters here as well; it becomes 0.
    if (!(ms >= -kMax)) ms = std::isnan(ms) ? 0 : -kMax;
    if (ms > kMax) ms = kMax;
    const auto t = static_cast<int64_t>(ms);
    // Division truncates towards zero, so -1.25 gives day -1 and, from the absolute value below,
    // 06:00. Rounding came first, so the time stays below a full day.
    int64_t days = t / MSecsPerDay + DateDelta;
    days = std::clamp<int64_t>(days, INT32_MIN, INT32_MAX);
    const int64_t a = t < 0 ? -t : t;
    return {static_cast<int32_t>(a % MSecsPerDay), static_cast<int32_t>(days)};
}

TDateTime TimeStampToDateTime(const TTimeStamp& t) {
    const double days = static_cast<double>(t.Date) - DateDelta;
    const double frac = static_cast<double>(t.Time) / MSecsPerDay;
    return days < 0 ? days - frac : days + frac;
}

bool TryMSecsToDateTime(double msecs, TDateTime& out) {
    if (!std::isfinite(msecs)) return false;
    const double date = std::trunc(msecs / MSecsPerDay);
    if (date <= 0 || date > INT32_MAX) return false;
    const double time = msecs - date * MSecsPerDay;
    // The division above is rounded, so the remainder can fall outside one day; such a value is
    // refused.
    if (time < 0 || time >= MSecsPerDay) return false;
    out = TimeStampToDateTime({static_cast<int32_t>(time), static_cast<int32_t>(date)});
    return true;
}

double TimeStampToMSecs(const TTimeStamp& t) { return static_cast<double>(t.Date) * MSecsPerDay + t.Time; }
