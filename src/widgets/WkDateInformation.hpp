#pragma once

#include <cstdint>

// Calendar fields the kit's date helpers and calendars pass by value. The
// minute comes before the hour; weekday 1 is Sunday.
struct WkDateInformation {
    std::int32_t day { 0 };
    std::int32_t month { 0 };
    std::int32_t year { 0 };
    std::int32_t weekday { 0 };
    std::int32_t minute { 0 };
    std::int32_t hour { 0 };
    std::int32_t second { 0 };

    bool operator==(const WkDateInformation&) const = default;
};
