#pragma once

#include "platform/core/RunLoop.hpp"

#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <sys/resource.h>
#include <utility>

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

// Holds a queue busy, as a long piece of work would, until release() or
// its end: what is queued behind it waits.
class HeldQueue {
public:
    explicit HeldQueue(plat::DispatchQueue& queue)
    {
        queue.async([held = m_release.get_future().share()] { held.wait(); });
    }
    ~HeldQueue() { release(); }
    HeldQueue(const HeldQueue&) = delete;
    HeldQueue& operator=(const HeldQueue&) = delete;
    void release()
    {
        if (!std::exchange(m_released, true))
            m_release.set_value();
    }

private:
    std::promise<void> m_release;
    bool m_released { false };
};

// While alive, writes that would make a file larger than `bytes` fail with
// EFBIG, as on a full disk; works for root too, unlike read-only folders.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::size_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit { rlim_t(bytes), m_previous.rlim_max };
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous {};
    void (*m_previousHandler)(int) { nullptr };
};

// The per-test home folder ($LENSCREST_HOME) and the source tree.
std::filesystem::path testHome();
std::filesystem::path sourceDir();
// Where tests keep pictures and logs for a person to look at: the build
// folder's artifacts/, made on first use, never the folder a test runs in.
std::filesystem::path artifactsDir();

// Processor seconds used by this process's children that have ended and
// been waited for: what work done in a child cost, however busy the machine.
double endedChildrenProcessorSeconds();

// What `check` answers when file permissions hold it back, as they do a
// person: run in a child as the user "nobody" when this process is root
// (whom they do not hold back), else here. The test's own folders are
// opened to others for the way in.
std::string asOrdinaryUser(const std::function<std::string()>& check);

}
