// While a screen is pushed, popped, presented or dismissed, a new finger
// and a key reach nothing; fingers already down go on, and every way a
// transition can end (its slide over, cut short, its controller gone)
// gives the application its touches back.

#include "platform/ui/Application.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/KeyCommands.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/ViewAnimation.hpp"
#include "platform/ui/Window.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using plat::Point;
using plat::Rect;

namespace {

// A button in the middle of the screen, its taps counted.
class TappedScreen : public plat::ViewController {
public:
    // Counts TouchUpInside events on the screen's button; the tests read it as 0 or 1 to tell
    // whether a finger reached this screen.
    int taps { 0 };

    void viewDidLoad() override
    {
        m_button = std::make_shared<plat::Button>(Rect { 190, 100, 100, 60 });
        m_button->addTarget([this](plat::Control&, const plat::Event*) { ++taps; }, plat::Control::TouchUpInside);
        view()->addSubview(m_button);
    }
    // The comma operator calls view() only for its effect and drops its result before m_button is
    // read, since m_button is set only in viewDidLoad. The centre comes back in window coordinates
    // (a nullptr target view), which is what the TouchInjector takes.
    Point button() { return view(), m_button->convertPointToView(m_button->bounds().center(), nullptr); }

private:
    std::shared_ptr<plat::Button> m_button;
};

// Closes on Escape, as a popover's backdrop does.
class EscapeCatcher : public plat::View, public plat::EscapeKeyResponder {
public:
    using plat::View::View;
    int escapes { 0 };
    // The comma operator counts the key and then returns true, so pressEscapeKey reports it
    // handled.
    bool escapeKeyPressed() override { return ++escapes, true; }
};

// A stack on the key window, a field being edited and an Escape catcher
// in a corner of it.
struct MovingScene {
    // settle() moves it on by 1 and runs the main loop once, and the tests expect that to end
    // every animated move they start.
    lctest::VirtualClock clock;
    std::shared_ptr<plat::Window> window = std::make_shared<plat::Window>(Rect { 0, 0, 480, 320 });
    std::shared_ptr<TappedScreen> first = std::make_shared<TappedScreen>();
    std::shared_ptr<TappedScreen> second = std::make_shared<TappedScreen>();
    std::shared_ptr<TappedScreen> sheet = std::make_shared<TappedScreen>();
    std::shared_ptr<plat::NavigationController> navigation = std::make_shared<plat::NavigationController>(first);
    std::shared_ptr<plat::TextField> field = std::make_shared<plat::TextField>(Rect { 0, 296, 100, 24 });
    // A 20 × 20 square filling the bottom-right corner, from (460, 300) to (480, 320). It and the
    // field are added to the window after the root controller's view, so they sit above it.
    std::shared_ptr<EscapeCatcher> catcher = std::make_shared<EscapeCatcher>(Rect { 460, 300, 20, 20 });
    // Fingers are told apart by the index given to touchDown and touchUp: 0 for one held before a
    // move, 1 for one put down during it.
    plat::TouchInjector fingers { *window };

    // The field takes focus because the typing checks read field->text(). settle() lets the setup
    // finish before a test starts.
    MovingScene()
    {
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        window->addSubview(field);
        window->addSubview(catcher);
        EXPECT_TRUE(field->becomeFirstResponder());
        settle();
    }
    void settle()
    {
        clock.advance(1);
        plat::RunLoop::main().runOnce();
    }
    // Static because the flag belongs to the one shared application, not to a scene; a hold left
    // by one loop iteration would show in the next scene.
    static bool ignoring() { return plat::Application::sharedApplication().isIgnoringInteractionEvents(); }
};

// One kind of screen change. before reaches the starting state without animation and start makes
// the animated change. leaving and arriving give the screen in front before and after it.
struct ScreenMove {
    const char* name;
    std::function<void(MovingScene&)> before;
    std::function<void(MovingScene&)> start;
    // The screen in front before the move, and after it.
    std::function<TappedScreen&(MovingScene&)> leaving;
    std::function<TappedScreen&(MovingScene&)> arriving;
};

// Pop and dismiss first push or present without animation, so the only animated change is the one
// start makes.
const ScreenMove kScreenMoves[] = {
    { "push", [](MovingScene&) {}, [](MovingScene& s) { s.navigation->pushViewController(s.second, true); },
        [](MovingScene& s) -> TappedScreen& { return *s.first; }, [](MovingScene& s) -> TappedScreen& { return *s.second; } },
    { "pop", [](MovingScene& s) { s.navigation->pushViewController(s.second, false); },
        [](MovingScene& s) { s.navigation->popViewControllerAnimated(true); }, [](MovingScene& s) -> TappedScreen& { return *s.second; },
        [](MovingScene& s) -> TappedScreen& { return *s.first; } },
    { "present", [](MovingScene&) {}, [](MovingScene& s) { s.first->presentViewController(s.sheet, true); },
        [](MovingScene& s) -> TappedScreen& { return *s.first; }, [](MovingScene& s) -> TappedScreen& { return *s.sheet; } },
    { "dismiss", [](MovingScene& s) { s.first->presentViewController(s.sheet, false); },
        [](MovingScene& s) { s.sheet->dismissViewControllerAnimated(true); }, [](MovingScene& s) -> TappedScreen& { return *s.sheet; },
        [](MovingScene& s) -> TappedScreen& { return *s.first; } },
};

}

TEST(TransitionInput, WhileAScreenMovesNewFingersAndKeysReachNothingAndAfterItEverythingDoes)
{
    for (const ScreenMove& move : kScreenMoves) {
        SCOPED_TRACE(move.name);
        // A fresh scene for each move, so the tap counts start at zero and the field starts empty.
        MovingScene scene;
        move.before(scene);
        TappedScreen& leaving = move.leaving(scene);
        TappedScreen& arriving = move.arriving(scene);
        const Point from = leaving.button();
        auto& keyboard = plat::Keyboard::sharedInstance();

        // Down before the move, a finger goes on to its lift.
        scene.fingers.touchDown(0, from);
        // Ignoring must begin as soon as the animated change starts, with no run of the loop in
        // between.
        move.start(scene);
        ASSERT_TRUE(MovingScene::ignoring());
        const Point to = arriving.button();
        // Finger 0 went down before the move, so lifting it at the same point completes a
        // TouchUpInside on the leaving button even while new touches are ignored.
        scene.fingers.touchUp(0, from);
        EXPECT_EQ(leaving.taps, 1);

        // During the move: taps on both buttons, a new finger held on the arriving button, typing,
        // Delete and Escape; none of them may land.
        scene.fingers.tap(from);
        scene.fingers.tap(to);
        scene.fingers.touchDown(1, to);
        keyboard.typeText("ab\n");
        keyboard.pressDelete();
        EXPECT_FALSE(plat::pressEscapeKey(*scene.window));
        // No responder takes keys while interaction is ignored, which is why the field stays empty
        // below.
        EXPECT_EQ(keyboard.responderTakingKeys(), nullptr);
        EXPECT_EQ(leaving.taps, 1);
        EXPECT_EQ(arriving.taps, 0);
        EXPECT_EQ(scene.field->text(), "");
        EXPECT_EQ(scene.catcher->escapes, 0);

        scene.settle();
        EXPECT_FALSE(MovingScene::ignoring());
        // Down during the move, its lift after it reaches nothing either.
        scene.fingers.touchUp(1, to);
        EXPECT_EQ(arriving.taps, 0);
        scene.fingers.tap(to);
        EXPECT_EQ(arriving.taps, 1);
        // The field kept focus through the move, so typing reaches it again.
        keyboard.typeText("ab");
        EXPECT_EQ(scene.field->text(), "ab");
        EXPECT_TRUE(plat::pressEscapeKey(*scene.window));
        EXPECT_EQ(scene.catcher->escapes, 1);
    }
}

TEST(TransitionInput, AMoveCutShortOrLeftByItsControllerLeavesNothingDeaf)
{
    // run drives one scenario, and front picks the screen that must take a tap once it is over.
    struct Case {
        const char* name;
        std::function<void(MovingScene&)> run;
        // The screen in front at the end.
        std::function<TappedScreen&(MovingScene&)> front;
    };
    const Case cases[] = {
        { "a push not animated ignores nothing",
            [](MovingScene& s) {
                s.navigation->pushViewController(s.second, false);
                EXPECT_FALSE(MovingScene::ignoring());
            },
            [](MovingScene& s) -> TappedScreen& { return *s.second; } },
        { "a second push finishes the first",
            [](MovingScene& s) {
                auto third = std::make_shared<TappedScreen>();
                s.navigation->pushViewController(s.second, true);
                // Pushed while the second is still sliding in. The third is then popped, so the
                // second is in front after settle.
                s.navigation->pushViewController(third, true);
                EXPECT_TRUE(MovingScene::ignoring());
                s.navigation->popViewControllerAnimated(true);
                s.settle();
            },
            [](MovingScene& s) -> TappedScreen& { return *s.second; } },
        { "a presentation over a sliding stack",
            [](MovingScene& s) {
                s.navigation->pushViewController(s.second, true);
                // Presented from the screen still sliding in; settle must end the holds of both
                // the push and the presentation.
                s.second->presentViewController(s.sheet, true);
                EXPECT_TRUE(MovingScene::ignoring());
                s.settle();
            },
            [](MovingScene& s) -> TappedScreen& { return *s.sheet; } },
        { "a second dismissal joins the first",
            [](MovingScene& s) {
                s.first->presentViewController(s.sheet, false);
                s.sheet->dismissViewControllerAnimated(true);
                // A second dismissal while the first is under way must not add a hold that nothing
                // ends.
                s.sheet->dismissViewControllerAnimated(true);
                s.settle();
            },
            [](MovingScene& s) -> TappedScreen& { return *s.first; } },
        { "a sliding stack that goes away",
            [](MovingScene& s) {
                // A navigation controller outside the window's root, embedded by hand. No settle
                // follows: removing its view and dropping the reference must end the push's hold
                // on their own.
                auto stack = std::make_shared<plat::NavigationController>(std::make_shared<TappedScreen>());
                s.first->view()->addSubview(stack->view());
                stack->beginAppearanceTransition(true, false);
                stack->endAppearanceTransition();
                stack->pushViewController(std::make_shared<TappedScreen>(), true);
                EXPECT_TRUE(MovingScene::ignoring());
                stack->view()->removeFromSuperview();
                stack.reset();
            },
            [](MovingScene& s) -> TappedScreen& { return *s.first; } },
        { "a presenter that goes away while it presents",
            [](MovingScene& s) {
                // The same for a presentation: both views are removed and the presenter released
                // with no settle, and the hold must still be gone.
                auto presenter = std::make_shared<TappedScreen>();
                auto shown = std::make_shared<TappedScreen>();
                s.first->view()->addSubview(presenter->view());
                presenter->presentViewController(shown, true);
                EXPECT_TRUE(MovingScene::ignoring());
                presenter->view()->removeFromSuperview();
                shown->view()->removeFromSuperview();
                presenter.reset();
            },
            [](MovingScene& s) -> TappedScreen& { return *s.first; } },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        MovingScene scene;
        each.run(scene);
        // Checked straight after run; the last two cases never settle.
        EXPECT_FALSE(MovingScene::ignoring());
        TappedScreen& front = each.front(scene);
        scene.fingers.tap(front.button());
        EXPECT_EQ(front.taps, 1);
    }

    // Holds nest; a hold ends once, moved or not; an end without its begin
    // takes nothing away from a later begin.
    auto& application = plat::Application::sharedApplication();
    {
        // Each token keeps interaction ignored while it holds; here two holds are nested.
        auto outer = application.holdInteractionEvents();
        auto inner = application.holdInteractionEvents();
        inner.release();
        // Released twice, the inner token ends its hold only once, and the outer token still
        // holds.
        inner.release();
        auto moved = std::move(outer);
        // Releasing the moved-from token does nothing, because its hold now belongs to moved.
        outer.release();
        EXPECT_TRUE(application.isIgnoringInteractionEvents());
    }
    EXPECT_FALSE(application.isIgnoringInteractionEvents());
    // Called with no hold open; the begin and end that follow must still pair up as usual.
    application.endIgnoringInteractionEvents();
    application.beginIgnoringInteractionEvents();
    EXPECT_TRUE(application.isIgnoringInteractionEvents());
    application.endIgnoringInteractionEvents();
    EXPECT_FALSE(application.isIgnoringInteractionEvents());
}

// The bar's buttons changed with animation fade in, as a second click on
// the button that took the first one's place must not press it; without
// animation they take taps at once. The rest of the screen takes them
// throughout.
TEST(TransitionInput, BarButtonsChangedWithAnimationTakeNoNewFingerWhileTheyFadeIn)
{
    for (const bool animated : { true, false }) {
        SCOPED_TRACE(animated ? "animated" : "not animated");
        MovingScene scene;
        // Translucent, so content runs under the bar; the under button checks that taps on the
        // bar's buttons do not fall through to it.
        scene.navigation->navigationBar()->setTranslucent(true);
        scene.navigation->pushViewController(scene.second, false);
        scene.settle();
        auto& bar = *scene.navigation->navigationBar();
        auto item = scene.second->navigationItem();
        int saves = 0;
        int cancels = 0;
        int beneath = 0;
        auto under = std::make_shared<plat::Button>(Rect { 0, 0, 480, plat::NavigationBar::kHeight });
        under->addTarget([&](plat::Control&, const plat::Event*) { ++beneath; }, plat::Control::TouchUpInside);
        scene.second->view()->addSubview(under);
        // A custom view on the left, a drawn button on the right.
        auto cancel = std::make_shared<plat::Button>(Rect { 0, 0, 60, 30 });
        cancel->addTarget([&](plat::Control&, const plat::Event*) { ++cancels; }, plat::Control::TouchUpInside);
        item->setLeftBarButtonItem(std::make_shared<plat::BarButtonItem>(cancel), animated);
        item->setRightBarButtonItem(std::make_shared<plat::BarButtonItem>(plat::BarButtonItem::SystemItem::Save, [&](plat::BarButtonItem&) { ++saves; }),
            animated);
        scene.window->layoutIfNeeded();
        const Point left = bar.convertPointToView(bar.leftButtonRect().center(), nullptr);
        const Point right = bar.convertPointToView(bar.rightButtonRect().center(), nullptr);
        // An animated change runs a view animation for the fade; an unanimated one runs none.
        EXPECT_EQ(plat::ViewAnimation::runningCount() > 0, animated) << "waiting for animations waits for the fade";

        // The taps that follow come 0.25 into the fade, when animated buttons must still take no
        // new finger.
        scene.fingers.wait(0.25);
        scene.fingers.tap(left);
        scene.fingers.tap(right);
        scene.fingers.touchDown(1, right);
        scene.fingers.tap(scene.second->button());
        EXPECT_EQ(scene.second->taps, 1);
        EXPECT_EQ(cancels, animated ? 0 : 1);
        EXPECT_EQ(saves, animated ? 0 : 1);
        EXPECT_EQ(beneath, 0) << "nothing under the translucent bar is reached";

        scene.settle();
        // Down during the fade, its lift after it presses nothing.
        scene.fingers.touchUp(1, right);
        // Not animated, finger 1 went down on a live Save, so its lift presses it and saves goes
        // from 1 to 2. Animated, it went down during the fade and presses nothing.
        EXPECT_EQ(saves, animated ? 0 : 2);
        scene.fingers.tap(left);
        scene.fingers.tap(right);
        // After the fade both buttons take taps. Animated, this is each button's first press; not
        // animated, it is Cancel's second and Save's third.
        EXPECT_EQ(cancels, animated ? 1 : 2);
        EXPECT_EQ(saves, animated ? 1 : 3);

        // The back button shown again fades in the same way.
        item->setLeftBarButtonItem(nullptr);
        item->setHidesBackButton(true);
        item->setHidesBackButton(false, animated);
        // Tapped before settle. Animated, the back button is still fading in, so the second screen
        // stays in front. Not animated, the tap pops back to the first screen, which settle
        // completes.
        scene.fingers.tap(bar.convertPointToView(bar.leftButtonRect().center(), nullptr));
        scene.settle();
        EXPECT_EQ(scene.navigation->topViewController(), animated ? scene.second : scene.first);
    }
}
