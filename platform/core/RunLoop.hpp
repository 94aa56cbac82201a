#pragma once

#include "platform/core/Value.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace plat {

class RunLoop;

// The clock every run loop, timer and animation reads: seconds since the
// process started, or a virtual time that only moves when a test advances it.
class Clock {
public:
    static double now();
    // From now on time stands still at `start` until advanced.
    static void useVirtual(double start = 0);
    static void useReal();
    static bool isVirtual();
    // Moves virtual time forward, firing the current thread's due timers in
    // order at their own times. Does nothing on the real clock.
    static void advance(double seconds);
};

// A timer on a run loop. The run loop keeps a scheduled timer alive until it
// is invalidated (or, for a one-shot timer, has fired). A timer fires only on
// its run loop's thread; any thread may invalidate it, or add it to a run
// loop: the loop's own list of timers is then changed on the loop's thread.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Callback = std::function<void(Timer&)>;

    // Scheduled on the calling thread's run loop.
    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, Callback callback, Value userInfo = {});
    // Not scheduled; add it with RunLoop::addTimer.
    static std::shared_ptr<Timer> create(double interval, bool repeats, Callback callback, Value userInfo = {});

    // Runs the callback now. A one-shot timer is invalidated after it;
    // a repeating timer keeps its schedule.
    void fire();
    void invalidate();
    bool isValid() const { return m_valid.load(); }

    double interval() const { return m_interval; }
    bool repeats() const { return m_repeats; }
    double fireTime() const { return m_fireTime; }
    void setFireTime(double clockTime);
    const Value& userInfo() const { return m_userInfo; }

    Timer(double interval, bool repeats, Callback callback, Value userInfo);

private:
    friend class RunLoop;
    double m_interval;
    bool m_repeats;
    Callback m_callback;
    Value m_userInfo;
    double m_fireTime { 0 };
    std::uint64_t m_sequence { 0 };
    std::atomic<bool> m_valid { true };
    std::atomic<RunLoop*> m_runLoop { nullptr };
};

// Something else a run loop's thread can wait in (a network driver's
// sockets), so that its events are handled on that thread without waking
// another one.
class RunLoopWaiter {
public:
    virtual ~RunLoopWaiter() = default;
    // Thread-safe: whether the loop should wait in it rather than on its own.
    virtual bool hasWork() const = 0;
    // Handles whatever is ready, without waiting.
    virtual void handleReady() = 0;
    // Waits up to `seconds` for events of its own or interrupt(), then
    // handles them.
    virtual void wait(double seconds) = 0;
    // Thread-safe: ends a wait early.
    virtual void interrupt() = 0;
};

// One per thread; the main thread's is RunLoop::main(). Runs posted work and
// timers. Posting is thread-safe; everything else belongs to the loop's thread.
class RunLoop {
public:
    static RunLoop& main();
    static RunLoop& current();
    static bool isMainThread();

    void addTimer(const std::shared_ptr<Timer>& timer);

    // Thread-safe: runs `task` on this loop's thread at its next turn.
    void post(std::function<void()> task);

    // A delayed call that can be cancelled by (target, selector, argument),
    // the way delayed messages are cancelled on the platform.
    void performAfterDelay(double delay, const void* target, std::string selector, Value argument,
        std::function<void()> call);
    void cancelPreviousPerformRequests(const void* target, const std::string& selector, const Value& argument);
    void cancelPreviousPerformRequests(const void* target);

    // Runs posted work and due timers; when there is none, waits (real time)
    // up to `maxWait` seconds for work to arrive. Returns whether anything ran.
    bool runOnce(double maxWait = 0);
    // Pumps until `condition` holds or `timeout` real seconds pass.
    bool runUntil(const std::function<bool()>& condition, double timeout = 10);
    // Real clock: runs for that many seconds. Virtual clock: advances it.
    void runFor(double seconds);
    // Runs until stop() is called.
    void run();
    void stop();

    // Thread-safe. While `waiter` has work, each turn lets it handle what is
    // ready, and the loop waits in it rather than on its own condition; posts
    // and wake-ups interrupt that wait. It must outlive the loop.
    void setWaiter(RunLoopWaiter* waiter);

    // The main loop's longest turn so far, in seconds of the main thread's
    // work between two looks for events; the log says, at debug level, each
    // that takes over 100 ms. For measuring, never for deciding.
    static double longestMainTurn();
    // Counts main-thread work done outside the loop (a script's touch) as
    // turns of it: from begin to end, each stretch of it between two runs
    // of the loop (a drag runs the loop between its moves) is one turn.
    static void beginWorkOutside(std::string what);
    static void endWorkOutside();

    std::size_t timerCount() const;
    // The earliest clock time a valid timer is due; infinity when none.
    double nextFireTime() const;

    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

private:
    friend class Timer;
    friend class Clock;
    struct PerformRequest {
        const void* target;
        std::string selector;
        Value argument;
        std::weak_ptr<Timer> timer;
    };

    void removeTimer(Timer* timer);
    // Takes `timer` off `loop`'s list on that loop's thread: at once when
    // called there, else at its next turn, if the loop still exists.
    static void dropTimer(RunLoop* loop, Timer& timer);
    bool drainPosted();
    bool fireDueTimers(double upTo);
    std::shared_ptr<Timer> earliestDue(double upTo) const;
    void wake();
    void waitForWork(double seconds);

    std::thread::id m_thread;
    std::vector<std::shared_ptr<Timer>> m_timers;
    std::vector<PerformRequest> m_performRequests;
    std::uint64_t m_nextSequence { 0 };
    bool m_stopped { false };

    mutable std::mutex m_postMutex;
    std::condition_variable m_postCondition;
    std::deque<std::function<void()>> m_posted;
    // Tasks ever posted and ever taken: the front of m_posted is number m_taken.
    // Both change under m_postMutex; atomic so that a drain with nothing
    // to take costs no lock.
    std::atomic<std::uint64_t> m_postedTotal { 0 };
    std::atomic<std::uint64_t> m_taken { 0 };
    std::atomic<RunLoopWaiter*> m_waiter { nullptr };
    bool m_waitingInWaiter { false }; // under m_postMutex
};

// A serial queue with its own worker thread.
class DispatchQueue {
public:
    explicit DispatchQueue(std::string label);
    // Runs what was already queued, then stops the worker.
    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    void async(std::function<void()> task);
    // Waits until `task` has run on the queue; runs inline when called on it.
    void sync(const std::function<void()>& task);
    bool isCurrent() const;
    const std::string& label() const { return m_label; }

    // A shared background queue for work with no home of its own.
    static DispatchQueue& global();

private:
    void work();

    std::string m_label;
    std::mutex m_mutex;
    std::condition_variable m_condition;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping { false };
    std::thread m_thread;
};

void dispatchAsyncMain(std::function<void()> task);
// Runs inline on the main thread; otherwise waits until the main loop ran it.
void dispatchSyncMain(const std::function<void()>& task);

}
