/*
 * Checks a switch through taps and drags in a gesture scene: a tap flips it, a drag leaves it on
 * the side where the finger lifts, and changes made from code are not reported.
 */
#include "platform/ui/Switch.hpp"
#include "tests/platform/ui/GestureTestScene.hpp"

#include <gtest/gtest.h>

using plat::Control;
using plat::Rect;
using plat::Switch;

namespace {

TEST(Switch, TapsFlipItDragsLeaveItWhereTheFingerLiftsCodeReportsNothing)
{
    uitest::GestureScene scene;
    auto toggle = std::make_shared<Switch>(Rect { 10, 10, 10, 10 });
    // The switch keeps the requested origin but takes its own fixed 94 × 27 size.
    EXPECT_EQ(toggle->frame(), (Rect { 10, 10, 94, 27 }));
    scene.view->addSubview(toggle);
    std::vector<bool> changes;
    toggle->addTarget([&](Control&, const plat::Event*) { changes.push_back(toggle->isOn()); }, Control::ValueChanged);

    toggle->setOn(true);
    scene.fingers.tap({ 150, 120 });
    scene.clock.advance(1);
    scene.fingers.tap({ 150, 120 });
    scene.clock.advance(1);
    scene.fingers.drag({ 115, 120 }, { 190, 120 }, 3, 0.1); // already on: no change
    scene.clock.advance(1);
    scene.fingers.drag({ 190, 120 }, { 120, 120 }, 3, 0.1);
    // setOn from code is not reported; the two taps report off, then on; the rightward drag while
    // on reports nothing, and the leftward drag reports off.
    EXPECT_EQ(changes, (std::vector<bool> { false, true, false }));
}

}
