/*
 * Checks Control's touch tracking and target-action dispatch inside a GestureScene.
 * TrackingControl writes its four tracking hooks into the scene's log. ControlScene adds one
 * target per touch event, and each target writes the event's name into the same log, with " (lit)"
 * added while the control is highlighted. Each test drives fingers through the scene's injector
 * and compares the mixed hooks and actions with an expected sequence, so the order of hooks
 * against events is what gets checked.
 */
#include "platform/ui/Control.hpp"
#include "platform/ui/TapGestureRecognizer.hpp"
#include "tests/platform/ui/GestureTestScene.hpp"

#include <gtest/gtest.h>

using plat::Control;
using plat::Rect;
using plat::Touch;
using uitest::GestureScene;
using Log = std::vector<std::string>;

namespace {

// Logs its tracking hooks into the scene's log.
class TrackingControl : public Control {
public:
    TrackingControl(Rect frame, Log& log)
        : Control(frame)
        , m_log(log)
    {
    }
    // Returned by beginTracking. The second test sets it false and then expects no "continue"
    // entry for the following move, while the drag and cancel actions are still sent.
    bool keepTracking { true };

    bool beginTracking(const Touch&, const plat::Event*) override
    {
        m_log.push_back("begin");
        return keepTracking;
    }
    bool continueTracking(const Touch&, const plat::Event*) override
    {
        m_log.push_back("continue");
        return true;
    }
    void endTracking(const Touch*, const plat::Event*) override { m_log.push_back("end"); }
    void cancelTracking(const plat::Event*) override { m_log.push_back("cancel"); }

private:
    Log& m_log;
};

struct ControlScene : GestureScene {
    // The frame is in the scene view's coordinates: 40 square at (10, 10). With the view at (100,
    // 100), the control spans (110, 110) to (150, 150) in the window. The base class's log is
    // built before this member, so the reference handed to the control is already valid.
    std::shared_ptr<TrackingControl> control = std::make_shared<TrackingControl>(Rect { 10, 10, 40, 40 }, log);

    ControlScene()
    {
        view->addSubview(control);
        const std::pair<unsigned, const char*> names[] = {
            { Control::TouchDown, "down" },
            { Control::TouchDownRepeat, "repeat" },
            { Control::TouchDragInside, "drag inside" },
            { Control::TouchDragOutside, "drag outside" },
            { Control::TouchDragEnter, "enter" },
            { Control::TouchDragExit, "exit" },
            { Control::TouchUpInside, "up inside" },
            { Control::TouchUpOutside, "up outside" },
            { Control::TouchCancel, "touch cancel" },
        };
        // Each name is copied into its lambda as a std::string. The names array is local to the
        // constructor, but the targets stay on the control after the constructor returns.
        for (auto [event, name] : names)
            control->addTarget([this, name = std::string(name)](Control& sender, const plat::Event*) {
                // The highlight is read as each action fires, so an "up inside" without " (lit)"
                // shows the highlight already cleared when touch-up actions run.
                log.push_back(name + (sender.isHighlighted() ? " (lit)" : ""));
            },
                event);
    }
};

TEST(Control, TouchUpInsideVersusOutsideWithTheTrackingHooksInOrder)
{
    ControlScene scene;
    // The control is at (110, 110) in the window, 40 square.
    scene.fingers.drag({ 120, 120 }, { 140, 140 }, 1, 0.1);
    EXPECT_EQ(scene.log, (Log { "begin", "down (lit)", "continue", "drag inside (lit)", "end", "up inside" }));

    scene.log.clear();
    // A second apart, so this touch-down is not counted with the first drag; the two quick taps of
    // the next test do log "repeat".
    scene.clock.advance(1);
    // The control's right edge is at x = 150 in the window, so farRight is one point past the
    // touch margin, and 149 + touchMargin is one point inside it. With a margin of 10, for
    // example, 161 counts as outside and 159 as inside.
    const double farRight = 150 + Control::touchMargin + 1;
    scene.fingers.touchDown(0, { 120, 120 });
    scene.fingers.touchMove(0, { farRight, 120 });
    scene.fingers.touchMove(0, { farRight + 5, 120 });
    scene.fingers.touchMove(0, { 149 + Control::touchMargin, 120 }); // back within the margin
    scene.fingers.touchMove(0, { farRight, 120 });
    scene.fingers.touchUp(0);
    // Each move logs "continue" before its action. The first move past the margin gives "exit", a
    // further one gives "drag outside", the return gives "enter (lit)", and the last move gives
    // "exit", so the lift reports "up outside" rather than "up inside".
    EXPECT_EQ(scene.log, (Log { "begin", "down (lit)", "continue", "exit", "continue", "drag outside", "continue", "enter (lit)", "continue", "exit", "end", "up outside" }));
    EXPECT_FALSE(scene.control->isHighlighted());
}

TEST(Control, RepeatDownsCancellationAndAControlThatStopsTracking)
{
    ControlScene scene;
    // A double tap: the second touch-down also sends TouchDownRepeat after TouchDown, both while
    // highlighted.
    scene.fingers.tap({ 120, 120 }, 2);
    EXPECT_EQ(scene.log, (Log { "begin", "down (lit)", "end", "up inside", "begin", "down (lit)", "repeat (lit)", "end", "up inside" }));

    scene.log.clear();
    scene.clock.advance(1);
    // With beginTracking refusing, the expected log has no "continue" or "end" hooks. The move
    // still sends "drag inside", and the cancelled touch still sends TouchCancel.
    scene.control->keepTracking = false;
    scene.fingers.touchDown(0, { 120, 120 });
    scene.fingers.touchMove(0, { 125, 120 });
    scene.fingers.touchCancel(0);
    EXPECT_EQ(scene.log, (Log { "begin", "down (lit)", "drag inside (lit)", "touch cancel" }));
}

TEST(Control, TargetsAreRemovedByTokenAndADisabledControlTakesNoTouches)
{
    ControlScene scene;
    int taps = 0;
    // One token covers two events. Removing it for TouchUpInside alone leaves ValueChanged, so
    // sending ValueChanged counts one tap and the later real tap counts nothing.
    auto token = scene.control->addTarget([&](Control&, const plat::Event*) { ++taps; }, Control::TouchUpInside | Control::ValueChanged);
    scene.control->removeTarget(token, Control::TouchUpInside);
    scene.control->sendActionsForControlEvents(Control::ValueChanged);
    EXPECT_EQ(taps, 1);
    scene.fingers.tap({ 120, 120 });
    EXPECT_EQ(taps, 1);
    // Without an event mask the token is removed from its remaining events. The scene's own
    // targets never listen for ValueChanged, so the bit must vanish from allControlEvents.
    scene.control->removeTarget(token);
    EXPECT_EQ(scene.control->allControlEvents() & Control::ValueChanged, 0u);

    scene.log.clear();
    scene.control->setEnabled(false);
    // Disabled alone, with no highlight or any other state bit set.
    EXPECT_EQ(scene.control->state(), unsigned(Control::Disabled));
    scene.clock.advance(1);
    scene.fingers.tap({ 120, 120 });
    // Neither the tracking hooks nor any target action runs for a disabled control.
    EXPECT_TRUE(scene.log.empty());
}

TEST(Control, ASingleTapOnAControlIsNotTakenByATapRecognizerBehindIt)
{
    ControlScene scene;
    // The tap recognizer sits on the scene's view, behind the control. A tap on the control logs
    // only the control's entries, while a tap at (200, 150), outside the control, is recognized.
    auto tap = scene.add<plat::TapGestureRecognizer>("tap");
    scene.fingers.tap({ 120, 120 });
    scene.clock.advance(1);
    scene.fingers.tap({ 200, 150 });
    EXPECT_EQ(scene.log, (Log { "begin", "down (lit)", "end", "up inside", "tap ended" }));
}

}
