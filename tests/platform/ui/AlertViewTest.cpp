/*
 * Tests AlertView and ActionSheet from both the delegate's side and the screen's side. Cases cover
 * button indices and layout, presentation over the key window, rendered pixels, touches on and off
 * buttons, Return and Escape, and queuing when alerts overlap. AlertRecorder logs every delegate
 * call into one list, so whole callback sequences can be compared. Screen builds a white key
 * window with a button and a tap recogniser behind the alert, showing that no touch leaks past a
 * modal. A press sends clicked and willDismiss at once; didDismiss comes only after the
 * VirtualClock passes the dismiss duration and the main run loop runs once.
 */
#include "platform/ui/AlertView.hpp"
#include "platform/core/Files.hpp"
#include "platform/ui/ActionSheet.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/KeyCommands.hpp"
#include "platform/ui/TapGestureRecognizer.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/ui/Window.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

using plat::ActionSheet;
using plat::AlertView;
using Log = std::vector<std::string>;

namespace {

// One log serves both delegate protocols, so a test that shows a sheet and an alert gets a single
// ordered record. Sheet entries carry a "sheet" prefix.
class AlertRecorder : public plat::AlertViewDelegate, public plat::ActionSheetDelegate {
public:
    Log log;
    void alertViewClickedButtonAtIndex(AlertView&, int index) override { log.push_back("clicked " + std::to_string(index)); }
    void alertViewWillPresent(AlertView&) override { log.push_back("willPresent"); }
    void alertViewDidPresent(AlertView&) override { log.push_back("didPresent"); }
    void alertViewWillDismissWithButtonIndex(AlertView&, int index) override { log.push_back("willDismiss " + std::to_string(index)); }
    void alertViewDidDismissWithButtonIndex(AlertView&, int index) override { log.push_back("didDismiss " + std::to_string(index)); }
    void actionSheetClickedButtonAtIndex(ActionSheet&, int index) override { log.push_back("sheet clicked " + std::to_string(index)); }
    void actionSheetDidDismissWithButtonIndex(ActionSheet&, int index) override { log.push_back("sheet didDismiss " + std::to_string(index)); }
};

}

TEST(AlertView, APressByIndexCallsTheDelegateWithThatIndexThenDismisses)
{
    lctest::VirtualClock clock;
    auto recorder = std::make_shared<AlertRecorder>();
    auto alert = std::make_shared<AlertView>("Error", "No network", recorder, "OK", std::vector<std::string> { "Retry", "Settings" });
    alert->setTag(12);
    // Cancel takes index 0 and the other buttons follow from 1, so index 2 is "Settings" and index
    // 3 has no title.
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(2), "Settings");
    EXPECT_EQ(alert->buttonTitleAtIndex(3), std::nullopt);
    EXPECT_EQ(AlertView::topAlert(), nullptr);

    alert->show();
    // The test expects the shown alert to survive dropping the only local pointer, reachable
    // through topAlert.
    alert.reset();
    auto showing = AlertView::topAlert();
    ASSERT_TRUE(showing) << "a showing alert stays alive without its maker";
    EXPECT_EQ(showing->tag(), 12);
    EXPECT_EQ(showing->title(), "Error");
    // Index 7 is out of range and ignored, and 2 is delivered. The press at 1 comes after
    // dismissal has started, so the log holds a single click.
    showing->pressButtonAtIndex(7);
    showing->pressButtonAtIndex(2);
    showing->pressButtonAtIndex(1);
    EXPECT_EQ(recorder->log, (Log { "willPresent", "didPresent", "clicked 2", "willDismiss 2" }));
    EXPECT_TRUE(showing->isVisible());
    // The alert stays visible, with no didDismiss, until the clock passes kDismissDuration and the
    // run loop runs.
    clock.advance(AlertView::kDismissDuration);
    plat::RunLoop::main().runOnce();
    EXPECT_EQ(recorder->log.back(), "didDismiss 2");
    EXPECT_FALSE(showing->isVisible());
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
}

TEST(AlertView, TwoButtonsSitSideBySideWithCancelOnTheLeftMoreAreStackedWithCancelLast)
{
    // Two buttons share a row with cancel on the left. Three are stacked in the order of the
    // others, with cancel below them all, so rects[0] has the greatest y.
    AlertView pair("Delete?", std::nullopt, {}, "Cancel", { "Delete" });
    auto rects = pair.buttonRects();
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].origin.y, rects[1].origin.y);
    EXPECT_LT(rects[0].origin.x, rects[1].origin.x);

    AlertView three("Share", std::nullopt, {}, "Cancel", { "Mail", "Album" });
    rects = three.buttonRects();
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_LT(rects[1].origin.y, rects[2].origin.y);
    EXPECT_GT(rects[0].origin.y, rects[2].origin.y);

    // With no cancel title, both indices are -1 and the first added button takes index 0.
    AlertView none("Note", "Only text", {}, std::nullopt);
    EXPECT_EQ(none.cancelButtonIndex(), -1);
    EXPECT_EQ(none.firstOtherButtonIndex(), -1);
    EXPECT_EQ(none.addButtonWithTitle("Fine"), 0);
}

TEST(AlertView, ShowsOverTheKeyWindowInItsMiddle)
{
    auto window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 480, 320 });
    window->makeKeyAndVisible();
    auto alert = std::make_shared<AlertView>("Saved", std::nullopt, std::weak_ptr<plat::AlertViewDelegate> {}, "OK");
    // Shown over the 480x320 key window, the alert is centred at (240, 160). Dismissing without
    // animation detaches it at once.
    alert->show();
    EXPECT_EQ(alert->superview(), window.get());
    EXPECT_EQ(alert->center(), (plat::Point { 240, 160 }));
    alert->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(alert->superview(), nullptr);
}

TEST(ActionSheet, IndicesRunDestructiveOthersThenCancelAndAPressReachesTheDelegate)
{
    lctest::VirtualClock clock;
    auto recorder = std::make_shared<AlertRecorder>();
    auto view = std::make_shared<plat::View>(plat::Rect { 0, 0, 480, 320 });
    auto sheet = std::make_shared<ActionSheet>("Clip", recorder, "Cancel", "Delete", std::vector<std::string> { "Mail", "YouTube" });
    // Sheet indices run destructive at 0, others at 1 and 2, then cancel at 3. The sheet sits
    // along the bottom edge of the view at full width.
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    sheet->showInView(*view);
    EXPECT_EQ(sheet->frame().maxY(), 320);
    EXPECT_EQ(sheet->frame().size.width, 480);
    auto rects = sheet->buttonRects();
    EXPECT_LE(rects.back().maxY(), sheet->bounds().size.height);
    ASSERT_EQ(ActionSheet::topSheet(), sheet);
    ActionSheet::topSheet()->pressButtonAtIndex(1);
    // The press at 1 already started dismissal, so this second dismissal is ignored and didDismiss
    // later reports 1.
    ActionSheet::topSheet()->dismissWithClickedButtonIndex(3, false);
    EXPECT_EQ(recorder->log, (Log { "sheet clicked 1" })) << "a sheet already on its way out takes no second dismissal";
    clock.advance(ActionSheet::kDismissDuration);
    plat::RunLoop::main().runOnce();
    EXPECT_EQ(recorder->log, (Log { "sheet clicked 1", "sheet didDismiss 1" }));
    EXPECT_EQ(sheet->superview(), nullptr);
}

TEST(AlertView, AnAlertOverTheKeyWindowComesOutOnScreen)
{
    auto window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 480, 320 });
    window->setBackgroundColor(plat::Color::whiteColor());
    window->makeKeyAndVisible();
    auto alert = std::make_shared<AlertView>("Upload failed", "Check your network", std::weak_ptr<plat::AlertViewDelegate> {}, "Cancel",
        std::vector<std::string> { "Retry" });
    alert->show();
    // Renders the window at scale 1 and saves a PNG to the artifacts directory for inspection,
    // then samples pixels.
    auto image = plat::Compositor::snapshot(*window, 1);
    auto png = image.pngRepresentation();
    ASSERT_TRUE(png);
    plat::Error error;
    ASSERT_TRUE(plat::writeFileAtomically(lctest::artifactsDir() / "alert.png", *png, &error));

    plat::Rect box = alert->frame();
    auto at = [&](plat::Point point) { return image.pixelAt(int(point.x), int(point.y)); };
    const auto around = at({ 20, 20 });
    // White dimmed by kModalDimmingAlpha gives red near 255 times (1 minus alpha), with red and
    // blue equal because the dimming is neutral.
    EXPECT_NEAR(around.red, 255 * (1 - plat::Window::kModalDimmingAlpha), 1) << "the white window around the alert, dimmed";
    EXPECT_EQ(around.red, around.blue);
    auto inside = at({ box.origin.x + 12, box.origin.y + box.size.height / 2 });
    EXPECT_LT(inside.red, 60);
    EXPECT_LT(inside.green, 60);
    EXPECT_GT(inside.blue, 60) << "the alert's dark blue box";
    auto rects = alert->buttonRects();
    // Button rects are in the alert's own coordinates. Adding the frame origin moves them into
    // window coordinates, and the 3-point inset keeps the sample inside the button.
    plat::Point retry { box.origin.x + rects[1].origin.x + 3, box.origin.y + rects[1].origin.y + 3 };
    plat::Point cancel { box.origin.x + rects[0].origin.x + 3, box.origin.y + rects[0].origin.y + 3 };
    EXPECT_LT(cancel.x, retry.x);
    EXPECT_NE(at(retry), at(cancel)) << "cancel and the other button look different";
    // Counts pixels with red above 200 in a band from 16 to 38 points below the alert's top, 20
    // points in from each side. More than 30 shows light title text was drawn.
    int letters = 0;
    for (int y = int(box.origin.y) + 16; y < int(box.origin.y) + 38; ++y)
        for (int x = int(box.origin.x) + 20; x < int(box.maxX()) - 20; ++x)
            letters += image.pixelAt(x, y).red > 200;
    EXPECT_GT(letters, 30) << "the white title";
}

namespace {

// A white key window with a button in its top left corner and a tap
// recogniser over all of it, as a screen behind an alert has.
struct Screen {
    // Members are built in declaration order, so the clock exists before the window and views and
    // outlives them.
    lctest::VirtualClock clock;
    std::shared_ptr<plat::Window> window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 480, 320 });
    std::shared_ptr<plat::View> root = std::make_shared<plat::View>(plat::Rect { 0, 0, 480, 320 });
    std::shared_ptr<plat::Button> button = std::make_shared<plat::Button>(plat::Rect { 0, 0, 80, 40 }, plat::Button::Type::Custom);
    std::shared_ptr<AlertRecorder> recorder = std::make_shared<AlertRecorder>();
    // Injects touches into this window, so it is declared after window.
    plat::TouchInjector fingers { *window };
    int buttonPresses { 0 };
    int screenTaps { 0 };

    // The recogniser covers all of root, so any touch slipping past a modal bumps screenTaps. The
    // button counts only TouchUpInside.
    Screen()
    {
        root->setBackgroundColor(plat::Color::whiteColor());
        window->addSubview(root);
        root->addSubview(button);
        button->addTarget([this](plat::Control&, const plat::Event*) { ++buttonPresses; }, plat::Control::TouchUpInside);
        auto tap = std::make_shared<plat::TapGestureRecognizer>();
        tap->addTarget([this](plat::GestureRecognizer&) { ++screenTaps; });
        root->addGestureRecognizer(tap);
        window->makeKeyAndVisible();
    }

    // The middle of a drawn button, in the window.
    template<typename Box>
    static plat::Point buttonPoint(const Box& box, int index)
    {
        // Converting to a null view gives window coordinates, the space the touch injector takes.
        return box.convertPointToView(box.buttonRects().at(std::size_t(index)).center(), nullptr);
    }
    // Each call takes a fresh snapshot, so it reflects the latest change.
    plat::Image::Pixel shownAt(plat::Point point) { return plat::Compositor::snapshot(*window, 1).pixelAt(int(point.x), int(point.y)); }
    void finishDismissal(double duration)
    {
        // Virtual time passes the animation first, then one run-loop pass lets the pending
        // dismissal complete.
        clock.advance(duration);
        plat::RunLoop::main().runOnce();
    }
};

}

TEST(AlertView, AFingerOnAButtonHighlightsItAndLiftedThereTellsTheDelegateOnceAndTheAlertGoes)
{
    Screen screen;
    auto alert = std::make_shared<AlertView>("Upload failed", "Check your network", screen.recorder, "Cancel", std::vector<std::string> { "Retry" });
    alert->show();
    const plat::Point retry = Screen::buttonPoint(*alert, 1);
    const plat::Rect retryRect = alert->buttonRects()[1];
    const plat::Point retryCorner = alert->convertPointToView({ retryRect.x() + 3, retryRect.y() + 3 }, nullptr);
    const auto unlit = screen.shownAt(retryCorner);

    // A touch-down only highlights, visible in the sampled corner. Lifting on the same button
    // sends clicked and willDismiss together and clears the highlight.
    screen.fingers.touchDown(0, retry);
    EXPECT_EQ(alert->highlightedButtonIndex(), 1);
    EXPECT_NE(screen.shownAt(retryCorner), unlit) << "the highlight is drawn";
    EXPECT_EQ(screen.recorder->log, (Log { "willPresent", "didPresent" })) << "nothing happens before the finger lifts";
    screen.fingers.touchUp(0, retry);
    EXPECT_EQ(alert->highlightedButtonIndex(), -1);
    EXPECT_EQ(screen.recorder->log, (Log { "willPresent", "didPresent", "clicked 1", "willDismiss 1" }));

    // A second tap while it fades away presses nothing more.
    screen.fingers.tap(retry);
    screen.finishDismissal(AlertView::kDismissDuration);
    EXPECT_EQ(screen.recorder->log, (Log { "willPresent", "didPresent", "clicked 1", "willDismiss 1", "didDismiss 1" }));
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(alert->superview(), nullptr);
    EXPECT_EQ(AlertView::topAlert(), nullptr);
    // The alert consumed every touch, so the root's recogniser never fired.
    EXPECT_EQ(screen.screenTaps, 0) << "the taps on the alert never reached the screen";
}

TEST(AlertView, AFingerDraggedOffItsButtonOrLiftedOnAnotherPressesNothing)
{
    Screen screen;
    auto alert = std::make_shared<AlertView>("Delete?", std::nullopt, screen.recorder, "Cancel", std::vector<std::string> { "Delete" });
    alert->show();
    const plat::Point cancel = Screen::buttonPoint(*alert, 0);
    const plat::Point remove = Screen::buttonPoint(*alert, 1);
    const plat::Point title = alert->convertPointToView({ alert->bounds().width() / 2, 20 }, nullptr);

    // Off the alert and back: the highlight follows, and the lift outside
    // cancels.
    screen.fingers.touchDown(0, remove);
    screen.fingers.touchMove(0, { 20, 300 });
    EXPECT_EQ(alert->highlightedButtonIndex(), -1);
    screen.fingers.touchMove(0, remove);
    EXPECT_EQ(alert->highlightedButtonIndex(), 1);
    screen.fingers.touchMove(0, { 20, 300 });
    screen.fingers.touchUp(0, { 20, 300 });
    // Down on one button, lifted on the other; down on the title, lifted
    // on a button.
    screen.fingers.drag(cancel, remove);
    screen.fingers.drag(title, remove);
    EXPECT_EQ(alert->highlightedButtonIndex(), -1);
    EXPECT_EQ(screen.recorder->log, (Log { "willPresent", "didPresent" }));
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(screen.buttonPresses + screen.screenTaps, 0);
}

TEST(AlertView, WhileAnAlertShowsTheScreenBehindIsDimmedAndTakesNoTouch)
{
    Screen screen;
    const plat::Point onButton { 40, 20 };
    auto alert = std::make_shared<AlertView>("Unable to record", "The disk is full", screen.recorder, "OK");
    alert->show();
    EXPECT_NEAR(screen.shownAt(onButton).red, 255 * (1 - plat::Window::kModalDimmingAlpha), 1);
    // While shown, the alert is the window's modalView: the screen behind is drawn dimmed and
    // takes no tap.
    EXPECT_EQ(screen.window->modalView(), alert);

    screen.fingers.tap(onButton);
    screen.fingers.tap({ 400, 300 });
    // A drag that begins on the dimmed screen and ends on the alert's button presses nothing
    // either.
    screen.fingers.drag({ 400, 300 }, Screen::buttonPoint(*alert, 0));
    // A view that comes later (a toast, say) goes behind the alert.
    auto later = std::make_shared<plat::View>(plat::Rect { 0, 0, 480, 320 });
    // Even a subview added after the alert goes below it, so the alert stays last, and hitTest on
    // the covered button finds nothing.
    screen.window->addSubview(later);
    EXPECT_EQ(screen.window->subviews().back(), alert);
    EXPECT_EQ(screen.window->hitTest(onButton, nullptr), nullptr);
    later->removeFromSuperview();
    EXPECT_EQ(screen.buttonPresses, 0);
    EXPECT_EQ(screen.screenTaps, 0);
    EXPECT_EQ(screen.recorder->log, (Log { "willPresent", "didPresent" }));

    screen.fingers.tap(Screen::buttonPoint(*alert, 0));
    screen.finishDismissal(AlertView::kDismissDuration);
    EXPECT_EQ(screen.window->modalView(), nullptr);
    // After dismissal the pixel is pure white again, and the same two taps reach the button and
    // the recogniser once each.
    EXPECT_EQ(screen.shownAt({ 400, 300 }), (plat::Image::Pixel { 255, 255, 255, 255 })) << "no dimming is left";
    screen.fingers.tap(onButton);
    screen.fingers.tap({ 400, 300 });
    EXPECT_EQ(screen.buttonPresses, 1);
    EXPECT_EQ(screen.screenTaps, 1);
}

TEST(AlertView, AnAlertAskedForWhileAnotherShowsWaitsAndShowsOnceTheFirstIsDismissed)
{
    Screen screen;
    auto second = std::make_shared<AlertRecorder>();
    auto first = std::make_shared<AlertView>("Microphone stopped", std::nullopt, screen.recorder, "OK");
    auto next = std::make_shared<AlertView>("Unable to record", std::nullopt, second, "OK");
    auto dropped = std::make_shared<AlertView>("Never shown", std::nullopt, second, "OK");
    // Only one alert shows at a time; later calls to show wait in a queue, attached nowhere.
    first->show();
    next->show();
    dropped->show();
    EXPECT_TRUE(next->isWaitingToShow());
    EXPECT_FALSE(next->isVisible());
    EXPECT_EQ(next->superview(), nullptr) << "no stacking";
    EXPECT_EQ(AlertView::topAlert(), first);
    EXPECT_TRUE(second->log.empty());
    // One still waiting can be taken back.
    dropped->dismissWithClickedButtonIndex(0, false);
    EXPECT_FALSE(dropped->isWaitingToShow());
    EXPECT_EQ(second->log, (Log { "willDismiss 0", "didDismiss 0" }));
    second->log.clear();

    const plat::Point ok = Screen::buttonPoint(*first, 0);
    screen.fingers.tap(ok);
    EXPECT_TRUE(second->log.empty()) << "the second waits until the first has gone";
    // The next alert presents only when the first has finished dismissing, then becomes the
    // window's modalView.
    screen.finishDismissal(AlertView::kDismissDuration);
    EXPECT_EQ(screen.recorder->log.back(), "didDismiss 0");
    EXPECT_EQ(second->log, (Log { "willPresent", "didPresent" }));
    EXPECT_EQ(AlertView::visibleAlerts(), (std::vector<std::shared_ptr<AlertView>> { next }));
    EXPECT_EQ(next->superview(), screen.window.get());
    EXPECT_EQ(screen.window->modalView(), next);

    screen.fingers.tap(Screen::buttonPoint(*next, 0));
    screen.finishDismissal(AlertView::kDismissDuration);
    EXPECT_EQ(second->log, (Log { "willPresent", "didPresent", "clicked 0", "willDismiss 0", "didDismiss 0" }));
    EXPECT_FALSE(dropped->isVisible());
    EXPECT_EQ(screen.window->modalView(), nullptr);
}

TEST(AlertView, ReturnPressesTheDefaultButtonAndEscapeTheCancelButton)
{
    struct Case {
        const char* name;
        std::optional<std::string> cancel;
        std::vector<std::string> others;
        int onReturn;
        int onEscape;
    };
    // Return presses cancel's neighbour at index 1 when cancel has others, and otherwise index 0
    // when there is any button. Escape presses cancel, or the only button when there is no cancel.
    // With two buttons and no cancel, or with no buttons at all, Escape presses nothing.
    const Case cases[] = {
        { "only OK", std::string("OK"), {}, 0, 0 },
        { "only an other button", std::nullopt, { "Fine" }, 0, 0 },
        { "cancel and one", std::string("Cancel"), { "Delete" }, 1, 0 },
        { "cancel and two", std::string("Cancel"), { "Mail", "Album" }, 1, 0 },
        { "two without cancel", std::nullopt, { "Left", "Right" }, 0, -1 },
        { "no button", std::nullopt, {}, -1, -1 },
    };
    for (const auto& test : cases) {
        for (bool escape : { false, true }) {
            SCOPED_TRACE(std::string(test.name) + (escape ? " Escape" : " Return"));
            Screen screen;
            auto alert = std::make_shared<AlertView>("Question", std::nullopt, screen.recorder, test.cancel, test.others);
            alert->show();
            const bool taken = escape ? plat::pressEscapeKey(*screen.window) : plat::pressReturnKey(*screen.window);
            const int expected = escape ? test.onEscape : test.onReturn;
            // For Return this requires taken to be true in every case. For Escape, taken must be
            // true exactly when a button exists for it to press.
            EXPECT_EQ(escape ? taken : !taken, escape ? expected >= 0 : false) << "Return is always taken while an alert shows";
            // When nothing was pressed the alert stays up, so it is removed without animation
            // before the next iteration.
            if (expected < 0) {
                EXPECT_EQ(screen.recorder->log, (Log { "willPresent", "didPresent" }));
                alert->dismissWithClickedButtonIndex(0, false);
                continue;
            }
            screen.finishDismissal(AlertView::kDismissDuration);
            const std::string index = std::to_string(expected);
            EXPECT_EQ(screen.recorder->log, (Log { "willPresent", "didPresent", "clicked " + index, "willDismiss " + index, "didDismiss " + index }));
        }
    }

    // With no alert, Return goes on to the keyboard.
    Screen screen;
    EXPECT_FALSE(plat::pressReturnKey(*screen.window));
}

TEST(ActionSheet, AButtonActsOnATapAtItsDrawnPlaceAndTheViewBehindTakesNoTouch)
{
    Screen screen;
    auto sheet = std::make_shared<ActionSheet>(std::nullopt, screen.recorder, "Cancel", "Delete", std::vector<std::string> { "Mail" });
    sheet->showInView(*screen.root);
    EXPECT_EQ(screen.window->modalView(), sheet);
    EXPECT_NEAR(screen.shownAt({ 40, 20 }).red, 255 * (1 - plat::Window::kModalDimmingAlpha), 1);

    // Above the sheet nothing answers; on the sheet between buttons neither.
    screen.fingers.tap({ 40, 20 });
    // Taps on the dimmed area above the sheet and on the sheet between buttons both go nowhere.
    screen.fingers.tap(sheet->convertPointToView({ 4, 4 }, nullptr));
    // Dragged off its button, a finger presses nothing.
    screen.fingers.touchDown(0, Screen::buttonPoint(*sheet, 1));
    EXPECT_EQ(sheet->highlightedButtonIndex(), 1);
    screen.fingers.touchMove(0, { 40, 20 });
    EXPECT_EQ(sheet->highlightedButtonIndex(), -1);
    screen.fingers.touchUp(0, { 40, 20 });
    EXPECT_TRUE(screen.recorder->log.empty());
    EXPECT_EQ(screen.buttonPresses + screen.screenTaps, 0);

    // Index 0 here is the destructive button.
    screen.fingers.tap(Screen::buttonPoint(*sheet, 0));
    screen.finishDismissal(ActionSheet::kDismissDuration);
    EXPECT_EQ(screen.recorder->log, (Log { "sheet clicked 0", "sheet didDismiss 0" }));
    EXPECT_EQ(sheet->superview(), nullptr);
    EXPECT_EQ(screen.window->modalView(), nullptr);
    screen.fingers.tap({ 40, 20 });
    // Once the sheet is gone, the top-left button takes taps again, and none of the earlier taps
    // counted.
    EXPECT_EQ(screen.buttonPresses, 1);
}

TEST(AlertView, AnAlertOverASheetIsInFrontOfItAndTakesTheKeysFirst)
{
    Screen screen;
    auto sheet = std::make_shared<ActionSheet>(std::nullopt, screen.recorder, "Cancel", std::nullopt, std::vector<std::string> { "Mail" });
    sheet->showInView(*screen.window);
    auto alert = std::make_shared<AlertView>("Saved", std::nullopt, screen.recorder, "OK");
    alert->show();
    // The alert goes in front of the sheet and takes modality. The first Escape presses the
    // alert's cancel. After that dismissal the sheet is modal again, and Escape presses its cancel
    // at index 1, after Mail.
    EXPECT_EQ(screen.window->subviews().back(), alert);
    EXPECT_EQ(screen.window->modalView(), alert);
    EXPECT_TRUE(plat::pressEscapeKey(*screen.window));
    screen.finishDismissal(AlertView::kDismissDuration);
    EXPECT_EQ(screen.window->modalView(), sheet);
    EXPECT_TRUE(plat::pressEscapeKey(*screen.window));
    screen.finishDismissal(ActionSheet::kDismissDuration);
    EXPECT_EQ(screen.recorder->log,
        (Log { "willPresent", "didPresent", "clicked 0", "willDismiss 0", "didDismiss 0", "sheet clicked 1", "sheet didDismiss 1" }));
}

TEST(ActionSheet, EscapePressesCancelOrWithoutOneDismissesTheSheet)
{
    for (bool withCancel : { true, false }) {
        SCOPED_TRACE(withCancel ? "with cancel" : "without cancel");
        Screen screen;
        auto sheet = std::make_shared<ActionSheet>(std::nullopt, screen.recorder,
            withCancel ? std::optional<std::string>("Cancel") : std::nullopt, std::nullopt, std::vector<std::string> { "Mail", "Album" });
        sheet->showInView(*screen.root);
        // Return is swallowed without pressing any button.
        EXPECT_TRUE(plat::pressReturnKey(*screen.window)) << "taken, so that it goes no further";
        EXPECT_TRUE(screen.recorder->log.empty());
        EXPECT_TRUE(plat::pressEscapeKey(*screen.window));
        screen.finishDismissal(ActionSheet::kDismissDuration);
        // Escape presses cancel at index 2, after Mail and Album, when there is one. Otherwise it
        // dismisses with index -1 and sends no click.
        EXPECT_EQ(screen.recorder->log, withCancel ? (Log { "sheet clicked 2", "sheet didDismiss 2" }) : (Log { "sheet didDismiss -1" }));
        EXPECT_FALSE(sheet->isVisible());
    }
}

namespace {

// A view that closes on Escape, and a screen that hears the key last.
class Closer : public plat::View, public plat::EscapeKeyResponder {
public:
    // A 10x10 view that logs its name when Escape reaches it and returns true, which stops the key
    // there.
    Closer(std::vector<std::string>& log, std::string name)
        : plat::View(plat::Rect { 0, 0, 10, 10 })
        , m_log(log)
        , m_name(std::move(name))
    {
    }
    bool escapeKeyPressed() override
    {
        m_log.push_back(m_name);
        return true;
    }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

// The root view controller's handler, expected to run only when no view in front takes the key.
class EscapableScreen : public plat::ViewController {
public:
    explicit EscapableScreen(std::vector<std::string>& log)
        : m_log(log)
    {
    }
    bool escapeKeyPressed() override
    {
        m_log.push_back("screen");
        return true;
    }

private:
    std::vector<std::string>& m_log;
};

}

TEST(KeyCommands, EscapeGoesToTheAlertThenTheFrontMostViewThatClosesThenTheScreen)
{
    lctest::VirtualClock clock;
    std::vector<std::string> log;
    auto window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 480, 320 });
    window->setRootViewController(std::make_shared<EscapableScreen>(log));
    window->makeKeyAndVisible();
    auto back = std::make_shared<Closer>(log, "back");
    auto front = std::make_shared<Closer>(log, "front");
    window->rootViewController()->view()->addSubview(back);
    window->addSubview(front);

    auto recorder = std::make_shared<AlertRecorder>();
    auto alert = std::make_shared<AlertView>("Saved", std::nullopt, recorder, "OK");
    alert->show();
    // A showing alert takes Escape first, and nothing behind it hears the key.
    EXPECT_TRUE(plat::pressEscapeKey(*window));
    EXPECT_TRUE(log.empty()) << "nothing behind the alert hears the key";
    clock.advance(AlertView::kDismissDuration);
    plat::RunLoop::main().runOnce();
    EXPECT_EQ(recorder->log.back(), "didDismiss 0");

    // Next, the front-most Closer, a direct subview of the window above the controller's view,
    // answers. Once hidden it is skipped, so "back" answers, and once that is removed the screen
    // does.
    EXPECT_TRUE(plat::pressEscapeKey(*window));
    front->setHidden(true);
    EXPECT_TRUE(plat::pressEscapeKey(*window));
    back->removeFromSuperview();
    EXPECT_TRUE(plat::pressEscapeKey(*window));
    EXPECT_EQ(log, (std::vector<std::string> { "front", "back", "screen" }));
}
