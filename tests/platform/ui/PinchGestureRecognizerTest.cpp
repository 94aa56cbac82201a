#include "platform/ui/PinchGestureRecognizer.hpp"
#include "tests/platform/ui/GestureTestScene.hpp"

#include <gtest/gtest.h>

using plat::GestureRecognizer;
using plat::PinchGestureRecognizer;
using uitest::GestureScene;

namespace {

TEST(PinchGestureRecognizer, ScaleIsTheRatioOfFingerDistancesTimesTheScaleSet)
{
    // Before the scene: the fingers left down at the end are cancelled when
    // its window goes, and the target still writes here.
    std::vector<double> scales;
    GestureScene scene;
    auto pinch = scene.add<PinchGestureRecognizer>("pinch");
    pinch->addTarget([&scales](GestureRecognizer& r) { scales.push_back(static_cast<PinchGestureRecognizer&>(r).scale()); });
    scene.fingers.pinch({ 200, 150 }, 50, 100, 5, 0.5);
    ASSERT_FALSE(scales.empty());
    // The fingers move one at a time: the first half-step begins it.
    EXPECT_DOUBLE_EQ(scales.front(), 55.0 / 50);
    EXPECT_DOUBLE_EQ(scales.back(), 2.0);
    EXPECT_EQ(scene.log.back(), "pinch ended");
    EXPECT_DOUBLE_EQ(pinch->scale(), 1); // reset for the next pinch

    scene.fingers.touchDown(0, { 150, 150 });
    scene.fingers.touchDown(1, { 250, 150 });
    scene.fingers.touchMove(1, { 210, 150 });
    pinch->setScale(1);
    scene.fingers.touchMove(1, { 170, 150 });
    EXPECT_DOUBLE_EQ(pinch->scale(), 20.0 / 60);
}

TEST(PinchGestureRecognizer, OneFingerNeverBegins)
{
    GestureScene scene;
    scene.add<PinchGestureRecognizer>("pinch");
    scene.fingers.drag({ 150, 150 }, { 250, 150 });
    EXPECT_TRUE(scene.log.empty());
}

}
