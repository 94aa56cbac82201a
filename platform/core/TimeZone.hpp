#pragma once

#include "platform/core/Date.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class TimeZone;
U_NAMESPACE_END

namespace plat {

// A time zone: a region of the time-zone database ("Europe/Paris",
// "Universal") or a fixed offset from GMT. Zones come from the factories
// below, which hand out one shared object per name and per offset, so two
// values in the same zone hold the identical zone object.
class TimeZone {
public:
    using Ptr = std::shared_ptr<const TimeZone>;

    static Ptr gmt();
    // "GMT+0530" style zone; zero is gmt(). Null beyond +-18 hours.
    static Ptr forSecondsFromGMT(int seconds);
    // A zone of the database, or a custom "GMT+05:30" offset. Null when unknown.
    static Ptr named(std::string_view name);

    // The machine's zone ($TZ, else the system's setting), read once and
    // kept until resetSystemTimeZone().
    static Ptr systemTimeZone();
    static void resetSystemTimeZone();
    // The zone local times are in: the system zone unless one was set.
    // Passing null goes back to the system zone.
    static Ptr defaultTimeZone();
    static void setDefaultTimeZone(Ptr zone);

    const std::string& name() const { return m_name; }
    int secondsFromGMT(Date date) const;
    int secondsFromGMT() const { return secondsFromGMT(Date::now()); }
    bool isFixedOffset() const { return m_fixedOffset.has_value(); }

    // Same name, hence same rules.
    bool operator==(const TimeZone& other) const { return m_name == other.m_name; }

    // A fresh ICU zone with these rules, for calendars and formatters.
    std::unique_ptr<icu::TimeZone> createIcuZone() const;

    TimeZone(std::string name, std::optional<int> fixedOffset);

private:
    std::string m_name;
    std::optional<int> m_fixedOffset;
};

}
