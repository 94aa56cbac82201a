/*
 * Supplies the current time, from a replaceable provider guarded by a mutex or else the system
 * clock.
 */
#include "platform/core/Date.hpp"

#include <chrono>
#include <mutex>

namespace plat {

namespace {
std::mutex g_nowMutex;
std::function<Date()> g_nowProvider;
}

Date Date::now()
{
    {
        std::lock_guard lock(g_nowMutex);
        if (g_nowProvider)
            return g_nowProvider();
    }
    // Seconds since 1970 as a double, shifted to the reference date.
    auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return fromTimeIntervalSince1970(std::chrono::duration<double>(sinceEpoch).count());
}

void Date::setNowProvider(std::function<Date()> provider)
{
    std::lock_guard lock(g_nowMutex);
    g_nowProvider = std::move(provider);
}

}
