/*
 * Keeps a mutex-guarded map from identifier to expiry handler: begin adds an entry, end removes
 * it, and expireAll runs the handlers and then ends any task a handler left running. Handlers are
 * called and destroyed with the mutex released, so they may begin or end tasks themselves.
 */
#include "platform/ui/BackgroundTasks.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"

#include <vector>

namespace plat {

BackgroundTasks::Identifier BackgroundTasks::begin(std::function<void()> expirationHandler)
{
    std::lock_guard lock(m_mutex);
    Identifier task = m_nextIdentifier++;
    // The counter skips kInvalid when it wraps around, so begin keeps its promise of never
    // answering it.
    if (m_nextIdentifier == kInvalid)
        m_nextIdentifier = 1;
    m_tasks.emplace(task, std::move(expirationHandler));
    return task;
}

void BackgroundTasks::end(Identifier task)
{
    // The handler is destroyed outside the lock: it may own objects whose
    // destructors end tasks of their own.
    std::function<void()> handler;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_tasks.find(task);
        if (found == m_tasks.end())
            return;
        handler = std::move(found->second);
        m_tasks.erase(found);
    }
}

bool BackgroundTasks::isRunning(Identifier task) const
{
    std::lock_guard lock(m_mutex);
    return m_tasks.contains(task);
}

std::size_t BackgroundTasks::count() const
{
    std::lock_guard lock(m_mutex);
    return m_tasks.size();
}

std::size_t BackgroundTasks::expireAll()
{
    std::vector<std::pair<Identifier, std::function<void()>>> expiring;
    {
        std::lock_guard lock(m_mutex);
        // The tasks are copied under the lock so that the handlers can run without it; a handler
        // that calls end or isRunning while m_mutex were held would deadlock.
        expiring.assign(m_tasks.begin(), m_tasks.end());
    }
    std::size_t leftRunning = 0;
    for (auto& [task, handler] : expiring) {
        // An earlier handler may have ended this task already.
        if (!isRunning(task))
            continue;
        if (handler)
            handler();
        if (isRunning(task)) {
            logWarningf("Background task %lu expired and was not ended; ending it", task);
            end(task);
            ++leftRunning;
        }
    }
    return leftRunning;
}

}
