/*
 * Date helpers on the platform calendar: cutting a date down to the start of its day or month,
 * comparing dates and counting days or months between them, converting to and from the flat
 * WkDateInformation record, and formatting with fixed patterns. Results built only from a date's
 * own fields go through placed, which throws instead of handing back an empty optional, while
 * conversions from caller-supplied fields return the optional. A time zone is used only where the
 * caller passes one.
 */
#include "src/widgets/WkDateCategory.hpp"

#include "platform/core/Calendar.hpp"
#include "platform/core/DateFormatter.hpp"
#include "platform/core/Exception.hpp"
#include "platform/core/Log.hpp"

#include <cmath>
#include <cstdlib>

namespace WkCategory {

namespace {

using plat::Calendar;
using plat::DateComponents;

// Every field here comes from a real date, so the calendar always places it.
plat::Date placed(std::optional<plat::Date> date)
{
    // An empty result here throws with the NSInternalInconsistencyException name instead of
    // letting an empty optional escape.
    if (!date)
        throw plat::Exception("NSInternalInconsistencyException", "calendar could not place a date's own fields");
    return *date;
}

plat::Date startOf(plat::Date date, unsigned units)
{
    Calendar calendar;
    DateComponents components = calendar.components(units, date);
    // Only the requested units are kept; when day is not among them it is forced to 1, so
    // Year|Month gives the first of that month.
    if (!(units & Calendar::Day))
        components.day = 1;
    return placed(calendar.dateFromComponents(components));
}

WkDateInformation informationFrom(const Calendar& calendar, plat::Date date)
{
    DateComponents c = calendar.components(Calendar::Year | Calendar::Month | Calendar::Day | Calendar::Hour
            | Calendar::Minute | Calendar::Second | Calendar::Weekday,
        date);
    WkDateInformation information;
    information.day = std::int32_t(c.day);
    // The weekday is filled in here, but componentsFrom does not copy it back, so it never affects
    // a rebuilt date.
    information.month = std::int32_t(c.month);
    information.year = std::int32_t(c.year);
    information.weekday = std::int32_t(c.weekday);
    information.minute = std::int32_t(c.minute);
    information.hour = std::int32_t(c.hour);
    information.second = std::int32_t(c.second);
    return information;
}

DateComponents componentsFrom(const WkDateInformation& information)
{
    DateComponents components;
    components.day = information.day;
    components.month = information.month;
    components.year = information.year;
    components.hour = information.hour;
    components.minute = information.minute;
    components.second = information.second;
    return components;
}

std::string formatted(plat::Date date, const char* pattern)
{
    plat::DateFormatter formatter(pattern);
    return formatter.stringFromDate(date);
}

}

plat::Date yesterday()
{
    WkDateInformation information = dateInformation(plat::Date::now());
    // Keeps the current time of day; on the first of a month this asks for day 0 and relies on the
    // calendar rolling it back, with placed throwing if it cannot.
    information.day -= 1;
    return placed(dateFromDateInformation(information));
}

plat::Date month()
{
    return monthDate(plat::Date::now());
}

plat::Date monthDate(plat::Date date)
{
    return startOf(date, Calendar::Year | Calendar::Month);
}

int weekday(plat::Date date)
{
    Calendar calendar;
    // Numbering follows the calendar's weekday component.
    return int(calendar.components(Calendar::Year | Calendar::Month | Calendar::Day | Calendar::Weekday, date).weekday);
}

plat::Date timelessDate(plat::Date date)
{
    return startOf(date, Calendar::Year | Calendar::Month | Calendar::Day);
}

plat::Date monthlessDate(plat::Date date)
{
    return startOf(date, Calendar::Year | Calendar::Month);
}

bool isSameDay(plat::Date date, plat::Date other)
{
    Calendar calendar;
    unsigned units = Calendar::Year | Calendar::Month | Calendar::Day;
    DateComponents a = calendar.components(units, date);
    DateComponents b = calendar.components(units, other);
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

int monthsBetweenDate(plat::Date date, plat::Date other)
{
    Calendar calendar;
    // Both dates are first cut to the first of their month, so only the month count matters: the
    // 31st of one month and the 1st of the month two later give 2.
    DateComponents difference = calendar.components(Calendar::Month, monthlessDate(date), monthlessDate(other));
    return int(std::llabs(difference.month));
}

int daysBetweenDate(plat::Date date, plat::Date other)
{
    // Elapsed seconds over 86400, truncated toward zero and made positive: 47 hours apart gives 1,
    // whatever the calendar days.
    double days = date.timeIntervalSinceDate(other) / 60 / 60 / 24;
    return std::abs(int(std::trunc(days)));
}

bool isToday(plat::Date date)
{
    return isSameDay(date, plat::Date::now());
}

plat::Date dateByAddingDays(plat::Date date, int days)
{
    DateComponents components;
    components.day = days;
    // Adds calendar days rather than fixed 86400-second spans; negative counts go back.
    return placed(Calendar().dateByAddingComponents(components, date));
}

std::optional<plat::Date> dateWithDatePartAndTimePart(plat::Date datePart, plat::Date timePart)
{
    // The date and time are joined by formatting them as text and parsing the result, so seconds
    // and below are lost and a failed parse gives an empty optional.
    plat::DateFormatter formatter("dd/MM/yyyy");
    std::string day = formatter.stringFromDate(datePart);
    formatter.setDateFormat("HH:mm");
    std::string time = formatter.stringFromDate(timePart);
    formatter.setDateFormat("dd/MM/yyyy HH:mm");
    return formatter.dateFromString(plat::format("%s %s", day.c_str(), time.c_str()));
}

std::string monthString(plat::Date date)
{
    // MMMM is the full month name and yyyy the four-digit year, as the formatter writes them.
    return formatted(date, "MMMM");
}

std::string yearString(plat::Date date)
{
    return formatted(date, "yyyy");
}

WkDateInformation dateInformation(plat::Date date)
{
    return informationFrom(Calendar(), date);
}

WkDateInformation dateInformationWithTimeZone(plat::Date date, plat::TimeZone::Ptr timeZone)
{
    return informationFrom(Calendar(std::move(timeZone)), date);
}

std::optional<plat::Date> dateFromDateInformation(const WkDateInformation& information)
{
    return Calendar().dateFromComponents(componentsFrom(information));
}

std::optional<plat::Date> dateFromDateInformation(const WkDateInformation& information, plat::TimeZone::Ptr timeZone)
{
    DateComponents components = componentsFrom(information);
    // The zone is set both on the components and on the calendar that reads them.
    components.timeZone = timeZone;
    return Calendar(std::move(timeZone)).dateFromComponents(components);
}

std::string dateInformationDescriptionWithInformation(const WkDateInformation& information)
{
    // Order is month, day, year, then hour:minute:second, all without zero padding, so minute 4
    // prints as 4.
    return plat::format("%d %d %d %d:%d:%d", information.month, information.day, information.year, information.hour,
        information.minute, information.second);
}

}
