/*
 * Checks a three-segment control through injected taps in a gesture scene: selection happens only
 * on enabled segments and is reported only when it changes (or on every touch when momentary),
 * setting it from code reports nothing, inserts and removes move the selection with its segment,
 * and a fixed width leaves the rest of the control split among the other segments.
 */
#include "platform/ui/SegmentedControl.hpp"
#include "tests/platform/ui/GestureTestScene.hpp"

#include <gtest/gtest.h>

using plat::Control;
using plat::Rect;
using plat::SegmentedControl;

namespace {

struct SegmentScene : uitest::GestureScene {
    std::shared_ptr<SegmentedControl> control = std::make_shared<SegmentedControl>(std::vector<std::string> { "0 votes", "1 vote", "2 votes" });
    std::vector<int> changes;

    SegmentScene()
    {
        control->setFrame({ 0, 0, 180, 44 });
        view->addSubview(control);
        // The recorded value is the index after the change, not which segment was touched.
        control->addTarget([this](Control&, const plat::Event*) { changes.push_back(control->selectedSegmentIndex()); }, Control::ValueChanged);
    }
    // Window points in the middle of each 60-point segment.
    void tapSegment(int index)
    {
        fingers.tap({ 100.0 + 30 + 60 * index, 120 });
        // Advancing the clock by a second keeps each tap apart in time from the next.
        clock.advance(1);
    }
};

TEST(SegmentedControl, ATouchSelectsAnEnabledSegmentOnceAndCodeReportsNothing)
{
    SegmentScene scene;
    EXPECT_EQ(scene.control->selectedSegmentIndex(), SegmentedControl::NoSegment);
    scene.control->setEnabledForSegmentAtIndex(false, 2);
    scene.tapSegment(1);
    scene.tapSegment(1);
    scene.tapSegment(2);
    scene.tapSegment(0);
    scene.control->setSelectedSegmentIndex(2);
    scene.control->setSelectedSegmentIndex(3); // out of range: ignored
    // Tapping 1 reports 1; tapping 1 again reports nothing; the disabled 2 reports nothing; 0
    // reports 0. Setting 2 from code is not reported, and 3 is past the last index.
    EXPECT_EQ(scene.changes, (std::vector<int> { 1, 0 }));
    EXPECT_EQ(scene.control->selectedSegmentIndex(), 2);
    scene.control->setSelectedSegmentIndex(SegmentedControl::NoSegment);
    EXPECT_EQ(scene.control->selectedSegmentIndex(), SegmentedControl::NoSegment);
}

TEST(SegmentedControl, MomentaryReportsEveryTouch)
{
    SegmentScene scene;
    scene.control->setMomentary(true);
    scene.tapSegment(1);
    scene.tapSegment(1);
    EXPECT_EQ(scene.changes, (std::vector<int> { 1, 1 }));
}

TEST(SegmentedControl, InsertingAndRemovingKeepTheSelectedSegmentAndFixedWidthsShareTheRest)
{
    SegmentScene scene;
    scene.control->setSelectedSegmentIndex(1);
    // Inserting before the selected segment moves its index from 1 to 2; removing that inserted
    // segment moves it back to 1.
    scene.control->insertSegmentWithTitle("new", 0);
    EXPECT_EQ(scene.control->selectedSegmentIndex(), 2);
    EXPECT_EQ(scene.control->titleForSegmentAtIndex(2), "1 vote");
    scene.control->removeSegmentAtIndex(0);
    EXPECT_EQ(scene.control->selectedSegmentIndex(), 1);
    // An index past the end appends: the control now holds four segments and "end" is number 3.
    scene.control->insertSegmentWithTitle("end", 99);
    EXPECT_EQ(scene.control->titleForSegmentAtIndex(3), "end");
    // Removing the selected segment leaves no selection.
    scene.control->removeSegmentAtIndex(1);
    EXPECT_EQ(scene.control->selectedSegmentIndex(), SegmentedControl::NoSegment);
    EXPECT_EQ(scene.control->titleForSegmentAtIndex(7), std::nullopt);

    // Segments are now "0 votes", "2 votes" and "end". Segment 0 takes a fixed 100 points and the
    // other two share the remaining 80, 40 each, at x 100 and x 140, so x 120 lies in segment 1.
    scene.control->setWidth(100, 0);
    EXPECT_EQ(scene.control->rectForSegmentAtIndex(0), (Rect { 0, 0, 100, 44 }));
    EXPECT_EQ(scene.control->rectForSegmentAtIndex(2), (Rect { 140, 0, 40, 44 }));
    EXPECT_EQ(scene.control->segmentAtPoint({ 120, 10 }), 1);
}

}
