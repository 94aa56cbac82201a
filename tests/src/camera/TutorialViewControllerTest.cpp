/*
 * Tests the tutorial screen, which shows four full-screen pictures side by side in a paging scroll
 * view with a page control and a cancel button. The fixture presents the tutorial without
 * animation from a root controller in a 480×320 key window. Touches are injected through a
 * TouchInjector, and time is stepped on a VirtualClock. While a tap on the page control is moving
 * the pages, pageControlBeingUsed stops scroll offsets from changing the dot. A drag or the end of
 * deceleration clears it. Cancelling stores "off" under firstLaunch and dismisses the screen.
 */
#include "src/camera/TutorialViewController.hpp"

#include "platform/core/UserDefaults.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/PageControl.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace {

class TutorialViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application runs without the status bar; the tutorial fills the screen.
        plat::Application::sharedApplication().setStatusBarHidden(true);
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // Presenting without animation puts the tutorial on screen as soon as SetUp returns.
        root->presentViewController(tutorial, false);
    }

    // Moves time forward in 20 ms steps and runs the main run loop once per step, so animations
    // and scroll deceleration play out. The default of 2 seconds is 100 steps.
    void settle(double seconds = 2)
    {
        for (double passed = 0; passed < seconds; passed += 0.02) {
            clock.advance(0.02);
            plat::RunLoop::main().runOnce();
        }
    }

    int page() const { return tutorial->pageControl()->currentPage(); }

    lctest::VirtualClock clock;
    std::shared_ptr<plat::Window> window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 480, 320 });
    std::shared_ptr<plat::ViewController> root = std::make_shared<plat::ViewController>();
    std::shared_ptr<TutorialViewController> tutorial = std::make_shared<TutorialViewController>();
    // Touches are injected into the window, so they reach whichever view is under the given point.
    plat::TouchInjector finger { *window };
};

}

TEST_F(TutorialViewControllerTest, FourPicturesSideBySideWithTheCancelButtonOnTheFirst)
{
    auto& scroll = *tutorial->scrollview();
    // Four pages of 480 points make 1920 points of width at the full 320 height.
    EXPECT_EQ(scroll.contentSize(), (plat::Size { 1920, 320 }));
    EXPECT_TRUE(scroll.isPagingEnabled());
    int pictures = 0;
    for (const auto& subview : scroll.subviews()) {
        auto picture = std::dynamic_pointer_cast<plat::ImageView>(subview);
        // Only image views other than the cancel button's picture count as pages.
        if (!picture || picture == tutorial->cancelButtonImage())
            continue;
        EXPECT_EQ(picture->frame(), (plat::Rect { pictures * 480.0, 0, 480, 320 }));
        EXPECT_FALSE(picture->image().isEmpty()) << "tutorial picture " << pictures + 1;
        ++pictures;
    }
    EXPECT_EQ(pictures, 4);
    EXPECT_EQ(tutorial->pageControl()->numberOfPages(), 4);
    EXPECT_EQ(tutorial->cancelButton()->superview(), &scroll);
    EXPECT_EQ(tutorial->cancelButton()->frame(), (plat::Rect { 0, 0, 106, 45 }));
    EXPECT_EQ(tutorial->cancelButtonImage()->frame(), (plat::Rect { 3, 3, 22, 22 }));
    EXPECT_EQ(scroll.subviews().back(), tutorial->cancelButton()) << "the button above its picture";
    EXPECT_TRUE(tutorial->shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation::LandscapeLeft));
    EXPECT_TRUE(tutorial->shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation::LandscapeRight));
    EXPECT_FALSE(tutorial->shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation::Portrait));
}

TEST_F(TutorialViewControllerTest, TheDotChangesWhenTheNextPageCoversHalfTheScreen)
{
    // The dot moves once half of the next page is in view. Offset 240 is half of 480 and gives
    // page 1, 720 = 480 + 240 gives page 2, and 1440 = 3 × 480 gives page 3.
    const std::pair<double, int> cases[] = { { 0, 0 }, { 239, 0 }, { 240, 1 }, { 719, 1 }, { 720, 2 }, { 1440, 3 } };
    for (const auto& [offset, expected] : cases) {
        tutorial->scrollview()->setContentOffset({ offset, 0 });
        EXPECT_EQ(page(), expected) << offset;
    }

    // A real drag past the middle settles on the next page.
    tutorial->scrollview()->setContentOffset({ 0, 0 });
    // A 300-point drag to the left passes the 240-point middle, so paging settles on offset 480.
    finger.drag({ 400, 160 }, { 100, 160 });
    settle();
    EXPECT_EQ(tutorial->scrollview()->contentOffset().x, 480);
    EXPECT_EQ(page(), 1);
}

TEST_F(TutorialViewControllerTest, ScrollingStartedByThePageControlLeavesItAloneUntilTheNextDrag)
{
    // A tap right of the dots' middle goes one page on.
    finger.tap({ 400, 290 });
    EXPECT_EQ(page(), 1);
    EXPECT_TRUE(tutorial->pageControlBeingUsed());
    EXPECT_EQ(tutorial->scrollview()->contentOffset().x, 480);
    settle();
    // Meanwhile scrolling does not move the dot.
    tutorial->scrollview()->setContentOffset({ 1440, 0 });
    EXPECT_EQ(page(), 1);

    // This drag clears the flag. The content moves back 300 points from 1440 to 1140, which is
    // 2.375 pages, so it settles on page 2 at 960.
    finger.drag({ 100, 160 }, { 400, 160 });
    EXPECT_FALSE(tutorial->pageControlBeingUsed());
    settle();
    EXPECT_EQ(page(), 2);

    finger.tap({ 100, 290 });
    EXPECT_EQ(page(), 1);
    EXPECT_TRUE(tutorial->pageControlBeingUsed());
    // The end of deceleration clears the flag as well as a drag does.
    tutorial->scrollViewDidEndDecelerating(*tutorial->scrollview());
    EXPECT_FALSE(tutorial->pageControlBeingUsed());
}

TEST_F(TutorialViewControllerTest, CancellingStoresOffAndCloses)
{
    EXPECT_TRUE(plat::UserDefaults::standardUserDefaults().objectForKey("firstLaunch").isNull());
    // The point (50, 20) lies inside the cancel button's frame {0, 0, 106, 45} on the first page.
    finger.tap({ 50, 20 });
    EXPECT_EQ(plat::UserDefaults::standardUserDefaults().stringForKey("firstLaunch"), "off");
    settle();
    // Waiting lets the dismissal finish, after which the root presents nothing.
    EXPECT_FALSE(root->presentedViewController());
}
