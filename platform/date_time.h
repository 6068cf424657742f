// Date and time values: TDateTime counts days since 30 December 1899 with
// the time of day as the fraction; time stamps as the data-set model
// stores them; calendar arithmetic between the two.
#pragma once

#include <cstdint>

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

