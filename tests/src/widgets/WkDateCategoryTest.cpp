/*
 * Checks the date helpers with the default zone pinned to Paris, which observes daylight saving,
 * and reset afterwards: splitting an instant into fields and back, lenient carry-over of
 * out-of-range fields, day and month counts, starts of days and months, and values relative to a
 * fixed now. Field order in the information struct is day, month, year, weekday, minute, hour,
 * second, and weekdays run from 1 for Sunday to 7 for Saturday.
 */
#include "src/widgets/WkDateCategory.hpp"

#include "platform/core/Calendar.hpp"

#include <gtest/gtest.h>

namespace {

using plat::Date;
using plat::TimeZone;

// Dates read in a pinned zone with daylight saving, whatever the machine's.
class WkDateCategoryTest : public ::testing::Test {
protected:
    void SetUp() override { TimeZone::setDefaultTimeZone(TimeZone::named("Europe/Paris")); }
    void TearDown() override
    {
        TimeZone::setDefaultTimeZone(nullptr);
        // A test may install a now provider; clearing it keeps it from leaking into later tests.
        Date::setNowProvider({});
    }

    // Builds an instant in the default zone; the weekday passed is 0 and is not used.
    static Date local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
    {
        return *WkCategory::dateFromDateInformation({ day, month, year, 0, minute, hour, second });
    }
};

TEST_F(WkDateCategoryTest, ReadsAndBuildsDateInformation)
{
    // 2021-03-07 was a Sunday; 09:05:00 in Paris is 08:05 GMT.
    Date sunday = local(2021, 3, 7, 9, 5, 0);
    EXPECT_EQ(sunday, Date::fromTimeIntervalSince1970(1615104300));
    WkDateInformation information = WkCategory::dateInformation(sunday);
    EXPECT_EQ(information, (WkDateInformation { 7, 3, 2021, 1, 5, 9, 0 }));
    EXPECT_EQ(WkCategory::weekday(sunday), 1);
    EXPECT_EQ(WkCategory::weekday(local(2021, 3, 13)), 7);
    // Month, day and year, then the time with no zero padding.
    EXPECT_EQ(WkCategory::dateInformationDescriptionWithInformation(information), "3 7 2021 9:5:0");

    // The same instant in other zones.
    EXPECT_EQ(WkCategory::dateInformationWithTimeZone(sunday, TimeZone::gmt()),
        (WkDateInformation { 7, 3, 2021, 1, 5, 8, 0 }));
    // Tokyo is nine hours ahead of GMT, so 08:05 GMT is 17:05 there.
    EXPECT_EQ(WkCategory::dateInformationWithTimeZone(sunday, TimeZone::named("Asia/Tokyo")),
        (WkDateInformation { 7, 3, 2021, 1, 5, 17, 0 }));
    // Building from Tokyo fields gives back the same instant.
    EXPECT_EQ(WkCategory::dateFromDateInformation({ 7, 3, 2021, 0, 5, 17, 0 }, TimeZone::named("Asia/Tokyo")), sunday);
}

TEST_F(WkDateCategoryTest, FieldsOutOfRangeCarryOver)
{
    // 31 February 2021 is 3 March; the weekday given is ignored.
    WkDateInformation lenient { 31, 2, 2021, 5, 20, 10, 30 };
    Date date = *WkCategory::dateFromDateInformation(lenient);
    // Weekday 4: 3 March 2021 was a Wednesday.
    EXPECT_EQ(WkCategory::dateInformation(date), (WkDateInformation { 3, 3, 2021, 4, 20, 10, 30 }));
    // Day 0 is the last day of the month before; 2020 was a leap year.
    EXPECT_EQ(WkCategory::dateInformation(*WkCategory::dateFromDateInformation({ 0, 3, 2020, 0, 0, 0, 0 })).day, 29);
    // Month 13 is January of the next year.
    EXPECT_EQ(WkCategory::dateInformation(*WkCategory::dateFromDateInformation({ 1, 13, 2020, 0, 0, 0, 0 })),
        (WkDateInformation { 1, 1, 2021, 6, 0, 0, 0 }));
}

TEST_F(WkDateCategoryTest, CountsDaysAndMonthsInEitherOrder)
{
    Date start = local(2021, 3, 1, 12);
    // Counts whole 24-hour spans of elapsed time, not date changes: 23.9 hours from noon reaches
    // the next day yet gives 0, and 72 hours back gives 3.
    EXPECT_EQ(WkCategory::daysBetweenDate(start, start.addingTimeInterval(36 * 3600)), 1);
    EXPECT_EQ(WkCategory::daysBetweenDate(start.addingTimeInterval(36 * 3600), start), 1);
    EXPECT_EQ(WkCategory::daysBetweenDate(start, start.addingTimeInterval(23.9 * 3600)), 0);
    EXPECT_EQ(WkCategory::daysBetweenDate(start, start.addingTimeInterval(-72 * 3600)), 3);

    // Months count by calendar month and year, not elapsed time: 31 January 23:00 to 1 March is 2,
    // 31 December to 1 January is 1, and the whole of January is 0.
    EXPECT_EQ(WkCategory::monthsBetweenDate(local(2021, 1, 31, 23), local(2021, 3, 1)), 2);
    EXPECT_EQ(WkCategory::monthsBetweenDate(local(2021, 3, 1), local(2021, 1, 31, 23)), 2);
    EXPECT_EQ(WkCategory::monthsBetweenDate(local(2020, 12, 31), local(2021, 1, 1)), 1);
    EXPECT_EQ(WkCategory::monthsBetweenDate(local(2021, 1, 1), local(2021, 1, 31)), 0);
}

TEST_F(WkDateCategoryTest, StartsOfDaysAndMonths)
{
    Date afternoon = local(2021, 3, 28, 15, 45, 10);
    EXPECT_EQ(WkCategory::timelessDate(afternoon), local(2021, 3, 28));
    // Both helpers give the first of the month at midnight.
    EXPECT_EQ(WkCategory::monthDate(afternoon), local(2021, 3, 1));
    EXPECT_EQ(WkCategory::monthlessDate(afternoon), local(2021, 3, 1));
    EXPECT_TRUE(WkCategory::isSameDay(afternoon, local(2021, 3, 28, 0, 0, 1)));
    EXPECT_FALSE(WkCategory::isSameDay(afternoon, local(2021, 3, 29)));
    // Adding days keeps the wall-clock time across the change to summer time.
    EXPECT_EQ(WkCategory::dateByAddingDays(local(2021, 3, 27, 12), 1), local(2021, 3, 28, 12));
    EXPECT_EQ(WkCategory::dateByAddingDays(local(2021, 3, 1, 12), -1), local(2021, 2, 28, 12));
    EXPECT_EQ(WkCategory::yearString(afternoon), "2021");
    // The day comes from the first argument and the hour and minute from the second; the second's
    // 59 seconds are dropped.
    EXPECT_EQ(*WkCategory::dateWithDatePartAndTimePart(afternoon, local(1999, 1, 2, 7, 30, 59)),
        local(2021, 3, 28, 7, 30));
}

TEST_F(WkDateCategoryTest, RelativeToNow)
{
    Date now = local(2021, 3, 1, 12, 30);
    Date::setNowProvider([now] { return now; });
    // Yesterday keeps the time of day; month() is the first of the current month at midnight.
    EXPECT_EQ(WkCategory::yesterday(), local(2021, 2, 28, 12, 30));
    EXPECT_EQ(WkCategory::month(), local(2021, 3, 1));
    EXPECT_TRUE(WkCategory::isToday(local(2021, 3, 1, 23, 59)));
    EXPECT_FALSE(WkCategory::isToday(local(2021, 2, 28, 23, 59)));
}

}
