/*
 * Tracks the one run loop an object is scheduled on and its modes; the loop is forgotten when the
 * last mode goes, and an atomic copy answers runLoop without locking.
 */
#include "platform/net/RunLoopSchedule.hpp"

namespace plat {

bool RunLoopSchedule::add(RunLoop& loop, const std::string& mode)
{
    std::lock_guard lock(m_mutex);
    if (m_loop && m_loop != &loop)
        return false;
    bool wasScheduled = !m_modes.empty();
    m_loop = &loop;
    m_modes.insert(mode);
    m_scheduledLoop.store(m_loop);
    // False both when already scheduled and when refused for another loop above.
    return !wasScheduled;
}

void RunLoopSchedule::remove(RunLoop& loop, const std::string& mode)
{
    std::lock_guard lock(m_mutex);
    if (m_loop != &loop)
        return;
    m_modes.erase(mode);
    if (m_modes.empty())
        m_loop = nullptr;
    m_scheduledLoop.store(m_modes.empty() ? nullptr : m_loop);
}

RunLoop* RunLoopSchedule::runLoop() const
{
    return m_scheduledLoop.load();
}

std::set<std::string> RunLoopSchedule::modes() const
{
    std::lock_guard lock(m_mutex);
    return m_modes;
}

}
