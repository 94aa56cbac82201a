/*
 * Counts live PromptMemoryReturn holders under a mutex. The first holder saves mimalloc's decommit
 * delay and sets it to zero, and the last one restores the saved value; builds without mimalloc
 * only count.
 */
#include "platform/core/MemoryReturn.hpp"

#include <mutex>

#ifdef LENSCREST_MIMALLOC
#include <mimalloc.h>
#endif

namespace plat {

namespace {

std::mutex holdersLock;
int holders = 0;
#ifdef LENSCREST_MIMALLOC
long delayBefore = 0;
#endif

}

PromptMemoryReturn::PromptMemoryReturn()
{
    std::lock_guard lock(holdersLock);
    if (holders++ == 0) {
#ifdef LENSCREST_MIMALLOC
        delayBefore = mi_option_get(mi_option_decommit_delay);
        mi_option_set(mi_option_decommit_delay, 0);
#endif
    }
}

PromptMemoryReturn::~PromptMemoryReturn()
{
    std::lock_guard lock(holdersLock);
    if (--holders == 0) {
#ifdef LENSCREST_MIMALLOC
        mi_option_set(mi_option_decommit_delay, delayBefore);
#endif
    }
}

bool PromptMemoryReturn::isInEffect()
{
    std::lock_guard lock(holdersLock);
#ifdef LENSCREST_MIMALLOC
    // Checks the option as well, so a delay changed elsewhere while holders live reads as not in
    // effect.
    return holders > 0 && mi_option_get(mi_option_decommit_delay) == 0;
#else
    return false;
#endif
}

bool PromptMemoryReturn::tunesTheAllocator()
{
#ifdef LENSCREST_MIMALLOC
    return true;
#else
    return false;
#endif
}

}
