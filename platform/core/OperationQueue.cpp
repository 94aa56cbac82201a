/*
 * Runs Operations on a fixed pool of worker threads that take them first in, first out from one
 * deque under one mutex. Each worker holds its own reference to the shared State, so the state
 * outlives the queue object when a worker ends it. The wake condition hands new work to workers,
 * and the idle condition fires once nothing waits and nothing runs.
 */
#include "platform/core/OperationQueue.hpp"

#include <algorithm>

namespace plat {

OperationQueue::OperationQueue(std::size_t width)
{
    // hardware_concurrency may report 0, so the width is at least 1.
    if (width == 0)
        width = std::max<std::size_t>(1, std::thread::hardware_concurrency());
    m_workers.reserve(width);
    for (std::size_t index = 0; index < width; ++index)
        m_workers.emplace_back([state = m_state] { work(state); });
}

OperationQueue::~OperationQueue()
{
    {
        std::lock_guard lock(m_state->mutex);
        // Cancelled operations stay queued: workers still take them, skip their bodies and mark
        // them finished before exiting.
        for (auto& operation : m_state->waiting)
            operation->cancel();
        m_state->stopping = true;
    }
    m_state->wake.notify_all();
    for (auto& worker : m_workers) {
        // Ending on a worker of its own: that worker finishes by itself.
        if (worker.get_id() == std::this_thread::get_id())
            worker.detach();
        else
            worker.join();
    }
}

void OperationQueue::addOperation(const std::shared_ptr<Operation>& operation)
{
    if (!operation)
        return;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->waiting.push_back(operation);
    }
    m_state->wake.notify_one();
}

std::shared_ptr<Operation> OperationQueue::addOperation(Operation::Body body)
{
    auto operation = Operation::create(std::move(body));
    addOperation(operation);
    return operation;
}

void OperationQueue::cancelAllOperations()
{
    std::lock_guard lock(m_state->mutex);
    for (auto& operation : m_state->waiting)
        operation->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished()
{
    std::unique_lock lock(m_state->mutex);
    m_state->idle.wait(lock, [this] { return m_state->waiting.empty() && m_state->running == 0; });
}

std::size_t OperationQueue::operationCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->waiting.size() + m_state->running;
}

void OperationQueue::work(const std::shared_ptr<State>& state)
{
    std::unique_lock lock(state->mutex);
    for (;;) {
        // A stopping worker keeps taking operations until the deque is empty, and only then
        // returns.
        state->wake.wait(lock, [&] { return state->stopping || !state->waiting.empty(); });
        if (state->waiting.empty())
            return;
        auto operation = std::move(state->waiting.front());
        state->waiting.pop_front();
        ++state->running;
        lock.unlock();
        if (!operation->isCancelled())
            operation->m_body(*operation);
        // Set whether the body ran or was skipped as cancelled.
        operation->m_finished.store(true);
        // The body may hold the last references to what it captured; drop
        // them here, off the lock.
        operation->m_body = nullptr;
        operation.reset();
        lock.lock();
        --state->running;
        // Waiters wake only when the last running operation ends with nothing waiting.
        if (state->waiting.empty() && state->running == 0)
            state->idle.notify_all();
    }
}

}
