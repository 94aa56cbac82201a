/*
 * Tests the popover bubble's geometry and drawing on their own, the popover controller's
 * presenting, dismissing and hit-testing inside a window, and the bar-button-item helpers.
 * Geometry cases are a table of inputs and expected rectangles run as a parameterised suite, and
 * PrintTo gives each case and each Rect a readable form in failure messages. The controller tests
 * share a fixture that puts a ParentView screen holding one button into a 480 × 320 window and
 * gives the controller a RecordingContent screen and a DismissRecorder delegate. Each test drives
 * the popover with taps, the escape key and waits of the fade duration, then checks the appearance
 * log and the delegate's count.
 */
#include "src/camera/controls/PoBarButtonItemCategory.hpp"
#include "src/camera/controls/PoPopoverContainerView.hpp"
#include "src/camera/controls/PoPopoverController.hpp"
#include "src/camera/controls/PoPopoverParentView.hpp"
#include "src/camera/controls/PoTouchableView.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/KeyCommands.hpp"
#include "platform/ui/Toolbar.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/ui/Window.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <ostream>

namespace plat {
// Declared in plat so googletest finds it through argument-dependent lookup and prints a Rect as
// (x, y, width, height).
void PrintTo(const Rect& rect, std::ostream* out)
{
    *out << "(" << rect.x() << ", " << rect.y() << ", " << rect.width() << ", " << rect.height() << ")";
}
}

namespace {

using plat::Rect;

// The bundled pictures the geometry is measured against: arrows 30 × 13
// (up, down) and 13 × 30 (left, right), default margins 6 + 2, arrow margin 1.
struct GeometryCase {
    const char* name;
    plat::Size contentSize;
    Rect anchor;
    Rect displayArea;
    // The allowed arrow directions, as a bitmask of PoPopoverArrowDirection values.
    unsigned permitted;
    // The expected frame is in display coordinates; the arrow, background and content rects are in
    // the bubble's own coordinates.
    Rect frame;
    Rect arrowRect;
    Rect bgRect;
    Rect contentRect;
    // The direction actually chosen, which can differ from permitted when more than one direction
    // is allowed.
    unsigned direction;
};

// The sizes follow one pattern: the background is the content plus 8 on each side (100 → 116), and
// the arrow adds 7 on its side (116 + 7 = 123). For example, the first case has frame x 480 − 116
// = 364 and frame y 32, the anchor's bottom.
const GeometryCase kGeometryCases[] = {
    // Pushed left to end at the display's width; the arrow slides right but
    // stops arrowMargin clear of the corner. It sticks out above, so all
    // moves down by 7.
    { "up near the right edge", { 100, 219 }, { 450, 2, 30, 30 }, { 0, 0, 480, 320 }, PoPopoverArrowDirectionUp,
        { 364, 32, 116, 242 }, { 79, 0, 30, 13 }, { 0, 7, 116, 235 }, { 8, 15, 100, 219 }, PoPopoverArrowDirectionUp },
    // The left arrow sticks out to the left: everything moves right by 7.
    { "left arrow shifted", { 100, 100 }, { 10, 100, 20, 20 }, { 0, 0, 480, 320 }, PoPopoverArrowDirectionLeft,
        { 30, 52, 123, 116 }, { 0, 43, 13, 30 }, { 7, 0, 116, 116 }, { 15, 8, 100, 100 }, PoPopoverArrowDirectionLeft },
    // Too big for any side: above the anchor wins (a tie with below, the
    // later direction taking it) and is shrunk to the display.
    { "fits nowhere", { 500, 400 }, { 200, 150, 80, 20 }, { 0, 0, 480, 320 }, PoPopoverArrowDirectionAny,
        { 0, 0, 480, 150 }, { 225, 137, 30, 13 }, { 0, 0, 480, 143 }, { 8, 8, 464, 127 }, PoPopoverArrowDirectionDown },
    // Same room above and below: the later direction, down, wins.
    { "tie", { 100, 100 }, { 200, 150, 20, 20 }, { 0, 0, 480, 320 }, PoPopoverArrowDirectionUp | PoPopoverArrowDirectionDown,
        { 152, 27, 116, 123 }, { 43, 110, 30, 13 }, { 0, 0, 116, 116 }, { 8, 8, 100, 100 }, PoPopoverArrowDirectionDown },
    // The right arrow is centred by half its width, so the bubble sits
    // higher than the anchor's middle while the arrow still meets it.
    { "right arrow by its width", { 100, 100 }, { 300, 100, 20, 20 }, { 0, 0, 480, 320 }, PoPopoverArrowDirectionRight,
        { 177, 43.5, 123, 116 }, { 110, 51.5, 13, 30 }, { 0, 0, 116, 116 }, { 8, 8, 100, 100 }, PoPopoverArrowDirectionRight },
};

// Names each case by its name field in googletest's output.
void PrintTo(const GeometryCase& c, std::ostream* out) { *out << c.name; }

// The body stays empty; the test reads each case with GetParam.
class PoPopoverGeometryTest : public ::testing::TestWithParam<GeometryCase> { };

// A content screen that records its appearance callbacks.
class RecordingContent : public plat::ViewController {
public:
    // 131 tall is the size the controller tests expect back from popoverContentSize.
    RecordingContent() { setContentSizeForViewInPopover({ 100, 131 }); }
    // Each callback logs its name and its flag, so tests can compare the exact sequence of calls.
    void viewWillAppear(bool animated) override { log.push_back(animated ? "willAppear YES" : "willAppear NO"); }
    void viewDidAppear(bool animated) override { log.push_back(animated ? "didAppear YES" : "didAppear NO"); }
    void viewWillDisappear(bool animated) override { log.push_back(animated ? "willDisappear YES" : "willDisappear NO"); }
    void viewDidDisappear(bool animated) override { log.push_back(animated ? "didDisappear YES" : "didDisappear NO"); }
    std::vector<std::string> log;
};

class DismissRecorder : public PoPopoverControllerDelegate {
public:
    void popoverControllerDidDismissPopover(PoPopoverController&) override { ++dismissed; }
    // Tests flip allowDismiss to check that the controller obeys the answer.
    bool popoverControllerShouldDismissPopover(PoPopoverController&) override { return allowDismiss; }
    int dismissed { 0 };
    bool allowDismiss { true };
};

// A screen that keeps popovers to its own bounds.
class ParentView : public plat::View, public PoPopoverParentView {
public:
    using plat::View::View;
    // Keeps the popover inside the screen's own bounds, 480 × 320.
    std::optional<Rect> displayAreaForPopover() override { return bounds(); }
};

class PoPopoverControllerTest : public ::testing::Test {
protected:
    // The button goes onto the screen and the screen into the window before the window is made
    // key. The TouchInjector is emplaced last because it needs the window created here.
    void SetUp() override
    {
        window = std::make_shared<plat::Window>(Rect { 0, 0, 480, 320 });
        screen = std::make_shared<ParentView>(Rect { 0, 0, 480, 320 });
        button = std::make_shared<plat::Button>(Rect { 10, 250, 80, 40 });
        screen->addSubview(button);
        window->addSubview(screen);
        window->makeKeyAndVisible();
        content = std::make_shared<RecordingContent>();
        popover = std::make_shared<PoPopoverController>(content);
        popover->setDelegate(recorder);
        fingersOnWindow.emplace(*window);
    }

    plat::TouchInjector& fingers() { return *fingersOnWindow; }

    void present(bool animated = true)
    {
        // The anchor covers 200…240 × 20…50 near the top and the arrow points up, so the bubble
        // hangs below it.
        popover->presentPopoverFromRect({ 200, 20, 40, 30 }, *screen, PoPopoverArrowDirectionUp, animated);
    }

    lctest::VirtualClock clock;
    std::shared_ptr<plat::Window> window;
    std::shared_ptr<ParentView> screen;
    std::shared_ptr<plat::Button> button;
    std::shared_ptr<RecordingContent> content;
    std::shared_ptr<DismissRecorder> recorder = std::make_shared<DismissRecorder>();
    std::shared_ptr<PoPopoverController> popover;
    std::optional<plat::TouchInjector> fingersOnWindow;
};

}

TEST_P(PoPopoverGeometryTest, PlacesTheBubbleArrowAndContent)
{
    const auto& c = GetParam();
    PoPopoverContainerView bubble(c.contentSize, c.anchor, c.displayArea, c.permitted, nullptr);
    EXPECT_EQ(bubble.frame(), c.frame);
    EXPECT_EQ(bubble.arrowRect(), c.arrowRect);
    EXPECT_EQ(bubble.bgRect(), c.bgRect);
    EXPECT_EQ(bubble.contentRect(), c.contentRect);
    EXPECT_EQ(bubble.arrowDirection(), c.direction);
}

// googletest names may hold only letters, digits and underscores, so every other character becomes
// '_', turning "fits nowhere" into fits_nowhere. The cast to unsigned char keeps isalnum defined
// for negative chars.
INSTANTIATE_TEST_SUITE_P(Cases, PoPopoverGeometryTest, ::testing::ValuesIn(kGeometryCases),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(PoPopoverContainerViewTest, ANewAnchorMovesTheBubbleAndItsContent)
{
    PoPopoverContainerView bubble({ 100, 100 }, { 200, 150, 20, 20 }, { 0, 0, 480, 320 }, PoPopoverArrowDirectionUp, nullptr);
    auto content = std::make_shared<plat::View>();
    bubble.setContentView(content);
    EXPECT_EQ(content->frame(), (Rect { 8, 15, 100, 100 }));
    // The new anchor's bottom, 30, becomes the frame's top and the bubble is pushed to x 0. The
    // bubble keeps its size, so the content keeps its frame at (8, 15).
    bubble.updatePositionWithAnchorRect({ 0, 10, 10, 20 }, { 0, 0, 480, 320 }, PoPopoverArrowDirectionUp);
    // Pushed to the left edge, the arrow held arrowMargin inside the corner.
    EXPECT_EQ(bubble.frame(), (Rect { 0, 30, 116, 123 }));
    EXPECT_EQ(bubble.arrowRect(), (Rect { 7, 0, 30, 13 }));
    EXPECT_EQ(content->frame(), (Rect { 8, 15, 100, 100 }));
}

TEST(PoPopoverContainerViewTest, DrawsTheBackgroundAndTheArrowItPointsWith)
{
    auto holder = std::make_shared<plat::View>(Rect { 0, 0, 480, 320 });
    auto bubble = std::make_shared<PoPopoverContainerView>(plat::Size { 100, 100 }, Rect { 200, 20, 40, 30 }, Rect { 0, 0, 480, 320 },
        PoPopoverArrowDirectionUp, nullptr);
    holder->addSubview(bubble);
    // ASSERT the bundled pictures first, because the pixel checks depend on a 30 × 13 arrow and a
    // background with a 15-point left cap.
    ASSERT_EQ(bubble->arrowImage().size(), (plat::Size { 30, 13 }));
    ASSERT_EQ(bubble->bgImage().leftCapWidth(), 15);
    auto image = plat::Compositor::snapshot(*holder, 1);
    Rect frame = bubble->frame();
    // Inside the bubble the dark fill; the arrow's tip touches the anchor's
    // bottom; outside the bubble nothing.
    auto inside = image.pixelAt(int(frame.center().x), int(frame.center().y));
    EXPECT_GT(inside.alpha, 200);
    EXPECT_LT(inside.red, 60);
    // The bubble is centred on the anchor's middle, so the column through its centre meets the
    // arrow in the bubble's top row.
    EXPECT_GT(image.pixelAt(int(frame.center().x), int(frame.y()) + 1).alpha, 0) << "the arrow's tip";
    // Two points in from the left on that row is inside the arrow's 7-point band but off the
    // arrow, so it stays transparent.
    EXPECT_EQ(image.pixelAt(int(frame.x()) + 2, int(frame.y()) + 1).alpha, 0) << "beside the arrow, above the bubble";
    EXPECT_EQ(image.pixelAt(10, 300).alpha, 0);
}

TEST_F(PoPopoverControllerTest, ATouchOutsideDismissesOnlyOnceTheBubbleHasFadedIn)
{
    // Presenting adds the view at once but reports it visible only after the fade-in; a tap
    // outside during the fade is ignored.
    present();
    ASSERT_TRUE(popover->view());
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(popover->popoverArrowDirection(), PoPopoverArrowDirectionUp);
    EXPECT_EQ(popover->popoverContentSize(), (plat::Size { 100, 131 }));
    fingers().tap({ 400, 200 });
    EXPECT_TRUE(popover->view()) << "still fading in";
    fingers().wait(PoPopoverController::kFadeDuration);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(content->log, (std::vector<std::string> { "willAppear YES", "didAppear YES" }));

    fingers().tap({ 400, 200 });
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(recorder->dismissed, 0) << "told once the fade-out ends";
    fingers().wait(PoPopoverController::kFadeDuration);
    EXPECT_EQ(recorder->dismissed, 1);
    EXPECT_FALSE(popover->view());
    // Dismissing removes both the bubble and the background view, so the screen keeps only the
    // button.
    EXPECT_EQ(popover->backgroundView(), nullptr);
    EXPECT_EQ(window->subviews().front()->subviews().size(), 1u) << "only the button's screen is left";
    EXPECT_EQ(content->log.back(), "didDisappear YES");
}

TEST_F(PoPopoverControllerTest, EscapeDismissesItAsATouchOutsideDoes)
{
    present();
    fingers().wait(PoPopoverController::kFadeDuration);
    // The delegate refuses, yet pressEscapeKey still returns true because the popover takes the
    // key even when it stays up.
    recorder->allowDismiss = false;
    EXPECT_TRUE(plat::pressEscapeKey(*window)) << "the popover in front takes the key";
    fingers().wait(PoPopoverController::kFadeDuration);
    EXPECT_TRUE(popover->isPopoverVisible()) << "its delegate kept it";

    recorder->allowDismiss = true;
    EXPECT_TRUE(plat::pressEscapeKey(*window));
    fingers().wait(PoPopoverController::kFadeDuration);
    EXPECT_FALSE(popover->view());
    EXPECT_EQ(recorder->dismissed, 1);
    EXPECT_FALSE(plat::pressEscapeKey(*window)) << "nothing is left to close";
}

TEST_F(PoPopoverControllerTest, ATouchOnTheArrowOrTheMarginsReachesTheBackground)
{
    present();
    fingers().wait(PoPopoverController::kFadeDuration);
    auto bubble = popover->view();
    Rect frame = bubble->frame();
    Rect content = bubble->contentRect();
    // On the arrow, above the content.
    plat::Point onArrow { frame.x() + bubble->arrowRect().center().x, frame.y() + 3 };
    // The arrow's area is not part of the content, so a touch there lands on the background view,
    // the view that dismisses on outside taps.
    EXPECT_EQ(window->hitTest(onArrow, nullptr), popover->backgroundView());
    // On the content the content takes it.
    plat::Point onContent { frame.x() + content.center().x, frame.y() + content.center().y };
    EXPECT_EQ(window->hitTest(onContent, nullptr), this->content->view());
    // In the margin band beside the content.
    fingers().tap({ frame.x() + 3, frame.y() + content.center().y });
    fingers().wait(PoPopoverController::kFadeDuration);
    EXPECT_EQ(recorder->dismissed, 1);
}

TEST_F(PoPopoverControllerTest, APassthroughViewGetsItsTouchAndNothingIsDismissed)
{
    int pressed = 0;
    button->addTarget([&pressed](plat::Control&, const plat::Event*) { ++pressed; }, plat::Control::TouchUpInside);
    // The whole screen is a passthrough view, so the button under the background gets the tap and
    // no dismissal is asked for.
    popover->setPassthroughViews(std::vector<std::shared_ptr<plat::View>> { screen });
    present();
    fingers().wait(PoPopoverController::kFadeDuration);
    fingers().tap(button->center());
    fingers().wait(PoPopoverController::kFadeDuration);
    EXPECT_EQ(pressed, 1);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(recorder->dismissed, 0);

    // A delegate may also keep it up.
    recorder->allowDismiss = false;
    // With passthrough cleared, the background takes the tap, so the button is not pressed, and
    // the refusing delegate keeps the popover up.
    popover->setPassthroughViews(std::nullopt);
    fingers().tap(button->center());
    EXPECT_EQ(pressed, 1);
    EXPECT_TRUE(popover->isPopoverVisible());
}

TEST_F(PoPopoverControllerTest, ASecondPresentReplacesTheBubbleWithNoDelegateCall)
{
    present();
    fingers().wait(PoPopoverController::kFadeDuration);
    auto first = popover->view();
    // Presenting again without animation takes the old bubble out of its superview at once. The
    // content gets disappear and appear calls with NO, and the delegate is never told of a
    // dismissal.
    present(false);
    EXPECT_EQ(first->superview(), nullptr);
    ASSERT_TRUE(popover->view());
    EXPECT_NE(popover->view(), first);
    EXPECT_TRUE(popover->isPopoverVisible());
    fingers().wait(1);
    EXPECT_EQ(recorder->dismissed, 0);
    EXPECT_EQ(screen->subviews().size(), 2u) << "the button and one background view, not two";
    EXPECT_EQ(content->log, (std::vector<std::string> { "willAppear YES", "didAppear YES", "willDisappear NO", "didDisappear NO", "willAppear NO", "didAppear NO" }));
}

TEST_F(PoPopoverControllerTest, ReleasingTheControllerRemovesTheBubbleAtOnce)
{
    present();
    // A weak_ptr holds no ownership, so expiry shows that the bubble is destroyed, not just
    // hidden.
    std::weak_ptr<PoPopoverContainerView> bubble = popover->view();
    // Releasing the controller during the fade-in removes the bubble and the background at once,
    // with no delegate call.
    popover.reset();
    EXPECT_TRUE(bubble.expired());
    EXPECT_EQ(window->subviews().front()->subviews().size(), 1u);
    fingers().wait(1);
    EXPECT_EQ(recorder->dismissed, 0);
}

TEST_F(PoPopoverControllerTest, ATallContentIsCutToTheDisplayArea)
{
    // 1305 is far taller than the 320-point display, so the bubble is cut off at the display's
    // bottom.
    content->setContentSizeForViewInPopover({ 100, 1305 });
    present(false);
    auto bubble = popover->view();
    EXPECT_EQ(bubble->frame().maxY(), 320);
    EXPECT_EQ(content->view()->frame().height(), 320 - bubble->frame().y() - 7 - 8 - 8) << "less the arrow's overhang and the margins";
}

TEST_F(PoPopoverControllerTest, ABarButtonItemAnchorsTheBubbleAtItsView)
{
    auto bar = std::make_shared<plat::View>(Rect { 0, 0, 480, 44 });
    screen->addSubview(bar);
    auto itemView = std::make_shared<plat::View>(Rect { 400, 7, 60, 30 });
    bar->addSubview(itemView);
    plat::BarButtonItem item(itemView);
    popover->presentPopoverFromBarButtonItem(item, PoPopoverArrowDirectionUp, false);
    auto bubble = popover->view();
    ASSERT_TRUE(bubble);
    // For an up arrow the top centre of the arrow is its tip. In window coordinates it must be the
    // bottom middle of the item view: (400 + 30, 7 + 30).
    plat::Point tip = bubble->convertPointToView({ bubble->arrowRect().center().x, bubble->arrowRect().y() }, nullptr);
    EXPECT_EQ(tip, (plat::Point { 430, 37 }));
}

TEST(PoBarButtonItemCategoryTest, FindsTheItemsViewOnItsBar)
{
    auto holder = std::make_shared<plat::View>(Rect { 0, 0, 480, 320 });
    auto bar = std::make_shared<plat::View>(Rect { 0, 276, 480, 44 });
    holder->addSubview(bar);
    auto itemView = std::make_shared<plat::View>(Rect { 100, 7, 60, 30 });
    bar->addSubview(itemView);
    plat::BarButtonItem item(itemView);
    // The item view's frame in holder's coordinates: bar y 276 + 7 = 283.
    EXPECT_EQ(frameInView(item, holder.get()), (Rect { 100, 283, 60, 30 }));
    EXPECT_EQ(superview(item), bar.get());

    // An item with only a title has no view, so both helpers give empty answers.
    plat::BarButtonItem bare(std::string("Done"), plat::BarButtonItem::Style::Plain);
    EXPECT_EQ(frameInView(bare, holder.get()), Rect {});
    EXPECT_EQ(superview(bare), nullptr);
    EXPECT_EQ(bare.customView(), nullptr) << "the stand-in view is taken back";
}
