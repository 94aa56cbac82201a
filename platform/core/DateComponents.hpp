#pragma once

#include "platform/core/TimeZone.hpp"

#include <cstdint>

namespace plat {

// Calendar fields of a date. A field nobody set holds kUndefined, the
// platform's marker (the largest signed 32-bit integer).
struct DateComponents {
    static constexpr std::int64_t kUndefined = 2147483647;

    std::int64_t era { kUndefined };
    std::int64_t year { kUndefined };
    std::int64_t month { kUndefined };
    std::int64_t day { kUndefined };
    std::int64_t hour { kUndefined };
    std::int64_t minute { kUndefined };
    std::int64_t second { kUndefined };
    std::int64_t nanosecond { kUndefined };
    // 1 = Sunday ... 7 = Saturday.
    std::int64_t weekday { kUndefined };
    // When set, Calendar::dateFromComponents reads the fields in this zone
    // instead of the calendar's own.
    TimeZone::Ptr timeZone;

    static constexpr bool isDefined(std::int64_t field) { return field != kUndefined; }

    // Zones compare by identity: the factories share one object per zone.
    bool operator==(const DateComponents&) const = default;
};

}
