/*
 * Tests WkProgressBarView's drawing in each style, the clamping of progress to 0..1, and its
 * animation. Animation shows one step of 0.02 at once and then one step every 0.015 seconds from a
 * main run-loop timer, which the virtual clock drives. progress() holds the target, while
 * displayProgress() holds what is drawn. A last test snapshots a WkProgressAlertView shown over a
 * key window.
 */
#include "src/widgets/WkProgressBarView.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/ui/Compositor.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace {

using Pixel = plat::Image::Pixel;
const Pixel kWhite { 255, 255, 255, 255 };

bool isClear(const Pixel& pixel)
{
    return pixel.alpha == 0;
}

class WkProgressBarViewTest : public ::testing::Test {
protected:
    // Time moves only through clock.advance, so timer steps fire exactly when a test asks.
    lctest::VirtualClock clock;
};

// Where the inner bar lies in each style: its left edge, its full width and
// its middle row, and a point on the outline.
struct StyleGeometry {
    // The value handed to the bar's constructor.
    int style;
    // The frame the style is expected to give the bar on its own.
    plat::Rect frame;
    double barX, barWidth, midY;
    plat::Point outline;
    // The fraction of barWidth still filled however small the progress: style 0 ends at 5 + 200 *
    // 0.08 = 21, so x 18 is white and x 24 clear.
    double minimum;
};
// Style 7 is expected to draw with the same geometry as style 1.
const StyleGeometry kStyles[] = {
    { 0, { 0, 0, 210, 20 }, 5, 200, 10, { 105, 2 }, 0.08 },
    { 1, { 0, 0, 180, 42 }, 10, 160, 21, { 90, 4 }, 0.17 },
    { 7, { 0, 0, 180, 42 }, 10, 160, 21, { 90, 4 }, 0.17 },
};

TEST_F(WkProgressBarViewTest, DrawsOutlineMinimumAndFullBarInEachStyle)
{
    for (const auto& geometry : kStyles) {
        SCOPED_TRACE(geometry.style);
        auto bar = std::make_shared<WkProgressBarView>(geometry.style);
        EXPECT_EQ(bar->frame(), geometry.frame);
        EXPECT_EQ(bar->progress(), 0);
        const int y = int(geometry.midY);
        const int x = int(geometry.outline.x), outlineY = int(geometry.outline.y);

        plat::Image empty = plat::Compositor::snapshot(*bar, 1);
        EXPECT_EQ(empty.pixelAt(x, outlineY), kWhite);
        for (double fraction : { 0.02, 0.5, 0.98 })
            EXPECT_TRUE(isClear(empty.pixelAt(int(geometry.barX + geometry.barWidth * fraction), y))) << fraction;

        // A sliver still shows the style's minimum width.
        bar->setProgress(0.01f);
        plat::Image sliver = plat::Compositor::snapshot(*bar, 1);
        const double minimumEnd = geometry.barX + geometry.barWidth * geometry.minimum;
        EXPECT_EQ(sliver.pixelAt(int(minimumEnd) - 3, y), kWhite);
        EXPECT_TRUE(isClear(sliver.pixelAt(int(minimumEnd) + 3, y)));

        bar->setProgress(2);
        // A value of 2 is stored as 1, and -1 below as 0.
        EXPECT_EQ(bar->progress(), 1);
        plat::Image full = plat::Compositor::snapshot(*bar, 1);
        EXPECT_EQ(full.pixelAt(int(geometry.barX + geometry.barWidth) - 3, y), kWhite);
        EXPECT_EQ(full.pixelAt(int(geometry.barX + geometry.barWidth / 2), y), kWhite);

        bar->setProgress(-1);
        EXPECT_EQ(bar->progress(), 0);
        plat::Image emptied = plat::Compositor::snapshot(*bar, 1);
        EXPECT_TRUE(isClear(emptied.pixelAt(int(geometry.barX + geometry.barWidth / 2), y)));
        EXPECT_EQ(emptied.pixelAt(x, outlineY), kWhite);
    }
}

TEST_F(WkProgressBarViewTest, AnimatesInStepsAndStopsAtTheTarget)
{
    auto bar = std::make_shared<WkProgressBarView>(0);
    bar->setProgress(0.1f, true);
    EXPECT_EQ(bar->progress(), 0.1f);
    EXPECT_NEAR(bar->displayProgress(), 0.02, 1e-6);
    // The immediate step counts as the first, so reaching 0.1 takes 0.1 / 0.02 = 5 steps; the loop
    // ends when the timer stops, and the 100 limit guards against one that never does.
    int steps = 1;
    while (plat::RunLoop::main().timerCount() > 0 && steps < 100) {
        const float before = bar->displayProgress();
        clock.advance(0.014);
        // 0.014 seconds after a step nothing has changed; the next millisecond completes the
        // 0.015-second period.
        EXPECT_EQ(bar->displayProgress(), before) << "a step came early";
        clock.advance(0.001);
        EXPECT_NEAR(bar->displayProgress(), before + 0.02, 1e-6);
        ++steps;
    }
    EXPECT_EQ(steps, 5);
    EXPECT_NEAR(bar->displayProgress(), 0.1, 1e-6);
    clock.advance(1);
    // Once the target is reached no further step comes.
    EXPECT_NEAR(bar->displayProgress(), 0.1, 1e-6);

    // Towards a smaller value the drawn value snaps down at once.
    bar->setProgress(0.04f, true);
    EXPECT_EQ(bar->displayProgress(), 0.04f);
    EXPECT_EQ(plat::RunLoop::main().timerCount(), 0u);
}

TEST_F(WkProgressBarViewTest, AFreshTargetReplacesTheRunningSteps)
{
    auto bar = std::make_shared<WkProgressBarView>(1);
    bar->setProgress(1, true);
    clock.advance(0.015);
    // By now two steps show 0.04; the new target replaces the running timer instead of adding one.
    bar->setProgress(0.5f, true);
    EXPECT_EQ(plat::RunLoop::main().timerCount(), 1u);
    clock.advance(10);
    EXPECT_NEAR(bar->displayProgress(), 0.5, 0.02);
    // Steps never pass the target by more than one step of 0.02.
    EXPECT_LE(bar->displayProgress(), 0.5f + 0.02f);
    // A bar gone before its next step is left alone.
    bar->setProgress(0, false);
    bar->setProgress(1, true);
    bar.reset();
    // The bar is destroyed while a step is pending; the test expects the pending timer not to
    // reach it.
    clock.advance(1);
}

}

#include "src/widgets/WkProgressAlertView.hpp"

#include "platform/ui/Application.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/Window.hpp"

namespace {

// The application is shared, so its key window is put back at the end.
TEST(WkProgressAlertViewTest, ShowsDarkPanelLabelAndBarOverTheHiddenBackground)
{
    auto& application = plat::Application::sharedApplication();
    auto previousKey = application.keyWindow();
    auto window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 480, 320 });
    window->setBackgroundColor(plat::Color::whiteColor());
    window->makeKeyAndVisible();

    auto alert = std::make_shared<WkProgressAlertView>("Uploading");
    EXPECT_EQ(alert->label()->text(), "Uploading");
    // The label and bar frames are fixed inside the alert, and the bar's 210x20 matches style 0.
    EXPECT_EQ(alert->label()->frame(), (plat::Rect { 20, 10, 245, 25 }));
    EXPECT_EQ(alert->progressBar()->frame(), (plat::Rect { 37, 42, 210, 20 }));
    alert->progressBar()->setProgress(0.5f);
    alert->show();
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->superview(), window.get());
    EXPECT_TRUE(alert->backgroundImageView()->isHidden());
    EXPECT_EQ(alert->progressBar()->superview(), alert.get());
    EXPECT_EQ(alert->label()->superview(), alert.get());

    // The snapshot is converted to RGBA so that pixels compare field by field.
    const plat::Image image = plat::Compositor::snapshot(*window, 1).convertedTo(plat::PixelLayout::RGBA);
    const plat::Rect box = alert->frame();
    // Reads a pixel at an offset from the alert's top-left corner in the window.
    auto at = [&](double x, double y) { return image.pixelAt(int(box.x() + x), int(box.y() + y)); };
    // The dark panel, not the platform's blue one, inset 6 at the sides.
    const Pixel panel = at(12, 70);
    EXPECT_LT(panel.red, 70);
    EXPECT_NEAR(panel.blue, panel.red, 4);
    // Beside the panel, the window behind, dimmed as under any alert.
    EXPECT_EQ(at(2, 40), at(-20, 40));
    // The alert's first 6 points show the window through, so x 2 inside the alert equals x -20
    // outside it; white dimmed gives 255 * (1 - kModalDimmingAlpha).
    EXPECT_NEAR(at(-20, 40).red, 255 * (1 - plat::Window::kModalDimmingAlpha), 1);
    // The label's white letters and the bar's outline and fill.
    int letters = 0;
    for (int x = 20; x < 265; ++x)
        letters += at(x, 22) == kWhite;
    EXPECT_GT(letters, 5);
    // This is style 0's outline point (105, 2) moved by the bar's origin (37, 42).
    EXPECT_EQ(at(37 + 105, 42 + 2), kWhite);
    EXPECT_EQ(at(37 + 60, 52), kWhite);
    // At half progress style 0 fills up to x 5 + 200 * 0.5 = 105, so x 60 is white and x 160 shows
    // the dark panel.
    EXPECT_LT(at(37 + 160, 52).red, 100);

    alert->hide();
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(alert->superview(), nullptr);
    application.setKeyWindow(previousKey);
}

}
