/*
 * Tests of touch delivery in a window, checking who receives each touch and what point, tap count
 * and touch count it carries. Scene nests an inner view inside an outer view, so inner covers
 * window points 110 to 160 on both axes. RecordingView writes each hook call as a string, and the
 * tests compare those strings with the expected lists. A further view adds and sizes its child
 * only when laid out, to test hit testing before any drawing.
 */
#include "platform/ui/Event.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using plat::Event;
using plat::Point;
using plat::Rect;
using plat::Touch;
using plat::TouchInjector;
using plat::TouchSet;
using plat::View;
using plat::Window;

namespace {

// Writes down every touch hook call with the touch's place in the view.
class RecordingView : public View {
public:
    using View::View;
    std::vector<std::string> calls;

    void touchesBegan(const TouchSet& touches, const Event* event) override { record("began", touches, event); }
    void touchesMoved(const TouchSet& touches, const Event* event) override { record("moved", touches, event); }
    void touchesEnded(const TouchSet& touches, const Event* event) override { record("ended", touches, event); }
    void touchesCancelled(const TouchSet& touches, const Event* event) override { record("cancelled", touches, event); }

private:
    void record(const char* what, const TouchSet& touches, const Event* event)
    {
        for (const auto& touch : touches) {
            const Point p = touch->locationInView(this);
            // Each call reads like "began 10,10 taps 1 of 2". The point is in this view's
            // coordinates, truncated to whole numbers, and the last count is the event's touch
            // count, or 0 with no event.
            calls.push_back(std::string(what) + " " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + " taps " + std::to_string(touch->tapCount()) + " of " + std::to_string(event ? event->allTouches().size() : 0));
        }
    }
};

// Outer sits at window (100, 100); inner sits at (10, 10) within outer.
struct Scene {
    lctest::VirtualClock clock;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect { 0, 0, 480, 320 });
    std::shared_ptr<RecordingView> outer = std::make_shared<RecordingView>(Rect { 100, 100, 200, 100 });
    std::shared_ptr<RecordingView> inner = std::make_shared<RecordingView>(Rect { 10, 10, 50, 50 });
    TouchInjector fingers { *window };

    Scene()
    {
        window->addSubview(outer);
        outer->addSubview(inner);
    }
};

TEST(TouchDispatcher, TouchStaysWithTheViewItBeganInAndReportsLocalPoints)
{
    Scene scene;
    scene.fingers.drag({ 120, 120 }, { 400, 300 }, 2, 0.2);
    // The drag passes window (260, 210) and (400, 300), or inner (150, 100) and (290, 190). The
    // touch stays with inner outside its bounds, and outer hears nothing.
    EXPECT_EQ(scene.inner->calls, (std::vector<std::string> { "began 10,10 taps 1 of 1", "moved 150,100 taps 1 of 1", "moved 290,190 taps 1 of 1", "ended 290,190 taps 1 of 1" }));
    EXPECT_TRUE(scene.outer->calls.empty());
}

TEST(TouchDispatcher, UnhandledTouchesPassToTheSuperviewAndMissesGoNowhere)
{
    Scene scene;
    auto plain = std::make_shared<View>(Rect { 0, 0, 20, 20 });
    scene.outer->addSubview(plain);
    scene.fingers.tap({ 105, 105 });
    // The plain subview covers window (100, 100) to (120, 120). It takes the tap without handling
    // it, so outer gets it at (5, 5).
    EXPECT_EQ(scene.outer->calls, (std::vector<std::string> { "began 5,5 taps 1 of 1", "ended 5,5 taps 1 of 1" }));

    scene.outer->calls.clear();
    scene.outer->setUserInteractionEnabled(false);
    // With outer disabled, the tap at inner's place reaches neither outer nor inner.
    scene.fingers.tap({ 150, 150 });
    EXPECT_TRUE(scene.outer->calls.empty());
    EXPECT_TRUE(scene.inner->calls.empty());
}

TEST(TouchDispatcher, QuickTapsAtOnePlaceCountUpAndAPauseOrAJumpStartsAgain)
{
    Scene scene;
    scene.fingers.tap({ 120, 120 }, 3);
    scene.clock.advance(plat::TouchDispatcher::multiTapInterval + 0.01);
    scene.fingers.tap({ 120, 120 });
    scene.fingers.tap({ 125, 125 });
    // (125, 125) is near enough to count on; the jump to (159, 159) starts again at 1.
    scene.fingers.tap({ 159, 159 });
    std::vector<int> counts;
    for (const auto& call : scene.inner->calls)
        if (call.starts_with("ended"))
            counts.push_back(call[call.find("taps") + 5] - '0');
    EXPECT_EQ(counts, (std::vector<int> { 1, 2, 3, 1, 2, 1 }));
}

TEST(TouchDispatcher, SeveralFingersShareEventsAndEachEndsOnItsOwn)
{
    Scene scene;
    scene.fingers.touchDown(0, { 120, 120 });
    scene.fingers.touchDown(1, { 250, 150 });
    scene.fingers.touchMove(1, { 260, 150 });
    scene.fingers.touchUp(0);
    scene.fingers.touchCancel(1);
    scene.fingers.touchUp(1); // no longer down: ignored
    // Finger 1 lands on outer at (150, 50). Both fingers share events ("of 2") until finger 0
    // ends. The cancel then carries only finger 1, and the later touch-up for it is dropped.
    EXPECT_EQ(scene.inner->calls, (std::vector<std::string> { "began 10,10 taps 1 of 1", "ended 10,10 taps 1 of 2" }));
    EXPECT_EQ(scene.outer->calls, (std::vector<std::string> { "began 150,50 taps 1 of 2", "moved 160,50 taps 1 of 2", "cancelled 160,50 taps 1 of 1" }));
    EXPECT_EQ(scene.window->touchDispatcher().touchCount(), 0u);
}

}

namespace {

// Places its one subview only when laid out, as a table fills its rows.
class LaysOutItsChild : public View {
public:
    using View::View;
    std::shared_ptr<RecordingView> child = std::make_shared<RecordingView>();
    void layoutSubviews() override
    {
        // The child takes the top half of the parent's bounds and is added on the first layout
        // only.
        child->setFrame({ 0, 0, bounds().width(), bounds().height() / 2 });
        if (!child->superview())
            addSubview(child);
    }
};

}

// Nothing has been drawn: the finger still lands on what the laid-out
// screen holds, and on where a moved view now stands.
TEST(TouchDispatcher, AFingerLandsOnTheScreenAsLaidOutWithoutAFrameDrawn)
{
    lctest::VirtualClock clock;
    auto window = std::make_shared<Window>(Rect { 0, 0, 480, 320 });
    auto parent = std::make_shared<LaysOutItsChild>(Rect { 0, 300, 200, 100 });
    window->addSubview(parent);
    TouchInjector fingers(*window);
    parent->setFrame({ 0, 100, 200, 100 });
    // Moving the parent marks it as needing layout, and nothing has been drawn since.
    ASSERT_TRUE(parent->needsLayout());

    fingers.tap({ 20, 110 });
    // The tap at window (20, 110) lays the parent out first, so it finds the child, at (20, 10).
    EXPECT_EQ(parent->child->calls, (std::vector<std::string> { "began 20,10 taps 1 of 1", "ended 20,10 taps 1 of 1" }));

    parent->setFrame({ 0, 100, 200, 40 });
    parent->setNeedsLayout();
    parent->child->calls.clear();
    // The parent is now 40 high, so the child covers only window y 100 to 120 and misses y 130.
    fingers.tap({ 20, 130 });
    EXPECT_TRUE(parent->child->calls.empty()) << "the child shrank to the parent's top half and no longer reaches there";
}
