#include "platform/core/RunLoop.hpp"

#include "platform/core/Log.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

namespace plat {

namespace {

// Recorded by static initialisation, which runs on the main thread.
const std::thread::id g_mainThread = std::this_thread::get_id();

const auto g_processStart = std::chrono::steady_clock::now();

// The real clock is read without the lock: it is read on every run-loop
// turn, and only tests switch clocks.
std::mutex g_clockMutex;
std::atomic<bool> g_virtualClock { false };
double g_virtualNow = 0;

std::mutex g_loopsMutex;
std::vector<RunLoop*> g_loops;

double realNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_processStart).count();
}

void setVirtualNow(double time)
{
    std::lock_guard lock(g_clockMutex);
    g_virtualNow = time;
}

}

// ---- Clock ----

double Clock::now()
{
    if (!g_virtualClock.load())
        return realNow();
    std::lock_guard lock(g_clockMutex);
    return g_virtualClock.load() ? g_virtualNow : realNow();
}

void Clock::useVirtual(double start)
{
    std::lock_guard lock(g_clockMutex);
    g_virtualNow = start;
    g_virtualClock.store(true);
}

void Clock::useReal()
{
    std::lock_guard lock(g_clockMutex);
    g_virtualClock = false;
}

bool Clock::isVirtual()
{
    return g_virtualClock.load();
}

void Clock::advance(double seconds)
{
    if (!isVirtual())
        return;
    RunLoop& loop = RunLoop::current();
    double target = now() + std::max(0.0, seconds);
    loop.drainPosted();
    // Step to each due timer in turn so that callbacks see their own time and
    // timers scheduled by callbacks also fire when they fall in the window.
    while (auto timer = loop.earliestDue(target)) {
        if (timer->fireTime() > now())
            setVirtualNow(timer->fireTime());
        loop.fireDueTimers(now());
        loop.drainPosted();
    }
    setVirtualNow(target);
    loop.drainPosted();
    std::lock_guard lock(g_loopsMutex);
    for (RunLoop* other : g_loops) {
        if (other != &loop)
            other->wake();
    }
}

// ---- Timer ----

Timer::Timer(double interval, bool repeats, Callback callback, Value userInfo)
    // The platform treats non-positive repeat intervals as 0.1 ms.
    : m_interval(repeats && interval <= 0 ? 0.0001 : std::max(0.0, interval))
    , m_repeats(repeats)
    , m_callback(std::move(callback))
    , m_userInfo(std::move(userInfo))
{
}

std::shared_ptr<Timer> Timer::create(double interval, bool repeats, Callback callback, Value userInfo)
{
    auto timer = std::make_shared<Timer>(interval, repeats, std::move(callback), std::move(userInfo));
    timer->m_fireTime = Clock::now() + timer->m_interval;
    return timer;
}

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, Callback callback, Value userInfo)
{
    auto timer = create(interval, repeats, std::move(callback), std::move(userInfo));
    RunLoop::current().addTimer(timer);
    return timer;
}

void Timer::fire()
{
    if (!m_valid)
        return;
    auto keepAlive = shared_from_this();
    // Copy: the callback may replace or drop itself through invalidate().
    auto callback = m_callback;
    if (!m_repeats)
        invalidate();
    if (callback)
        callback(*this);
}

void Timer::invalidate()
{
    if (!m_valid.exchange(false))
        return;
    // Until its loop drops it, the timer, no longer valid, never fires.
    if (RunLoop* loop = m_runLoop.exchange(nullptr))
        RunLoop::dropTimer(loop, *this);
}

void Timer::setFireTime(double clockTime)
{
    m_fireTime = clockTime;
    if (RunLoop* loop = m_runLoop.load())
        loop->wake();
}

// ---- RunLoop ----

RunLoop::RunLoop()
    : m_thread(std::this_thread::get_id())
{
    std::lock_guard lock(g_loopsMutex);
    g_loops.push_back(this);
}

RunLoop::~RunLoop()
{
    {
        std::lock_guard lock(g_loopsMutex);
        std::erase(g_loops, this);
    }
    for (auto& timer : m_timers) {
        RunLoop* self = this;
        timer->m_runLoop.compare_exchange_strong(self, nullptr);
    }
}

RunLoop& RunLoop::main()
{
    // Lives for the whole process, so late posts from worker threads stay
    // safe while the process exits.
    static RunLoop* mainLoop = [] {
        auto* loop = new RunLoop();
        loop->m_thread = g_mainThread;
        return loop;
    }();
    return *mainLoop;
}

RunLoop& RunLoop::current()
{
    if (std::this_thread::get_id() == g_mainThread)
        return main();
    thread_local RunLoop loop;
    return loop;
}

bool RunLoop::isMainThread()
{
    return std::this_thread::get_id() == g_mainThread;
}

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer)
{
    if (!timer || !timer->m_valid || timer->m_runLoop == this)
        return;
    if (m_thread != std::this_thread::get_id()) {
        // The list is this loop's thread's own; the task dies with the loop.
        post([this, timer] { addTimer(timer); });
        return;
    }
    if (RunLoop* previous = timer->m_runLoop.load())
        dropTimer(previous, *timer);
    timer->m_runLoop = this;
    timer->m_sequence = m_nextSequence++;
    m_timers.push_back(timer);
    // Invalidated by another thread before it had a loop: it found none to
    // drop it from, and would otherwise stay on this list for good.
    if (!timer->m_valid) {
        RunLoop* self = this;
        timer->m_runLoop.compare_exchange_strong(self, nullptr);
        removeTimer(timer.get());
        return;
    }
    wake();
}

void RunLoop::removeTimer(Timer* timer)
{
    std::erase_if(m_timers, [timer](const std::shared_ptr<Timer>& t) { return t.get() == timer; });
}

void RunLoop::dropTimer(RunLoop* loop, Timer& timer)
{
    if (loop->m_thread == std::this_thread::get_id()) {
        loop->removeTimer(&timer);
        return;
    }
    // Another thread's loop may be walking its timers right now.
    std::lock_guard lock(g_loopsMutex);
    if (std::find(g_loops.begin(), g_loops.end(), loop) == g_loops.end())
        return;
    loop->post([loop, weak = timer.weak_from_this()] {
        if (auto alive = weak.lock())
            loop->removeTimer(alive.get());
    });
}

void RunLoop::post(std::function<void()> task)
{
    RunLoopWaiter* interrupted = nullptr;
    {
        std::lock_guard lock(m_postMutex);
        m_posted.push_back(std::move(task));
        ++m_postedTotal;
        // The loop's own thread is not waiting while it posts.
        if (m_waitingInWaiter && std::this_thread::get_id() != m_thread)
            interrupted = m_waiter.load();
    }
    m_postCondition.notify_all();
    if (interrupted)
        interrupted->interrupt();
}

void RunLoop::wake()
{
    // The loop's own thread is not waiting while it runs this.
    if (std::this_thread::get_id() == m_thread)
        return;
    RunLoopWaiter* interrupted = nullptr;
    {
        std::lock_guard lock(m_postMutex);
        // The loop's own thread is not waiting while it posts.
        if (m_waitingInWaiter && std::this_thread::get_id() != m_thread)
            interrupted = m_waiter.load();
    }
    m_postCondition.notify_all();
    if (interrupted)
        interrupted->interrupt();
}

void RunLoop::setWaiter(RunLoopWaiter* waiter)
{
    m_waiter.store(waiter);
}

void RunLoop::waitForWork(double seconds)
{
    RunLoopWaiter* waiter = m_waiter.load();
    if (waiter && waiter->hasWork()) {
        {
            std::lock_guard lock(m_postMutex);
            if (!m_posted.empty())
                return;
            m_waitingInWaiter = true;
        }
        waiter->wait(seconds);
        std::lock_guard lock(m_postMutex);
        m_waitingInWaiter = false;
        return;
    }
    std::unique_lock lock(m_postMutex);
    m_postCondition.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return !m_posted.empty(); });
}

void RunLoop::performAfterDelay(double delay, const void* target, std::string selector, Value argument,
    std::function<void()> call)
{
    std::erase_if(m_performRequests, [](const PerformRequest& r) { return r.timer.expired(); });
    auto timer = Timer::create(delay, false, [call = std::move(call)](Timer&) { call(); });
    m_performRequests.push_back({ target, std::move(selector), std::move(argument), timer });
    addTimer(timer);
}

void RunLoop::cancelPreviousPerformRequests(const void* target, const std::string& selector, const Value& argument)
{
    std::vector<std::shared_ptr<Timer>> cancelled;
    std::erase_if(m_performRequests, [&](const PerformRequest& r) {
        if (r.target != target || r.selector != selector || !(r.argument == argument))
            return false;
        if (auto timer = r.timer.lock())
            cancelled.push_back(timer);
        return true;
    });
    for (auto& timer : cancelled)
        timer->invalidate();
}

void RunLoop::cancelPreviousPerformRequests(const void* target)
{
    std::vector<std::shared_ptr<Timer>> cancelled;
    std::erase_if(m_performRequests, [&](const PerformRequest& r) {
        if (r.target != target)
            return false;
        if (auto timer = r.timer.lock())
            cancelled.push_back(timer);
        return true;
    });
    for (auto& timer : cancelled)
        timer->invalidate();
}

bool RunLoop::drainPosted()
{
    // Tasks are taken one at a time rather than as a batch: a task that runs
    // the loop again (waiting for work that was posted before it finished)
    // must find the tasks queued behind it. Only the tasks waiting now run
    // here; work posted meanwhile waits for the next turn.
    const std::uint64_t end = m_postedTotal.load();
    bool ran = false;
    while (m_taken.load() < end) {
        std::function<void()> task;
        {
            std::lock_guard lock(m_postMutex);
            if (m_taken >= end || m_posted.empty())
                break;
            task = std::move(m_posted.front());
            m_posted.pop_front();
            ++m_taken;
        }
        task();
        ran = true;
    }
    return ran;
}

std::shared_ptr<Timer> RunLoop::earliestDue(double upTo) const
{
    std::shared_ptr<Timer> best;
    for (auto& timer : m_timers) {
        if (!timer->m_valid || timer->m_fireTime > upTo)
            continue;
        if (!best || timer->m_fireTime < best->m_fireTime
            || (timer->m_fireTime == best->m_fireTime && timer->m_sequence < best->m_sequence))
            best = timer;
    }
    return best;
}

bool RunLoop::fireDueTimers(double upTo)
{
    bool fired = false;
    // Each timer fires at most once per pass, so a zero-interval repeating
    // timer cannot starve the loop.
    std::vector<Timer*> firedThisPass;
    while (auto timer = earliestDue(upTo)) {
        if (std::find(firedThisPass.begin(), firedThisPass.end(), timer.get()) != firedThisPass.end())
            break;
        firedThisPass.push_back(timer.get());
        if (timer->m_repeats) {
            // Missed firings are skipped, as on the platform.
            double next = timer->m_fireTime + timer->m_interval;
            double now = Clock::now();
            if (next <= now && !Clock::isVirtual())
                next += std::ceil((now - next) / timer->m_interval + 1e-9) * timer->m_interval;
            timer->m_fireTime = next;
        }
        timer->fire();
        fired = true;
    }
    return fired;
}

double RunLoop::nextFireTime() const
{
    double next = std::numeric_limits<double>::infinity();
    for (auto& timer : m_timers) {
        if (timer->m_valid)
            next = std::min(next, timer->m_fireTime);
    }
    return next;
}

std::size_t RunLoop::timerCount() const
{
    return m_timers.size();
}

namespace {

std::atomic<double> longestMainTurnSeconds { 0 };
// Main-thread work outside the loop being measured (only the main thread
// reads or writes these): what it is, and since when it has run.
std::string workOutside;
double workOutsideSince = 0;
// How deep the main thread is in runs of the main loop: a turn may run it
// again, and that is still no work outside.
int mainLoopDepth = 0;

double realSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void noteMainTurn(double seconds, const char* what)
{
    if (seconds > longestMainTurnSeconds.load())
        longestMainTurnSeconds.store(seconds);
    if (seconds > 0.1)
        logf("main loop: %s took %.0f ms", what, seconds * 1000);
}

}

double RunLoop::longestMainTurn()
{
    return longestMainTurnSeconds.load();
}

void RunLoop::beginWorkOutside(std::string what)
{
    workOutside = std::move(what);
    workOutsideSince = realSeconds();
}

void RunLoop::endWorkOutside()
{
    if (workOutside.empty())
        return;
    noteMainTurn(realSeconds() - workOutsideSince, workOutside.c_str());
    workOutside.clear();
}

bool RunLoop::runOnce(double maxWait)
{
    const bool measured = this == &main();
    double started = measured ? realSeconds() : 0;
    if (measured && mainLoopDepth++ == 0 && !workOutside.empty())
        noteMainTurn(started - workOutsideSince, workOutside.c_str());
    // The work outside goes on once the loop returns.
    struct Resume {
        bool measured;
        ~Resume()
        {
            if (measured && --mainLoopDepth == 0 && !workOutside.empty())
                workOutsideSince = realSeconds();
        }
    } resume { measured };
    if (RunLoopWaiter* waiter = m_waiter.load(); waiter && waiter->hasWork())
        waiter->handleReady();
    bool ran = drainPosted();
    ran = fireDueTimers(Clock::now()) || ran;
    if (measured)
        noteMainTurn(realSeconds() - started, "a turn");
    if (ran || maxWait <= 0)
        return ran;

    double wait = maxWait;
    if (!Clock::isVirtual())
        wait = std::min(wait, std::max(0.0, nextFireTime() - Clock::now()));
    waitForWork(wait);
    started = measured ? realSeconds() : 0;
    ran = drainPosted();
    ran = fireDueTimers(Clock::now()) || ran;
    if (measured)
        noteMainTurn(realSeconds() - started, "a turn");
    return ran;
}

bool RunLoop::runUntil(const std::function<bool()>& condition, double timeout)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    while (!condition()) {
        auto remaining = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (remaining <= 0)
            return condition();
        runOnce(std::min(remaining, 0.05));
    }
    return true;
}

void RunLoop::runFor(double seconds)
{
    if (Clock::isVirtual()) {
        Clock::advance(seconds);
        return;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    runUntil([&] { return std::chrono::steady_clock::now() >= deadline; }, seconds + 1);
}

void RunLoop::run()
{
    m_stopped = false;
    while (!m_stopped)
        runOnce(0.25);
}

void RunLoop::stop()
{
    post([this] { m_stopped = true; });
}

// ---- DispatchQueue ----

DispatchQueue::DispatchQueue(std::string label)
    : m_label(std::move(label))
    , m_thread([this] { work(); })
{
}

DispatchQueue::~DispatchQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_condition.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void DispatchQueue::work()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_condition.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

void DispatchQueue::async(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_condition.notify_one();
}

void DispatchQueue::sync(const std::function<void()>& task)
{
    if (isCurrent()) {
        task();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneCondition;
    bool done = false;
    async([&] {
        task();
        std::lock_guard lock(doneMutex);
        done = true;
        doneCondition.notify_all();
    });
    std::unique_lock lock(doneMutex);
    doneCondition.wait(lock, [&] { return done; });
}

bool DispatchQueue::isCurrent() const
{
    return std::this_thread::get_id() == m_thread.get_id();
}

DispatchQueue& DispatchQueue::global()
{
    // Deliberately leaked: work may still be queued while the process exits.
    static DispatchQueue* queue = new DispatchQueue("global");
    return *queue;
}

void dispatchAsyncMain(std::function<void()> task)
{
    RunLoop::main().post(std::move(task));
}

void dispatchSyncMain(const std::function<void()>& task)
{
    if (RunLoop::isMainThread()) {
        task();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneCondition;
    bool done = false;
    RunLoop::main().post([&] {
        task();
        std::lock_guard lock(doneMutex);
        done = true;
        doneCondition.notify_all();
    });
    std::unique_lock lock(doneMutex);
    doneCondition.wait(lock, [&] { return done; });
}

}
