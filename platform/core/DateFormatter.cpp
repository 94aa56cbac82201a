/*
 * Wraps an ICU SimpleDateFormat built lazily from the pattern, locale and time zone; every public
 * method holds the one mutex, each setter drops the cached formatter, and formatting and parsing
 * rebuild it through formatLocked when needed.
 */
#include "platform/core/DateFormatter.hpp"

#include "platform/core/IcuSupport.hpp"

#include <unicode/smpdtfmt.h>

namespace plat {

using icu_support::fromIcu;
using icu_support::toIcu;

DateFormatter::DateFormatter() = default;

DateFormatter::DateFormatter(std::string pattern)
    : m_pattern(std::move(pattern))
{
}

DateFormatter::~DateFormatter() = default;

std::string DateFormatter::dateFormat() const
{
    std::lock_guard lock(m_mutex);
    return m_pattern;
}

void DateFormatter::setDateFormat(std::string pattern)
{
    std::lock_guard lock(m_mutex);
    m_pattern = std::move(pattern);
    m_format.reset();
}

std::string DateFormatter::localeIdentifier() const
{
    std::lock_guard lock(m_mutex);
    return m_locale;
}

void DateFormatter::setLocale(std::string identifier)
{
    std::lock_guard lock(m_mutex);
    m_locale = std::move(identifier);
    m_format.reset();
}

TimeZone::Ptr DateFormatter::timeZone() const
{
    std::lock_guard lock(m_mutex);
    // An unset zone reports the default zone as it is at the moment of the call.
    return m_timeZone ? m_timeZone : TimeZone::defaultTimeZone();
}

void DateFormatter::setTimeZone(TimeZone::Ptr timeZone)
{
    std::lock_guard lock(m_mutex);
    m_timeZone = std::move(timeZone);
    m_format.reset();
}

// Callers hold m_mutex; returns null when there is no pattern or ICU rejects it, which the callers
// turn into empty text or nullopt.
icu::SimpleDateFormat* DateFormatter::formatLocked() const
{
    if (m_pattern.empty())
        return nullptr;
    // Without an explicit zone the formatter follows the default zone as it
    // is now, which tests and the user may change.
    auto zone = m_timeZone ? m_timeZone : TimeZone::defaultTimeZone();
    // The cached formatter is reused only while its zone ID still matches the zone wanted now; the
    // setters have already cleared it for pattern and locale changes.
    if (m_format) {
        icu::UnicodeString currentID;
        m_format->getTimeZone().getID(currentID);
        if (fromIcu(currentID) == zone->name())
            return m_format.get();
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = m_locale.empty() ? icu::Locale::getDefault() : icu::Locale(m_locale.c_str());
    auto format = std::make_unique<icu::SimpleDateFormat>(toIcu(m_pattern), locale, status);
    if (U_FAILURE(status))
        return nullptr;
    // adoptTimeZone takes ownership, hence the release; non-lenient parsing rejects out-of-range
    // fields instead of rolling them over.
    format->adoptTimeZone(zone->createIcuZone().release());
    format->setLenient(false);
    m_format = std::move(format);
    return m_format.get();
}

std::string DateFormatter::stringFromDate(Date date) const
{
    std::lock_guard lock(m_mutex);
    auto* format = formatLocked();
    if (!format)
        return {};
    icu::UnicodeString text;
    icu::FieldPosition position;
    UErrorCode status = U_ZERO_ERROR;
    format->format(icu_support::toIcuTime(date), text, position, status);
    if (U_FAILURE(status))
        return {};
    return fromIcu(text);
}

std::optional<Date> DateFormatter::dateFromString(std::string_view text) const
{
    std::lock_guard lock(m_mutex);
    auto* format = formatLocked();
    if (!format)
        return std::nullopt;
    icu::UnicodeString input = toIcu(text);
    icu::ParsePosition position(0);
    UDate millis = format->parse(input, position);
    // Trailing text fails the parse: with pattern "MMddHHmmss", input "0102030405x" stops at index
    // 10 of 11 and gives nullopt.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
        return std::nullopt;
    return icu_support::fromIcuTime(millis);
}

}
