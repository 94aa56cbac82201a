/*
 * Checks how a view's frame, bounds, centre and transform stay consistent, how points and
 * rectangles convert through a scaled and turned superview, how a bounds origin shifts subviews,
 * and how autoresizing masks share a superview's growth. The frame follows from the bounds size,
 * the centre and the transform applied about the centre, so each setter is checked through the
 * other values. Frame observers and a content scale factor taken from the main screen close the
 * file.
 */
#include "platform/ui/Screen.hpp"
#include "platform/ui/View.hpp"

#include <gtest/gtest.h>

#include <numbers>

using plat::AffineTransform;
using plat::Point;
using plat::Rect;
using plat::Size;
using plat::View;

namespace {

// A quarter turn in radians, for makeRotation.
constexpr double kHalfPi = std::numbers::pi / 2;

// Compares the four parts one by one. The looser default allows for the single-precision angle
// used below, which is about 4e-8 radians off a half pi and so moves corners of a 480-point view
// by around 1e-5.
void expectNear(const Rect& actual, const Rect& expected, double tolerance = 1e-4)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

void expectNear(Point actual, Point expected, double tolerance = 1e-6)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

}

TEST(ViewGeometry, AQuarterTurnAboutTheCentreSwapsTheFrame)
{
    auto strip = std::make_shared<View>(Rect { 0, 0, 480, 84 });
    strip->setTransform(AffineTransform::makeRotation(kHalfPi));
    // The 480 × 84 strip turns about its centre (240, 42), so the frame becomes 84 × 480 around
    // that same centre: x = 240 − 42 = 198, y = 42 − 240 = −198. The bounds and centre do not
    // change.
    expectNear(strip->frame(), { 198, -198, 84, 480 });
    expectNear(strip->bounds(), { 0, 0, 480, 84 });
    expectNear(strip->center(), { 240, 42 });

    // The other way round, with the single-precision angle drawing code
    // passes: a table standing across a strip covers the strip.
    auto table = std::make_shared<View>(Rect { 198, -198, 84, 480 });
    table->setTransform(AffineTransform::makeRotation(-1.5707964f));
    expectNear(table->frame(), { 0, 0, 480, 84 });
    // Setting the frame of a turned view resizes its bounds to match.
    table->setFrame({ 0, 0, 600, 84 });
    // The new 600 × 84 frame, centred at (300, 42), is read back through the quarter turn, so the
    // bounds take the swapped size.
    expectNear(table->bounds(), { 0, 0, 84, 600 });
    expectNear(table->center(), { 300, 42 }, 1e-4);
}

TEST(ViewGeometry, ScalingKeepsBoundsAndCentre)
{
    auto view = std::make_shared<View>(Rect { 10, 10, 100, 50 });
    view->setTransform(AffineTransform::makeScale(2, 2));
    // Doubling about the centre (60, 35) gives a 200 × 100 frame at 60 − 100 = −40 and 35 − 50 =
    // −15, while the bounds keep their unscaled size.
    expectNear(view->frame(), { -40, -15, 200, 100 });
    expectNear(view->bounds(), { 0, 0, 100, 50 });
    expectNear(view->center(), { 60, 35 });
    // Identity brings back the first frame, because the bounds and centre were kept through the
    // scale.
    view->setTransform(AffineTransform::identity());
    expectNear(view->frame(), { 10, 10, 100, 50 });
}

TEST(ViewGeometry, PointsConvertThroughAScaledTurnedParentAndBack)
{
    auto root = std::make_shared<View>(Rect { 0, 0, 400, 400 });
    auto parent = std::make_shared<View>(Rect { 100, 100, 100, 100 });
    auto child = std::make_shared<View>(Rect { 10, 20, 30, 30 });
    auto sibling = std::make_shared<View>(Rect { 200, 50, 50, 50 });
    root->addSubview(parent);
    root->addSubview(sibling);
    parent->addSubview(child);
    // Turned a quarter, then doubled, about the parent's centre (150, 150).
    parent->setTransform(AffineTransform::makeScale(2, 2).rotated(kHalfPi));

    // (0, 0) of the child is (10, 20) in the parent, (-40, -30) from its
    // centre, (30, -40) turned, (60, -80) doubled: (210, 70) in the root.
    expectNear(child->convertPointToView({ 0, 0 }, root.get()), { 210, 70 });
    // A null target gives the same point as the root, which has no superview and sits at the
    // origin.
    expectNear(child->convertPointToView({ 0, 0 }, nullptr), { 210, 70 });
    expectNear(root->convertPointToView({ 210, 70 }, child.get()), { 0, 0 });
    expectNear(child->convertPointFromView({ 210, 70 }, root.get()), { 0, 0 });
    // The sibling's frame starts at (200, 50), so (210, 70) in the root is (10, 20) in the
    // sibling.
    expectNear(child->convertPointToView({ 0, 0 }, sibling.get()), { 10, 20 });
    expectNear(sibling->convertPointToView({ 10, 20 }, child.get()), { 0, 0 });
    const Point somewhere { 7.5, -3.25 };
    expectNear(root->convertPointToView(child->convertPointToView(somewhere, root.get()), child.get()), somewhere);

    // The result is the box around the turned corners. Child (30, 0) lands at (210, 130) and child
    // (0, 30) at (150, 70), so the box spans 150 to 210 across and 70 to 130 down.
    expectNear(child->convertRectToView({ 0, 0, 30, 30 }, root.get()), { 150, 70, 60, 60 });
    expectNear(child->convertRectFromView({ 150, 70, 60, 60 }, root.get()), { 0, 0, 30, 30 });
}

TEST(ViewGeometry, BoundsOriginShiftsWhatIsInside)
{
    auto root = std::make_shared<View>(Rect { 0, 0, 400, 400 });
    auto scroller = std::make_shared<View>(Rect { 0, 100, 200, 200 });
    auto content = std::make_shared<View>(Rect { 0, 40, 50, 50 });
    root->addSubview(scroller);
    scroller->addSubview(content);
    // With the bounds origin at y 30, content at y 40 shows 10 points below the scroller's top,
    // which is 110 in the root. The scroller's own frame stays where it was.
    scroller->setBounds({ 0, 30, 200, 200 });
    expectNear(content->convertPointToView({ 0, 0 }, root.get()), { 0, 110 });
    expectNear(scroller->frame(), { 0, 100, 200, 200 });
}

TEST(ViewGeometry, AutoresizingSharesTheChangeAmongFlexibleParts)
{
    using Mask = View::AutoresizingMask;
    struct Case {
        unsigned mask;
        Rect expected;
    };
    // In a 100 × 100 superview growing to 200 × 150, from (10, 20, 30, 40):
    // margins 10 and 60 across, 20 and 40 down.
    const Case cases[] = {
        { Mask::AutoresizingNone, { 10, 20, 30, 40 } },
        { Mask::FlexibleLeftMargin, { 110, 20, 30, 40 } },
        { Mask::FlexibleWidth, { 10, 20, 130, 40 } },
        { Mask::FlexibleRightMargin, { 10, 20, 30, 40 } },
        { Mask::FlexibleTopMargin, { 10, 70, 30, 40 } },
        { Mask::FlexibleHeight, { 10, 20, 30, 90 } },
        { Mask::FlexibleBottomMargin, { 10, 20, 30, 40 } },
        { Mask::FlexibleLeftMargin | Mask::FlexibleRightMargin, { 10 + 100.0 * 10 / 70, 20, 30, 40 } },
        { Mask::FlexibleWidth | Mask::FlexibleRightMargin, { 10, 20, 30 + 100.0 * 30 / 90, 40 } },
        { Mask::FlexibleTopMargin | Mask::FlexibleHeight, { 10, 20 + 50.0 * 20 / 60, 30, 40 + 50.0 * 40 / 60 } },
        { 63, { 20, 30, 60, 60 } },
    };
    // Each case gets a fresh pair of views. Flexible parts share the growth in proportion to their
    // current sizes. For mask 63, the parts across (10 + 30 + 60) double to 20 and 60, and the
    // parts down (20 + 40 + 40) grow by half to 30 and 60.
    for (const Case& c : cases) {
        auto superview = std::make_shared<View>(Rect { 0, 0, 100, 100 });
        auto view = std::make_shared<View>(Rect { 10, 20, 30, 40 });
        view->setAutoresizingMask(c.mask);
        superview->addSubview(view);
        superview->setFrame({ 0, 0, 200, 150 });
        SCOPED_TRACE(c.mask);
        expectNear(view->frame(), c.expected);
    }
}

TEST(ViewGeometry, AutoresizingFollowsBoundsChangesAndCanBeSwitchedOff)
{
    auto superview = std::make_shared<View>(Rect { 0, 0, 100, 100 });
    auto view = std::make_shared<View>(Rect { 0, 0, 100, 100 });
    view->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
    superview->addSubview(view);
    // A change of bounds resizes flexible subviews just as a change of frame does.
    superview->setBounds({ 0, 0, 50, 80 });
    expectNear(view->frame(), { 0, 0, 50, 80 });
    superview->setAutoresizesSubviews(false);
    superview->setBounds({ 0, 0, 300, 300 });
    expectNear(view->frame(), { 0, 0, 50, 80 });
}

TEST(ViewGeometry, FrameObserversHearEveryChangeUntilRemoved)
{
    auto superview = std::make_shared<View>(Rect { 0, 0, 100, 100 });
    auto view = std::make_shared<View>(Rect { 0, 0, 100, 100 });
    view->setAutoresizingMask(View::FlexibleWidth);
    superview->addSubview(view);
    int calls = 0;
    const auto token = view->addFrameObserver([&] { ++calls; });
    // Setting the frame the view already has notifies nobody.
    view->setFrame({ 0, 0, 100, 100 });
    EXPECT_EQ(calls, 0);
    view->setFrame({ 0, 0, 60, 60 });
    view->setCenter({ 10, 10 });
    view->setTransform(AffineTransform::makeScale(2, 1));
    // Four changes are counted: the frame, the centre, the transform, and the width that the
    // superview's growth gives through the flexible-width mask.
    superview->setFrame({ 0, 0, 200, 100 });
    EXPECT_EQ(calls, 4);
    view->removeFrameObserver(token);
    view->setFrame({ 0, 0, 10, 10 });
    EXPECT_EQ(calls, 4);
}

TEST(ViewGeometry, ContentScaleStartsAtTheMainScreensScale)
{
    plat::Screen& screen = plat::Screen::mainScreen();
    EXPECT_EQ(screen.bounds(), (Rect { 0, 0, 480, 320 }));
    // A view made while the screen's scale is 1 starts at 1; a view made after setScale(2) starts
    // at 2.
    EXPECT_EQ(std::make_shared<View>()->contentScaleFactor(), 1);
    screen.setScale(2);
    auto view = std::make_shared<View>();
    EXPECT_EQ(view->contentScaleFactor(), 2);
    // A factor of zero is not kept; it reads back as 1.
    view->setContentScaleFactor(0);
    EXPECT_EQ(view->contentScaleFactor(), 1);
}
