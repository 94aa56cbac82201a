#pragma once

#include "platform/core/RunLoop.hpp"

#include <filesystem>
#include <functional>

namespace lctest {

// Switches the process to the virtual clock for the life of the object.
class VirtualClock {
public:
    explicit VirtualClock(double start = 1000) { plat::Clock::useVirtual(start); }
    ~VirtualClock() { plat::Clock::useReal(); }
    void advance(double seconds) { plat::Clock::advance(seconds); }
    double now() const { return plat::Clock::now(); }
};

// Pumps the main run loop until `condition` holds or `timeout` real seconds pass.
inline bool pumpUntil(const std::function<bool()>& condition, double timeout = 10)
{
    return plat::RunLoop::main().runUntil(condition, timeout);
}

// The per-test home folder ($LENSCREST_HOME) and the source tree.
std::filesystem::path testHome();
std::filesystem::path sourceDir();

}
