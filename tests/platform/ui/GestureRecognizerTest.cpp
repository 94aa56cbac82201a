/*
 * Checks how gesture recognizers take part in touch delivery, using the GestureScene window and
 * its log. TouchLoggingView writes its own touch callbacks into the same log as the recognizers'
 * actions. Each test can therefore see whether a view's touches are cancelled, ended or withheld
 * around a recognition. FilterDelegate answers three delegate questions from its fields, so a test
 * can refuse touches from one view, refuse to begin, or let two recognizers run together. Further
 * tests cover superview recognizers, disabling, the description text and a window released
 * mid-gesture.
 */
#include "platform/core/Exception.hpp"
#include "platform/ui/Event.hpp"
#include "platform/ui/LongPressGestureRecognizer.hpp"
#include "platform/ui/PanGestureRecognizer.hpp"
#include "platform/ui/SwipeGestureRecognizer.hpp"
#include "platform/ui/TapGestureRecognizer.hpp"
#include "tests/platform/ui/GestureTestScene.hpp"

#include <gtest/gtest.h>

using plat::GestureRecognizer;
using plat::GestureRecognizerDelegate;
using plat::PanGestureRecognizer;
using plat::Point;
using plat::Rect;
using plat::SwipeGestureRecognizer;
using plat::TapGestureRecognizer;
using plat::Touch;
using plat::View;
using uitest::GestureScene;
using Log = std::vector<std::string>;

namespace {

class TouchLoggingView : public View {
public:
    TouchLoggingView(Rect frame, Log& log)
        : View(frame)
        , m_log(log)
    {
    }
    void touchesBegan(const plat::TouchSet&, const plat::Event*) override { m_log.push_back("view began"); }
    void touchesEnded(const plat::TouchSet&, const plat::Event*) override { m_log.push_back("view ended"); }
    void touchesCancelled(const plat::TouchSet&, const plat::Event*) override { m_log.push_back("view cancelled"); }

private:
    Log& m_log;
};

// Refuses touches that begin in one view and lets chosen pairs run together.
class FilterDelegate : public GestureRecognizerDelegate {
public:
    // Compared with the raw pointer of the touch's view, so a touch that lands in this view is
    // refused.
    View* refusedView { nullptr };
    bool simultaneous { false };
    bool begin { true };

    bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch& touch) override
    {
        return touch.view().get() != refusedView;
    }
    bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return begin; }
    bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) override { return simultaneous; }
};

TEST(GestureRecognizer, RecognisingCancelsTheTouchesInTheViewUnlessToldNot)
{
    GestureScene scene;
    auto child = std::make_shared<TouchLoggingView>(Rect { 0, 0, 50, 50 }, scene.log);
    scene.view->addSubview(child);
    auto tap = scene.add<TapGestureRecognizer>("tap");
    // The child spans (100, 100) to (150, 150) in the window, so the tap lands in it. The
    // recognized tap cancels the child's touches before its action logs.
    scene.fingers.tap({ 110, 110 });
    EXPECT_EQ(scene.log, (Log { "view began", "view cancelled", "tap ended" }));

    scene.log.clear();
    scene.clock.advance(1);
    // When touches are not cancelled, the child's touches end normally, after the tap's action.
    tap->setCancelsTouchesInView(false);
    scene.fingers.tap({ 110, 110 });
    EXPECT_EQ(scene.log, (Log { "view began", "tap ended", "view ended" }));
}

TEST(GestureRecognizer, DelegateFiltersTouchesAndMayRefuseToBegin)
{
    GestureScene scene;
    auto bar = std::make_shared<View>(Rect { 0, 0, 200, 20 });
    scene.view->addSubview(bar);
    auto delegate = std::make_shared<FilterDelegate>();
    delegate->refusedView = bar.get();
    auto tap = scene.add<TapGestureRecognizer>("tap");
    tap->setDelegate(delegate);

    // The bar spans (100, 100) to (300, 120) in the window. So (150, 110) is refused, and (150,
    // 150) is recognized at y = 150 − 100 = 50 in the view.
    scene.fingers.tap({ 150, 110 }); // in the bar
    scene.clock.advance(1);
    scene.fingers.tap({ 150, 150 });
    EXPECT_EQ(scene.log, (Log { "tap ended" }));
    EXPECT_EQ(tap->locationInView(scene.view.get()).y, 50);

    // Refusing to begin leaves no action logged and returns the recognizer to Possible.
    delegate->begin = false;
    scene.clock.advance(1);
    scene.fingers.tap({ 150, 150 });
    EXPECT_EQ(scene.log, (Log { "tap ended" }));
    EXPECT_EQ(tap->state(), GestureRecognizer::State::Possible);
}

TEST(GestureRecognizer, TwoRecognizersOfOneViewFireTogetherOnlyWhenTheDelegateAllows)
{
    for (bool simultaneous : { false, true }) {
        SCOPED_TRACE(simultaneous);
        GestureScene scene;
        auto delegate = std::make_shared<FilterDelegate>();
        delegate->simultaneous = simultaneous;
        auto pan = scene.add<PanGestureRecognizer>("pan");
        auto swipe = scene.add<SwipeGestureRecognizer>("swipe");
        // Only the pan has the delegate, yet its answer decides whether the swipe may run
        // alongside it.
        pan->setDelegate(delegate);
        // The pan begins first (10 points) and so keeps the touches; the
        // swipe, needing 50, fails unless both may run.
        scene.fingers.swipe({ 110, 150 }, { 210, 150 }, 10, 0.1);
        // Ten moves of 10 points: the pan begins on the first; the swipe
        // reaches 50 points on the fifth.
        Log expected { "pan began" };
        for (int move = 2; move <= 10; ++move) {
            expected.push_back("pan changed");
            // The fifth move brings the swipe to 5 × 10 = 50 points, so it ends there, but only
            // when both may run.
            if (move == 5 && simultaneous)
                expected.push_back("swipe ended");
        }
        expected.push_back("pan ended");
        EXPECT_EQ(scene.log, expected);
    }
}

TEST(GestureRecognizer, RecognizersOfTheSuperviewSeeTouchesOfSubviewsAndDisablingCancels)
{
    GestureScene scene;
    auto child = std::make_shared<View>(Rect { 0, 0, 50, 50 });
    scene.view->addSubview(child);
    // Added on the window, so it sees touches that land in the child two levels below. The first
    // move of 20 points begins it.
    auto pan = scene.add<PanGestureRecognizer>("pan", scene.window);
    scene.fingers.touchDown(0, { 110, 110 });
    scene.fingers.touchMove(0, { 130, 110 });
    // Disabling mid-gesture logs a cancellation; the later move and the touch-up log nothing.
    pan->setEnabled(false);
    scene.fingers.touchMove(0, { 140, 110 });
    scene.fingers.touchUp(0);
    EXPECT_EQ(scene.log, (Log { "pan began", "pan cancelled" }));
    EXPECT_EQ(pan->state(), GestureRecognizer::State::Possible);
}

TEST(GestureRecognizer, DescriptionNamesClassStateViewAndSwipeDirection)
{
    GestureScene scene;
    auto swipe = scene.add<SwipeGestureRecognizer>("swipe");
    swipe->setDirection(SwipeGestureRecognizer::Up);
    const std::string text = swipe->description();
    EXPECT_TRUE(text.starts_with("<UISwipeGestureRecognizer: 0x")) << text;
    EXPECT_NE(text.find("; state = Possible; view = <UIView: 0x"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("; direction = up>")) << text;
    // No finger is down, so there is no touch at index 0 and the lookup throws.
    EXPECT_THROW(swipe->locationOfTouch(0, nullptr), plat::Exception);
}

}

namespace {

TEST(GestureRecognizer, AWindowGoingAwayMidGestureCancelsItsRecognizers)
{
    GestureScene scene;
    auto pan = scene.add<PanGestureRecognizer>("pan");
    scene.fingers.touchDown(0, { 150, 150 });
    scene.fingers.touchMove(0, { 180, 150 });
    // The view leaves the window, and the window is released with a finger still down. The pan is
    // cancelled and forgets its touches.
    scene.view->removeFromSuperview();
    scene.window.reset();
    EXPECT_EQ(scene.log, (Log { "pan began", "pan cancelled" }));
    EXPECT_EQ(pan->state(), GestureRecognizer::State::Possible);
    EXPECT_EQ(pan->numberOfTouches(), 0u);
}

}
