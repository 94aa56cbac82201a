/*
 * Calendar converts between Date and calendar fields through a new ICU GregorianCalendar on each
 * call, in the en_US_POSIX locale. Its zone is the calendar's own, except that dateFromComponents
 * uses the components' zone when one is given. ICU works in milliseconds, so each Date is split
 * into whole seconds and a fraction, and the fraction is added back outside ICU. Months are
 * converted between ICU's 0-based numbers and the components' 1-based ones. An ICU failure or a
 * field beyond int32 gives nullopt or empty components.
 */
#include "platform/core/Calendar.hpp"

#include "platform/core/IcuSupport.hpp"

#include <unicode/gregocal.h>

#include <cmath>
#include <limits>

namespace plat {

using icu_support::toIcuTime;

namespace {

std::unique_ptr<icu::GregorianCalendar> makeIcuCalendar(const TimeZone& zone)
{
    UErrorCode status = U_ZERO_ERROR;
    // The ICU calendar adopts the released zone pointer and frees it itself.
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone.createIcuZone().release(), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status))
        return nullptr;
    return calendar;
}

// Whole seconds since 1970 (as ICU milliseconds) and the fraction left over,
// so that nanoseconds survive ICU's millisecond fields.
struct SplitTime {
    UDate wholeMillis;
    double fraction;
};

SplitTime split(Date date)
{
    double seconds = date.timeIntervalSince1970();
    // floor rather than trunc keeps the fraction in [0, 1) for times before 1970: -1.25 gives
    // whole -2 and fraction 0.75.
    double whole = std::floor(seconds);
    return { whole * 1000.0, seconds - whole };
}

bool fitsInt32(std::int64_t value)
{
    // This guards the int32 casts passed to ICU's set and add.
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

}

Calendar::Calendar()
    : m_timeZone(TimeZone::defaultTimeZone())
{
}

// A null zone falls back to the default time zone.
Calendar::Calendar(TimeZone::Ptr timeZone)
    : m_timeZone(timeZone ? std::move(timeZone) : TimeZone::defaultTimeZone())
{
}

void Calendar::setTimeZone(TimeZone::Ptr timeZone)
{
    m_timeZone = timeZone ? std::move(timeZone) : TimeZone::defaultTimeZone();
}

DateComponents Calendar::components(unsigned units, Date date) const
{
    DateComponents result;
    auto calendar = makeIcuCalendar(*m_timeZone);
    if (!calendar)
        return result;
    auto [wholeMillis, fraction] = split(date);
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(wholeMillis, status);
    // Each get shares `status`, so a failure anywhere is caught by the single check at the end.
    auto field = [&](UCalendarDateFields name) { return std::int64_t(calendar->get(name, status)); };
    if (units & Era)
        result.era = field(UCAL_ERA);
    if (units & Year)
        result.year = field(UCAL_YEAR);
    if (units & Month)
        result.month = field(UCAL_MONTH) + 1;
    if (units & Day)
        result.day = field(UCAL_DATE);
    if (units & Hour)
        result.hour = field(UCAL_HOUR_OF_DAY);
    if (units & Minute)
        result.minute = field(UCAL_MINUTE);
    if (units & Second)
        result.second = field(UCAL_SECOND);
    if (units & Weekday)
        result.weekday = field(UCAL_DAY_OF_WEEK);
    // Rounding a fraction such as 0.9999999996 would give 1e9. The clamp keeps the value at
    // 999,999,999, so it never spills into a whole second.
    if (units & Nanosecond)
        result.nanosecond = std::min<std::int64_t>(std::llround(fraction * 1e9), 999'999'999);
    // On any failure, every field is dropped rather than returning a partial result.
    if (U_FAILURE(status))
        return DateComponents();
    return result;
}

std::optional<Date> Calendar::dateFromComponents(const DateComponents& components) const
{
    auto calendar = makeIcuCalendar(components.timeZone ? *components.timeZone : *m_timeZone);
    if (!calendar)
        return std::nullopt;
    // Missing fields default to era 1, year 1, January, day 1 and midnight. For example, only year
    // 2020 gives 1 January 2020 at 00:00.
    auto valueOr = [](std::int64_t field, std::int64_t fallback) {
        return DateComponents::isDefined(field) ? field : fallback;
    };
    struct Setting {
        UCalendarDateFields field;
        std::int64_t value;
    };
    const Setting settings[] = {
        { UCAL_ERA, valueOr(components.era, 1) },
        { UCAL_YEAR, valueOr(components.year, 1) },
        { UCAL_MONTH, valueOr(components.month, 1) - 1 },
        { UCAL_DATE, valueOr(components.day, 1) },
        { UCAL_HOUR_OF_DAY, valueOr(components.hour, 0) },
        { UCAL_MINUTE, valueOr(components.minute, 0) },
        { UCAL_SECOND, valueOr(components.second, 0) },
    };
    // Clearing first stops fields that are not set here from keeping values from the calendar's
    // current time.
    calendar->clear();
    for (auto& setting : settings) {
        if (!fitsInt32(setting.value))
            return std::nullopt;
        calendar->set(setting.field, int32_t(setting.value));
    }
    UErrorCode status = U_ZERO_ERROR;
    UDate millis = calendar->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    // Nanoseconds are added after ICU, which cannot hold them.
    double seconds = millis / 1000.0 + double(valueOr(components.nanosecond, 0)) / 1e9;
    return Date::fromTimeIntervalSince1970(seconds);
}

std::optional<Date> Calendar::dateByAddingComponents(const DateComponents& components, Date date) const
{
    auto calendar = makeIcuCalendar(*m_timeZone);
    if (!calendar)
        return std::nullopt;
    auto [wholeMillis, fraction] = split(date);
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(wholeMillis, status);
    struct Amount {
        UCalendarDateFields field;
        std::int64_t value;
    };
    const Amount amounts[] = {
        { UCAL_ERA, components.era },
        { UCAL_YEAR, components.year },
        { UCAL_MONTH, components.month },
        { UCAL_DATE, components.day },
        { UCAL_HOUR_OF_DAY, components.hour },
        { UCAL_MINUTE, components.minute },
        { UCAL_SECOND, components.second },
    };
    for (auto& amount : amounts) {
        // Zero and undefined amounts are skipped. Larger units are added first: 31 Jan 2023 plus
        // one month and one day becomes 28 Feb, then 1 Mar.
        if (!DateComponents::isDefined(amount.value) || amount.value == 0)
            continue;
        if (!fitsInt32(amount.value))
            return std::nullopt;
        calendar->add(amount.field, int32_t(amount.value), status);
    }
    UDate millis = calendar->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    double nanoseconds = DateComponents::isDefined(components.nanosecond) ? double(components.nanosecond) : 0.0;
    // The original sub-second fraction is added back, since ICU only saw the whole seconds.
    return Date::fromTimeIntervalSince1970(millis / 1000.0 + fraction + nanoseconds / 1e9);
}

// Years, months and days come from ICU's fieldDifference, which steps through the calendar. What
// remains is split into hours, minutes and seconds as fixed lengths.
DateComponents Calendar::components(unsigned units, Date from, Date to) const
{
    DateComponents result;
    auto calendar = makeIcuCalendar(*m_timeZone);
    if (!calendar)
        return result;
    auto [fromMillis, fromFraction] = split(from);
    // Shift the target by the start's fraction so ICU works in whole milliseconds.
    UDate target = toIcuTime(to) - fromFraction * 1000.0;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(fromMillis, status);

    // Calendar fields step through the calendar; the rest are fixed lengths.
    if (units & Year)
        result.year = calendar->fieldDifference(target, UCAL_YEAR, status);
    if (units & Month)
        result.month = calendar->fieldDifference(target, UCAL_MONTH, status);
    if (units & Day)
        result.day = calendar->fieldDifference(target, UCAL_DATE, status);
    // reached is where the calendar stands after those steps.
    UDate reached = calendar->getTime(status);
    if (U_FAILURE(status))
        return DateComponents();

    double remaining = (target - reached) / 1000.0;
    // trunc rounds toward zero, so a negative remainder gives seconds and nanoseconds of the same
    // sign.
    double wholeSeconds = std::trunc(remaining);
    auto seconds = std::int64_t(wholeSeconds);
    std::int64_t nanoseconds = std::llround((remaining - wholeSeconds) * 1e9);
    // Seconds for a unit that was not asked for pass to the next smaller unit that was. For
    // example, 3725 s with Hour and Second only gives hour 1 and second 125.
    auto take = [&](unsigned unit, std::int64_t length, std::int64_t& field) {
        if (!(units & unit))
            return;
        field = seconds / length;
        seconds -= field * length;
    };
    take(Hour, 3600, result.hour);
    take(Minute, 60, result.minute);
    take(Second, 1, result.second);
    // Any seconds no requested unit took are folded into the nanoseconds.
    if (units & Nanosecond)
        result.nanosecond = seconds * 1'000'000'000 + nanoseconds;
    return result;
}

}
