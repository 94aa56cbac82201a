/*
 * Drives a scroll view inside a 320 × 480 window with injected touches, recording the delegate's
 * callbacks so that both offsets and the order of drag, deceleration and animation events can be
 * checked. The fixture sets a 320 × 400 view over 2000 points of content, so the largest vertical
 * offset is 1600. settle() advances time frame by frame until motion and pending main run loop
 * timers are done. A separate turned scroll view checks that finger movement is mapped through a
 * view's transform onto its own scrolling axis.
 */
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using plat::Point;
using plat::Rect;
using plat::ScrollView;
using Log = std::vector<std::string>;

namespace {

// didScroll fires on every offset change, so it is only counted; the log keeps just the ordered
// drag, deceleration and animation events the tests compare.
class ScrollRecorder : public plat::ScrollViewDelegate {
public:
    Log log;
    int scrolls { 0 };
    void scrollViewDidScroll(ScrollView&) override { ++scrolls; }
    void scrollViewWillBeginDragging(ScrollView&) override { log.push_back("willBeginDragging"); }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override { log.push_back(std::string("didEndDragging ") + (decelerate ? "1" : "0")); }
    void scrollViewWillBeginDecelerating(ScrollView&) override { log.push_back("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(ScrollView&) override { log.push_back("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { log.push_back("didEndScrollingAnimation"); }
};

struct ScrollFixture : ::testing::Test {
    // Members are built in declaration order, so the clock exists before the window, the scroll
    // view and the touch injector that are built after it.
    lctest::VirtualClock clock;
    std::shared_ptr<plat::Window> window = std::make_shared<plat::Window>(Rect { 0, 0, 320, 480 });
    std::shared_ptr<ScrollView> scroll = std::make_shared<ScrollView>(Rect { 0, 0, 320, 400 });
    std::shared_ptr<ScrollRecorder> recorder = std::make_shared<ScrollRecorder>();
    plat::TouchInjector fingers { *window };

    ScrollFixture()
    {
        window->addSubview(scroll);
        // 2000 points of content in a 400-point view give a maximum offset of 2000 − 400 = 1600,
        // the value the clamped cases below expect.
        scroll->setContentSize({ 320, 2000 });
        scroll->setDelegate(recorder);
    }
    void settle()
    {
        // At most 600 frames of 1/60 s, ten seconds of simulated time, so a view that never comes
        // to rest ends the loop instead of hanging the test; it also waits on run loop timers so
        // that timer-driven animations finish.
        for (int frame = 0; frame < 600 && (scroll->isDecelerating() || plat::RunLoop::main().timerCount() > 0); ++frame)
            fingers.wait(1.0 / 60);
    }
};

}

TEST_F(ScrollFixture, ScrollRectToVisibleScrollsTheLeastAmountWithinTheContent)
{
    struct Case {
        Point from;
        Rect rect;
        Point expected;
    };
    // A rect below the view lands with its bottom on the view's bottom: 500 + 44 − 400 = 144. One
    // ending at 2090 would need 1690 and is clamped to 1600; one above the content clamps to 0.
    const Case cases[] = {
        { { 0, 0 }, { 0, 100, 320, 50 }, { 0, 0 } },          // already visible
        { { 0, 0 }, { 0, 500, 320, 44 }, { 0, 144 } },        // below: bottom edges meet
        { { 0, 800 }, { 0, 600, 320, 44 }, { 0, 600 } },      // above: top edges meet
        { { 0, 0 }, { 0, 1990, 320, 100 }, { 0, 1600 } },     // past the end: clamped
        { { 0, 300 }, { 0, -50, 10, 10 }, { 0, 0 } },         // before the start: clamped
        { { 0, 0 }, { 0, 100, 320, 600 }, { 0, 100 } },       // taller than the view: its top shows
    };
    for (const auto& each : cases) {
        scroll->setContentOffset(each.from);
        scroll->scrollRectToVisible(each.rect, false);
        // The rect's y is streamed so that a failure names the case it came from.
        EXPECT_EQ(scroll->contentOffset(), each.expected) << each.rect.origin.y;
    }
}

TEST_F(ScrollFixture, AnAnimatedOffsetChangeReportsTheEndOfItsAnimationOnce)
{
    // The animated change reports its end only after time passes, so nothing is logged yet;
    // repeating the same target and then settling must still yield exactly one end-of-animation
    // callback.
    scroll->setContentOffset({ 0, 300 }, true);
    EXPECT_EQ(scroll->contentOffset(), (Point { 0, 300 }));
    EXPECT_TRUE(recorder->log.empty());
    scroll->setContentOffset({ 0, 300 }, true);
    settle();
    EXPECT_EQ(recorder->log, (Log { "didEndScrollingAnimation" }));
}

TEST_F(ScrollFixture, AFlickDeceleratesToRestAndEndsDeceleratingOnce)
{
    // A quick 200-point upward swipe leaves the offset at exactly 200 on release, with
    // deceleration still under way.
    fingers.swipe({ 160, 350 }, { 160, 150 });
    EXPECT_FALSE(scroll->isDragging());
    EXPECT_TRUE(scroll->isDecelerating());
    double released = scroll->contentOffset().y;
    EXPECT_NEAR(released, 200, 1e-9);
    settle();
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_GT(scroll->contentOffset().y, released + 100) << "the content kept moving after the finger left";
    EXPECT_LE(scroll->contentOffset().y, scroll->maximumContentOffset().y);
    EXPECT_EQ(recorder->log, (Log { "willBeginDragging", "didEndDragging 1", "willBeginDecelerating", "didEndDecelerating" }));
}

TEST_F(ScrollFixture, ASlowDragStopsWhereTheFingerLeavesIt)
{
    // A 50-point upward move followed by half a second held still: the release has no speed, so
    // the drag ends with no deceleration, which the log shows as "didEndDragging 0".
    fingers.touchDown(0, { 160, 300 });
    fingers.wait(0.1);
    fingers.touchMove(0, { 160, 250 });
    fingers.wait(0.5);
    fingers.touchUp(0, { 160, 250 });
    EXPECT_EQ(scroll->contentOffset(), (Point { 0, 50 }));
    EXPECT_EQ(recorder->log, (Log { "willBeginDragging", "didEndDragging 0" }));
}

TEST_F(ScrollFixture, DraggingPastTheTopStretchesThenSpringsBack)
{
    fingers.touchDown(0, { 160, 100 });
    fingers.wait(0.1);
    fingers.touchMove(0, { 160, 200 });
    EXPECT_TRUE(scroll->isTracking());
    // The finger moves 100 points down from rest at the top, and the content follows by half that,
    // to −50.
    EXPECT_EQ(scroll->contentOffset(), (Point { 0, -50 })) << "half the finger's travel past the edge";
    fingers.wait(0.5);
    fingers.touchUp(0, { 160, 200 });
    EXPECT_TRUE(scroll->isDecelerating());
    settle();
    EXPECT_EQ(scroll->contentOffset(), (Point { 0, 0 }));
    EXPECT_EQ(recorder->log.back(), "didEndDecelerating");

    // With bouncing off, a 200-point downward drag from the top never leaves the offset above 0.
    scroll->setBounces(false);
    fingers.drag({ 160, 100 }, { 160, 300 });
    settle();
    EXPECT_EQ(scroll->contentOffset(), (Point { 0, 0 }));
}

TEST_F(ScrollFixture, PagingSettlesOnThePageTheFlickHeadsFor)
{
    // With paging, a page is the view's 400-point height: a short 60-point upward flick still
    // settles on the next page at 400.
    scroll->setPagingEnabled(true);
    fingers.swipe({ 160, 300 }, { 160, 240 });
    settle();
    EXPECT_EQ(scroll->contentOffset(), (Point { 0, 400 }));

    // With scrolling disabled, a second flick leaves the page where it was.
    scroll->setScrollEnabled(false);
    fingers.swipe({ 160, 300 }, { 160, 200 });
    settle();
    EXPECT_EQ(scroll->contentOffset(), (Point { 0, 400 }));
}

// A scroll view stood on its side (turned a quarter turn anticlockwise, as a
// table made into a sideways strip is) scrolls along its own axis when the
// finger runs across the screen, by a slow drag and by a flick.
TEST_F(ScrollFixture, ATurnedScrollViewFollowsTheFingerAlongItsOwnAxis)
{
    auto strip = std::make_shared<ScrollView>(Rect { 0, 0, 84, 320 });
    // A quarter turn swaps the frame's sides, so the 84 × 320 view lies as 320 wide and 84 high;
    // its scrolling axis, its own y, now runs left and right across the screen.
    strip->setTransform(plat::AffineTransform::makeRotation(-1.5707964));
    // Lying across the window's top: 320 wide and 84 high around (160, 42).
    strip->setCenter({ 160, 42 });
    strip->setContentSize({ 84, 2000 });
    window->addSubview(strip);

    fingers.touchDown(0, { 300, 40 });
    fingers.wait(0.1);
    // 100 points of leftward travel become 100 points along the strip's own y; its x offset stays
    // 0.
    fingers.touchMove(0, { 200, 40 });
    EXPECT_NEAR(strip->contentOffset().y, 100, 1e-3) << "a finger moved 100 points left shows what lay to the right";
    EXPECT_NEAR(strip->contentOffset().x, 0, 1e-3);
    fingers.touchMove(0, { 200, 70 });
    EXPECT_NEAR(strip->contentOffset().y, 100, 1e-3) << "moving across the strip does not scroll it";
    fingers.wait(0.5);
    fingers.touchUp(0, { 200, 70 });
    EXPECT_NEAR(strip->contentOffset().y, 100, 1e-3);

    // From the 100 left by the drag, a further 200 points of swipe bring the offset to 300 at
    // release.
    fingers.swipe({ 300, 40 }, { 100, 40 });
    EXPECT_NEAR(strip->contentOffset().y, 300, 1e-3);
    EXPECT_TRUE(strip->isDecelerating());
    // A loop of its own rather than settle(), which watches only the fixture's scroll view.
    for (int frame = 0; frame < 600 && strip->isDecelerating(); ++frame)
        fingers.wait(1.0 / 60);
    EXPECT_GT(strip->contentOffset().y, 400) << "a flick carries the content on after the finger leaves";
    EXPECT_EQ(scroll->contentOffset(), (Point { 0, 0 })) << "the scroll view beneath was not touched";
}

// A finger that comes down on a button inside a scroll view and drags along
// the content scrolls it: the button's press is cancelled, nothing fires.
// A tap, or a drag the content cannot follow, stays the button's.
TEST_F(ScrollFixture, ADragThatStartsOnAButtonScrollsTheContentAndCancelsThePress)
{
    // The finger comes down at (70, 42), the centre of this 100 × 44 button at (20, 20) in the
    // content.
    auto button = std::make_shared<plat::Button>(Rect { 20, 20, 100, 44 });
    scroll->addSubview(button);
    Log events;
    button->addTarget([&](plat::Control&, const plat::Event*) { events.push_back("up inside"); }, plat::Control::TouchUpInside);
    button->addTarget([&](plat::Control&, const plat::Event*) { events.push_back("cancel"); }, plat::Control::TouchCancel);

    struct Case {
        const char* gesture;
        Point to;
        double offset;
        Log events;
    };
    // The upward drag travels 100 points yet ends at an offset of 90: the first part of the move
    // stays with the button before the content takes over. The sideways drag ends at x 110, still
    // inside the button, and content as wide as the view cannot scroll across.
    const Case cases[] = {
        { "a tap", { 70, 42 }, 0, { "up inside" } },
        { "a drag up the content", { 70, -58 }, 90, { "cancel" } },
        { "a drag across, which the content cannot follow", { 110, 42 }, 0, { "up inside" } },
    };
    for (const auto& test : cases) {
        scroll->setContentOffset({ 0, 0 });
        events.clear();
        // Held still before lifting, so that the content rests where the
        // finger left it.
        fingers.touchDown(0, { 70, 42 });
        // Ten even steps from the start to the target; step 5 of the upward drag, for example, is
        // (70, 42 + (−58 − 42) × 5 / 10) = (70, −8).
        for (int step = 1; step <= 10; ++step)
            fingers.touchMove(0, { 70 + (test.to.x - 70) * step / 10, 42 + (test.to.y - 42) * step / 10 });
        fingers.wait(0.2);
        fingers.touchUp(0, test.to);
        settle();
        EXPECT_NEAR(scroll->contentOffset().y, test.offset, 1e-3) << test.gesture << ": followed from where it left the button";
        EXPECT_EQ(events, test.events) << test.gesture;
        EXPECT_FALSE(button->isHighlighted()) << test.gesture;
    }
}
