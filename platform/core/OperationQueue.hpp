#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace plat {

// One unit of work for an OperationQueue. Cancelling only raises a flag:
// work that has begun checks isCancelled() where stopping is safe; work
// not yet begun is skipped.
class Operation {
public:
    using Body = std::function<void(Operation& self)>;

    static std::shared_ptr<Operation> create(Body body) { return std::shared_ptr<Operation>(new Operation(std::move(body))); }

    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }
    bool isFinished() const { return m_finished.load(); }

private:
    friend class OperationQueue;
    explicit Operation(Body body) : m_body(std::move(body)) { }

    Body m_body;
    std::atomic<bool> m_cancelled { false };
    std::atomic<bool> m_finished { false };
};

// Concurrent operations on worker threads of its own, as many as the
// hardware has threads unless told otherwise. Results go back to a caller
// through RunLoop::post from inside the operation.
class OperationQueue {
public:
    explicit OperationQueue(std::size_t width = 0);
    // Cancels what has not begun and waits for what runs.
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    void addOperation(const std::shared_ptr<Operation>& operation);
    std::shared_ptr<Operation> addOperation(Operation::Body body);
    void cancelAllOperations();
    void waitUntilAllOperationsAreFinished();
    std::size_t operationCount() const;
    std::size_t width() const { return m_workers.size(); }

private:
    // Shared with the workers: an operation may drop the last reference to
    // the queue's owner, so the queue can end on one of its own threads.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable idle;
        std::deque<std::shared_ptr<Operation>> waiting;
        std::size_t running { 0 };
        bool stopping { false };
    };
    static void work(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state { std::make_shared<State>() };
    std::vector<std::thread> m_workers;
};

}
