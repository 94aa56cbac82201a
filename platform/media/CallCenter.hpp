#pragma once

#include <string>
#include <vector>

namespace plat {

// One telephone call the device is in.
struct Call {
    std::string callID;
    // "CTCallStateDialing", "CTCallStateIncoming", "CTCallStateConnected"…
    std::string callState;

    bool operator==(const Call&) const = default;
};

// The device's telephone calls. This machine has no telephony, so the set is
// empty unless a test says otherwise; it is process-wide, like the phone.
class CallCenter {
public:
    std::vector<Call> currentCalls() const;

    // Replaces the calls every call centre reports; an empty list ends them.
    static void setCurrentCalls(std::vector<Call> calls);
};

}
