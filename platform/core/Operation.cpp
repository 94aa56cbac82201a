/*
 * Runs units of work with observable state and schedules them on threads. An Operation keeps its
 * executing, finished and cancelled flags under its own recursive mutex and announces each change
 * to state observers after setting it; a dependency's finishing is relayed as this operation's
 * "isReady". An OperationQueue keeps its entries in a shared State that its observers reach only
 * weakly. It starts startable entries on detached threads up to its width, and cancelled ones
 * regardless of it. It drops each entry when that entry announces "isFinished", and wakes any
 * waiter once none remain.
 */
#include "platform/core/Operation.hpp"

#include <algorithm>
#include <thread>

namespace plat {

void Operation::start()
{
    // A cancelled operation never runs main(). It goes straight to finished and announces only
    // "isFinished", which is enough for a queue to drop it.
    if (isCancelled()) {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        didChangeValueForKey("isFinished");
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_executing = true;
    }
    didChangeValueForKey("isExecuting");
    main();
    {
        // Flags are set before each announcement, so an observer that reads isFinished, as the
        // queue does, sees the new value.
        std::lock_guard lock(m_mutex);
        m_executing = false;
        m_finished = true;
    }
    didChangeValueForKey("isExecuting");
    didChangeValueForKey("isFinished");
}

void Operation::cancel()
{
    {
        std::lock_guard lock(m_mutex);
        // Only the first cancel announces. Cancelling does not interrupt main(), whose work must
        // check isCancelled() itself.
        if (m_cancelled)
            return;
        m_cancelled = true;
    }
    didChangeValueForKey("isCancelled");
}

bool Operation::isExecuting() const
{
    std::lock_guard lock(m_mutex);
    return m_executing;
}

bool Operation::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

bool Operation::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

bool Operation::isReady() const
{
    // dependencies() returns a copy, so each dependency's isFinished is asked without this
    // operation's lock. An operation with no dependencies is ready.
    for (auto& dependency : dependencies()) {
        if (!dependency->isFinished())
            return false;
    }
    return true;
}

void Operation::addDependency(const std::shared_ptr<Operation>& operation)
{
    if (!operation || operation.get() == this)
        return;
    // The watch holds this operation only weakly, so a dependency does not keep its dependents
    // alive. When the dependency finishes, this operation announces "isReady", which a queue takes
    // as a cue to look again.
    std::weak_ptr<Operation> weakSelf = weak_from_this();
    auto token = operation->addStateObserver([weakSelf](Operation&, const std::string& key) {
        if (key != "isFinished")
            return;
        if (auto self = weakSelf.lock())
            self->didChangeValueForKey("isReady");
    });
    std::lock_guard lock(m_mutex);
    m_dependencies.push_back(operation);
    m_dependencyWatches.emplace_back(operation, token);
}

void Operation::removeDependency(const std::shared_ptr<Operation>& operation)
{
    ObserverToken token;
    {
        std::lock_guard lock(m_mutex);
        std::erase(m_dependencies, operation);
        for (auto it = m_dependencyWatches.begin(); it != m_dependencyWatches.end(); ++it) {
            if (it->first.lock() == operation) {
                token = it->second;
                m_dependencyWatches.erase(it);
                break;
            }
        }
    }
    if (token)
        operation->removeStateObserver(token);
    // "isReady" is announced whether or not anything was removed.
    didChangeValueForKey("isReady");
}

std::vector<std::shared_ptr<Operation>> Operation::dependencies() const
{
    std::lock_guard lock(m_mutex);
    return m_dependencies;
}

Operation::QueuePriority Operation::queuePriority() const
{
    std::lock_guard lock(m_mutex);
    return m_priority;
}

void Operation::setQueuePriority(QueuePriority priority)
{
    std::lock_guard lock(m_mutex);
    m_priority = priority;
}

Operation::ObserverToken Operation::addStateObserver(StateObserver observer)
{
    auto token = std::make_shared<StateObserver>(std::move(observer));
    std::lock_guard lock(m_mutex);
    m_observers.push_back(token);
    return token;
}

void Operation::removeStateObserver(const ObserverToken& token)
{
    std::lock_guard lock(m_mutex);
    std::erase(m_observers, token);
}

void Operation::didChangeValueForKey(const std::string& key)
{
    // Observers are called from a copy, so one may add or remove observers, itself included,
    // during the loop. A removed one may still be called for this change.
    std::vector<ObserverToken> observers;
    {
        std::lock_guard lock(m_mutex);
        observers = m_observers;
    }
    // Observers may be told after they were removed while a change was
    // under way; keeping this alive lets them drop their last reference.
    auto keepAlive = weak_from_this().lock();
    for (auto& observer : observers)
        (*observer)(*this, key);
}

// --- queue ---

struct OperationQueue::State {
    mutable std::mutex mutex;
    std::condition_variable allFinished;
    int width { kDefaultMaxConcurrentOperationCount };
    bool suspended { false };
    struct Entry {
        std::shared_ptr<Operation> operation;
        Operation::ObserverToken token;
        // started stays true from launch until the entry is erased on finishing, so the started
        // entries are the running ones.
        bool started { false };
        std::uint64_t order { 0 };
    };
    std::vector<Entry> entries;
    std::uint64_t nextOrder { 0 };
};

OperationQueue::OperationQueue(int maxConcurrentOperationCount)
    : m_state(std::make_shared<State>())
{
    m_state->width = maxConcurrentOperationCount;
}

OperationQueue::~OperationQueue()
{
    // Running operations finish on their own; the queue's observers hold
    // only a weak reference to its state.
    std::vector<std::pair<std::shared_ptr<Operation>, Operation::ObserverToken>> entries;
    {
        std::lock_guard lock(m_state->mutex);
        for (auto& entry : m_state->entries)
            entries.emplace_back(entry.operation, entry.token);
        // Entries never started are dropped along with the rest and will not be run by this queue.
        m_state->entries.clear();
    }
    for (auto& [operation, token] : entries)
        operation->removeStateObserver(token);
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation)
{
    if (!operation)
        return;
    std::weak_ptr<State> weakState = m_state;
    // The observer reaches the queue only weakly, so an operation that outlives its queue just
    // stops reporting to it.
    auto token = operation->addStateObserver([weakState](Operation& changed, const std::string& key) {
        if (auto state = weakState.lock())
            operationChanged(state, changed, key);
    });
    {
        std::lock_guard lock(m_state->mutex);
        m_state->entries.push_back({ std::move(operation), token, false, m_state->nextOrder++ });
    }
    startWhatCan(m_state);
}

void OperationQueue::operationChanged(const std::shared_ptr<State>& state, Operation& operation, const std::string& key)
{
    if (key == "isFinished" && operation.isFinished()) {
        Operation::ObserverToken token;
        // keep holds the operation while its observer is removed, since erasing the entry may have
        // dropped the last queue reference.
        std::shared_ptr<Operation> keep;
        {
            std::lock_guard lock(state->mutex);
            auto found = std::find_if(state->entries.begin(), state->entries.end(),
                [&](const State::Entry& entry) { return entry.operation.get() == &operation; });
            // An entry that is not found was already dropped, either by an earlier "isFinished" or
            // by the queue's destructor.
            if (found == state->entries.end())
                return;
            token = found->token;
            keep = found->operation;
            state->entries.erase(found);
            if (state->entries.empty())
                state->allFinished.notify_all();
        }
        operation.removeStateObserver(token);
        // A finished entry frees a slot, and readiness or cancellation can make a waiting entry
        // startable. Other keys are ignored.
        startWhatCan(state);
    } else if (key == "isReady" || key == "isCancelled") {
        startWhatCan(state);
    }
}

void OperationQueue::startWhatCan(const std::shared_ptr<State>& state)
{
    std::vector<std::shared_ptr<Operation>> toStart;
    {
        std::lock_guard lock(state->mutex);
        if (state->suspended)
            return;
        std::size_t running = std::count_if(state->entries.begin(), state->entries.end(),
            [](const State::Entry& entry) { return entry.started; });
        std::vector<State::Entry*> candidates;
        for (auto& entry : state->entries) {
            // A cancelled operation is started at once so it can finish.
            if (!entry.started && (entry.operation->isReady() || entry.operation->isCancelled()))
                candidates.push_back(&entry);
        }
        // stable_sort keeps the order in which entries were added among equal priorities.
        std::stable_sort(candidates.begin(), candidates.end(), [](const State::Entry* a, const State::Entry* b) {
            return a->operation->queuePriority() > b->operation->queuePriority();
        });
        for (auto* entry : candidates) {
            // A negative width means no limit, and cancelled candidates pass over the limit. With
            // width 2, one running and candidates High A, Normal B and a cancelled C, A starts, B
            // waits and C starts too, leaving three started.
            if (state->width >= 0 && running >= static_cast<std::size_t>(state->width) && !entry->operation->isCancelled())
                continue;
            entry->started = true;
            ++running;
            toStart.push_back(entry->operation);
        }
    }
    // Threads start after the lock is released, since start() announces synchronously and those
    // announcements re-enter this function, which takes the same non-recursive mutex. Each
    // thread's copy of the pointer keeps its operation alive while it runs.
    for (auto& operation : toStart)
        std::thread([operation] { operation->start(); }).detach();
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const
{
    std::lock_guard lock(m_state->mutex);
    std::vector<std::shared_ptr<Operation>> list;
    for (auto& entry : m_state->entries)
        list.push_back(entry.operation);
    return list;
}

std::size_t OperationQueue::operationCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->entries.size();
}

int OperationQueue::maxConcurrentOperationCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->width;
}

void OperationQueue::setMaxConcurrentOperationCount(int count)
{
    {
        std::lock_guard lock(m_state->mutex);
        // Lowering the width stops nothing already running; raising it may start waiting entries
        // now.
        m_state->width = count;
    }
    startWhatCan(m_state);
}

bool OperationQueue::isSuspended() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->suspended;
}

void OperationQueue::setSuspended(bool suspended)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->suspended = suspended;
    }
    // Suspending stops nothing already running; only resuming starts entries.
    if (!suspended)
        startWhatCan(m_state);
}

void OperationQueue::cancelAllOperations()
{
    // Waiting operations first: a running one that ends on its cancel frees a
    // slot, which must not go to an operation that is about to be cancelled.
    std::vector<std::shared_ptr<Operation>> waiting, started;
    {
        std::lock_guard lock(m_state->mutex);
        for (auto& entry : m_state->entries)
            (entry.started ? started : waiting).push_back(entry.operation);
    }
    // Each cancel announces "isCancelled", through which the queue starts a cancelled waiting
    // entry so that it finishes at once.
    for (auto& operation : waiting)
        operation->cancel();
    for (auto& operation : started)
        operation->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished()
{
    std::unique_lock lock(m_state->mutex);
    // Returns at once when nothing is queued. operationChanged wakes it when the last entry is
    // erased.
    m_state->allFinished.wait(lock, [&] { return m_state->entries.empty(); });
}

}
