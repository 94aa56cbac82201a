/*
 * Tests a long-press recognizer alongside a tap recognizer in a shared gesture scene. Each test
 * drives a virtual clock and simulated fingers, then checks the scene's log of recognizer events.
 * A hold just past the minimum time, moved and then lifted, logs began, changed and ended. A press
 * released early, or one moved too far, logs nothing.
 */
#include "platform/ui/LongPressGestureRecognizer.hpp"
#include "platform/ui/TapGestureRecognizer.hpp"
#include "tests/platform/ui/GestureTestScene.hpp"

#include <gtest/gtest.h>

using plat::LongPressGestureRecognizer;
using plat::TapGestureRecognizer;
using uitest::GestureScene;
using Log = std::vector<std::string>;

namespace {

TEST(LongPressGestureRecognizer, BeginsAfterTheMinimumDurationAndFollowsTheFinger)
{
    GestureScene scene;
    scene.add<LongPressGestureRecognizer>("press");
    scene.add<TapGestureRecognizer>("tap");
    scene.fingers.touchDown(0, { 150, 150 });
    scene.clock.advance(0.49);
    EXPECT_TRUE(scene.log.empty());
    // Holding for 0.49 seconds logs nothing, while 0.51 seconds begins the press, so the minimum
    // duration lies between the two.
    scene.clock.advance(0.02);
    scene.fingers.touchMove(0, { 190, 150 });
    scene.fingers.touchUp(0);
    // The press, once begun, keeps the tap from firing.
    EXPECT_EQ(scene.log, (Log { "press began", "press changed", "press ended" }));
}

TEST(LongPressGestureRecognizer, ShortOrWanderingPressesFail)
{
    GestureScene scene;
    auto press = scene.add<LongPressGestureRecognizer>("press");
    scene.fingers.press({ 150, 150 }, 0.3);
    scene.clock.advance(1);
    scene.fingers.touchDown(0, { 150, 150 });
    // The finger moves one point past the allowable movement from where it touched down, so the
    // press fails even though it is then held for a full second.
    scene.fingers.touchMove(0, { 150 + press->allowableMovement() + 1, 150 });
    scene.clock.advance(1);
    scene.fingers.touchUp(0);
    EXPECT_TRUE(scene.log.empty());
}

}
