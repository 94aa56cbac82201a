/*
 * Checks that a navigation controller and modal presentation drive the view-controller lifecycle
 * in a fixed order, lay pushed screens out under the bar, and tie the navigation bar's buttons to
 * pushes and pops. Most tests build an OnScreen fixture, whose Screen controllers all append their
 * callbacks to one shared log, and compare that log with the expected sequence. Animated
 * transitions hold back their did-callbacks until finishAnimations moves the virtual clock on and
 * turns the main run loop once. The bar tests read the button and title rects, tap them with a
 * touch injector, or snapshot the bar to check its colours.
 */
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using plat::BarButtonItem;
using plat::NavigationController;
using plat::ViewController;
using Log = std::vector<std::string>;

namespace {

// View controller that appends "<name> <callback>" to a shared log on each lifecycle call, so a
// test can compare the order of calls across several screens.
class Screen : public ViewController {
public:
    Screen(std::string name, Log& log)
        : m_name(std::move(name))
        , m_log(log)
    {
        // The name doubles as the title, so the bar has text to show for this screen.
        setTitle(m_name);
    }
    void viewDidLoad() override { m_log.push_back(m_name + " didLoad"); }
    void viewWillAppear(bool) override { m_log.push_back(m_name + " willAppear"); }
    void viewDidAppear(bool) override { m_log.push_back(m_name + " didAppear"); }
    void viewWillDisappear(bool) override { m_log.push_back(m_name + " willDisappear"); }
    void viewDidDisappear(bool) override { m_log.push_back(m_name + " didDisappear"); }

private:
    std::string m_name;
    // Borrowed, not owned: the log must outlive the Screen, which holds in OnScreen because log is
    // declared before root and so is destroyed after it.
    Log& m_log;
};

// A window showing a navigation controller, as the key window's root shows it.
struct OnScreen {
    lctest::VirtualClock clock;
    Log log;
    std::shared_ptr<plat::Window> window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 480, 320 });
    std::shared_ptr<Screen> root = std::make_shared<Screen>("root", log);
    std::shared_ptr<NavigationController> navigation = std::make_shared<NavigationController>(root);

    // The appearance transition is begun and ended by hand, so root gets its load and appear
    // callbacks. Clearing the log afterwards means each test sees only the calls its own steps
    // cause.
    OnScreen()
    {
        navigation->view()->setFrame(window->bounds());
        window->addSubview(navigation->view());
        navigation->beginAppearanceTransition(true, false);
        navigation->endAppearanceTransition();
        log.clear();
    }
    // One second of virtual clock and one loop turn; the tests rely on this to complete any
    // pending slide or dissolve.
    void finishAnimations()
    {
        clock.advance(1);
        plat::RunLoop::main().runOnce();
    }
};

}

TEST(NavigationController, PushAndPopCallTheLifecycleInOrderAfterTheSlide)
{
    OnScreen screen;
    auto detail = std::make_shared<Screen>("detail", screen.log);
    screen.navigation->pushViewController(detail, true);
    // Before the slide runs, only the will-callbacks have fired; detail loads its view first,
    // before root starts to disappear.
    EXPECT_EQ(screen.log, (Log { "detail didLoad", "root willDisappear", "detail willAppear" }));
    // The back-pointer is set at push time, not when the slide ends.
    EXPECT_EQ(detail->navigationController(), screen.navigation.get());
    screen.finishAnimations();
    EXPECT_EQ(screen.log, (Log { "detail didLoad", "root willDisappear", "detail willAppear", "root didDisappear", "detail didAppear" }));
    EXPECT_EQ(detail->view()->superview(), screen.navigation->view().get());
    // The pushed view sits below the 44-point bar: y = 44 and height 320 − 44 = 276 in the 480 ×
    // 320 window.
    EXPECT_EQ(detail->view()->frame(), (plat::Rect { 0, 44, 480, 276 }));
    // Once covered, root's view leaves the hierarchy.
    EXPECT_EQ(screen.root->view()->superview(), nullptr);

    screen.log.clear();
    // A pop without animation fires all four callbacks at once and returns the controller it took
    // off.
    EXPECT_EQ(screen.navigation->popViewControllerAnimated(false), detail);
    EXPECT_EQ(screen.log, (Log { "detail willDisappear", "root willAppear", "detail didDisappear", "root didAppear" }));
    EXPECT_EQ(detail->navigationController(), nullptr);
    // With only root left, popping does nothing and returns nullptr.
    EXPECT_EQ(screen.navigation->popViewControllerAnimated(false), nullptr);
}

TEST(NavigationController, PopToRootTakesEveryScreenAboveAndOnlyTheTopOneDisappears)
{
    OnScreen screen;
    auto second = std::make_shared<Screen>("second", screen.log);
    auto third = std::make_shared<Screen>("third", screen.log);
    screen.navigation->pushViewController(second, false);
    screen.navigation->pushViewController(third, false);
    screen.log.clear();
    // Popped controllers come back in stack order, bottom first. Second was never visible, so it
    // gets no callbacks; only third and root appear in the log.
    auto popped = screen.navigation->popToRootViewControllerAnimated(false);
    ASSERT_EQ(popped.size(), 2u);
    EXPECT_EQ(popped[0], second);
    EXPECT_EQ(popped[1], third);
    EXPECT_EQ(screen.log, (Log { "third willDisappear", "root willAppear", "third didDisappear", "root didAppear" }));
    EXPECT_EQ(screen.navigation->viewControllers().size(), 1u);
}

TEST(NavigationController, ASecondPushDuringTheSlideFinishesTheFirst)
{
    OnScreen screen;
    auto second = std::make_shared<Screen>("second", screen.log);
    auto third = std::make_shared<Screen>("third", screen.log);
    screen.navigation->pushViewController(second, true);
    screen.navigation->pushViewController(third, true);
    screen.finishAnimations();
    // The second push first completes the first slide's did-callbacks, and only then does third
    // load and the next transition begin.
    EXPECT_EQ(screen.log, (Log { "second didLoad", "root willDisappear", "second willAppear", "root didDisappear", "second didAppear", "third didLoad", "second willDisappear", "third willAppear", "second didDisappear", "third didAppear" }));
}

TEST(NavigationController, TheBarShowsTheTopItemWithTheBackButtonAndPressingBackPops)
{
    OnScreen screen;
    auto detail = std::make_shared<Screen>("detail", screen.log);
    int added = 0;
    detail->navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(BarButtonItem::SystemItem::Add, [&](BarButtonItem&) { ++added; }));
    screen.root->navigationItem()->setBackBarButtonItem(std::make_shared<BarButtonItem>(std::string("Clips"), BarButtonItem::Style::Plain));
    auto& bar = *screen.navigation->navigationBar();
    // With root alone on the stack there is no back button.
    EXPECT_EQ(bar.backButtonTitle(), std::nullopt);
    screen.navigation->pushViewController(detail, false);
    EXPECT_EQ(bar.topItem(), detail->navigationItem());
    // The back button takes its title from the back item set on the item below, root's "Clips",
    // not from the pushed screen.
    EXPECT_EQ(bar.backButtonTitle(), "Clips");
    // The layout puts the right button to the right of the title and the back button to its left.
    EXPECT_GT(bar.rightButtonRect().origin.x, bar.titleRect().maxX());
    EXPECT_LT(bar.leftButtonRect().maxX(), bar.titleRect().origin.x);
    EXPECT_TRUE(detail->navigationItem()->rightBarButtonItem()->press());
    EXPECT_EQ(added, 1);

    detail->navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(BarButtonItem::SystemItem::Cancel));
    // Setting a left item hides the back button; clearing it again brings the back button back.
    EXPECT_EQ(bar.backButtonTitle(), std::nullopt) << "a left item replaces the back button";
    detail->navigationItem()->setLeftBarButtonItem(nullptr);
    // Pressing back pops with animation, so the top only changes after finishAnimations.
    EXPECT_TRUE(bar.pressBackButton());
    screen.finishAnimations();
    EXPECT_EQ(screen.navigation->topViewController(), screen.root);
}

TEST(NavigationController, AFingerOnTheBarPressesItsButtons)
{
    OnScreen screen;
    auto detail = std::make_shared<Screen>("detail", screen.log);
    int pressed = 0;
    detail->navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(std::string("Support"), BarButtonItem::Style::Plain,
        [&](BarButtonItem&) { ++pressed; }));
    screen.root->setTitle(std::string("Root"));
    screen.navigation->pushViewController(detail, false);
    auto& bar = *screen.navigation->navigationBar();
    // Converts the centre of a bar-local rect into window coordinates (a nullptr target view),
    // which is where the touch injector taps.
    auto centre = [&](const plat::Rect& rect) {
        return bar.convertPointToView({ rect.x() + rect.width() / 2, rect.y() + rect.height() / 2 }, nullptr);
    };
    plat::TouchInjector finger { *screen.window };
    finger.tap(centre(bar.rightButtonRect()));
    EXPECT_EQ(pressed, 1);
    // A tap on the title must neither pop nor press anything.
    finger.tap(centre(bar.titleRect()));
    EXPECT_EQ(screen.navigation->topViewController(), detail) << "the title is no button";
    // The left rect holds the back button here, so this tap pops; pressed stays at 1.
    finger.tap(centre(bar.leftButtonRect()));
    screen.finishAnimations();
    EXPECT_EQ(screen.navigation->topViewController(), screen.root);
    EXPECT_EQ(pressed, 1);
}

TEST(NavigationController, HidingTheBarsMovesTheContent)
{
    OnScreen screen;
    screen.navigation->setNavigationBarHidden(true);
    // Hiding the bar lets root's view take the whole 320-point height.
    EXPECT_EQ(screen.root->view()->frame(), (plat::Rect { 0, 0, 480, 320 }));
    screen.navigation->setToolbarHidden(false);
    // Showing the toolbar takes 44 points from the bottom: height 320 − 44 = 276.
    EXPECT_EQ(screen.root->view()->frame(), (plat::Rect { 0, 0, 480, 276 }));
    screen.root->setToolbarItems({ std::make_shared<BarButtonItem>(BarButtonItem::SystemItem::FlexibleSpace),
        std::make_shared<BarButtonItem>(BarButtonItem::SystemItem::Trash) });
    auto rects = screen.navigation->toolbar()->itemRects();
    ASSERT_EQ(rects.size(), 2u);
    // The flexible space takes up the slack, so the trash button ends 6 points short of the 480
    // right edge.
    EXPECT_NEAR(rects[1].maxX(), 480 - 6, 1e-9) << "the flexible space pushes the trash button to the right";
}

TEST(NavigationBar, StyleTintTitleViewAndBothButtonsComeOutOnScreen)
{
    plat::NavigationBar bar({ 0, 0, 480, 44 });
    auto item = std::make_shared<plat::NavigationItem>(std::string("Hidden by the view"));
    auto badge = std::make_shared<plat::View>(plat::Rect { 0, 0, 60, 30 });
    badge->setBackgroundColor(plat::Color::yellowColor());
    item->setTitleView(badge);
    item->setLeftBarButtonItem(std::make_shared<BarButtonItem>(BarButtonItem::SystemItem::Cancel));
    item->setRightBarButtonItem(std::make_shared<BarButtonItem>(BarButtonItem::SystemItem::Action));
    bar.setItems({ item });

    plat::Rect left = bar.leftButtonRect(), title = bar.titleRect(), right = bar.rightButtonRect();
    ASSERT_GT(left.size.width, 0);
    ASSERT_GT(right.size.width, 0);
    // The 60 × 30 title view is centred in the 480 × 44 bar: x = (480 − 60) / 2 = 210 and y = (44
    // − 30) / 2 = 7.
    EXPECT_EQ(title, (plat::Rect { 210, 7, 60, 30 })) << "the title view in the middle";
    EXPECT_LT(left.maxX(), title.origin.x);
    EXPECT_GT(right.origin.x, title.maxX());

    // Expected colour of bare bar, as 0–255 channels, for a style and an optional tint.
    struct Case {
        plat::BarStyle style;
        std::optional<plat::Color> tint;
        int red, green, blue;
    };
    const Case cases[] = {
        { plat::BarStyle::Default, std::nullopt, 110, 133, 163 },
        { plat::BarStyle::Black, std::nullopt, 26, 26, 26 },
        { plat::BarStyle::Black, plat::Color::withRed(0, 0.5, 0), 0, 128, 0 },
    };
    for (const Case& c : cases) {
        bar.setBarStyle(c.style);
        bar.setTintColor(c.tint);
        // Scale 1 makes pixel coordinates equal bar points, so the rects above can be used to pick
        // pixels.
        auto image = plat::Compositor::snapshot(bar, 1);
        auto near = [](plat::Image::Pixel pixel, int red, int green, int blue) {
            return std::abs(pixel.red - red) <= 2 && std::abs(pixel.green - green) <= 2 && std::abs(pixel.blue - blue) <= 2;
        };
        // This point lies between the Cancel button and the title view, at y = 33, so it shows
        // only the bar background.
        auto bare = image.pixelAt(int((left.maxX() + title.origin.x) / 2), 33);
        EXPECT_TRUE(near(bare, c.red, c.green, c.blue)) << int(c.style) << ": " << int(bare.red) << "," << int(bare.green) << "," << int(bare.blue);
        // Pixel (240, 22) is the centre of the title view: 210 + 30 and 7 + 15. It must be yellow,
        // so the item's title text is not drawn there.
        EXPECT_TRUE(near(image.pixelAt(240, 22), 255, 255, 0)) << "the title view, not the title";
        EXPECT_FALSE(near(image.pixelAt(int(left.origin.x) + 3, 33), c.red, c.green, c.blue)) << "the Cancel button's face";
        EXPECT_FALSE(near(image.pixelAt(int(right.maxX()) - 3, 33), c.red, c.green, c.blue)) << "the Action button's face";
    }
}

// The cross-dissolve is animated, so the completion block runs only once the clock moves on.
TEST(ModalPresentation, PresentAndDismissCallTheLifecycleInOrder)
{
    OnScreen screen;
    auto sheet = std::make_shared<Screen>("sheet", screen.log);
    sheet->setModalTransitionStyle(ViewController::ModalTransitionStyle::CrossDissolve);
    bool presented = false;
    screen.root->presentViewController(sheet, true, [&] { presented = true; });
    EXPECT_EQ(screen.log, (Log { "sheet didLoad", "root willDisappear", "sheet willAppear" }));
    EXPECT_FALSE(presented);
    screen.finishAnimations();
    EXPECT_TRUE(presented);
    EXPECT_EQ(screen.log, (Log { "sheet didLoad", "root willDisappear", "sheet willAppear", "root didDisappear", "sheet didAppear" }));
    EXPECT_EQ(screen.root->modalViewController(), sheet);
    // The presenter recorded is the navigation controller that contains root, not root itself.
    EXPECT_EQ(sheet->presentingViewController(), screen.navigation.get());
    EXPECT_EQ(sheet->view()->superview(), screen.window.get());
    // While the sheet is shown, its view sits directly in the window and the navigation view is
    // taken out.
    EXPECT_EQ(screen.navigation->view()->superview(), nullptr);

    screen.log.clear();
    sheet->dismissModalViewControllerAnimated(true);
    screen.finishAnimations();
    // Dismissal mirrors presentation: the sheet's will and did calls wrap root's.
    EXPECT_EQ(screen.log, (Log { "sheet willDisappear", "root willAppear", "sheet didDisappear", "root didAppear" }));
    EXPECT_EQ(screen.root->modalViewController(), nullptr);
    EXPECT_EQ(screen.navigation->view()->superview(), screen.window.get());
    EXPECT_EQ(sheet->view()->superview(), nullptr);
}

TEST(ModalPresentation, APresenterThatIsAlreadyPresentingPresentsNothingMore)
{
    OnScreen screen;
    auto first = std::make_shared<Screen>("first", screen.log);
    auto second = std::make_shared<Screen>("second", screen.log);
    screen.root->presentModalViewController(first, false);
    // Root is already presenting first, so this call is ignored and second's view is never even
    // loaded.
    screen.root->presentModalViewController(second, false);
    EXPECT_EQ(screen.root->modalViewController(), first);
    EXPECT_FALSE(second->isViewLoaded());
}
