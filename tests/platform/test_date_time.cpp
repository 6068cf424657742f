/*
 * Checks date arithmetic in which day 0 is 30 December 1899 and the fraction is the time of day.
 * Known day numbers are encoded and decoded, then values travel through TTimeStamp, a day number
 * with milliseconds, and through a single millisecond count. The Try functions answer false for
 * what they cannot convert, the plain encoders throw EConvertError.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/date_time.h"
#include "platform/exception.h"

namespace {

TEST(Dates, EncodeDecodeAroundTheEpochAndTheEnds) {
    struct Case { int y, m, d; double value; int dow; };
    const Case cases[] = {
        {1899, 12, 30, 0, 7},   {1899, 12, 29, -1, 6},     {1900, 1, 1, 2, 2},
        {2000, 2, 29, 36585, 3}, {2024, 12, 31, 45657, 3}, {1, 1, 1, -693593, 2},
        {9999, 12, 31, 2958465, 6},
    };
    for (const auto& c : cases) {
        TDateTime d;
        ASSERT_TRUE(TryEncodeDate(c.y, c.m, c.d, d)) << c.y;
        EXPECT_EQ(d, c.value);
        int y, m, dd;
        DecodeDate(d, y, m, dd);
        EXPECT_EQ(y * 10000 + m * 100 + dd, c.y * 10000 + c.m * 100 + c.d);
        // Days count from Sunday as 1, so day 0, a Saturday, gives 7.
        EXPECT_EQ(DayOfWeek(d), c.dow) << c.y;
    }
    TDateTime d;
    // 1900 divides by 100 but not by 400, so it has no 29 February.
    EXPECT_FALSE(TryEncodeDate(1900, 2, 29, d));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, d));
    EXPECT_FALSE(TryEncodeDate(2020, 13, 1, d));
    EXPECT_THROW(EncodeDate(2021, 4, 31), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
}

TEST(Dates, NegativeDatesKeepTheTimeAsAbsoluteFraction) {
    // -1.25 is 29 December 1899, 06:00.
    int y, m, d, h, n, s, ms;
    DecodeDate(-1.25, y, m, d);
    DecodeTime(-1.25, h, n, s, ms);
    EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
    EXPECT_EQ(h, 6);
    const TTimeStamp ts = DateTimeToTimeStamp(-1.25);
    EXPECT_EQ(ts.Date, DateDelta - 1);
    EXPECT_EQ(ts.Time, 6 * 3600000);
    EXPECT_DOUBLE_EQ(TimeStampToDateTime(ts), -1.25);
}

TEST(Dates, TimeStampRoundTrips) {
    // -693593.999988426 is 23:59:59 on 1 January of year 1: below zero the fraction still counts
    // forward from midnight.
    for (double v : {0.0, 0.5, 45657.75, -1.25, -693593.0, -693593.999988426, 2958465.5}) {
        const TTimeStamp ts = DateTimeToTimeStamp(v);
        EXPECT_NEAR(TimeStampToDateTime(ts), v, 1e-8) << v;
        TDateTime back;
        ASSERT_TRUE(TryMSecsToDateTime(TimeStampToMSecs(ts), back)) << v;
        EXPECT_NEAR(back, v, 1e-8) << v;
    }
    EXPECT_EQ(DateTimeToTimeStamp(-693593.0).Date, 1);
    EXPECT_EQ(TimeStampToMSecs({1000, 2}), 2.0 * MSecsPerDay + 1000);
    TDateTime out;
    EXPECT_FALSE(TryMSecsToDateTime(0, out));
    EXPECT_FALSE(TryMSecsToDateTime(MSecsPerDay - 1.0, out));  // day 0
    EXPECT_FALSE(TryMSecsToDateTime(-5.0 * MSecsPerDay, out));
    EXPECT_FALSE(TryMSecsToDateTime(NAN, out));
    EXPECT_TRUE(TryMSecsToDateTime(MSecsPerDay, out));
    EXPECT_EQ(out, -693593.0);
}

}  // namespace
