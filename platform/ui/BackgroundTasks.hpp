#pragma once

#include <functional>
#include <map>
#include <mutex>

namespace plat {

// The background tasks the application holds: extra time the system grants
// while work finishes after the application left the foreground. Any thread
// may begin or end a task; expiry handlers run on the thread that expires
// the tasks (the main thread).
class BackgroundTasks {
public:
    using Identifier = unsigned long;
    static constexpr Identifier kInvalid = 0;

    // Never answers kInvalid.
    Identifier begin(std::function<void()> expirationHandler);
    // Ending a task that already ended, or kInvalid, does nothing.
    void end(Identifier task);
    bool isRunning(Identifier task) const;
    std::size_t count() const;

    // The time is up: every task's handler runs, oldest first. A task its
    // handler left running is ended here, as the system would not wait for
    // it; answers how many were ended that way.
    std::size_t expireAll();

private:
    mutable std::mutex m_mutex;
    std::map<Identifier, std::function<void()>> m_tasks;
    Identifier m_nextIdentifier { 1 };
};

}
