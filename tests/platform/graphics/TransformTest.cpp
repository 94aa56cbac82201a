/*
 * Pins down the conventions of AffineTransform and Transform3D: which way a positive rotation
 * turns on a y-down screen, that the step added by translated, rotated or scaled acts first, and
 * that concat applies its receiver first. It also covers inversion, which returns a singular
 * transform unchanged, rect mapping, the 3D axis-rotation matrices, and perspective through m34.
 * Two expectNear overloads compare points and 3D transforms within 1e-9.
 */
#include "platform/graphics/AffineTransform.hpp"
#include "platform/graphics/Transform3D.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using plat::AffineTransform;
using plat::Point;
using plat::Rect;
using plat::Transform3D;

namespace {

constexpr double kHalfPi = std::numbers::pi / 2;

void expectNear(Point actual, Point expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

void expectNear(const Transform3D& a, const Transform3D& b)
{
    // Reads the sixteen entries as consecutive doubles from m11, so it assumes m11 through m44 are
    // declared row by row with no gaps. Entry i is row i / 4 + 1, column i % 4 + 1.
    const double* x = &a.m11;
    const double* y = &b.m11;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(x[i], y[i], 1e-9) << "entry " << i;
}

}

TEST(AffineTransform, APositiveRotationTurnsClockwiseOnTheYDownScreen)
{
    // The x axis turns towards the bottom of the screen.
    expectNear(AffineTransform::makeRotation(kHalfPi).apply(Point { 1, 0 }), { 0, 1 });
    // The y axis turns to the left: (0, 1) maps to (−1, 0).
    expectNear(AffineTransform::makeRotation(kHalfPi).apply(Point { 0, 1 }), { -1, 0 });
}

TEST(AffineTransform, EachStepActsBeforeTheTransformItIsAddedTo)
{
    const Point p { 1, 0 };
    // Rotate, then move: (1, 0) → (0, 1) → (10, 1).
    expectNear(AffineTransform::makeTranslation(10, 0).rotated(kHalfPi).apply(p), { 10, 1 });
    // Move, then rotate: (1, 0) → (11, 0) → (0, 11).
    expectNear(AffineTransform::makeRotation(kHalfPi).translated(10, 0).apply(p), { 0, 11 });
    // concat: the receiver first.
    expectNear(AffineTransform::makeScale(2, 3).concat(AffineTransform::makeTranslation(5, 5)).apply(Point { 1, 1 }),
        { 7, 8 });
}

TEST(AffineTransform, InvertsAndLeavesASingularTransformAlone)
{
    const AffineTransform t = AffineTransform::makeTranslation(3, -4).scaled(2, 5).rotated(0.3);
    // Applying the transform and then its inverse must return (7, 9).
    expectNear(t.inverted().apply(t.apply(Point { 7, 9 })), { 7, 9 });
    const AffineTransform flat = AffineTransform::makeScale(0, 1);
    // A zero x scale has no inverse, so inverted returns the transform unchanged.
    EXPECT_EQ(flat.inverted(), flat);
}

TEST(AffineTransform, ARectMapsToTheBoxAroundItsCorners)
{
    // The corners (0, 0), (40, 0), (40, 10) and (0, 10) turn to (0, 0), (0, 40), (−10, 40) and
    // (−10, 0). The box around them is x −10, y 0, 10 wide and 40 tall.
    const Rect turned = AffineTransform::makeRotation(kHalfPi).apply(Rect { 0, 0, 40, 10 });
    EXPECT_NEAR(turned.x(), -10, 1e-9);
    EXPECT_NEAR(turned.y(), 0, 1e-9);
    EXPECT_NEAR(turned.width(), 10, 1e-9);
    EXPECT_NEAR(turned.height(), 40, 1e-9);
}

TEST(Transform3D, RotationsAboutEachAxisFollowThePlatformsMatrices)
{
    const double s = std::sin(0.4), c = std::cos(0.4);
    Transform3D aboutZ;
    aboutZ.m11 = c, aboutZ.m12 = s, aboutZ.m21 = -s, aboutZ.m22 = c;
    expectNear(Transform3D::makeRotation(0.4, 0, 0, 1), aboutZ);
    Transform3D aboutY;
    aboutY.m11 = c, aboutY.m13 = -s, aboutY.m31 = s, aboutY.m33 = c;
    // The axis (0, 3, 0) is not unit length, yet it must give the same matrix as a unit y axis, so
    // the axis is normalised.
    expectNear(Transform3D::makeRotation(0.4, 0, 3, 0), aboutY);
    Transform3D aboutX;
    aboutX.m22 = c, aboutX.m23 = s, aboutX.m32 = -s, aboutX.m33 = c;
    expectNear(Transform3D::makeRotation(0.4, 1, 0, 0), aboutX);
    // The same turn about z as the 2D transform, and no turn about no axis.
    expectNear(Transform3D::makeRotation(0.4, 0, 0, 1), Transform3D::makeAffineTransform(AffineTransform::makeRotation(0.4)));
    EXPECT_TRUE(Transform3D::makeRotation(0.4, 0, 0, 0).isIdentity());
}

TEST(Transform3D, ProductsApplyTheLeftFactorFirst)
{
    const Transform3D move = Transform3D::makeTranslation(10, 0, 0);
    const Transform3D turn = Transform3D::makeRotation(kHalfPi, 0, 0, 1);
    // Translated/Rotated add their step in front: the new step acts first.
    expectNear(move.rotated(kHalfPi, 0, 0, 1), turn.concat(move));
    expectNear(turn.translated(10, 0, 0), move.concat(turn));
    // Turn, then move: (1, 0) → (0, 1) → (10, 1), as in the 2D test.
    expectNear(move.rotated(kHalfPi, 0, 0, 1).apply(Point { 1, 0 }), { 10, 1 });
    expectNear(turn.translated(10, 0, 0).apply(Point { 1, 0 }), { 0, 11 });
    // The added scale acts first: x goes 1 → 5 → 10, and y goes 1 → 1 → 3.
    expectNear(Transform3D::makeScale(2, 3, 1).scaled(5, 1, 1).apply(Point { 1, 1 }), { 10, 3 });
}

TEST(Transform3D, PerspectiveShrinksWhatLiesFurtherAway)
{
    Transform3D eye;
    // A negative m34 makes w grow as z goes back, giving perspective.
    eye.m34 = -1.0 / 500;
    // Pushed 100 points back, x = 100 is seen at 100 / 1.2.
    const auto pushed = eye.translated(0, 0, -100).apply({ 100, 0, 0, 1 });
    EXPECT_NEAR(pushed[3], 1.2, 1e-12);
    EXPECT_NEAR(pushed[0] / pushed[3], 100 / 1.2, 1e-9);
    // Turned about y, the near edge grows and the far edge shrinks.
    const Transform3D turned = eye.rotated(0.5, 0, 1, 0);
    EXPECT_FALSE(turned.isAffine());
    // Turning about y moves one side nearer and the other further away. The nearer side has w
    // below 1, so its y grows past 50, while the far side shrinks below 50.
    EXPECT_GT(std::fabs(turned.apply(Point { -100, 50 }).y), 50);
    EXPECT_LT(std::fabs(turned.apply(Point { 100, 50 }).y), 50);
}

TEST(Transform3D, TheAffinePartRoundTripsAndInversesUndo)
{
    const AffineTransform a { 1, 2, 3, 4, 5, 6 };
    // The six affine entries must survive the trip into 3D and back, and the result must count as
    // affine.
    const Transform3D t = Transform3D::makeAffineTransform(a);
    EXPECT_TRUE(t.isAffine());
    EXPECT_EQ(t.affineTransform(), a);

    Transform3D eye;
    eye.m34 = -0.002;
    const Transform3D composite = eye.rotated(0.7, 1, 1, 0).translated(3, 4, -50).scaled(2, 2, 2);
    // Perspective, an off-axis rotation, a translation and a scale combined must still cancel
    // against the inverse to the identity within 1e-9.
    expectNear(composite.concat(composite.inverted()), Transform3D::identity());
    Transform3D singular = Transform3D::makeScale(1, 0, 1);
    // A zero y scale is singular, so inverted leaves it unchanged.
    EXPECT_EQ(singular.inverted(), singular);
}
