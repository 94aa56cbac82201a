/*
 * Tests timers, delayed calls, posted tasks, dispatch queues and the notification center. Most
 * tests install lctest::VirtualClock, so Clock::now reads a virtual time and clock.advance is
 * expected to fire the main loop's timers that fall due up to the new time. The remaining tests
 * use the real clock and turn the loop with lctest::pumpUntil or runOnce. Timers are shared_ptr
 * objects the loop also holds, so a test can drop its handle and check timerCount or an expired
 * weak_ptr to see the loop released them.
 */
#include "platform/core/RunLoop.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using plat::Clock;
using plat::RunLoop;
using plat::Timer;

TEST(RunLoop, TimersFireInOrderAtTheirOwnVirtualTimes)
{
    // Virtual time starts at 100. Advancing 0.45 fires early and tie at 100.1 in scheduling order,
    // and the 0.2 repeating timer at 100.2 and 100.4 but not 100.6. late, due at 100.5, has not
    // fired yet.
    lctest::VirtualClock clock(100);
    std::vector<std::pair<std::string, double>> fired;
    // record returns a callback that logs its name with the virtual time it ran; the name is
    // captured by value because record's argument is gone once it returns.
    auto record = [&](std::string name) { return [&fired, name](Timer&) { fired.emplace_back(name, Clock::now()); }; };
    auto late = Timer::scheduled(0.5, false, record("late"));
    auto early = Timer::scheduled(0.1, false, record("early"));
    auto tie = Timer::scheduled(0.1, false, record("tie")); // same time: scheduling order
    auto repeating = Timer::scheduled(0.2, true, record("every"));

    clock.advance(0.45);
    std::vector<std::pair<std::string, double>> expected {
        { "early", 100.1 }, { "tie", 100.1 }, { "every", 100.2 }, { "every", 100.4 }
    };
    ASSERT_EQ(fired.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(fired[i].first, expected[i].first) << i;
        EXPECT_NEAR(fired[i].second, expected[i].second, 1e-9) << i;
    }
    // After an advance, virtual now is the target time itself, not the time of the last firing.
    EXPECT_NEAR(Clock::now(), 100.45, 1e-9);
    EXPECT_FALSE(early->isValid());
    EXPECT_TRUE(late->isValid());

    // With the repeating timer invalidated, the next full second fires only late, giving five
    // entries in all.
    repeating->invalidate();
    clock.advance(1);
    EXPECT_EQ(fired.back().first, "late");
    EXPECT_EQ(fired.size(), 5u);
}

TEST(RunLoop, TimerScheduledByACallbackFiresWithinTheSameAdvance)
{
    lctest::VirtualClock clock;
    std::vector<double> times;
    std::shared_ptr<Timer> second;
    auto first = Timer::scheduled(0.1, false, [&](Timer&) {
        times.push_back(Clock::now());
        second = Timer::scheduled(0.15, false, [&](Timer&) { times.push_back(Clock::now()); });
    });
    // The second timer is scheduled 0.15 after the first fires, which is still inside this
    // one-second advance. It must fire in the same advance, so timers added during a pass are
    // expected to be picked up.
    clock.advance(1);
    ASSERT_EQ(times.size(), 2u);
    EXPECT_NEAR(times[1] - times[0], 0.15, 1e-9);
}

TEST(RunLoop, FireRunsNowAndEndsOnlyOneShotTimers)
{
    lctest::VirtualClock clock;
    int oneShotCount = 0, repeatingCount = 0;
    auto oneShot = Timer::scheduled(5, false, [&](Timer&) { ++oneShotCount; });
    auto repeating = Timer::scheduled(5, true, [&](Timer&) { ++repeatingCount; });
    // fire runs the callback at once regardless of the due time. A one-shot timer is then invalid
    // and does not fire again at 5. The repeating timer stays valid and fires again at its time,
    // giving two calls.
    oneShot->fire();
    repeating->fire();
    EXPECT_EQ(oneShotCount, 1);
    EXPECT_FALSE(oneShot->isValid());
    EXPECT_TRUE(repeating->isValid());
    clock.advance(5);
    EXPECT_EQ(oneShotCount, 1);
    EXPECT_EQ(repeatingCount, 2);
}

TEST(RunLoop, TimerInvalidatingItselfInItsCallback)
{
    lctest::VirtualClock clock;
    int count = 0;
    // The callback invalidates its own timer on the third call. A timerCount of zero afterwards
    // shows the loop let go of a timer nobody else holds.
    auto timer = Timer::scheduled(0.1, true, [&](Timer& t) {
        if (++count == 3)
            t.invalidate();
    });
    timer.reset(); // the run loop keeps it alive
    clock.advance(10);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(RunLoop::main().timerCount(), 0u);
}

TEST(RunLoop, DelayedCallCancelledByTargetSelectorAndArgument)
{
    lctest::VirtualClock clock;
    auto& loop = RunLoop::main();
    int target = 0;
    std::vector<std::string> calls;
    loop.performAfterDelay(1, &target, "hide:", "a", [&] { calls.push_back("hide a"); });
    loop.performAfterDelay(1, &target, "hide:", "b", [&] { calls.push_back("hide b"); });
    loop.performAfterDelay(2, &target, "show", {}, [&] { calls.push_back("show"); });

    clock.advance(0.5);
    // Requests match by target, selector and argument, so only the hide: request with a is dropped
    // and hide b still runs at 1.
    loop.cancelPreviousPerformRequests(&target, "hide:", plat::Value("a"));
    clock.advance(1);
    EXPECT_EQ(calls, std::vector<std::string> { "hide b" });

    // Cancelling by target alone drops show as well, so five more seconds add nothing.
    loop.cancelPreviousPerformRequests(&target);
    clock.advance(5);
    EXPECT_EQ(calls, std::vector<std::string> { "hide b" });
}

TEST(RunLoop, RealClockTimerFiresWhilePumping)
{
    bool fired = false;
    // No VirtualClock here, so the 0.02-second timer fires only while pumpUntil turns the loop,
    // within the limit of 5 passed to it.
    auto timer = Timer::scheduled(0.02, false, [&](Timer&) { fired = true; });
    EXPECT_TRUE(lctest::pumpUntil([&] { return fired; }, 5));
}

TEST(Dispatch, WorkerHandsResultsToTheMainThread)
{
    plat::DispatchQueue queue("capture");
    std::atomic<int> onWorker { 0 };
    std::vector<int> onMain;
    // Each worker task blocks in dispatchSyncMain until the main thread runs its block. The main
    // thread must pump for all five, and the indices must arrive in submission order, 0 to 4.
    for (int i = 0; i < 5; ++i) {
        queue.async([&, i] {
            EXPECT_FALSE(RunLoop::isMainThread());
            EXPECT_TRUE(queue.isCurrent());
            ++onWorker;
            plat::dispatchSyncMain([&] {
                EXPECT_TRUE(RunLoop::isMainThread());
                onMain.push_back(i);
            });
        });
    }
    ASSERT_TRUE(lctest::pumpUntil([&] { return onMain.size() == 5; }));
    EXPECT_EQ(onMain, (std::vector<int> { 0, 1, 2, 3, 4 }));

    int ranInline = 0;
    // Called from the main thread, dispatchSyncMain must run the block before returning, without
    // any pumping.
    plat::dispatchSyncMain([&] { ++ranInline; });
    EXPECT_EQ(ranInline, 1);

    int ranSync = 0;
    queue.sync([&] { ranSync = 1; });
    EXPECT_EQ(ranSync, 1);
}

TEST(RunLoop, ATaskThatRunsTheLoopFindsTheTasksPostedBehindIt)
{
    // Stopping a camera from inside a frame waits, on the main loop, for
    // sound that was posted behind that frame.
    auto& loop = RunLoop::main();
    std::vector<std::string> order;
    bool behindRan = false;
    // A task that turns the loop from inside itself must see the task posted after it. A task
    // posted during that nested turn waits for the next outer runOnce, as the two checks below
    // show.
    loop.post([&] {
        order.push_back("first");
        // At most ten nested turns are tried; if behind never runs, the log records that first
        // gave up.
        for (int turn = 0; turn < 10 && !behindRan; ++turn)
            loop.runOnce(0);
        order.push_back(behindRan ? "first saw it" : "first gave up");
    });
    loop.post([&] {
        behindRan = true;
        order.push_back("behind");
        loop.post([&] { order.push_back("posted later"); });
    });
    loop.runOnce(0);
    EXPECT_EQ(order, (std::vector<std::string> { "first", "behind", "first saw it" }));
    loop.runOnce(0);
    EXPECT_EQ(order.back(), "posted later");
}

TEST(NotificationCenter, DeliversByNameAndObjectAndSurvivesRemovalWhilePosting)
{
    auto& center = plat::NotificationCenter::defaultCenter();
    int sender = 0, otherSender = 0;
    std::vector<std::string> log;
    plat::NotificationCenter::Token first, second, third;
    // A null object means any sender. first removes itself and second during the first post, so
    // second is never called. third listens only to &sender, so it misses the post from
    // otherSender. any has no name filter and hears every name. All four are removed by the end of
    // the test.
    first = center.addObserver("SettingsNotification", nullptr, [&](const plat::Notification&) {
        log.push_back("first");
        center.removeObserver(first);  // itself
        center.removeObserver(second); // one not yet called
    });
    second = center.addObserver("SettingsNotification", nullptr, [&](const plat::Notification&) { log.push_back("second"); });
    third = center.addObserver(std::string("SettingsNotification"), &sender,
        [&](const plat::Notification& n) { log.push_back("third:" + n.userInfo["key"].asString()); });
    auto any = center.addObserver(std::nullopt, nullptr, [&](const plat::Notification& n) { log.push_back("any:" + n.name); });

    center.post("SettingsNotification", &otherSender, plat::Dictionary { { "key", "x" } });
    EXPECT_EQ(log, (std::vector<std::string> { "first", "any:SettingsNotification" }));

    log.clear();
    center.post("SettingsNotification", &sender, plat::Dictionary { { "key", "y" } });
    center.postValue("facebookDialogClosed", "My title");
    EXPECT_EQ(log, (std::vector<std::string> { "third:y", "any:SettingsNotification", "any:facebookDialogClosed" }));

    center.removeObserver(third);
    center.removeObserver(any);
    log.clear();
    // After every removal, a matching post must log nothing.
    center.post("SettingsNotification", &sender);
    EXPECT_TRUE(log.empty());
}

TEST(RunLoop, AnotherThreadAddsAndInvalidatesTimersOfALoopThatIsTurning)
{
    // A request's status timer lives on its connection's thread, and the
    // request may be let go on the main thread while that loop turns.
    std::atomic<RunLoop*> workerLoop { nullptr };
    std::atomic<bool> stop { false };
    // The worker gets its own loop from RunLoop::current and turns it in 1 ms steps until stop is
    // set. Meanwhile the main thread adds and invalidates timers on that loop from outside.
    std::thread worker([&] {
        RunLoop& own = RunLoop::current();
        workerLoop = &own;
        while (!stop)
            own.runOnce(0.001);
    });
    while (!workerLoop)
        std::this_thread::yield();
    RunLoop& loop = *workerLoop;
    // Timers far off, so that each turn of the worker walks a long list.
    std::vector<std::shared_ptr<Timer>> later;
    // 64 timers an hour off stay listed, so each worker turn walks a long list while the main
    // thread changes it.
    for (int i = 0; i < 64; ++i) {
        later.push_back(Timer::create(3600, false, [](Timer&) {}));
        loop.addTimer(later.back());
    }

    std::vector<std::weak_ptr<Timer>> made;
    for (int i = 0; i < 2000; ++i) {
        auto fired = std::make_shared<std::atomic<int>>(0);
        // Interval-0 repeating timers are due on every turn. The counter lives in a shared_ptr so
        // the callback's copy stays valid whatever thread runs it.
        auto timer = Timer::create(0, true, [fired](Timer&) { ++*fired; });
        loop.addTimer(timer);
        // Every other timer is let fire first, so it is on the worker's list
        // when it is invalidated from here.
        if (i % 2)
            while (*fired == 0)
                std::this_thread::yield();
        timer->invalidate();
        // isValid must read false right after invalidate, even while the worker may be mid-turn.
        EXPECT_FALSE(timer->isValid());
        // Only weak references are kept, so their expiry at the end shows the loop released its
        // strong ones.
        made.push_back(timer);
    }
    for (auto& timer : later)
        timer->invalidate();
    // Posts run in order: this one runs after every add and removal above.
    std::atomic<bool> counted { false };
    // left starts at 1 so the final check cannot pass unless the posted task actually read the
    // count on the worker.
    std::size_t left = 1;
    loop.post([&] {
        left = loop.timerCount();
        counted = true;
    });
    while (!counted)
        std::this_thread::yield();
    stop = true;
    worker.join();
    EXPECT_EQ(left, 0u);
    EXPECT_TRUE(std::all_of(made.begin(), made.end(), [](const std::weak_ptr<Timer>& timer) { return timer.expired(); }));
}
