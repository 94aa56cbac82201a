/*
 * Parses and writes RFC 3339 date-times, converts them to and from absolute plat::Date values, and
 * works out a time zone from the stored state. A value holds four pieces of state: calendar fields
 * kept as written, an optional explicit zone, an offset in seconds (kUnknownOffset when not known)
 * and a universal flag. Parsing and setFromDate set all four together, while the setters change
 * only one or two. RFC3339String takes the universal flag first and then the offset. timeZone()
 * takes the explicit zone first, then the universal flag, then the offset.
 */
#include "src/google/data/GdDateTime.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/Scanner.hpp"

#include <cstdlib>
#include <ostream>

namespace {

using plat::DateComponents;

// The zone is looked up by name on each call. If the lookup returns null, setFromDate never marks
// a value universal.
plat::TimeZone::Ptr universalZone()
{
    return plat::TimeZone::named("Universal");
}

// Seconds are optional in the stored fields, so writing and date conversion treat an undefined
// field as 0.
long long fieldOrZero(std::int64_t field)
{
    return DateComponents::isDefined(field) ? field : 0;
}

// The month must be 1 to 12, which the parser checks before calling this. Under the Gregorian
// rule, February has 29 days in 2024 and 2000 but 28 in 1900 and 2023.
int daysInMonth(int year, int month)
{
    static constexpr int kDays[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}

std::optional<GdDateTime> GdDateTime::dateTimeWithRFC3339String(std::string_view text)
{
    GdDateTime value;
    // The setter accepts text that stops after any field, such as "2024" or "2024-05". The factory
    // therefore also requires a full date.
    if (!value.setFromRFC3339String(text))
        return std::nullopt;
    const auto& fields = value.m_dateComponents;
    if (!DateComponents::isDefined(fields.year) || !DateComponents::isDefined(fields.month) || !DateComponents::isDefined(fields.day))
        return std::nullopt;
    return value;
}

GdDateTime GdDateTime::dateTimeWithDate(plat::Date date, plat::TimeZone::Ptr timeZone)
{
    GdDateTime value;
    value.setFromDate(date, std::move(timeZone));
    return value;
}

bool GdDateTime::setFromRFC3339String(std::string_view text)
{
    static const plat::CharacterSet dash = plat::CharacterSet::fromString("-");
    // The date and the time may be separated by 'T', 't' or a space.
    static const plat::CharacterSet timeSeparator = plat::CharacterSet::fromString("Tt ");
    // The first character scanned from this set decides the zone: Z or z means universal time, and
    // + or - means an offset.
    static const plat::CharacterSet signs = plat::CharacterSet::fromString("+-zZ");

    DateComponents fields;
    std::optional<double> seconds;
    std::optional<std::string> sign;
    int offsetHours = 0;
    int offsetMinutes = 0;
    bool inRange = true;

    plat::Scanner scanner { std::string(text) };
    // Reads one integer field; a field outside its range spoils the whole text.
    auto scanField = [&](int low, int high) -> std::optional<int> {
        // A missing integer returns nullopt and ends the scan, keeping the fields read so far.
        // Only a value that is present but out of range clears inRange.
        auto field = scanner.scanInt();
        if (field && (*field < low || *field > high)) {
            inRange = false;
            return std::nullopt;
        }
        return field;
    };
    // Each step needs the ones before it; the first that fails ends the scan.
    [&] {
        auto year = scanField(0, 9999);
        if (!year)
            return;
        fields.year = *year;
        if (!scanner.scanCharactersFromSet(dash))
            return;
        auto month = scanField(1, 12);
        if (!month)
            return;
        fields.month = *month;
        if (!scanner.scanCharactersFromSet(dash))
            return;
        // The upper bound for the day depends on the year and month, so 2023-02-29 fails while
        // 2024-02-29 parses.
        auto day = scanField(1, daysInMonth(*year, *month));
        if (!day)
            return;
        fields.day = *day;
        if (!scanner.scanCharactersFromSet(timeSeparator))
            return;
        auto hour = scanField(0, 23);
        if (!hour)
            return;
        fields.hour = *hour;
        if (!scanner.scanString(":"))
            return;
        auto minute = scanField(0, 59);
        if (!minute)
            return;
        fields.minute = *minute;
        if (!scanner.scanString(":"))
            return;
        // Seconds are read as a double so that fractions such as 45.123 parse; they are cut to
        // whole seconds below.
        seconds = scanner.scanDouble();
        if (!seconds)
            return;
        // Up to 60.999: a leap second is a valid time.
        if (!(*seconds >= 0 && *seconds < 61)) {
            inRange = false;
            return;
        }
        sign = scanner.scanCharactersFromSet(signs);
        if (!sign)
            return;
        // After a 'Z' no digits follow, so this scan fails and the offset stays at zero, which the
        // Z branch ignores anyway.
        auto hours = scanField(0, 23);
        if (!hours)
            return;
        offsetHours = *hours;
        if (!scanner.scanString(":"))
            return;
        // A missing minute after the colon counts as 0. An out-of-range minute has already cleared
        // inRange, so value_or only covers the case where the minute is absent.
        offsetMinutes = scanField(0, 59).value_or(0);
    }();

    // The zone and the universal flag are reset before the range check, so a failed parse also
    // drops any earlier zone.
    m_timeZone = nullptr;
    m_isUniversalTime = false;
    if (!inRange) {
        m_dateComponents = DateComponents();
        m_offsetSeconds = kUnknownOffset;
        return false;
    }

    // Fractions of seconds are dropped.
    if (seconds)
        fields.second = std::int64_t(*seconds);
    m_dateComponents = fields;

    // With no sign character, as in text that is only a date or a time with no zone, the offset is
    // unknown.
    char designator = sign ? sign->front() : '\0';
    if (designator == 'Z' || designator == 'z') {
        m_isUniversalTime = true;
        m_offsetSeconds = 0;
    } else if (designator == '+' || designator == '-') {
        // For example, "+05:30" gives 5*3600 + 30*60 = 19800, and "-08:00" gives -28800.
        int offset = offsetHours * 3600 + offsetMinutes * 60;
        // RFC 3339 uses "-00:00" to mean an unknown local offset. It is kept apart from "+00:00",
        // which is a known offset of zero.
        if (designator == '-' && offset == 0)
            m_offsetSeconds = kUnknownOffset;
        else
            m_offsetSeconds = designator == '-' ? -offset : offset;
    } else {
        m_offsetSeconds = kUnknownOffset;
    }
    return true;
}

void GdDateTime::setFromDate(plat::Date date, plat::TimeZone::Ptr timeZone)
{
    // With a null zone the fields come out in the default time zone and the offset stays unknown.
    plat::Calendar calendar(timeZone);
    using Unit = plat::Calendar::Unit;
    auto components = calendar.components(Unit::Year | Unit::Month | Unit::Day | Unit::Hour | Unit::Minute | Unit::Second, date);
    m_dateComponents = DateComponents();
    m_dateComponents.year = components.year;
    m_dateComponents.month = components.month;
    m_dateComponents.day = components.day;
    m_dateComponents.hour = components.hour;
    m_dateComponents.minute = components.minute;
    m_dateComponents.second = components.second;
    m_isUniversalTime = false;
    m_offsetSeconds = timeZone ? timeZone->secondsFromGMT(date) : kUnknownOffset;
    auto universal = universalZone();
    // Only the Universal zone itself sets the flag. Another zone that happens to be at offset 0 on
    // this date keeps a numeric offset and writes as "+00:00".
    if (timeZone && m_offsetSeconds == 0 && universal && *timeZone == *universal)
        m_isUniversalTime = true;
    // The zone is moved last because the code above still uses it.
    m_timeZone = std::move(timeZone);
}

std::string GdDateTime::RFC3339String() const
{
    const auto& fields = m_dateComponents;
    std::string timePart;
    // A value without a time writes as the date alone, for example "2024-05-01".
    if (hasTime()) {
        std::string zonePart;
        if (m_isUniversalTime) {
            zonePart = "Z";
        } else if (m_offsetSeconds == kUnknownOffset) {
            zonePart = "-00:00";
        } else {
            // For example, -19800 seconds gives a magnitude of 19800, which is 5 hours and 30
            // minutes, written "-05:30". Hours wrap at 24.
            long long magnitude = std::llabs((long long)m_offsetSeconds);
            zonePart = plat::format("%s%02lld:%02lld", m_offsetSeconds < 0 ? "-" : "+", (magnitude / 3600) % 24, (magnitude / 60) % 60);
        }
        // A time written without seconds reads as whole minutes.
        timePart = plat::format("T%02lld:%02lld:%02lld%s", (long long)fields.hour, (long long)fields.minute,
            fieldOrZero(fields.second), zonePart.c_str());
    }
    return plat::format("%04lld-%02lld-%02lld%s", (long long)fields.year, (long long)fields.month, (long long)fields.day,
        timePart.c_str());
}

std::string GdDateTime::description() const
{
    return plat::format("GdDateTime %p: {%s}", static_cast<const void*>(this), RFC3339String().c_str());
}

plat::TimeZone::Ptr GdDateTime::timeZone() const
{
    if (m_timeZone)
        return m_timeZone;
    if (m_isUniversalTime)
        return universalZone();
    if (m_offsetSeconds == kUnknownOffset)
        return nullptr;
    return plat::TimeZone::forSecondsFromGMT(m_offsetSeconds);
}

void GdDateTime::setTimeZone(plat::TimeZone::Ptr timeZone)
{
    // The zone is assigned first because date() reads the fields through timeZone(). The new
    // offset is therefore the new zone's offset at this wall-clock time in that zone.
    m_timeZone = std::move(timeZone);
    m_offsetSeconds = m_timeZone ? m_timeZone->secondsFromGMT(date()) : kUnknownOffset;
}

void GdDateTime::setTimeZoneWithOffsetSeconds(plat::TimeZone::Ptr timeZone, int offsetSeconds)
{
    m_timeZone = std::move(timeZone);
    // Unlike setTimeZone, the offset is taken as given and not worked out from the zone. The
    // universal flag is left unchanged.
    m_offsetSeconds = offsetSeconds;
}

plat::Calendar GdDateTime::calendar() const
{
    return plat::Calendar(timeZone());
}

plat::Date GdDateTime::date() const
{
    DateComponents fields;
    fields.year = m_dateComponents.year;
    fields.month = m_dateComponents.month;
    fields.day = m_dateComponents.day;
    // With a time, the fields are read as wall-clock time in timeZone(). A failed conversion
    // returns a default plat::Date.
    if (hasTime()) {
        fields.hour = m_dateComponents.hour;
        fields.minute = m_dateComponents.minute;
        fields.second = fieldOrZero(m_dateComponents.second);
        return calendar().dateFromComponents(fields).value_or(plat::Date());
    }
    // Noon rather than midnight keeps the same calendar day when the instant is shown in any zone
    // up to twelve hours from GMT.
    fields.hour = 12;
    fields.minute = 0;
    fields.second = 0;
    return plat::Calendar(plat::TimeZone::gmt()).dateFromComponents(fields).value_or(plat::Date());
}

bool GdDateTime::hasTime() const
{
    return DateComponents::isDefined(m_dateComponents.hour) && DateComponents::isDefined(m_dateComponents.minute);
}

void GdDateTime::setHasTime(bool shouldHaveTime)
{
    // Adding a time gives midnight at an unknown offset and keeps any explicit zone. Removing the
    // time also drops the zone. Asking for the state the value is already in does nothing.
    if (shouldHaveTime && !hasTime()) {
        m_dateComponents.hour = 0;
        m_dateComponents.minute = 0;
        m_dateComponents.second = 0;
        m_offsetSeconds = kUnknownOffset;
        m_isUniversalTime = false;
    } else if (!shouldHaveTime && hasTime()) {
        m_dateComponents.hour = DateComponents::kUndefined;
        m_dateComponents.minute = DateComponents::kUndefined;
        m_dateComponents.second = DateComponents::kUndefined;
        m_offsetSeconds = kUnknownOffset;
        m_isUniversalTime = false;
        m_timeZone = nullptr;
    }
}

bool GdDateTime::doesDateComponentsEqualDateComponents(const DateComponents& first, const DateComponents& second)
{
    // Only era through weekday are compared; other DateComponents fields are not examined.
    return first.era == second.era && first.year == second.year && first.month == second.month && first.day == second.day
        && first.hour == second.hour && first.minute == second.minute && first.second == second.second
        && first.weekday == second.weekday;
}

bool GdDateTime::isEqual(const GdDateTime& other) const
{
    if (this == &other)
        return true;
    // This compares what timeZone() returns rather than m_timeZone, so a zone derived from the
    // flag or the offset counts as well as an explicit one.
    return m_offsetSeconds == other.m_offsetSeconds && m_isUniversalTime == other.m_isUniversalTime
        && timeZone() == other.timeZone() && doesDateComponentsEqualDateComponents(m_dateComponents, other.m_dateComponents);
}

// PrintTo is the hook googletest uses to print a value in failed assertions, so tests show the RFC
// 3339 text.
void PrintTo(const GdDateTime& value, std::ostream* stream)
{
    *stream << value.RFC3339String();
}
