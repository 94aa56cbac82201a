#include "platform/core/OperationQueue.hpp"

#include <algorithm>

namespace plat {

OperationQueue::OperationQueue(std::size_t width)
{
    if (width == 0)
        width = std::max<std::size_t>(1, std::thread::hardware_concurrency());
    m_workers.reserve(width);
    for (std::size_t index = 0; index < width; ++index)
        m_workers.emplace_back([this] { work(); });
}

OperationQueue::~OperationQueue()
{
    cancelAllOperations();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& worker : m_workers)
        worker.join();
}

void OperationQueue::addOperation(const std::shared_ptr<Operation>& operation)
{
    if (!operation)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_waiting.push_back(operation);
    }
    m_wake.notify_one();
}

std::shared_ptr<Operation> OperationQueue::addOperation(Operation::Body body)
{
    auto operation = Operation::create(std::move(body));
    addOperation(operation);
    return operation;
}

void OperationQueue::cancelAllOperations()
{
    std::lock_guard lock(m_mutex);
    for (auto& operation : m_waiting)
        operation->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_waiting.empty() && m_running == 0; });
}

std::size_t OperationQueue::operationCount() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting.size() + m_running;
}

void OperationQueue::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
        if (m_waiting.empty())
            return;
        auto operation = std::move(m_waiting.front());
        m_waiting.pop_front();
        ++m_running;
        lock.unlock();
        if (!operation->isCancelled())
            operation->m_body(*operation);
        operation->m_finished.store(true);
        // The body may hold the last references to what it captured; drop
        // them here, off the lock.
        operation->m_body = nullptr;
        lock.lock();
        --m_running;
        if (m_waiting.empty() && m_running == 0)
            m_idle.notify_all();
    }
}

}
