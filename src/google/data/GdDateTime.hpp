#pragma once

#include "platform/core/Calendar.hpp"
#include "platform/core/DateComponents.hpp"
#include "platform/core/TimeZone.hpp"

#include <optional>
#include <string>
#include <string_view>

// A date and time as RFC 3339 text carries it: the calendar fields as written
// (so the value writes back exactly as it came), and whether it was in
// universal time, at a known offset, at an unknown offset ("-00:00" or no
// designator) or a date without a time. A value type: copies share nothing.
class GdDateTime {
public:
    static constexpr int kUnknownOffset = 2147483647;

    // nullopt when the text does not begin with a year, a month and a day, or
    // when any field it has is out of range.
    static std::optional<GdDateTime> dateTimeWithRFC3339String(std::string_view text);
    // Without a zone the fields are read in the default time zone and the
    // offset is unknown.
    static GdDateTime dateTimeWithDate(plat::Date date, plat::TimeZone::Ptr timeZone);

    GdDateTime() = default;

    std::string RFC3339String() const;
    std::string stringValue() const { return RFC3339String(); }
    std::string description() const;

    // The absolute date; a value without a time is noon UTC of its day.
    plat::Date date() const;
    // A Gregorian calendar in timeZone() (the default zone without one).
    plat::Calendar calendar() const;

    // The explicit zone; else "Universal" for a universal value; else none for
    // an unknown offset; else the shared zone of the offset.
    plat::TimeZone::Ptr timeZone() const;
    // Also sets the offset to the zone's offset at this date.
    void setTimeZone(plat::TimeZone::Ptr timeZone);
    void setTimeZoneWithOffsetSeconds(plat::TimeZone::Ptr timeZone, int offsetSeconds);

    void setFromDate(plat::Date date, plat::TimeZone::Ptr timeZone);
    // False, leaving every field undefined, when a field is out of range
    // (a negative hour, a 13th month, seconds too large for any integer).
    bool setFromRFC3339String(std::string_view text);

    bool hasTime() const;
    void setHasTime(bool hasTime);

    int offsetSeconds() const { return m_offsetSeconds; }
    void setOffsetSeconds(int offsetSeconds) { m_offsetSeconds = offsetSeconds; }
    bool isUniversalTime() const { return m_isUniversalTime; }
    void setIsUniversalTime(bool isUniversalTime) { m_isUniversalTime = isUniversalTime; }
    const plat::DateComponents& dateComponents() const { return m_dateComponents; }
    void setDateComponents(const plat::DateComponents& components) { m_dateComponents = components; }

    static bool doesDateComponentsEqualDateComponents(const plat::DateComponents& first, const plat::DateComponents& second);
    // Same offset, universal flag, zone object and calendar fields.
    bool isEqual(const GdDateTime& other) const;
    bool operator==(const GdDateTime& other) const { return isEqual(other); }

private:
    plat::DateComponents m_dateComponents;
    plat::TimeZone::Ptr m_timeZone;
    int m_offsetSeconds { kUnknownOffset };
    bool m_isUniversalTime { false };
};

void PrintTo(const GdDateTime&, std::ostream*);
