#pragma once

#include "platform/core/TimeZone.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

U_NAMESPACE_BEGIN
class SimpleDateFormat;
U_NAMESPACE_END

namespace plat {

// Formats and parses dates with ICU patterns ("MMddHHmmss",
// "EEE, dd MMM yyyy HH:mm:ss z"). Locale and time zone default to the
// process's (ICU's default locale, TimeZone::defaultTimeZone()). Safe to
// share between threads.
class DateFormatter {
public:
    DateFormatter();
    explicit DateFormatter(std::string pattern);
    ~DateFormatter();
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    std::string dateFormat() const;
    void setDateFormat(std::string pattern);
    // An ICU locale identifier such as "en_US_POSIX"; empty means the default.
    std::string localeIdentifier() const;
    void setLocale(std::string identifier);
    TimeZone::Ptr timeZone() const;
    // Null goes back to the default time zone.
    void setTimeZone(TimeZone::Ptr timeZone);

    // Empty text when there is no pattern or ICU cannot format it.
    std::string stringFromDate(Date date) const;
    // The whole text must match the pattern strictly (no "February 30");
    // nullopt otherwise. Fields the pattern lacks come from 1970-01-01 00:00.
    std::optional<Date> dateFromString(std::string_view text) const;

private:
    icu::SimpleDateFormat* formatLocked() const;

    mutable std::mutex m_mutex;
    std::string m_pattern;
    std::string m_locale;
    TimeZone::Ptr m_timeZone;
    // Built on first use after any change.
    mutable std::unique_ptr<icu::SimpleDateFormat> m_format;
};

}
