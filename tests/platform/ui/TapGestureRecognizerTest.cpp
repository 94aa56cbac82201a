/*
 * Tests of tap recognizers that share one gesture scene, where every recognizer added sees the
 * same synthetic touches. Each test adds recognizers by name, drives taps through the scene's
 * fingers and virtual clock, and compares the scene's log of ended gestures with the order
 * expected.
 */
#include "platform/ui/TapGestureRecognizer.hpp"
#include "platform/ui/TouchDispatcher.hpp"
#include "tests/platform/ui/GestureTestScene.hpp"

#include <gtest/gtest.h>

using plat::GestureRecognizer;
using plat::TapGestureRecognizer;
using uitest::GestureScene;
using Log = std::vector<std::string>;

namespace {

// Adds a recognizer under `name` that needs `taps` taps of `fingers` touches each, and returns it
// so a test can read its state.
std::shared_ptr<TapGestureRecognizer> addTap(GestureScene& scene, const std::string& name, int taps, std::size_t fingers = 1)
{
    auto tap = scene.add<TapGestureRecognizer>(name);
    tap->setNumberOfTapsRequired(taps);
    tap->setNumberOfTouchesRequired(fingers);
    return tap;
}

TEST(TapGestureRecognizer, TripleTapFiresTheDoubleThenTheTripleRecognizer)
{
    GestureScene scene;
    addTap(scene, "triple", 3);
    addTap(scene, "double", 2);
    // Three quick taps: the double ends on the second tap and the triple on the third, so the log
    // holds both, double first.
    scene.fingers.tap({ 150, 150 }, 3);
    EXPECT_EQ(scene.log, (Log { "double ended", "triple ended" }));

    // Both start afresh: a further double tap fires only the double.
    scene.log.clear();
    scene.clock.advance(1);
    scene.fingers.tap({ 150, 150 }, 2);
    scene.clock.advance(1);
    EXPECT_EQ(scene.log, (Log { "double ended" }));
}

TEST(TapGestureRecognizer, SingleFiresOnTheFirstTapAndTheDoubleTakesTheSecond)
{
    GestureScene scene;
    addTap(scene, "single", 1);
    addTap(scene, "double", 2);
    scene.fingers.tap({ 150, 150 }, 2);
    EXPECT_EQ(scene.log, (Log { "single ended", "double ended" }));
}

TEST(TapGestureRecognizer, FailsOnALongPauseOrAWanderingFinger)
{
    GestureScene scene;
    auto doubleTap = addTap(scene, "double", 2);
    scene.fingers.tap({ 150, 150 });
    // The pause is longer than the multi-tap interval, so the second tap counts as a first tap
    // again and the double never reaches two.
    scene.clock.advance(plat::TouchDispatcher::multiTapInterval + 0.01);
    scene.fingers.tap({ 150, 150 });
    EXPECT_TRUE(scene.log.empty());
    EXPECT_EQ(doubleTap->state(), GestureRecognizer::State::Possible);

    scene.clock.advance(1);
    scene.fingers.tap({ 150, 150 });
    // The second tap lands beyond the multi-tap distance, so again no double tap is seen.
    scene.fingers.tap({ 150 + plat::TouchDispatcher::multiTapDistance + 1, 150 });
    scene.clock.advance(1);
    EXPECT_TRUE(scene.log.empty());

    auto single = addTap(scene, "single", 1);
    scene.clock.advance(1);
    // A single tap whose finger drifts past the allowed movement over two steps in 0.05 s does not
    // end.
    scene.fingers.drag({ 150, 150 }, { 150 + TapGestureRecognizer::allowableMovement + 1, 150 }, 2, 0.05);
    EXPECT_TRUE(scene.log.empty());
}

TEST(TapGestureRecognizer, TwoFingerTapNeedsBothFingers)
{
    GestureScene scene;
    addTap(scene, "one", 1);
    // "two" needs two fingers at once; "one" must not end on the two-finger tap, and ends only on
    // the later one-finger tap.
    addTap(scene, "two", 1, 2);
    scene.fingers.touchDown(0, { 150, 150 });
    scene.fingers.touchDown(1, { 170, 150 });
    scene.fingers.touchUp(0);
    scene.fingers.touchUp(1);
    EXPECT_EQ(scene.log, (Log { "two ended" }));
    scene.clock.advance(1);
    scene.fingers.tap({ 150, 150 });
    EXPECT_EQ(scene.log, (Log { "two ended", "one ended" }));
}

}
