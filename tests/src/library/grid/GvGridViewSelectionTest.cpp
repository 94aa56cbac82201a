/*
 * Drives a real grid in a window with injected touches and checks which delegate calls and
 * selection-change notifications arrive, and in what order. TouchScene puts a 480 × 320 grid of
 * twelve items, each cell carrying a button, into a window and clears the set-up logs. tap sends a
 * touch and then turns the run loop, because the grid highlights on the turn after touch-down and
 * selects on the turn after lift. The cases cover single and multiple selection, reload, two
 * fingers, touches that must not select, required and disallowed selection, highlighting in code
 * and a pixel check of a highlighted cell.
 */
#include "tests/src/library/grid/GridTestScene.hpp"

#include "platform/ui/Button.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/LongPressGestureRecognizer.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

using gridtest::GridScene;
using gridtest::RecordingSource;
using gridtest::turnRunLoop;
using plat::kNotFound;
using plat::Point;
using plat::Rect;

namespace {

using Calls = std::vector<std::string>;

// A window filled by a 480 × 320 grid of 240 × 145 places (two columns),
// each cell with a small button in its lower right corner.
struct TouchScene {
    // Member order matters: source is made before scene, which receives it, and window before
    // fingers, which injects touches into it.
    lctest::VirtualClock clock;
    std::shared_ptr<plat::Window> window = std::make_shared<plat::Window>(Rect { 0, 0, 480, 320 });
    std::shared_ptr<RecordingSource> source = makeSource();
    GridScene scene;
    plat::TouchInjector fingers { *window };

    explicit TouchScene(std::uint32_t count = 12)
        : scene({ 0, 0, 480, 320 }, count, source)
    {
        window->addSubview(scene.grid);
        scene.grid->layoutIfNeeded();
        // Clears the cell requests made while setting up, so each test sees only the calls it
        // causes.
        source->forget();
    }

    static std::shared_ptr<RecordingSource> makeSource()
    {
        auto source = std::make_shared<RecordingSource>();
        source->decorate = [](GvGridViewCell& cell) {
            cell.contentView()->addSubview(std::make_shared<plat::Button>(Rect { 150, 100, 40, 25 }));
        };
        return source;
    }

    GvGridView& grid() { return *scene.grid; }
    const Calls& calls() const { return source->calls; }

    void tap(Point point)
    {
        // The selection calls come only on the following run-loop turn, so the turn belongs to the
        // tap.
        fingers.tap(point);
        turnRunLoop();
    }
};

// Item centres in the window.
constexpr Point kItem0 { 120, 72 };
// Places are 240 × 145. Item 1 is column 1 of row 0, item 2 is row 1 at y 145 + 72 = 217, and item
// 4 is row 2, which starts at y 290.
constexpr Point kItem1 { 360, 72 };
constexpr Point kItem2 { 120, 217 };
constexpr Point kItem4 { 120, 300 };

}

TEST(GvGridViewSelection, ATapSelectsAfterTheFingerLiftsAndTellsInOrder)
{
    TouchScene touch;
    // Touch-down records the pending index at once; the highlight comes on the next run-loop turn.
    touch.fingers.touchDown(0, kItem1);
    EXPECT_EQ(touch.grid().pendingSelectionIndex(), 1u);
    EXPECT_TRUE(touch.grid().highlightedIndices().isEmpty()) << "the highlight waits for the next turn";
    turnRunLoop();
    EXPECT_EQ(touch.grid().highlightedIndices().description(), "(1)");
    EXPECT_TRUE(touch.grid().cellForItemAtIndex(1)->isHighlighted());
    // Lifting removes the highlight at once but defers the delegate calls.
    touch.fingers.touchUp(0, kItem1);
    EXPECT_TRUE(touch.calls().empty()) << "the selection waits for the next turn";
    EXPECT_FALSE(touch.grid().cellForItemAtIndex(1)->isHighlighted());
    turnRunLoop();

    // Selection order is willSelect, the notification, then both didSelect forms. Deselection
    // below puts the notification after didDeselect instead.
    EXPECT_EQ(touch.calls(), (Calls { "willSelect 1", "notification", "didSelect 1", "didSelect 1 fingers 1" }));
    EXPECT_EQ(touch.grid().indexOfSelectedItem(), 1u);
    EXPECT_TRUE(touch.grid().cellForItemAtIndex(1)->isSelected());
    EXPECT_TRUE(touch.grid().highlightedIndices().isEmpty());
    EXPECT_EQ(touch.grid().pendingSelectionIndex(), kNotFound);

    // Tapping it again deselects it.
    touch.source->forget();
    touch.tap(kItem1);
    EXPECT_EQ(touch.calls(), (Calls { "willDeselect 1", "didDeselect 1", "notification" }));
    EXPECT_TRUE(touch.grid().indicesOfSelectedItems().isEmpty());
    EXPECT_FALSE(touch.grid().cellForItemAtIndex(1)->isSelected());
}

TEST(GvGridViewSelection, ANewSingleSelectionDeselectsTheOldOneFirst)
{
    TouchScene touch;
    // Selecting in code calls no delegate and posts no notification.
    touch.grid().selectItemAtIndex(2, false, GvGridView::ScrollPositionNone);
    EXPECT_TRUE(touch.calls().empty()) << "selection in code tells nobody";
    touch.tap(kItem4);
    // In single selection a tap first deselects item 2, with its own notification, and then
    // selects item 4, so there are two notifications in all.
    EXPECT_EQ(touch.calls(), (Calls { "willDeselect 2", "didDeselect 2", "notification", "willSelect 4", "notification", "didSelect 4", "didSelect 4 fingers 1" }));
    EXPECT_EQ(touch.grid().indicesOfSelectedItems().description(), "(4)");

    touch.grid().setMultipleSelection(true);
    touch.source->forget();
    touch.tap(kItem0);
    // With multiple selection nothing is deselected first.
    EXPECT_EQ(touch.calls(), (Calls { "willSelect 0", "notification", "didSelect 0", "didSelect 0 fingers 1" }));
    EXPECT_EQ(touch.grid().indicesOfSelectedItems().description(), "(0, 4)");
}

// A screen that opens an item on selection reloads when it shows again;
// the item it opened must not stay selected, or the next tap on it only
// deselects it and seems lost.
TEST(GvGridViewSelection, AReloadForgetsTheSelectionSoTheNextTapSelectsAgain)
{
    TouchScene touch;
    touch.tap(kItem1);
    ASSERT_EQ(touch.grid().indicesOfSelectedItems().description(), "(1)");
    // reloadData clears the selection, so the tap below selects item 1 again instead of toggling
    // it off.
    touch.grid().reloadData();
    touch.grid().layoutIfNeeded();
    EXPECT_TRUE(touch.grid().indicesOfSelectedItems().isEmpty());
    ASSERT_TRUE(touch.grid().cellForItemAtIndex(1));
    EXPECT_FALSE(touch.grid().cellForItemAtIndex(1)->isSelected());

    touch.source->forget();
    touch.tap(kItem1);
    EXPECT_EQ(touch.calls(), (Calls { "willSelect 1", "notification", "didSelect 1", "didSelect 1 fingers 1" }));
    EXPECT_EQ(touch.grid().indicesOfSelectedItems().description(), "(1)");
}

TEST(GvGridViewSelection, ATwoFingerTapReportsTwoFingers)
{
    TouchScene touch;
    // Both fingers land inside item 0, and the result is one selection reporting two fingers.
    touch.fingers.touchDown(0, { 100, 72 });
    touch.fingers.touchDown(1, { 140, 72 });
    touch.fingers.touchUp(0, { 100, 72 });
    touch.fingers.touchUp(1, { 140, 72 });
    turnRunLoop();
    EXPECT_EQ(touch.calls(), (Calls { "willSelect 0", "notification", "didSelect 0", "didSelect 0 fingers 2" }));
}

TEST(GvGridViewSelection, TouchesThatMustNotSelect)
{
    struct Case {
        const char* what;
        std::function<void(TouchScene&)> gesture;
    };
    // Each case runs on a fresh scene. The button case touches (180, 118), inside item 0's button,
    // and the drag moves 100 points in 5 steps over 0.2 s. The lift case goes down on item 0 and
    // up on item 1.
    const Case cases[] = {
        { "a button inside a cell", [](TouchScene& t) {
             t.fingers.touchDown(0, { 180, 118 });
             turnRunLoop();
             EXPECT_TRUE(t.grid().highlightedIndices().isEmpty());
             t.fingers.touchUp(0, { 180, 118 });
         } },
        { "a drag", [](TouchScene& t) { t.fingers.drag({ 120, 250 }, { 120, 150 }, 5, 0.2); } },
        { "a lift over another item", [](TouchScene& t) {
             t.fingers.touchDown(0, kItem0);
             turnRunLoop();
             EXPECT_EQ(t.grid().highlightedIndices().description(), "(0)");
             t.fingers.touchUp(0, kItem1);
         } },
        { "a cancelled touch", [](TouchScene& t) {
             t.fingers.touchDown(0, kItem0);
             turnRunLoop();
             t.fingers.touchCancel(0);
         } },
    };
    for (const auto& c : cases) {
        TouchScene touch;
        c.gesture(touch);
        // Waiting half a second lets any deferred highlight, selection or timer run before the
        // checks, so a late call would still show.
        touch.fingers.wait(0.5);
        EXPECT_TRUE(touch.calls().empty()) << c.what;
        EXPECT_TRUE(touch.grid().indicesOfSelectedItems().isEmpty()) << c.what;
        EXPECT_TRUE(touch.grid().highlightedIndices().isEmpty()) << c.what;
        for (const auto& cell : touch.grid().visibleCells())
            EXPECT_FALSE(cell->isHighlighted()) << c.what << ", item " << cell->displayIndex();
        EXPECT_EQ(touch.grid().pendingSelectionIndex(), kNotFound) << c.what;
    }
}

TEST(GvGridViewSelection, ATapPastTheLastItemLeavesTheSelectionAlone)
{
    // Three items fill row 0 and column 0 of row 1. (360, 217) is item 3's place, past the end, so
    // the tap is ignored and item 0 stays selected.
    TouchScene touch(3);
    touch.grid().selectItemAtIndex(0, false, GvGridView::ScrollPositionNone);
    touch.tap({ 360, 217 });
    EXPECT_TRUE(touch.calls().empty());
    EXPECT_EQ(touch.grid().indicesOfSelectedItems().description(), "(0)");
}

TEST(GvGridViewSelection, RequiredSelectionIgnoresATapOnTheSelectedItem)
{
    TouchScene touch;
    // With selection required, a tap on the selected item calls nobody and keeps it selected.
    touch.grid().setRequiresSelection(true);
    touch.grid().selectItemAtIndex(1, false, GvGridView::ScrollPositionNone);
    touch.tap(kItem1);
    EXPECT_TRUE(touch.calls().empty());
    EXPECT_EQ(touch.grid().indicesOfSelectedItems().description(), "(1)");
    EXPECT_TRUE(touch.grid().cellForItemAtIndex(1)->isSelected());
}

TEST(GvGridViewSelection, WithoutSelectionTouchesDoNothingButCodeStillDeselects)
{
    TouchScene touch;
    touch.grid().selectItemAtIndex(1, false, GvGridView::ScrollPositionNone);
    // Turning selection off makes touches do nothing but keeps the existing selection.
    touch.grid().setAllowsSelection(false);
    touch.fingers.touchDown(0, kItem0);
    turnRunLoop();
    EXPECT_TRUE(touch.grid().highlightedIndices().isEmpty());
    touch.fingers.touchUp(0, kItem0);
    turnRunLoop();
    EXPECT_TRUE(touch.calls().empty());
    EXPECT_EQ(touch.grid().indicesOfSelectedItems().description(), "(1)");

    // Selecting in code while selection is off clears the old selection and selects nothing.
    touch.grid().selectItemAtIndex(2, false, GvGridView::ScrollPositionNone);
    EXPECT_TRUE(touch.grid().indicesOfSelectedItems().isEmpty());
    EXPECT_FALSE(touch.grid().cellForItemAtIndex(1)->isSelected());
}

TEST(GvGridViewSelection, AMoveThatARecognizerHoldsKeepsTheHighlight)
{
    for (bool withRecognizer : { false, true }) {
        TouchScene touch;
        // A long-press recognizer on the grid keeps a one-point move from clearing the highlight;
        // without one, the move clears it.
        if (withRecognizer)
            touch.grid().addGestureRecognizer(std::make_shared<plat::LongPressGestureRecognizer>());
        touch.fingers.touchDown(0, kItem2);
        turnRunLoop();
        touch.fingers.touchMove(0, { kItem2.x, kItem2.y + 1 });
        EXPECT_EQ(touch.grid().highlightedIndices().isEmpty(), !withRecognizer) << withRecognizer;
        touch.fingers.touchCancel(0);
    }
}

TEST(GvGridViewSelection, HighlightingInCode)
{
    TouchScene touch;
    // Highlights made in code collect in a set and survive a layout pass.
    touch.grid().highlightItemAtIndex(0, false, GvGridView::ScrollPositionNone);
    touch.grid().highlightItemAtIndex(3, false, GvGridView::ScrollPositionNone);
    EXPECT_EQ(touch.grid().highlightedIndices().description(), "(0, 3)");
    EXPECT_TRUE(touch.grid().cellForItemAtIndex(3)->isHighlighted());
    touch.grid().setNeedsLayout();
    touch.grid().layoutIfNeeded();
    EXPECT_TRUE(touch.grid().cellForItemAtIndex(3)->isHighlighted()) << "a layout pass keeps the highlight";
    EXPECT_FALSE(touch.grid().cellForItemAtIndex(1)->isHighlighted());

    // Selecting item 3 takes it out of the highlighted set. highlightItemAtIndex with kNotFound
    // clears every highlight.
    touch.grid().selectItemAtIndex(3, false, GvGridView::ScrollPositionNone);
    EXPECT_EQ(touch.grid().highlightedIndices().description(), "(0)") << "a selected item is no longer highlighted";
    touch.grid().highlightItemAtIndex(kNotFound, false, GvGridView::ScrollPositionNone);
    EXPECT_TRUE(touch.grid().highlightedIndices().isEmpty());
    EXPECT_FALSE(touch.grid().cellForItemAtIndex(0)->isHighlighted());

    // Un-highlighting a selected item leaves its cell lit.
    touch.grid().highlightItemAtIndex(3, false, GvGridView::ScrollPositionNone);
    touch.grid().unhighlightItemAtIndex(3, false);
    EXPECT_TRUE(touch.grid().cellForItemAtIndex(3)->isHighlighted());

    // Highlighting can scroll the item into view.
    touch.grid().highlightItemAtIndex(11, false, GvGridView::ScrollPositionBottom);
    // Twelve items at two to a row give six rows of 145, 870 in all. Showing item 11 at the bottom
    // scrolls to 870 − 320 = 550.
    EXPECT_EQ(touch.grid().contentOffset().y, 870 - 320);
    ASSERT_TRUE(touch.grid().cellForItemAtIndex(11));
}

TEST(GvGridViewSelection, AHighlightedCellShowsTheGradientOnScreen)
{
    // Four items with separators on, reloaded so the cells take the style. The snapshot is at
    // scale 1 so window points match pixels, and the PNG is written to the test home directory.
    TouchScene touch(4);
    touch.grid().setSeparatorStyle(GvGridViewCell::SeparatorStyleSingleLine);
    touch.grid().reloadData();
    touch.window->layoutIfNeeded();
    touch.grid().highlightItemAtIndex(0, false, GvGridView::ScrollPositionNone);
    const plat::Image shot = plat::Compositor::snapshot(*touch.window, 1);
    ASSERT_TRUE(plat::Compositor::writePNG(*touch.window, lctest::testHome() / "grid-highlight.png", 1));

    // Item 0's cell spans (20, 6) to (220, 138): the gradient from top to bottom.
    const auto top = shot.pixelAt(120, 7);
    const auto bottom = shot.pixelAt(120, 136);
    // The top row has little red and much blue, and green falls toward the bottom, as in the
    // built-in gradient.
    EXPECT_LT(top.red, 10);
    EXPECT_GT(top.blue, 235);
    EXPECT_GT(top.green, bottom.green);
    EXPECT_GT(bottom.blue, 220);
    // Item 1 is plain white with its bottom line in the separator grey.
    EXPECT_EQ(shot.pixelAt(360, 72), (plat::Image::Pixel { 255, 255, 255, 255 }));
    // Item 1's cell ends at y 138, so row 137 is its bottom separator line in 221 grey, the
    // default separator colour.
    EXPECT_EQ(shot.pixelAt(360, 137), (plat::Image::Pixel { 221, 221, 221, 255 }));
}
