#pragma once

#include "platform/core/Date.hpp"
#include "platform/core/TimeZone.hpp"
#include "platform/core/Value.hpp"

#include <optional>
#include <string>

namespace plat {

// A notice the system shows the user at its fire date, also when the
// application is in the background. No fire date means "now".
struct LocalNotification {
    std::optional<Date> fireDate;
    // The zone the fire date is read in; none means an absolute date.
    TimeZone::Ptr timeZone;
    // A calendar unit to repeat by; 0 repeats never.
    int repeatInterval { 0 };
    std::optional<std::string> alertBody;
    std::optional<std::string> alertAction;
    std::optional<std::string> soundName;
    int applicationIconBadgeNumber { 0 };
    Value userInfo;
};

}
