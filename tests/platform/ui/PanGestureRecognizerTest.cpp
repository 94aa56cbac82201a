/*
 * Checks that a pan recognizer reports translation and velocity in the window and in a transformed
 * view, keeps its translation steady as fingers are added or lifted, and never begins with fewer
 * touches than its minimum. A GestureScene supplies the view, the virtual clock, the injected
 * fingers and a log of state changes.
 */
#include "platform/ui/PanGestureRecognizer.hpp"
#include "tests/platform/ui/GestureTestScene.hpp"

#include <gtest/gtest.h>

using plat::GestureRecognizer;
using plat::PanGestureRecognizer;
using plat::Point;
using uitest::GestureScene;

namespace {

// The view is scaled 2×, so values in its space are half of those in the window.
TEST(PanGestureRecognizer, TranslationAndVelocityInWindowAndInAScaledView)
{
    GestureScene scene;
    scene.view->setTransform(plat::AffineTransform::makeScale(2, 2));
    std::vector<Point> translations;
    auto pan = scene.add<PanGestureRecognizer>("pan");
    pan->addTarget([&](GestureRecognizer&) { translations.push_back(pan->translationInView(nullptr)); });
    scene.fingers.touchDown(0, { 200, 150 });
    scene.fingers.touchMove(0, { 205, 150 });
    // A 5-point move has not yet begun the pan.
    EXPECT_EQ(pan->state(), GestureRecognizer::State::Possible);
    scene.clock.advance(0.1);
    scene.fingers.touchMove(0, { 220, 160 });
    EXPECT_EQ(pan->translationInView(nullptr), (Point { 20, 10 }));
    EXPECT_EQ(pan->translationInView(scene.view.get()), (Point { 10, 5 }));
    // Velocity comes from the last two samples: (220 − 205) / 0.1 = 150 and (160 − 150) / 0.1 =
    // 100. In the scaled view that halves to 75 and 50.
    EXPECT_NEAR(pan->velocityInView(nullptr).x, 150, 1e-6);
    EXPECT_NEAR(pan->velocityInView(nullptr).y, 100, 1e-6);
    EXPECT_NEAR(pan->velocityInView(scene.view.get()).x, 75, 1e-6);
    EXPECT_NEAR(pan->velocityInView(scene.view.get()).y, 50, 1e-6);

    // Zeroes the translation at the current finger position; the 10-point move that follows reads
    // 5 in the view and 10 in the window.
    pan->setTranslation({ 0, 0 }, scene.view.get());
    scene.fingers.touchMove(0, { 230, 160 });
    EXPECT_EQ(pan->translationInView(scene.view.get()), (Point { 5, 0 }));
    scene.fingers.touchUp(0);
    EXPECT_EQ(scene.log.front(), "pan began");
    EXPECT_EQ(scene.log.back(), "pan ended");
    EXPECT_EQ(translations.back(), (Point { 10, 0 }));
}

TEST(PanGestureRecognizer, ASecondFingerDoesNotMakeTheTranslationJump)
{
    GestureScene scene;
    auto pan = scene.add<PanGestureRecognizer>("pan");
    scene.fingers.touchDown(0, { 150, 150 });
    scene.fingers.touchMove(0, { 170, 150 });
    scene.fingers.touchDown(1, { 250, 190 });
    // Adding a finger leaves the translation at 20. Moving that finger by 10 then shifts it by 5,
    // half the move, since two fingers are down.
    EXPECT_EQ(pan->translationInView(nullptr), (Point { 20, 0 }));
    scene.fingers.touchMove(1, { 260, 190 });
    EXPECT_EQ(pan->translationInView(nullptr), (Point { 25, 0 }));
    scene.fingers.touchUp(1);
    EXPECT_EQ(pan->translationInView(nullptr), (Point { 25, 0 }));
    scene.fingers.touchCancel(0);
    EXPECT_EQ(scene.log.back(), "pan cancelled");
}

// With two touches required, a one-finger drag never gets past Possible, so no state change is
// logged.
TEST(PanGestureRecognizer, TooFewFingersNeverBegin)
{
    GestureScene scene;
    auto pan = scene.add<PanGestureRecognizer>("pan");
    pan->setMinimumNumberOfTouches(2);
    scene.fingers.drag({ 150, 150 }, { 250, 150 });
    EXPECT_TRUE(scene.log.empty());
}

}
