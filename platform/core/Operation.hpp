#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

// A unit of work a queue runs. A plain operation does its work in main() on
// the queue's worker thread; a concurrent one (isConcurrent) starts its work
// elsewhere in start() and returns at once, then announces "isExecuting"
// and "isFinished" itself. State changes reach observers through
// didChangeValueForKey, on the thread that made them.
class Operation : public std::enable_shared_from_this<Operation> {
public:
    enum QueuePriority : int {
        VeryLow = -8,
        Low = -4,
        Normal = 0,
        High = 4,
        VeryHigh = 8
    };
    using StateObserver = std::function<void(Operation&, const std::string& key)>;
    using ObserverToken = std::shared_ptr<StateObserver>;

    virtual ~Operation() = default;

    // Unless cancelled, runs main() between executing and finished.
    virtual void start();
    virtual void main() { }
    virtual void cancel();

    virtual bool isConcurrent() const { return false; }
    virtual bool isExecuting() const;
    virtual bool isFinished() const;
    virtual bool isCancelled() const;
    // Every dependency has finished.
    bool isReady() const;

    void addDependency(const std::shared_ptr<Operation>& operation);
    void removeDependency(const std::shared_ptr<Operation>& operation);
    std::vector<std::shared_ptr<Operation>> dependencies() const;

    QueuePriority queuePriority() const;
    void setQueuePriority(QueuePriority priority);

    ObserverToken addStateObserver(StateObserver observer);
    void removeStateObserver(const ObserverToken& token);

protected:
    // Tells the observers that `key` ("isExecuting", "isFinished",
    // "isCancelled", "isReady") changed. Subclasses call it for their own state.
    void didChangeValueForKey(const std::string& key);

private:
    mutable std::recursive_mutex m_mutex;
    bool m_executing { false };
    bool m_finished { false };
    bool m_cancelled { false };
    QueuePriority m_priority { Normal };
    std::vector<std::shared_ptr<Operation>> m_dependencies;
    std::vector<ObserverToken> m_observers;
    // The observation this operation keeps on each dependency.
    std::vector<std::pair<std::weak_ptr<Operation>, ObserverToken>> m_dependencyWatches;
};

// An operation whose work is a function, handed the operation so it can
// look at isCancelled() where stopping is safe.
class BlockOperation : public Operation {
public:
    using Body = std::function<void(Operation& self)>;
    static std::shared_ptr<BlockOperation> create(Body body)
    {
        return std::shared_ptr<BlockOperation>(new BlockOperation(std::move(body)));
    }
    void main() override { m_body(*this); }

private:
    explicit BlockOperation(Body body)
        : m_body(std::move(body))
    {
    }
    Body m_body;
};

// Runs operations on worker threads, at most maxConcurrentOperationCount at
// a time, ready ones first by priority then in the order added. The width
// may change while operations run; a suspended queue starts nothing new.
class OperationQueue {
public:
    static constexpr int kDefaultMaxConcurrentOperationCount = -1; // no limit

    explicit OperationQueue(int maxConcurrentOperationCount = kDefaultMaxConcurrentOperationCount);
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    void addOperation(std::shared_ptr<Operation> operation);
    // The operations added and not yet finished, in the order added.
    std::vector<std::shared_ptr<Operation>> operations() const;
    std::size_t operationCount() const;

    int maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int count);
    bool isSuspended() const;
    void setSuspended(bool suspended);
    void cancelAllOperations();
    // Blocks (real time) until every operation has finished.
    void waitUntilAllOperationsAreFinished();

private:
    struct State;
    static void startWhatCan(const std::shared_ptr<State>& state);
    static void operationChanged(const std::shared_ptr<State>& state, Operation& operation, const std::string& key);

    std::shared_ptr<State> m_state;
};

}
