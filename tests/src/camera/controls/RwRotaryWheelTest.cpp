/*
 * Exercises RwRotaryWheel inside a 480 by 320 window under a virtual clock, with a WheelListener
 * recording every value the wheel reports. A wheel is built with a section count. It is then
 * turned either by setting its container's rotation and calling endTracking directly, or by
 * injected touches. Results are checked through the reported values, currentValue, the container's
 * angle and each segment's alpha. In both clove tables below, each clove is 2π/n wide and clove i
 * is centred on −i·2π/n, wrapped into (−π, π].
 */
#include "src/camera/controls/RwRotaryWheel.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/ViewAnimation.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using plat::Point;

class WheelListener : public RwRotaryProtocol {
public:
    // Called once at construction with section 0 and once after every lift, including a lift that
    // keeps the value.
    void wheelDidChangeValue(int value) override { values.push_back(value); }
    std::vector<int> values;
};

// A rotation by θ has a = cos θ and b = sin θ, so atan2(b, a) returns θ in (−π, π]; a snap to the
// half turn may read back as π or −π.
double containerAngle(const RwRotaryWheel& wheel)
{
    const plat::AffineTransform turned = wheel.container()->transform();
    return std::atan2(turned.b, turned.a);
}

struct WheelFixture : ::testing::Test {
    lctest::VirtualClock clock;
    std::shared_ptr<WheelListener> listener = std::make_shared<WheelListener>();
    std::shared_ptr<plat::Window> window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 480, 320 });
    plat::TouchInjector fingers { *window };

    // The wheel is 200 by 200 at the window origin, so its centre is (100, 100) in window points;
    // it must be in the window for injected touches to reach it.
    std::shared_ptr<RwRotaryWheel> makeWheel(int sections)
    {
        auto wheel = std::make_shared<RwRotaryWheel>(plat::Rect { 0, 0, 200, 200 }, listener, sections);
        window->addSubview(wheel);
        return wheel;
    }
    // Turns the container to `angle` as a drag would, then lifts.
    void liftAt(RwRotaryWheel& wheel, double angle)
    {
        wheel.container()->setTransform(plat::AffineTransform::makeRotation(angle));
        // endTracking gets a null touch and event here; the snap works from the container's
        // transform alone.
        wheel.endTracking(nullptr, nullptr);
    }
};

}

TEST_F(WheelFixture, BuildsSegmentsAndTellsSectionZeroAtOnce)
{
    plat::LogCapture log;
    auto wheel = makeWheel(8);
    EXPECT_EQ(listener->values, (std::vector<int> { 0 }));
    // The logged line is clove 4's minimum, middle and maximum for eight sections: each clove is
    // 0.785398 wide, so the middle is π, and the maximum π + 0.392699 wraps past π to −2.748894.
    EXPECT_TRUE(log.contains("cl is 4 | 2.748894, 3.141593, -2.748894"));
    ASSERT_EQ(wheel->container()->subviews().size(), 8u);
    for (int section = 0; section < 8; ++section) {
        auto segment = wheel->getCloveByValue(section);
        ASSERT_TRUE(segment);
        // Each segment is anchored at its right-edge midpoint on the wheel's centre, so every
        // segment fans out from the centre and is rotated about it; only the current section is at
        // full alpha.
        EXPECT_EQ(segment->layer()->anchorPoint(), (Point { 1.0, 0.5 }));
        EXPECT_EQ(segment->layer()->position(), (Point { 100, 100 }));
        EXPECT_DOUBLE_EQ(segment->alpha(), section == 0 ? 1.0 : 0.6);
        EXPECT_EQ(segment->subviews().front()->frame(), (plat::Rect { 12, 15, 40, 40 }));
    }
    // A value one past the last section finds no segment.
    EXPECT_EQ(wheel->getCloveByValue(8), nullptr);
    // Section 0 points left from the centre; section 2 a quarter turn on, up.
    auto up = wheel->getCloveByValue(2);
    // The left edge's midpoint is the segment's outer tip; in wheel coordinates it lies straight
    // above the centre for section 2.
    Point tip = up->convertPointToView({ 0, up->bounds().height() / 2 }, wheel.get());
    EXPECT_NEAR(tip.x, 100, 1e-3);
    EXPECT_LT(tip.y, 100);
}

TEST_F(WheelFixture, CloveTablesForEvenAndOddWheels)
{
    struct Row {
        float minimum, middle, maximum;
    };
    // For eight sections clove i is centred on −0.7854·i; clove 4, centred on π, straddles the
    // half turn, so its minimum 2.7489 is above its maximum −2.7489.
    const Row eight[] = {
        { -0.3927f, 0, 0.3927f },
        { -1.1781f, -0.7854f, -0.3927f },
        { -1.9635f, -1.5708f, -1.1781f },
        { -2.7489f, -2.3562f, -1.9635f },
        { 2.7489f, 3.1416f, -2.7489f },
        { 1.9635f, 2.3562f, 2.7489f },
        { 1.1781f, 1.5708f, 1.9635f },
        { 0.3927f, 0.7854f, 1.1781f },
    };
    auto wheel = makeWheel(8);
    ASSERT_EQ(wheel->cloves().size(), 8u);
    for (int i = 0; i < 8; ++i) {
        const RwClove& clove = *wheel->cloves()[std::size_t(i)];
        EXPECT_EQ(clove.value(), i);
        EXPECT_NEAR(clove.minValue(), eight[i].minimum, 1e-4) << i;
        EXPECT_NEAR(clove.midValue(), eight[i].middle, 1e-4) << i;
        EXPECT_NEAR(clove.maxValue(), eight[i].maximum, 1e-4) << i;
    }

    // For five sections each clove is 2π/5 = 1.2566 wide; clove 3's middle, −3.7699, wraps to
    // 2.5133.
    const float fiveMiddles[] = { 0, -1.2566f, -2.5133f, 2.5133f, 1.2566f };
    auto five = makeWheel(5);
    ASSERT_EQ(five->cloves().size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const RwClove& clove = *five->cloves()[std::size_t(i)];
        EXPECT_NEAR(clove.midValue(), fiveMiddles[i], 1e-4) << i;
        EXPECT_NEAR(clove.maxValue() - clove.minValue(), 1.2566f, 1e-4) << i;
    }
    // No clove of an odd wheel straddles the half turn.
    EXPECT_NEAR(five->cloves()[2]->minValue(), -std::numbers::pi, 1e-6);
    // Clove 2's minimum is −2.5133 − 0.6283 = −π, and clove 3 ends at π, so the half turn is the
    // edge between them.
    EXPECT_NEAR(five->cloves()[3]->maxValue(), std::numbers::pi, 1e-6);
}

TEST_F(WheelFixture, LiftingSnapsToTheSectionAndReportsIt)
{
    struct Case {
        double angle;
        int section;
        double snapped;
    };
    // −0.9 lies in clove 1 (−1.1781 to −0.3927) and snaps to its middle, −0.7854. 1.745 lies in
    // clove 6 and snaps to π/2. Both 3.0 and −3.0 fall in the straddling clove 4 and snap to the
    // half turn.
    const Case cases[] = {
        { -0.9, 1, -0.7854 },
        { 1.745, 6, 1.5708 },
        { 3.0, 4, std::numbers::pi },
        { -3.0, 4, -std::numbers::pi },
        { 0.1, 0, 0 },
    };
    for (const Case& item : cases) {
        // A fresh wheel for each case keeps the previous value from carrying over; clearing drops
        // the 0 reported at construction.
        auto wheel = makeWheel(8);
        listener->values.clear();
        liftAt(*wheel, item.angle);
        EXPECT_EQ(listener->values, (std::vector<int> { item.section })) << item.angle;
        EXPECT_EQ(wheel->currentValue(), item.section);
        // Compared by magnitude, since a snap to the half turn can read back with either sign.
        EXPECT_NEAR(std::fabs(containerAngle(*wheel)), std::fabs(item.snapped), 1e-4) << item.angle;
        EXPECT_DOUBLE_EQ(wheel->getCloveByValue(item.section)->alpha(), 1.0);
    }
}

TEST_F(WheelFixture, TheSnapTakesAFifthOfASecond)
{
    auto wheel = makeWheel(8);
    liftAt(*wheel, -0.9);
    // The snap is one view animation: still running after 0.19 s of waiting and finished by 0.21
    // s.
    EXPECT_EQ(plat::ViewAnimation::runningCount(), 1u);
    fingers.wait(0.19);
    EXPECT_EQ(plat::ViewAnimation::runningCount(), 1u);
    fingers.wait(0.02);
    EXPECT_EQ(plat::ViewAnimation::runningCount(), 0u);
}

TEST_F(WheelFixture, ALiftExactlyOnABoundaryKeepsTheValueAndStillReports)
{
    // A four-section wheel's boundary at -pi/4 is exact in single precision.
    auto wheel = makeWheel(4);
    // In a four-section wheel each clove is π/2 wide, and clove 1 is centred on −π/2.
    liftAt(*wheel, -0.9); // section 1 runs from -2.356 to -0.785
    ASSERT_EQ(wheel->currentValue(), 1);
    listener->values.clear();
    const double half = std::sqrt(0.5);
    // a = √0.5 and b = −√0.5 is a rotation by exactly −π/4, clove 1's upper edge; the lift reports
    // 1 once and leaves the container there instead of moving it to −π/2.
    wheel->container()->setTransform({ half, -half, half, half, 0, 0 });
    wheel->endTracking(nullptr, nullptr);
    EXPECT_EQ(listener->values, (std::vector<int> { 1 }));
    EXPECT_EQ(wheel->currentValue(), 1);
    EXPECT_NEAR(containerAngle(*wheel), -std::numbers::pi / 4, 1e-6);
}

TEST_F(WheelFixture, OnlyTouchesOnTheRingTurnTheWheel)
{
    struct Case {
        Point point;
        bool accepted;
    };
    const double diagonal = std::sqrt(0.5);
    // A touch is accepted only at a distance of 40 to 100 points from the centre (100, 100), both
    // ends included. An accepted touch dims section 0 from 1.0 to 0.6; a rejected one logs
    // "ignoring tap (".
    const Case cases[] = {
        { { 100, 0 }, true }, // exactly 100 points up
        { { 100, 60 }, true }, // exactly 40
        { { 100 + 100.1 * diagonal, 100 + 100.1 * diagonal }, false },
        { { 100, 59.9 }, true }, // 40.1
        { { 100, 60.1 }, false }, // 39.9
    };
    for (const Case& item : cases) {
        auto wheel = makeWheel(8);
        plat::LogCapture log;
        fingers.touchDown(0, item.point);
        EXPECT_DOUBLE_EQ(wheel->getCloveByValue(0)->alpha(), item.accepted ? 0.6 : 1.0) << item.point.x << "," << item.point.y;
        EXPECT_EQ(log.contains("ignoring tap ("), !item.accepted);
        fingers.touchUp(0);
        // Waiting lets the lift's snap finish before this wheel is removed and the next one is
        // built.
        fingers.wait(1);
        wheel->removeFromSuperview();
    }
}

TEST_F(WheelFixture, DraggingTurnsTheContainerWithTheFinger)
{
    auto wheel = makeWheel(8);
    listener->values.clear();
    // From the left of the centre a quarter turn clockwise, to the top.
    fingers.touchDown(0, { 30, 100 });
    // The touch went down at (30, 100), 70 points left of the centre. The drag then ends straight
    // above the centre, a quarter turn that leaves the container at π/2.
    fingers.touchMove(0, { 30, 90 });
    fingers.touchMove(0, { 100, 30 });
    EXPECT_NEAR(containerAngle(*wheel), std::numbers::pi / 2, 1e-6);
    plat::LogCapture log;
    // (100, 95) is 5 points from the centre, inside the 40-point hole; the drag logs it but keeps
    // turning, and returning to the top restores the angle.
    fingers.touchMove(0, { 100, 95 }); // across the middle: noted, still turning
    EXPECT_TRUE(log.contains("drag path too close to the center"));
    fingers.touchMove(0, { 100, 30 });
    fingers.touchUp(0, { 100, 30 });
    // π/2 is clove 6's middle, so the lift reports 6 alone, since the construction's 0 was
    // cleared.
    EXPECT_EQ(listener->values, (std::vector<int> { 6 }));
}
