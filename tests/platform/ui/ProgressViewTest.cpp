/*
 * Checks that a bar-style progress view paints its tint over the left fraction of its frame given
 * by its progress, and that set progress values are clamped into 0 to 1.
 */
#include "platform/ui/ProgressView.hpp"
#include "platform/ui/Compositor.hpp"
#include "tests/platform/ui/TestImages.hpp"

#include <gtest/gtest.h>

using plat::Color;
using plat::ProgressView;

namespace {

TEST(ProgressView, FillsItsProgressFromTheLeftClampedToOne)
{
    auto bar = std::make_shared<ProgressView>(ProgressView::Style::Bar);
    bar->setFrame({ 0, 0, 100, 9 });
    bar->setProgressTintColor(Color::redColor());
    bar->setProgress(0.25);
    auto image = plat::Compositor::snapshot(*bar, 1);
    // At 0.25 of a 100-point-wide bar the first 25 columns are red, 25 × 9 = 225 pixels, and the
    // remaining 75 columns hold no red pixel at all.
    EXPECT_EQ(uitest::pixelsLike(image, { 0, 0, 25, 9 }, Color::redColor()), 25 * 9);
    EXPECT_EQ(uitest::pixelsLike(image, { 25, 0, 75, 9 }, Color::redColor()), 0);
    bar->setProgress(7);
    EXPECT_EQ(bar->progress(), 1);
    bar->setProgress(-1);
    EXPECT_EQ(bar->progress(), 0);
}

}
