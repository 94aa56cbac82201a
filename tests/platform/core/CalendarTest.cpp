/*
 * Tests for plat::Calendar conversions between Date and DateComponents in a given TimeZone. They
 * split a date into the units asked for, build a date from components and let out-of-range values
 * carry into larger units, and add components following calendar and daylight-saving rules. They
 * also take the difference between two dates, truncated unit by unit. kSunday is the shared
 * reference instant. ymdhms builds components whose unlisted fields stay undefined.
 */
#include "platform/core/Calendar.hpp"

#include <gtest/gtest.h>

using plat::Calendar;
using plat::Date;
using plat::DateComponents;
using plat::TimeZone;

namespace {

// Bit flags for units are ORed together to choose which fields components() fills in.
constexpr unsigned kAllUnits = Calendar::Era | Calendar::Year | Calendar::Month | Calendar::Day | Calendar::Hour
    | Calendar::Minute | Calendar::Second | Calendar::Weekday | Calendar::Nanosecond;

// Hour, minute and second default to 0; fields not set here, such as era and nanosecond, are left
// undefined.
DateComponents ymdhms(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour = 0,
    std::int64_t minute = 0, std::int64_t second = 0)
{
    DateComponents c;
    c.year = year;
    c.month = month;
    c.day = day;
    c.hour = hour;
    c.minute = minute;
    c.second = second;
    return c;
}

// 2012-03-04T05:06:07.25Z, a Sunday.
const Date kSunday = Date::fromTimeIntervalSince1970(1330837567.25);

}

TEST(Calendar, ComponentsOfADateInItsTimeZone)
{
    Calendar gmt(TimeZone::gmt());
    auto c = gmt.components(kAllUnits, kSunday);
    EXPECT_EQ(c.era, 1);
    EXPECT_EQ(c.year, 2012);
    EXPECT_EQ(c.month, 3);
    EXPECT_EQ(c.day, 4);
    EXPECT_EQ(c.hour, 5);
    EXPECT_EQ(c.minute, 6);
    EXPECT_EQ(c.second, 7);
    EXPECT_EQ(c.nanosecond, 250'000'000);
    // Weekday counts from Sunday as 1, so the Saturday in Honolulu below is 7.
    EXPECT_EQ(c.weekday, 1);

    Calendar hawaii(TimeZone::named("Pacific/Honolulu"));
    auto local = hawaii.components(Calendar::Day | Calendar::Hour | Calendar::Weekday, kSunday);
    // Honolulu is ten hours behind UTC, so 05:06 on the 4th is 19:06 on Saturday the 3rd.
    EXPECT_EQ(local.day, 3);
    EXPECT_EQ(local.hour, 19);
    EXPECT_EQ(local.weekday, 7);
    EXPECT_FALSE(DateComponents::isDefined(local.year)) << "units not asked for stay undefined";
    EXPECT_FALSE(DateComponents::isDefined(local.minute));
    // An undefined component holds 2147483647, the largest 32-bit int.
    EXPECT_EQ(local.minute, 2147483647);
}

TEST(Calendar, DateFromComponentsRoundTripsAndCarriesOverflow)
{
    Calendar tokyo(TimeZone::named("Asia/Tokyo"));
    // Tokyo is nine hours ahead of UTC, so 14:06:07.25 local time is 05:06:07.25Z, which is
    // kSunday.
    auto c = ymdhms(2012, 3, 4, 14, 6, 7);
    c.nanosecond = 250'000'000;
    auto date = tokyo.dateFromComponents(c);
    ASSERT_TRUE(date);
    EXPECT_DOUBLE_EQ(date->timeIntervalSince1970(), kSunday.timeIntervalSince1970());

    struct Case {
        DateComponents given;
        DateComponents expected;
    };
    Calendar gmt(TimeZone::gmt());
    // 2012 is a leap year, so February 31 runs two days into March, while in 2011 it runs three.
    // Month 13 becomes January of the next year. Hour 25 and minute 61 become 02:01 on the next
    // day.
    const Case cases[] = {
        { ymdhms(2012, 3, 0), ymdhms(2012, 2, 29) }, // day 0: last day of the month before
        { ymdhms(2012, 2, 31), ymdhms(2012, 3, 2) },
        { ymdhms(2011, 2, 31), ymdhms(2011, 3, 3) },
        { ymdhms(2012, 13, 1), ymdhms(2013, 1, 1) },
        { ymdhms(2012, 1, 1, 25, 61, 0), ymdhms(2012, 1, 2, 2, 1, 0) },
    };
    for (auto& [given, expected] : cases) {
        auto date = gmt.dateFromComponents(given);
        ASSERT_TRUE(date);
        auto back = gmt.components(Calendar::Year | Calendar::Month | Calendar::Day | Calendar::Hour
                | Calendar::Minute | Calendar::Second,
            *date);
        EXPECT_EQ(back, expected) << given.year << "-" << given.month << "-" << given.day;
    }

    // A zone carried by the components wins over the calendar's.
    auto inTokyo = ymdhms(2012, 3, 4, 14, 6, 7);
    inTokyo.timeZone = TimeZone::named("Asia/Tokyo");
    // No nanoseconds are given, so the result is kSunday without its .25 fraction.
    EXPECT_DOUBLE_EQ(gmt.dateFromComponents(inTokyo)->timeIntervalSince1970(), 1330837567.0);
}

TEST(Calendar, AddingComponentsFollowsTheCalendar)
{
    Calendar newYork(TimeZone::named("America/New_York"));
    auto components = [&](Date d) {
        return newYork.components(Calendar::Year | Calendar::Month | Calendar::Day | Calendar::Hour | Calendar::Minute, d);
    };
    // January 31 plus one month clamps to February 29 instead of running into March.
    auto janThirtyFirst = *newYork.dateFromComponents(ymdhms(2012, 1, 31, 9, 30));
    DateComponents oneMonth;
    oneMonth.month = 1;
    auto c = components(*newYork.dateByAddingComponents(oneMonth, janThirtyFirst));
    EXPECT_EQ(c.month, 2);
    EXPECT_EQ(c.day, 29);
    EXPECT_EQ(c.hour, 9);

    // Across the start of daylight saving time a day keeps the wall clock,
    // 24 hours do not.
    auto beforeChange = *newYork.dateFromComponents(ymdhms(2012, 3, 10, 12, 0));
    // The clocks sprang forward on 11 March 2012, so adding one calendar day keeps noon, while 24
    // elapsed hours end at 13:00.
    DateComponents oneDay;
    oneDay.day = 1;
    DateComponents twentyFourHours;
    twentyFourHours.hour = 24;
    EXPECT_EQ(components(*newYork.dateByAddingComponents(oneDay, beforeChange)).hour, 12);
    EXPECT_EQ(components(*newYork.dateByAddingComponents(twentyFourHours, beforeChange)).hour, 13);

    // Eleven days back from March 10 in a leap year is February 28; the seconds and nanoseconds
    // are added on top of 12:00:00.
    DateComponents back;
    back.day = -11;
    back.second = 30;
    back.nanosecond = 500'000'000;
    auto earlier = *newYork.dateByAddingComponents(back, beforeChange);
    auto e = newYork.components(Calendar::Month | Calendar::Day | Calendar::Second | Calendar::Nanosecond, earlier);
    EXPECT_EQ(e.month, 2);
    EXPECT_EQ(e.day, 28);
    EXPECT_EQ(e.second, 30);
    EXPECT_EQ(e.nanosecond, 500'000'000);
}

TEST(Calendar, DifferenceBetweenDatesTruncatesEachUnit)
{
    Calendar gmt(TimeZone::gmt());
    auto start = *gmt.dateFromComponents(ymdhms(2012, 1, 31, 10, 0, 0));
    auto end = *gmt.dateFromComponents(ymdhms(2012, 3, 1, 9, 59, 30));

    // One month brings the start to Feb 29 10:00, and one more day would pass the end. The
    // remaining 23:59:30 gives 23 hours and 59 minutes, and the 30 seconds are dropped because
    // Second was not asked for.
    auto months = gmt.components(Calendar::Month | Calendar::Day | Calendar::Hour | Calendar::Minute, start, end);
    EXPECT_EQ(months.month, 1);
    EXPECT_EQ(months.day, 0); // Feb 29 10:00 is past the end
    EXPECT_EQ(months.hour, 23);
    EXPECT_EQ(months.minute, 59);
    EXPECT_FALSE(DateComponents::isDefined(months.second));

    auto hoursOnly = gmt.components(Calendar::Hour, start, end);
    // The span is 29 days and 23:59:30, which truncates to 719 whole hours.
    EXPECT_EQ(hoursOnly.hour, 29 * 24 + 23);
    auto backwards = gmt.components(Calendar::Day | Calendar::Second, end, start);
    // Reversing the dates negates each unit: 29 days, plus 86370 seconds for the rest.
    EXPECT_EQ(backwards.day, -29);
    EXPECT_EQ(backwards.second, -(23 * 3600 + 59 * 60 + 30));

    // Whole hours since the distant past: a span far beyond 32 bits of seconds.
    auto sinceDistantPast = gmt.components(Calendar::Hour, Date::distantPast(), start);
    // 17,000,000 hours is about 61 billion seconds, far more than 32 bits can hold.
    EXPECT_GT(sinceDistantPast.hour, 17'000'000);
    auto nanos = gmt.components(Calendar::Second | Calendar::Nanosecond, start, start.addingTimeInterval(1.75));
    // 1.75 seconds splits into one whole second and 750,000,000 nanoseconds.
    EXPECT_EQ(nanos.second, 1);
    EXPECT_EQ(nanos.nanosecond, 750'000'000);
}
