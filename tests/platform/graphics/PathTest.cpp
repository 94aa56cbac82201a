/*
 * Checks Path geometry: arcs and their direction flag, the sweep arithmetic, corner rounding with
 * addArcToPoint and cornerArc, the ready-made rect, rounded-rect and oval shapes, and hit testing
 * with the nonzero and even-odd rules. The helper expectNear compares rectangles field by field
 * within a tolerance. The bounding-box checks use 1e-3 because they allow for curve approximation.
 */
#include "platform/graphics/Path.hpp"

#include <gtest/gtest.h>

#include <numbers>

using plat::Path;
using plat::Point;
using plat::Rect;

namespace {

constexpr double kPi = std::numbers::pi;

void expectNear(const Rect& actual, const Rect& expected, double tolerance = 1e-6)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

}

TEST(Path, ArcDirectionFlagPicksTheHalfOfTheCircle)
{
    // Flag 0 sweeps increasing angles: from 0 to π through π/2, which is
    // below the centre on the y-down screen; flag 1 goes the other way.
    Path increasing;
    increasing.addArc({ 50, 50 }, 10, 0, kPi, false);
    // Radius 10 about (50, 50): the increasing sweep passes (50, 60), so the box spans y 50 to 60.
    // The decreasing sweep passes (50, 40), spanning y 40 to 50.
    expectNear(increasing.boundingBox(), { 40, 50, 20, 10 }, 1e-3);
    Path decreasing;
    decreasing.addArc({ 50, 50 }, 10, 0, kPi, true);
    expectNear(decreasing.boundingBox(), { 40, 40, 20, 10 }, 1e-3);
    ASSERT_TRUE(decreasing.currentPoint());
    // The arc ends at angle π, which is (50 − 10, 50) = (40, 50).
    EXPECT_NEAR(decreasing.currentPoint()->x, 40, 1e-9);
    EXPECT_NEAR(decreasing.currentPoint()->y, 50, 1e-9);
}

TEST(Path, ArcSweepsWrapAndStopAtOneTurn)
{
    struct Case {
        double start, end;
        bool clockwise;
        double sweep;
    };
    // A clockwise flag gives negative sweeps. For 0 → π/2 clockwise, π/2 − 2π = −3π/2. Sweeps past
    // a full turn stop at ±2π, as 5π becomes 2π, and equal angles sweep nothing.
    const Case cases[] = {
        { 0, kPi / 2, false, kPi / 2 },
        { 0, kPi / 2, true, -3 * kPi / 2 },
        { kPi / 2, 0, false, 3 * kPi / 2 },
        { 1, 1, false, 0 },
        { 0, 5 * kPi, false, 2 * kPi },
        { 0, -5 * kPi, true, -2 * kPi },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Path::arcSweep(c.start, c.end, c.clockwise), c.sweep, 1e-12) << c.start << " → " << c.end;
}

TEST(Path, ArcFromACurrentPointJoinsItWithALine)
{
    Path path;
    path.moveTo({ 0, 0 });
    // The arc starts at angle π on the circle about (50, 0), which is (40, 0). Because a current
    // point exists, element 1 is a line to (40, 0) before the curve.
    path.addArc({ 50, 0 }, 10, kPi, 0, false);
    ASSERT_GE(path.elements().size(), 3u);
    EXPECT_EQ(path.elements()[1].type, Path::ElementType::AddLineToPoint);
    EXPECT_NEAR(path.elements()[1].points[0].x, 40, 1e-9);
}

TEST(Path, ArcToPointRoundsTheCornerTangentToBothLines)
{
    Path path;
    path.moveTo({ 0, 0 });
    // At a right-angle corner (100, 0) with radius 10, the tangent points are 10 from the corner,
    // at (90, 0) and (100, 10).
    path.addArcToPoint({ 100, 0 }, { 100, 100 }, 10);
    // Straight to where the arc starts, then round to the second line.
    EXPECT_EQ(path.elements()[1], (Path::Element { Path::ElementType::AddLineToPoint, { Point { 90, 0 } } }));
    ASSERT_TRUE(path.currentPoint());
    EXPECT_NEAR(path.currentPoint()->x, 100, 1e-9);
    EXPECT_NEAR(path.currentPoint()->y, 10, 1e-9);
    // The arc bulges towards the corner, as far as the circle about (90, 10).
    expectNear(path.boundingBox(), { 0, 0, 100, 10 }, 1e-3);

    // The circle's centre is offset by the radius from both lines: (90, 10).
    const auto arc = Path::cornerArc({ 0, 0 }, { 100, 0 }, { 100, 100 }, 10);
    ASSERT_TRUE(arc);
    EXPECT_NEAR(arc->center.x, 90, 1e-9);
    EXPECT_NEAR(arc->center.y, 10, 1e-9);
    // A right turn on screen sweeps increasing angles.
    EXPECT_FALSE(arc->clockwise);
    // Walking the same corner backwards turns the other way, so the flag flips to clockwise.
    EXPECT_TRUE(Path::cornerArc({ 100, 100 }, { 100, 0 }, { 0, 0 }, 10)->clockwise);
}

TEST(Path, ArcToPointWithoutACornerOrCurrentPoint)
{
    Path inLine;
    inLine.moveTo({ 0, 0 });
    // Collinear points give no corner to round, so only a line to the middle point (50, 0) is
    // added.
    inLine.addArcToPoint({ 50, 0 }, { 100, 0 }, 10);
    EXPECT_EQ(inLine.elements().back(), (Path::Element { Path::ElementType::AddLineToPoint, { Point { 50, 0 } } }));

    Path noRadius;
    noRadius.moveTo({ 0, 0 });
    noRadius.addArcToPoint({ 50, 0 }, { 50, 50 }, 0);
    // Radius zero adds a single line after the move, making two elements in all.
    EXPECT_EQ(noRadius.elements().size(), 2u);

    Path empty;
    empty.addArcToPoint({ 50, 0 }, { 50, 50 }, 10);
    // Without a current point, addArcToPoint adds nothing and the path stays empty.
    EXPECT_TRUE(empty.isEmpty());
}

TEST(Path, RoundedRectsOvalsAndRectsContainWhatTheyShould)
{
    const Path rounded = Path::withRoundedRect({ 0, 0, 100, 50 }, 20);
    // The corner circle has centre (20, 20) and radius 20. (2, 2) is about 25.5 from it, so it
    // lies outside, while (20, 2) falls on the straight top edge's inside.
    EXPECT_FALSE(rounded.containsPoint({ 2, 2 }));
    EXPECT_TRUE(rounded.containsPoint({ 20, 2 }));
    EXPECT_TRUE(rounded.containsPoint({ 50, 25 }));
    expectNear(rounded.boundingBox(), { 0, 0, 100, 50 }, 1e-3);
    // A radius beyond half the short side makes a capsule.
    const Path capsule = Path::withRoundedRect({ 0, 0, 100, 50 }, 400);
    // The radius is limited to 25, half the short side. (5, 5) is about 28.3 from the corner
    // circle's centre (25, 25), so it lies outside.
    EXPECT_FALSE(capsule.containsPoint({ 5, 5 }));
    EXPECT_TRUE(capsule.containsPoint({ 2, 25 }));

    const Path oval = Path::withOvalInRect({ 0, 0, 100, 50 });
    EXPECT_TRUE(oval.containsPoint({ 50, 25 }));
    EXPECT_FALSE(oval.containsPoint({ 5, 5 }));
    expectNear(oval.boundingBox(), { 0, 0, 100, 50 }, 1e-3);

    Path rect = Path::withRect({ 10, 20, 30, 40 });
    // withRect walks from the origin corner (10, 20) to (40, 20), then (40, 60). The current point
    // ends back at the origin corner.
    EXPECT_EQ(rect.elements()[1].points[0], (Point { 40, 20 }));
    EXPECT_EQ(rect.elements()[2].points[0], (Point { 40, 60 }));
    EXPECT_EQ(rect.currentPoint(), (Point { 10, 20 }));
}

TEST(Path, EvenOddLeavesTheInnerRingOut)
{
    Path rings;
    rings.addEllipseInRect({ 0, 0, 100, 100 });
    rings.addEllipseInRect({ 25, 25, 50, 50 });
    // Passing true selects the even-odd rule. The centre lies inside both ellipses and is filled
    // under nonzero but left out under even-odd. (10, 50) lies inside the outer ellipse alone and
    // is filled either way.
    EXPECT_TRUE(rings.containsPoint({ 50, 50 }));
    EXPECT_FALSE(rings.containsPoint({ 50, 50 }, true));
    EXPECT_TRUE(rings.containsPoint({ 10, 50 }, true));
}
