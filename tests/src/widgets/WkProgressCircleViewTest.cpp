/*
 * Tests WkProgressCircleView: its 40-point square frame, clamping of progress, drawing of the ring
 * and wedge, and timer-driven stepping of displayProgress(). Animation and twirling add 0.02 at
 * once and then 0.02 on each 0.015-second timer step, with the virtual clock driving the main run
 * loop. The tests count pending timers to check that repeated calls, switching twirl off, leaving
 * the view tree and destruction each leave at most one step scheduled.
 */
#include "src/widgets/WkProgressCircleView.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/ui/Compositor.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Pixel = plat::Image::Pixel;
const Pixel kWhite { 255, 255, 255, 255 };

// Counts drawRect calls so a test can check that each step redraws once.
class CountingCircle : public WkProgressCircleView {
public:
    using WkProgressCircleView::WkProgressCircleView;
    void drawRect(plat::GraphicsContext& context, const plat::Rect& rect) override
    {
        ++draws;
        WkProgressCircleView::drawRect(context, rect);
    }
    int draws { 0 };
};

std::size_t pendingSteps()
{
    // Counts every timer on the main run loop, so the tests expect no other timers to be pending.
    return plat::RunLoop::main().timerCount();
}

bool isClear(const Pixel& pixel)
{
    return pixel.alpha == 0;
}

class WkProgressCircleViewTest : public ::testing::Test {
protected:
    lctest::VirtualClock clock;
};

TEST_F(WkProgressCircleViewTest, AlwaysFortyPointsSquare)
{
    WkProgressCircleView circle({ 73, 249, 60, 60 });
    // Only the size is forced; the origin (73, 249) is kept.
    EXPECT_EQ(circle.frame(), (plat::Rect { 73, 249, 40, 40 }));
    EXPECT_EQ(WkProgressCircleView().frame(), (plat::Rect { 0, 0, 40, 40 }));
    EXPECT_EQ(circle.backgroundColor(), plat::Color::clearColor());
    EXPECT_FALSE(circle.isOpaque());
    EXPECT_FALSE(circle.isUserInteractionEnabled());
    EXPECT_EQ(circle.progress(), 0);
    EXPECT_FALSE(circle.isTwirling());
}

TEST_F(WkProgressCircleViewTest, ClampsProgress)
{
    // Out-of-range values clamp to 0 or 1, and NaN is stored as 1.
    const std::pair<float, float> cases[] = {
        { 1.5f, 1.0f },
        { -0.2f, 0.0f },
        { 0.3f, 0.3f },
        { 1.0f, 1.0f },
        { std::numeric_limits<float>::quiet_NaN(), 1.0f },
    };
    WkProgressCircleView circle;
    for (const auto& [value, expected] : cases) {
        circle.setProgress(value);
        EXPECT_EQ(circle.progress(), expected) << value;
        EXPECT_EQ(circle.displayProgress(), expected) << value;
    }
}

TEST_F(WkProgressCircleViewTest, DrawsRingAndWedge)
{
    auto circle = std::make_shared<WkProgressCircleView>();
    circle->setProgress(-0.2f);
    plat::Image empty = plat::Compositor::snapshot(*circle, 1);
    // Pixels are read around the centre (20, 20): the ring passes (20, 3) and (36, 20), while (28,
    // 20) and (12, 20) lie inside it.
    EXPECT_EQ(empty.pixelAt(20, 3), kWhite);
    EXPECT_EQ(empty.pixelAt(36, 20), kWhite);
    EXPECT_TRUE(isClear(empty.pixelAt(28, 20)));
    EXPECT_TRUE(isClear(empty.pixelAt(12, 20)));
    EXPECT_TRUE(isClear(empty.pixelAt(0, 0)));

    circle->setProgress(0.5f);
    plat::Image half = plat::Compositor::snapshot(*circle, 1);
    // Half a turn fills the right half, so (28, 20) and (24, 10) are white and (12, 20) stays
    // clear.
    EXPECT_EQ(half.pixelAt(28, 20), kWhite);
    EXPECT_EQ(half.pixelAt(24, 10), kWhite);
    EXPECT_TRUE(isClear(half.pixelAt(12, 20)));
    // The gap between the wedge and the ring.
    EXPECT_TRUE(isClear(half.pixelAt(20, 6)));

    circle->setProgress(1.5f);
    plat::Image full = plat::Compositor::snapshot(*circle, 1);
    EXPECT_EQ(full.pixelAt(28, 20), kWhite);
    EXPECT_EQ(full.pixelAt(12, 20), kWhite);
    EXPECT_EQ(full.pixelAt(20, 30), kWhite);
    EXPECT_TRUE(isClear(full.pixelAt(20, 6)));
}

TEST_F(WkProgressCircleViewTest, AnimatesInStepsUpToTheTarget)
{
    auto circle = std::make_shared<CountingCircle>();
    // The first draw is flushed and the counter zeroed, so only step redraws are counted.
    circle->displayIfNeeded();
    circle->draws = 0;
    circle->setProgress(0.5f, true);
    EXPECT_NEAR(circle->displayProgress(), 0.02, 1e-6);
    circle->displayIfNeeded();
    int steps = 1;
    while (pendingSteps() > 0 && steps < 100) {
        float before = circle->displayProgress();
        clock.advance(0.014);
        EXPECT_EQ(circle->displayProgress(), before) << "a step came early";
        clock.advance(0.001);
        EXPECT_NEAR(circle->displayProgress(), before + 0.02, 1e-6);
        circle->displayIfNeeded();
        ++steps;
    }
    // 0.5 / 0.02 = 25 steps including the immediate one, each followed by exactly one draw.
    EXPECT_EQ(steps, 25);
    EXPECT_EQ(circle->draws, 25);
    EXPECT_NEAR(circle->displayProgress(), 0.5, 1e-5);
    plat::Image half = plat::Compositor::snapshot(*circle, 1);
    EXPECT_EQ(half.pixelAt(28, 20), kWhite);
    EXPECT_TRUE(isClear(half.pixelAt(12, 20)));

    // A lower target is stored but the wedge never shrinks by animation.
    circle->setProgress(0.2f, true);
    EXPECT_EQ(circle->progress(), 0.2f);
    EXPECT_NEAR(circle->displayProgress(), 0.5, 1e-5);
    EXPECT_EQ(pendingSteps(), 0u);
    circle->setProgress(0.2f);
    // Without animation the lower value shows at once.
    EXPECT_EQ(circle->displayProgress(), 0.2f);
}

TEST_F(WkProgressCircleViewTest, RepeatedTargetsRunOneAnimation)
{
    auto circle = std::make_shared<WkProgressCircleView>();
    circle->setProgress(0.5f, true);
    circle->setProgress(0.6f, true);
    circle->setProgress(0.6f, true);
    // Three immediate steps, then one chain of steps.
    EXPECT_NEAR(circle->displayProgress(), 0.06, 1e-6);
    clock.advance(0.015 * 5 + 0.001);
    EXPECT_NEAR(circle->displayProgress(), 0.16, 1e-5);
    clock.advance(1);
    EXPECT_NEAR(circle->displayProgress(), 0.6, 0.02);
    EXPECT_EQ(pendingSteps(), 0u);
}

TEST_F(WkProgressCircleViewTest, TwirlsOneLoopUntilSwitchedOff)
{
    auto circle = std::make_shared<WkProgressCircleView>();
    circle->setProgress(0.75f);
    circle->setTwirlMode(true);
    // A second call does not start a second chain: ten periods after the immediate step give 0.02
    // + 0.20 = 0.22.
    circle->setTwirlMode(true);
    EXPECT_TRUE(circle->isTwirling());
    EXPECT_NEAR(circle->displayProgress(), 0.02, 1e-6);
    clock.advance(0.015 * 10 + 0.001);
    EXPECT_NEAR(circle->displayProgress(), 0.22, 1e-5);

    // A quarter wedge: at 0.25 of a turn it covers three to six o'clock.
    clock.advance(0.015 * 2 + 0.001);
    // A redraw is requested so the snapshot follows the stepped value.
    circle->setNeedsDisplay();
    plat::Image quarter = plat::Compositor::snapshot(*circle, 1);
    EXPECT_NEAR(circle->displayProgress(), 0.26, 1e-5);
    EXPECT_EQ(quarter.pixelAt(26, 26), kWhite);
    EXPECT_TRUE(isClear(quarter.pixelAt(26, 13)));
    EXPECT_TRUE(isClear(quarter.pixelAt(13, 26)));

    // Switched off again and on again: still one loop.
    circle->setTwirlMode(false);
    circle->setTwirlMode(true);
    clock.advance(0.015 * 10 + 0.001);
    // Turning twirl on again restarts from 0.02, so the same ten periods give 0.22 again.
    EXPECT_NEAR(circle->displayProgress(), 0.22, 1e-5);

    circle->setTwirlMode(false);
    EXPECT_FALSE(circle->isTwirling());
    // Leaving twirl mode shows the stored progress again and cancels the timer.
    EXPECT_EQ(circle->displayProgress(), 0.75f);
    EXPECT_EQ(pendingSteps(), 0u);
    clock.advance(1);
    EXPECT_EQ(circle->displayProgress(), 0.75f);
}

TEST_F(WkProgressCircleViewTest, SettingProgressEndsTheTwirl)
{
    auto circle = std::make_shared<WkProgressCircleView>();
    circle->setTwirlMode(true);
    circle->setProgress(0.4f);
    // A plain setProgress leaves twirl mode and cancels its timer; twirling again starts at 0.02,
    // reaching 0.1 after four periods.
    EXPECT_FALSE(circle->isTwirling());
    EXPECT_EQ(pendingSteps(), 0u);
    circle->setTwirlMode(true);
    clock.advance(0.015 * 4 + 0.001);
    EXPECT_NEAR(circle->displayProgress(), 0.1, 1e-5);
}

TEST_F(WkProgressCircleViewTest, LeavesNoStepBehindOffScreen)
{
    auto parent = std::make_shared<plat::View>(plat::Rect { 0, 0, 320, 480 });
    auto circle = std::make_shared<WkProgressCircleView>(plat::Rect { 73, 249, 60, 60 });
    parent->addSubview(circle);
    circle->setTwirlMode(true);
    clock.advance(0.015 * 3 + 0.001);
    circle->removeFromSuperview();
    // Leaving the view tree cancels the step timer and freezes the drawn value.
    EXPECT_EQ(pendingSteps(), 0u);
    float shown = circle->displayProgress();
    clock.advance(1);
    EXPECT_EQ(circle->displayProgress(), shown);

    // Shown again, it turns again, in one loop.
    parent->addSubview(circle);
    clock.advance(0.015 * 5 + 0.001);
    // Re-adding the view gives one immediate step plus five timed ones, six steps of 0.02.
    EXPECT_NEAR(circle->displayProgress(), shown + 0.02 * 6, 1e-5);

    // A view dropped while twirling leaves nothing scheduled.
    circle->removeFromSuperview();
    auto loose = std::make_shared<WkProgressCircleView>();
    loose->setTwirlMode(true);
    // A circle in no view still schedules its timer, and destroying it removes that timer.
    EXPECT_EQ(pendingSteps(), 1u);
    loose.reset();
    EXPECT_EQ(pendingSteps(), 0u);
}

}
