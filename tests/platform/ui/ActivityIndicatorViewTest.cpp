/*
 * Drives an ActivityIndicatorView with a virtual clock. The spinner starts hidden, shows while
 * animating, advances its phase as time passes, freezes and hides when stopped, and resizes its
 * frame when its style changes.
 */
#include "platform/ui/ActivityIndicatorView.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

using plat::ActivityIndicatorView;

namespace {

TEST(ActivityIndicatorView, SpinsOnTheClockAndHidesWhenStopped)
{
    lctest::VirtualClock clock;
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorView::Style::WhiteLarge);
    EXPECT_EQ(spinner->frame().size, (plat::Size { 37, 37 }));
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    // Time moves only on advance. Half a second must yield phase 6, and the extra 1e-9 puts the
    // clock just past that step.
    clock.advance(0.5 + 1e-9);
    EXPECT_EQ(spinner->phase(), 6);
    spinner->stopAnimating();
    clock.advance(1);
    EXPECT_EQ(spinner->phase(), 6);
    EXPECT_TRUE(spinner->isHidden());

    // With hidesWhenStopped off, the stopped spinner shows again at once.
    spinner->setHidesWhenStopped(false);
    EXPECT_FALSE(spinner->isHidden());
    spinner->setActivityIndicatorViewStyle(ActivityIndicatorView::Style::Gray);
    EXPECT_EQ(spinner->frame().size, (plat::Size { 20, 20 }));
}

}
