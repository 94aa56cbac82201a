/*
 * Every CallCenter object shares one call list held in function-local statics behind one mutex;
 * reads hand back a copy, and setCurrentCalls replaces the whole list.
 */
#include "platform/media/CallCenter.hpp"

#include <mutex>

namespace plat {

namespace {

std::mutex& callsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<Call>& calls()
{
    static std::vector<Call> current;
    return current;
}

}

std::vector<Call> CallCenter::currentCalls() const
{
    std::lock_guard lock(callsMutex());
    return calls();
}

void CallCenter::setCurrentCalls(std::vector<Call> newCalls)
{
    std::lock_guard lock(callsMutex());
    calls() = std::move(newCalls);
}

}
