#pragma once

#include "platform/core/RunLoop.hpp"

#include <atomic>
#include <mutex>
#include <set>
#include <string>

namespace plat {

// Run-loop modes are names, as on the platform. plat::RunLoop runs every mode
// at once, so a mode only records where an object wants its events.
inline constexpr const char* kDefaultRunLoopMode = "kCFRunLoopDefaultMode";
inline constexpr const char* kRunLoopCommonModes = "kCFRunLoopCommonModes";

// Where a stream or a connection is scheduled: one run loop and the modes it
// was added in. Events are delivered only while at least one mode remains.
// Thread-safe, because streams are read on the network thread.
class RunLoopSchedule {
public:
    // Returns true when this made the object scheduled (it was not before).
    // An object lives on one run loop at a time: adding a second loop while
    // scheduled on the first is ignored.
    bool add(RunLoop& loop, const std::string& mode);
    void remove(RunLoop& loop, const std::string& mode);
    // The run loop events go to; nullptr while unscheduled.
    RunLoop* runLoop() const;
    std::set<std::string> modes() const;

private:
    mutable std::mutex m_mutex;
    RunLoop* m_loop { nullptr };
    std::set<std::string> m_modes;
    // What runLoop() answers, readable without the lock: a connection asks
    // on every event.
    std::atomic<RunLoop*> m_scheduledLoop { nullptr };
};

}
