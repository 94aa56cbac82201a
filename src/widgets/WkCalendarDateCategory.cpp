/*
 * Month arithmetic on dates. firstOfMonth, nextMonth and previousMonth break dates into fields in
 * GMT, edit the fields and rebuild the date, returning the input unchanged if rebuilding fails.
 * lastOfMonthDate works through plat::Calendar instead.
 */
#include "src/widgets/WkCalendarDateCategory.hpp"

#include "platform/core/Calendar.hpp"
#include "src/widgets/WkDateCategory.hpp"

namespace WkCalendarCategory {

namespace {

plat::Date gmtDate(const WkDateInformation& information, plat::Date fallback)
{
    return WkCategory::dateFromDateInformation(information, plat::TimeZone::gmt()).value_or(fallback);
}

plat::Date shiftMonth(plat::Date date, int months)
{
    WkDateInformation information = WkCategory::dateInformationWithTimeZone(date, plat::TimeZone::gmt());
    // A shift of +1 from month 12 gives month 1 of the next year, and -1 from month 1 gives month
    // 12 of the year before. The day field is kept, and the time is cleared below.
    information.month += months;
    if (information.month > 12) {
        information.month = 1;
        ++information.year;
    } else if (information.month < 1) {
        information.month = 12;
        --information.year;
    }
    information.hour = information.minute = information.second = 0;
    return gmtDate(information, date);
}

}

plat::Date firstOfMonth(plat::Date date)
{
    WkDateInformation information = WkCategory::dateInformationWithTimeZone(date, plat::TimeZone::gmt());
    information.day = 1;
    information.hour = information.minute = information.second = 0;
    return gmtDate(information, date);
}

plat::Date nextMonth(plat::Date date)
{
    return shiftMonth(date, 1);
}

plat::Date previousMonth(plat::Date date)
{
    return shiftMonth(date, -1);
}

plat::Date lastOfMonthDate(plat::Date date)
{
    plat::Calendar calendar;
    // Only year and month are taken, in the calendar's own settings rather than GMT. The calendar
    // is then asked for day 0 of the following month, and if it cannot build that date the input
    // is returned.
    plat::DateComponents components = calendar.components(plat::Calendar::Year | plat::Calendar::Month, date);
    components.month += 1;
    components.day = 0;
    return calendar.dateFromComponents(components).value_or(date);
}

plat::Date lastOfCurrentMonth()
{
    return lastOfMonthDate(plat::Date::now());
}

}
