#pragma once

#include "platform/core/DateComponents.hpp"

#include <optional>

namespace plat {

// The Gregorian calendar in a settable time zone, on ICU.
class Calendar {
public:
    // The platform's calendar unit flags.
    enum Unit : unsigned {
        Era = 1u << 1,
        Year = 1u << 2,
        Month = 1u << 3,
        Day = 1u << 4,
        Hour = 1u << 5,
        Minute = 1u << 6,
        Second = 1u << 7,
        Weekday = 1u << 9,
        Nanosecond = 1u << 15,
    };

    // A Gregorian calendar in the default (local) time zone.
    Calendar();
    explicit Calendar(TimeZone::Ptr timeZone);
    static Calendar gregorian() { return Calendar(); }

    const TimeZone::Ptr& timeZone() const { return m_timeZone; }
    // Null restores the default time zone.
    void setTimeZone(TimeZone::Ptr timeZone);

    // The requested fields of `date`; the others stay undefined.
    DateComponents components(unsigned units, Date date) const;
    // Undefined fields read as era AD, year 1, January, day 1, 00:00:00.
    // Fields out of range carry over (day 0 is the last day of the previous
    // month; February 31 is early March). The weekday is not consulted.
    // nullopt when ICU cannot place the fields.
    std::optional<Date> dateFromComponents(const DateComponents& components) const;
    // Adds each defined field, largest first; a month added to January 31
    // ends on the last day of February.
    std::optional<Date> dateByAddingComponents(const DateComponents& components, Date date) const;
    // The difference from `from` to `to` in the requested units, larger units
    // first, each truncated toward zero (era and weekday are not counted).
    DateComponents components(unsigned units, Date from, Date to) const;

private:
    TimeZone::Ptr m_timeZone;
};

}
