/*
 * Checks the swipe recognizer through injected swipes in fresh gesture scenes: it ends only for a
 * direction in its mask, and only when the move is quick, long and close to straight. Several
 * recognizers on one view each answer only their own direction.
 */
#include "platform/ui/SwipeGestureRecognizer.hpp"
#include "tests/platform/ui/GestureTestScene.hpp"

#include <gtest/gtest.h>

using plat::Point;
using plat::SwipeGestureRecognizer;
using uitest::GestureScene;
using Log = std::vector<std::string>;

namespace {

TEST(SwipeGestureRecognizer, RecognisesOnlyItsDirectionsWhenFastFarAndStraight)
{
    struct Case {
        const char* name;
        unsigned directions;
        Point from, to;
        double duration;
        bool recognised;
    };
    // Too short is 45 points of travel and too slow is 90 points in a full second; the diagonal
    // goes 70 points in both axes, so neither direction wins, while "down" drifts only 10 points
    // sideways and still counts.
    const Case cases[] = {
        { "right", SwipeGestureRecognizer::Right, { 110, 150 }, { 200, 150 }, 0.1, true },
        { "left in a right-only recogniser", SwipeGestureRecognizer::Right, { 200, 150 }, { 110, 150 }, 0.1, false },
        { "up", SwipeGestureRecognizer::Up | SwipeGestureRecognizer::Down, { 150, 195 }, { 150, 105 }, 0.1, true },
        { "down", SwipeGestureRecognizer::Down, { 150, 105 }, { 160, 195 }, 0.1, true },
        { "too short", SwipeGestureRecognizer::Right, { 110, 150 }, { 155, 150 }, 0.1, false },
        { "too slow", SwipeGestureRecognizer::Right, { 110, 150 }, { 200, 150 }, 1.0, false },
        { "diagonal", SwipeGestureRecognizer::Right | SwipeGestureRecognizer::Down, { 110, 105 }, { 180, 175 }, 0.1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene for each case, so that no recognizer or log entry carries over from the case
        // before.
        GestureScene scene;
        auto swipe = scene.add<SwipeGestureRecognizer>("swipe");
        swipe->setDirection(c.directions);
        scene.fingers.swipe(c.from, c.to, 10, c.duration);
        EXPECT_EQ(scene.log, c.recognised ? Log { "swipe ended" } : Log {});
    }
}

TEST(SwipeGestureRecognizer, FourRecognizersOnOneViewEachTakeTheirOwnDirection)
{
    GestureScene scene;
    for (auto [direction, name] : { std::pair { SwipeGestureRecognizer::Right, "right" }, { SwipeGestureRecognizer::Up, "up" },
             { SwipeGestureRecognizer::Down, "down" }, { SwipeGestureRecognizer::Left, "left" } })
        scene.add<SwipeGestureRecognizer>(name)->setDirection(direction);
    // A 130-point leftward swipe and then an 80-point downward one; each wakes only the recognizer
    // whose direction it follows.
    scene.fingers.swipe({ 280, 150 }, { 150, 150 });
    scene.fingers.swipe({ 150, 110 }, { 150, 190 });
    EXPECT_EQ(scene.log, (Log { "left ended", "down ended" }));
}

}
