/*
 * Drives a tap-detecting view through a touch injector and a virtual clock, and checks which tap
 * callbacks reach its delegate, at what points and when. A single tap is reported only after a
 * delay, during which a second tap turns it into a double tap. Two fingers lifted together or in
 * turn give one two-finger tap at their midpoint, and a third finger cancels it. Points are
 * reported in the view's own coordinates.
 */
#include "src/widgets/TapDetectingView.hpp"

#include "platform/ui/Event.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records each callback as a kind and point, in order, so tests compare the whole sequence.
struct RecordingDelegate : TapDetectingViewDelegate {
    void tapDetectingViewGotSingleTapAtPoint(TapDetectingView&, plat::Point point) override { record("single", point); }
    void tapDetectingViewGotDoubleTapAtPoint(TapDetectingView&, plat::Point point) override { record("double", point); }
    void tapDetectingViewGotTwoFingerTapAtPoint(TapDetectingView&, plat::Point point) override { record("two", point); }
    void record(const char* kind, plat::Point point) { taps.push_back({ kind, point }); }
    struct Tap {
        std::string kind;
        plat::Point at;
        bool operator==(const Tap&) const = default;
    };
    std::vector<Tap> taps;
};

// Overrides none of the callbacks, so taps reach no recorder.
struct SilentDelegate : TapDetectingViewDelegate { };

class TapDetectingViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The view sits at (10, 20) in the window; taps are reported in its own coordinates.
        view = std::make_shared<TapDetectingView>(plat::Rect { 10, 20, 200, 200 });
        window->addSubview(view);
        view->setDelegate(delegate);
    }

    lctest::VirtualClock clock;
    std::shared_ptr<plat::Window> window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 320, 480 });
    std::shared_ptr<TapDetectingView> view;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    plat::TouchInjector fingers { *window };
};

using Tap = RecordingDelegate::Tap;

TEST_F(TapDetectingViewTest, SingleTapIsReportedAfterTheDelay)
{
    // Window point (60, 70) minus the view origin (10, 20) is (50, 50) in the view.
    fingers.tap({ 60, 70 });
    // Nothing at 0.3 s but the single tap by 0.4 s: the delay ends between them.
    fingers.wait(0.3);
    EXPECT_TRUE(delegate->taps.empty());
    fingers.wait(0.1);
    EXPECT_EQ(delegate->taps, (std::vector<Tap> { { "single", { 50, 50 } } }));
}

TEST_F(TapDetectingViewTest, TwoQuickTapsAreOneDoubleTapAndNoSingleTap)
{
    // The second tap within the delay replaces the pending single tap.
    fingers.tap({ 60, 70 }, 2);
    fingers.wait(1);
    EXPECT_EQ(delegate->taps, (std::vector<Tap> { { "double", { 50, 50 } } }));
}

TEST_F(TapDetectingViewTest, TwoFingersLiftedOneAfterTheOtherTapAtTheMidpoint)
{
    // In view coordinates the fingers are at (20, 20) and (120, 120), midpoint (70, 70).
    fingers.touchDown(0, { 30, 40 });
    fingers.touchDown(1, { 130, 140 });
    fingers.touchUp(0);
    fingers.touchUp(1);
    fingers.wait(1);
    EXPECT_EQ(delegate->taps, (std::vector<Tap> { { "two", { 70, 70 } } }));
    // After the sequence the multiple-touch flag is clear and a two-finger tap is possible again.
    EXPECT_FALSE(view->multipleTouches());
    EXPECT_TRUE(view->twoFingerTapIsPossible());
}

TEST_F(TapDetectingViewTest, TwoFingersLiftedTogetherTapAtTheMidpoint)
{
    // The injector lifts one finger per event; deliver one event with both.
    auto first = std::make_shared<plat::Touch>(window.get(), plat::Point { 30, 40 }, 0, 1);
    // Window points (30, 40) and (110, 60) average to (70, 50), which is (60, 30) in the view.
    auto second = std::make_shared<plat::Touch>(window.get(), plat::Point { 110, 60 }, 0, 1);
    first->setView(view);
    second->setView(view);
    const plat::TouchSet both { first, second };
    const plat::Event event(plat::Event::Type::Touches, plat::Event::Subtype::None, 0, both);
    view->touchesBegan(both, &event);
    EXPECT_TRUE(view->multipleTouches());
    view->touchesEnded(both, &event);
    fingers.wait(1);
    EXPECT_EQ(delegate->taps, (std::vector<Tap> { { "two", { 60, 30 } } }));
}

TEST_F(TapDetectingViewTest, ThreeFingersNeverMakeATwoFingerTap)
{
    fingers.touchDown(0, { 30, 40 });
    fingers.touchDown(1, { 130, 140 });
    fingers.touchDown(2, { 80, 180 });
    // A third finger rules out the two-finger tap, and lifting all three yields no tap of any
    // kind.
    EXPECT_FALSE(view->twoFingerTapIsPossible());
    fingers.touchUp(2);
    fingers.touchUp(1);
    fingers.touchUp(0);
    fingers.wait(1);
    EXPECT_TRUE(delegate->taps.empty());
    // The next sequence starts afresh.
    EXPECT_TRUE(view->twoFingerTapIsPossible());
    EXPECT_FALSE(view->multipleTouches());
}

TEST_F(TapDetectingViewTest, DelegateAnsweringNothingOrGoneGetsNothing)
{
    auto silent = std::make_shared<SilentDelegate>();
    view->setDelegate(silent);
    fingers.tap({ 60, 70 });
    fingers.tap({ 160, 170 }, 2);
    fingers.wait(1);
    // An empty weak pointer leaves the view with no delegate, so taps go nowhere.
    view->setDelegate(std::weak_ptr<TapDetectingViewDelegate> {});
    fingers.tap({ 60, 70 });
    fingers.wait(1);
    EXPECT_TRUE(delegate->taps.empty());
}

TEST_F(TapDetectingViewTest, PendingSingleTapDiesWithTheView)
{
    // The tap starts the delay; destroying the view before it ends cancels the report.
    fingers.tap({ 60, 70 });
    view->removeFromSuperview();
    view.reset();
    fingers.wait(1);
    EXPECT_TRUE(delegate->taps.empty());
}

}
