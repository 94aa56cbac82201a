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
    lctest::VirtualClock clock;
};

// Where the inner bar lies in each style: its left edge, its full width and
// its middle row, and a point on the outline.
struct StyleGeometry {
    int style;
    plat::Rect frame;
    double barX, barWidth, midY;
    plat::Point outline;
    double minimum;
};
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
    int steps = 1;
    while (plat::RunLoop::main().timerCount() > 0 && steps < 100) {
        const float before = bar->displayProgress();
        clock.advance(0.014);
        EXPECT_EQ(bar->displayProgress(), before) << "a step came early";
        clock.advance(0.001);
        EXPECT_NEAR(bar->displayProgress(), before + 0.02, 1e-6);
        ++steps;
    }
    EXPECT_EQ(steps, 5);
    EXPECT_NEAR(bar->displayProgress(), 0.1, 1e-6);
    clock.advance(1);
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
    bar->setProgress(0.5f, true);
    EXPECT_EQ(plat::RunLoop::main().timerCount(), 1u);
    clock.advance(10);
    EXPECT_NEAR(bar->displayProgress(), 0.5, 0.02);
    EXPECT_LE(bar->displayProgress(), 0.5f + 0.02f);
    // A bar gone before its next step is left alone.
    bar->setProgress(0, false);
    bar->setProgress(1, true);
    bar.reset();
    clock.advance(1);
}

}
