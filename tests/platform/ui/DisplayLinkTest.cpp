/*
 * Checks DisplayLink stepping under a VirtualClock. It makes no callbacks until it is on the main
 * run loop, then one per refresh at 60 Hz, fewer with a frame interval and none while paused.
 * After invalidation it makes none, and the link can then be freed.
 */
#include "platform/ui/DisplayLink.hpp"
#include "platform/core/RunLoop.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <vector>

using plat::DisplayLink;

namespace {

TEST(DisplayLink, StepsWithTheClockAtTheRefreshRateUntilPausedOrInvalidated)
{
    lctest::VirtualClock clock { 0 };
    std::vector<double> frames;
    auto link = DisplayLink::create([&](DisplayLink& l) { frames.push_back(l.timestamp()); });
    clock.advance(1);
    EXPECT_TRUE(frames.empty()); // not on a run loop yet

    link->addToRunLoop(plat::RunLoop::main());
    // 0.1 s at 60 Hz is six frames; the extra nanosecond keeps the sixth from being lost to
    // rounding. The link joined at time 1, so the first timestamp is 1 + 1/60.
    clock.advance(0.1 + 1e-9);
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_NEAR(frames[0], 1 + 1 / 60.0, 1e-9);
    EXPECT_NEAR(frames[5] - frames[4], link->duration(), 1e-9);

    link->setFrameInterval(2);
    frames.clear();
    // An interval of 2 halves the rate: three frames in 0.1 s.
    clock.advance(0.1 + 1e-9);
    EXPECT_EQ(frames.size(), 3u);

    link->setPaused(true);
    clock.advance(1);
    EXPECT_EQ(frames.size(), 3u);
    link->setPaused(false);
    clock.advance(2 / 60.0 + 1e-9);
    EXPECT_EQ(frames.size(), 4u);

    std::weak_ptr<DisplayLink> weak = link;
    link->invalidate();
    link.reset();
    clock.advance(1);
    EXPECT_EQ(frames.size(), 4u);
    EXPECT_TRUE(weak.expired());
}

TEST(DisplayLink, CanInvalidateItselfFromItsOwnCallback)
{
    lctest::VirtualClock clock { 0 };
    int frames = 0;
    auto link = DisplayLink::create([&](DisplayLink& l) {
        if (++frames == 3)
            l.invalidate();
    });
    link->addToRunLoop(plat::RunLoop::main());
    std::weak_ptr<DisplayLink> weak = link;
    // Only the run loop holds the link now. It runs three frames, invalidates itself and is then
    // freed.
    link.reset();
    clock.advance(1);
    EXPECT_EQ(frames, 3);
    EXPECT_TRUE(weak.expired());
}

}
