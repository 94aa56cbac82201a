/*
 * Checks GvGridViewUpdateInfo on its own, and the grid's insert, delete, move and reload calls end
 * to end. The info object is given a GvGridViewData and collects updates. After cleanupUpdateItems
 * it yields maps from old indices to new and back, per-action sorted item lists with offsets, and
 * data holding the new count. Grid cases that add or remove items set the RecordingSource's count
 * first, since a mismatch raises. They then run a VirtualClock past the 0.3-second animation, turn
 * the run loop, and use expectSettled to check that no snapshot, hidden or faded cell is left and
 * every cell sits in its place.
 */
#include "tests/src/library/grid/GridTestScene.hpp"

#include "platform/core/Exception.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/ViewAnimation.hpp"
#include "src/library/grid/GvGridViewUpdateInfo.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using gridtest::GridScene;
using gridtest::RecordingSource;
using plat::IndexSet;
using plat::kNotFound;
using plat::Point;
using plat::Rect;

namespace {

// Marks an index with no counterpart in a table: a deleted old item or an inserted new one.
constexpr std::uint32_t NF = kNotFound;
using Table = std::vector<std::uint32_t>;

// Whether the mapped entries of two tables undo each other.
void expectInverse(const Table& forward, const Table& backward, const std::string& what)
{
    // Each mapped old index must point at a new slot whose entry leads back to it. The second loop
    // checks the same from the new side, so an NF on one side must not be pointed at from the
    // other.
    for (std::size_t i = 0; i < forward.size(); ++i)
        if (forward[i] != NF) {
            // ASSERT stops before an out-of-range entry is used as an index.
            ASSERT_LT(forward[i], backward.size()) << what;
            EXPECT_EQ(backward[forward[i]], i) << what;
        }
    for (std::size_t i = 0; i < backward.size(); ++i)
        if (backward[i] != NF) {
            ASSERT_LT(backward[i], forward.size()) << what;
            EXPECT_EQ(forward[backward[i]], i) << what;
        }
}

// Image views among the grid's subviews; during an update these are the snapshots of leaving or
// reloaded cells, as the deletion and reload cases show.
std::vector<std::shared_ptr<plat::ImageView>> snapshotsIn(const GvGridView& grid)
{
    std::vector<std::shared_ptr<plat::ImageView>> found;
    for (const auto& subview : grid.subviews())
        if (auto image = std::dynamic_pointer_cast<plat::ImageView>(subview))
            found.push_back(image);
    return found;
}

// After an update: the visible cells are exactly the cells in the grid, in
// item order, each in its place.
void expectSettled(GridScene& scene)
{
    const auto cells = scene.grid->visibleCells();
    // Counted against the grid's cell subviews, so a cell left in the view but missing from the
    // list is caught.
    EXPECT_EQ(scene.cellSubviews().size(), cells.size());
    // Every snapshot is gone once the update ends.
    EXPECT_TRUE(snapshotsIn(*scene.grid).empty());
    const auto visible = scene.grid->visibleCellIndices().indices();
    ASSERT_EQ(cells.size(), visible.size());
    for (std::uint32_t i = 0; i < visible.size(); ++i) {
        EXPECT_EQ(cells[i]->displayIndex(), visible[i]);
        EXPECT_EQ(cells[i]->superview(), scene.grid.get());
        EXPECT_EQ(cells[i]->alpha(), 1);
        EXPECT_FALSE(cells[i]->isHidden());
        const Rect place = scene.grid->gridData().cellRectAtIndex(visible[i]);
        // fixCellFrame gives where a cell of this size belongs in its grid rectangle, so a frame
        // still carrying an animation's offset fails.
        EXPECT_EQ(cells[i]->frame(), scene.grid->fixCellFrame(cells[i]->frame(), place)) << "item " << visible[i];
    }
    EXPECT_FALSE(scene.grid->isAnimatingUpdates());
    EXPECT_EQ(scene.grid->openUpdateCount(), 0u);
    EXPECT_EQ(scene.grid->reloadingSuspendedCount(), 0);
}

// Writes down each move of its centre with its alpha and whether view
// animations were on, so the start and end values of an animation show.
class CentreRecordingCell : public GvGridViewCell {
public:
    using GvGridViewCell::GvGridViewCell;
    // One setCenter call: the centre asked for, the alpha before the move, and whether it ran
    // inside an animation.
    struct Step {
        Point center;
        double alpha;
        bool animated;
    };
    std::vector<Step> steps;
    void setCenter(Point center) override
    {
        // Recorded before the base call, so alpha is the value at the moment of the move.
        steps.push_back({ center, alpha(), plat::ViewAnimation::areAnimationsEnabled() });
        GvGridViewCell::setCenter(center);
    }
};

class RecordingCellSource : public RecordingSource {
public:
    std::shared_ptr<GvGridViewCell> makeCell() override
    {
        // Each new cell records its moves and is sized from the source's cellSize.
        return std::make_shared<CentreRecordingCell>(Rect { { 0, 0 }, cellSize }, "Cell");
    }
};

}

TEST(GvGridViewUpdateInfo, MapsOldIndicesToNewAndBack)
{
    // Serves only as the owner passed to each data and info object.
    GvGridView grid({ 0, 0, 480, 320 });
    struct Move {
        std::uint32_t from, to;
    };
    struct Case {
        const char* what;
        std::uint32_t count;
        IndexSet deletes, inserts;
        std::vector<Move> moves;
        Table oldToNew, newToOld;
    };
    // Worked case, move with a delete: of five items, old 2 goes and old 0 moves to 3, so old 1, 3
    // and 4 fill new 0, 1 and 2, and the new count is four. Tables are indexed by old and by new
    // position, with NF where there is no counterpart.
    const Case cases[] = {
        { "delete 1 of 4", 4, { 1 }, {}, {}, { 0, NF, 1, 2 }, { 0, 2, 3 } },
        { "insert at 1 into 4", 4, {}, { 1 }, {}, { 0, 2, 3, 4 }, { 0, NF, 1, 2, 3 } },
        { "move 0 to 3 in 5", 5, {}, {}, { { 0, 3 } }, { 3, 0, 1, 2, 4 }, { 1, 2, 3, 0, 4 } },
        { "move 3 to 0 in 5", 5, {}, {}, { { 3, 0 } }, { 1, 2, 3, 0, 4 }, { 3, 0, 1, 2, 4 } },
        { "swap 0 and 4 by two moves", 5, {}, {}, { { 0, 4 }, { 4, 0 } }, { 4, 1, 2, 3, 0 }, { 4, 1, 2, 3, 0 } },
        { "two moves forward", 6, {}, {}, { { 0, 2 }, { 1, 5 } }, { 2, 5, 0, 1, 3, 4 }, { 2, 3, 0, 4, 5, 1 } },
        { "move with a delete", 5, { 2 }, {}, { { 0, 3 } }, { 3, 0, NF, 1, 2 }, { 1, 3, 4, 0 } },
        { "delete everything", 2, { 0, 1 }, {}, {}, { NF, NF }, {} },
        { "insert into nothing", 0, {}, { 0, 1 }, {}, {}, { NF, NF } },
    };
    for (const auto& c : cases) {
        // A fresh data and info object per case, so no updates carry over.
        GvGridViewData data(&grid);
        data.setNumberOfItems(c.count);
        GvGridViewUpdateInfo info(data, &grid);
        // Deletes, inserts and moves are registered in that order, and the maps are read only
        // after cleanupUpdateItems.
        info.updateItemsAtIndices(c.deletes, GvGridViewUpdateActionDelete, GvGridViewItemAnimationFade);
        info.updateItemsAtIndices(c.inserts, GvGridViewUpdateActionInsert, GvGridViewItemAnimationFade);
        for (const auto& move : c.moves)
            info.moveItemAtIndex(move.from, move.to, GvGridViewItemAnimationFade);
        info.cleanupUpdateItems();
        EXPECT_EQ(info.oldToNewIndexMap(), c.oldToNew) << c.what;
        EXPECT_EQ(info.newToOldIndexMap(), c.newToOld) << c.what;
        // The new data's count is the length of the new-to-old table.
        EXPECT_EQ(info.newGridViewData().numberOfItems(), c.newToOld.size()) << c.what;
        expectInverse(info.oldToNewIndexMap(), info.newToOldIndexMap(), c.what);
    }
}

TEST(GvGridViewUpdateInfo, OffsetsOrderAndDescriptions)
{
    GvGridView grid({ 0, 0, 480, 320 });
    GvGridViewData data(&grid);
    data.setNumberOfItems(8);
    GvGridViewUpdateInfo info(data, &grid);
    // Eight items get inserts at 5 and 0, deletes at 1 and 2, and a reload of 4: five updates that
    // leave the count at 8 + 2 - 2.
    info.updateItemsAtIndices({ 5 }, GvGridViewUpdateActionInsert, GvGridViewItemAnimationFade);
    info.updateItemsAtIndices({ 0 }, GvGridViewUpdateActionInsert, GvGridViewItemAnimationNone);
    info.updateItemsAtIndices({ 1, 2 }, GvGridViewUpdateActionDelete, GvGridViewItemAnimationLeft);
    info.updateItemsAtIndices({ 4 }, GvGridViewUpdateActionReload, GvGridViewItemAnimationMiddle);
    EXPECT_EQ(info.numberOfUpdates(), 5u);
    EXPECT_EQ(info.numberOfItemsAfterUpdates(), 8);
    // An action value with no list comes back null.
    EXPECT_EQ(info.updateItemArrayForAction(7), nullptr);
    info.cleanupUpdateItems();

    // Sorted lists come out highest index first. Insert 5 carries offset -2 from the two deletes
    // below it, giving index 5 - 2 = 3, while insert 0 has nothing below it.
    const auto inserts = info.sortedInsertItems();
    ASSERT_EQ(inserts.size(), 2u);
    EXPECT_EQ(inserts[0].originalIndex(), 5u) << "descending";
    EXPECT_EQ(inserts[0].offset(), -2);
    EXPECT_EQ(inserts[0].index(), 3u);
    const std::string description = inserts[0].description();
    // The description holds the class name and the item's address, which changes per run, so only
    // its start and end are compared.
    EXPECT_EQ(description.rfind("<GvGridViewUpdateItem: 0x", 0), 0u) << description;
    EXPECT_TRUE(description.ends_with(">{index=5, action=Insert, animation=Fade, offset=-2.00}")) << description;
    EXPECT_TRUE(inserts[1].description().ends_with("{index=0, action=Insert, animation=None, offset=0.00}"));

    const auto deletes = info.sortedDeleteItems();
    ASSERT_EQ(deletes.size(), 2u);
    // Deletes also come highest first: 2 before 1, both with offset 0.
    EXPECT_EQ(deletes[0].originalIndex(), 2u);
    EXPECT_TRUE(deletes[1].description().ends_with("{index=1, action=Delete, animation=Left, offset=0.00}"));

    // A reload of old item 4 with two deletes and one insert below it.
    const auto reloads = info.sortedReloadItems();
    ASSERT_EQ(reloads.size(), 1u);
    // The offset is -2 for the deletes plus 1 for the insert at 0, so old 4 becomes 3.
    EXPECT_EQ(reloads[0].offset(), -1);
    EXPECT_EQ(reloads[0].index(), 3u);
    EXPECT_TRUE(reloads[0].description().ends_with("{index=4, action=Reload, animation=Middle, offset=-1.00}"));

    // Values outside the named actions and animations print as <Unknown>.
    EXPECT_EQ(GvGridViewUpdateItem::actionName(9), "<Unknown>");
    EXPECT_EQ(GvGridViewUpdateItem::animationName(-1), "<Unknown>");
    GvGridViewUpdateItem item(3, GvGridViewUpdateActionDelete, GvGridViewItemAnimationFade);
    // 3 - 5 is below zero, and index() is expected to give 0.
    item.setOffset(-5);
    EXPECT_EQ(item.index(), 0u);
    // A delete item takes no new index and throws.
    EXPECT_THROW(item.setNewIndex(4), plat::Exception);
}

TEST(GvGridViewUpdates, AMismatchedCountRaisesAndKeepsTheOldLayout)
{
    lctest::VirtualClock clock;
    // Four items in two columns, and the source is left at 4, so the batch's delete does not add
    // up.
    GridScene scene({ 0, 0, 480, 320 }, 4);
    const auto cellsBefore = scene.grid->visibleCells();
    try {
        scene.grid->beginUpdates();
        scene.grid->deleteItemsAtIndices({ 1 }, GvGridViewItemAnimationFade);
        // endUpdates compares 4 - 1 with the source's count and throws
        // NSInternalInconsistencyException.
        scene.grid->endUpdates();
        FAIL() << "the data source still has 4 items";
    } catch (const plat::Exception& exception) {
        EXPECT_EQ(exception.name(), "NSInternalInconsistencyException");
        EXPECT_EQ(exception.reason(), "Invalid number of items in GvGridView: Started with 4, added 0, deleted 1. Expected 3 items after changes, but got 4");
    }
    // After the throw the batch is closed, reloading is no longer suspended, and cells and frames
    // are as before: item 1 is still at column 1 of row 0.
    EXPECT_EQ(scene.grid->openUpdateCount(), 0u);
    EXPECT_EQ(scene.grid->reloadingSuspendedCount(), 0);
    EXPECT_EQ(scene.grid->numberOfItems(), 4u);
    EXPECT_EQ(scene.grid->visibleCells(), cellsBefore);
    EXPECT_EQ(scene.grid->cellForItemAtIndex(1)->frame(), (Rect { 260, 6, 200, 132 }));

    // The grid still reloads, and the next batch runs.
    const int questions = scene.source->countQuestions;
    // A reload outside any batch asks for the count again.
    scene.grid->reloadData();
    EXPECT_EQ(scene.source->countQuestions, questions + 1);
    scene.source->count = 3;
    // A call outside begin and end runs as a batch of its own, and with the count at 3 it goes
    // through.
    scene.grid->deleteItemsAtIndices({ 1 }, GvGridViewItemAnimationNone);
    // 0.3 seconds ends the delete's animation.
    clock.advance(0.3);
    expectSettled(scene);
    EXPECT_EQ(scene.grid->numberOfItems(), 3u);
}

TEST(GvGridViewUpdates, TheSelectionFollowsItsItems)
{
    lctest::VirtualClock clock;
    GridScene scene({ 0, 0, 480, 320 }, 6);
    // Multiple selection is on, so both 3 and 1 stay selected.
    scene.grid->setMultipleSelection(true);
    scene.grid->selectItemAtIndex(3, false, GvGridView::ScrollPositionNone);
    scene.grid->selectItemAtIndex(1, false, GvGridView::ScrollPositionNone);
    scene.source->count = 5;
    // Deleting 1 drops its selection and moves the selection of 3 to 2 at once, before the
    // animation ends.
    scene.grid->deleteItemsAtIndices({ 1 }, GvGridViewItemAnimationFade);
    EXPECT_EQ(scene.grid->indicesOfSelectedItems().description(), "(2)");
    clock.advance(0.3);
    expectSettled(scene);
    // Cell flags follow the indices: item 2 is selected, and item 1 (the old item 2) is not.
    EXPECT_TRUE(scene.grid->cellForItemAtIndex(2)->isSelected());
    EXPECT_FALSE(scene.grid->cellForItemAtIndex(1)->isSelected());
}

TEST(GvGridViewUpdates, AnInsertWithoutAnimationShowsAtOnce)
{
    lctest::VirtualClock clock;
    GridScene scene({ 0, 0, 480, 320 }, 4);
    auto oldItem1 = scene.grid->cellForItemAtIndex(1);
    scene.source->forget();
    scene.source->count = 5;
    // Inserting at 1 without animation still runs the 0.3-second update, but the new cell appears
    // in place at full alpha.
    scene.grid->insertItemsAtIndices({ 1 }, GvGridViewItemAnimationNone);

    // Only the inserted item's cell is requested; the others are moved.
    EXPECT_EQ(scene.source->askedIndices, (std::vector<std::uint32_t> { 1 }));
    ASSERT_EQ(scene.source->returnedCells.size(), 1u);
    auto inserted = scene.source->returnedCells[0];
    EXPECT_EQ(inserted->superview(), scene.grid.get());
    // Item 1's place: column 1 of row 0, x 240 + 20, y 6.
    EXPECT_EQ(inserted->frame(), (Rect { 260, 6, 200, 132 }));
    EXPECT_EQ(inserted->alpha(), 1);
    EXPECT_FALSE(inserted->isHidden());
    EXPECT_EQ(oldItem1->frame(), (Rect { 20, 151, 200, 132 })) << "slid to item 2's place";
    EXPECT_EQ(oldItem1->displayIndex(), 2u);
    EXPECT_TRUE(scene.grid->isAnimatingUpdates());
    // Every item from 0 to 4 counts as animating.
    EXPECT_EQ(scene.grid->animatingIndices().description(), "(0-4)");

    // Just under 0.3 s the end callback has not come; a little past it, plus a run loop turn,
    // delivers didEndUpdateAnimation once.
    clock.advance(0.299);
    EXPECT_TRUE(scene.source->calls.empty());
    clock.advance(0.002);
    gridtest::turnRunLoop();
    EXPECT_EQ(scene.source->calls, (std::vector<std::string> { "didEndUpdateAnimation" }));
    expectSettled(scene);
    EXPECT_EQ(scene.grid->visibleCellIndices().description(), "(0-4)");
    // The cells stay: the inserted one at 1 and the old item 1 at 2.
    EXPECT_EQ(scene.grid->cellForItemAtIndex(1), inserted);
    EXPECT_EQ(scene.grid->cellForItemAtIndex(2), oldItem1);
}

TEST(GvGridViewUpdates, InsertionsFadeOrSlideIn)
{
    struct Case {
        std::int32_t animation;
        Point startShift;
    };
    // Right starts a cell width (200) to the right, Top starts a cell height (132) above, and Fade
    // starts in place.
    const Case cases[] = {
        { GvGridViewItemAnimationFade, { 0, 0 } },
        { GvGridViewItemAnimationRight, { 200, 0 } },
        { GvGridViewItemAnimationTop, { 0, -132 } },
    };
    for (const auto& c : cases) {
        lctest::VirtualClock clock;
        // Three items with a fourth inserted at 3, each cell a CentreRecordingCell.
        GridScene scene({ 0, 0, 480, 320 }, 3, std::make_shared<RecordingCellSource>());
        scene.source->forget();
        scene.source->count = 4;
        scene.grid->insertItemsAtIndices({ 3 }, c.animation);
        ASSERT_EQ(scene.source->returnedCells.size(), 1u);
        // The cast relies on the source passed to this scene making CentreRecordingCell cells.
        auto& cell = static_cast<CentreRecordingCell&>(*scene.source->returnedCells[0]);
        // Item 3 is column 1 of row 1: centre x 240 + 20 + 100, y 145 + 6 + 66.
        const Point home { 360, 217 };
        ASSERT_GE(cell.steps.size(), 2u);
        // The last two moves: the start, set outside any animation, then the end, set inside one.
        const auto start = cell.steps[cell.steps.size() - 2];
        const auto end = cell.steps.back();
        EXPECT_EQ(start.center, (Point { home.x + c.startShift.x, home.y + c.startShift.y })) << c.animation;
        EXPECT_EQ(start.alpha, 0) << c.animation;
        EXPECT_FALSE(start.animated) << c.animation;
        EXPECT_EQ(end.center, home) << c.animation;
        EXPECT_EQ(end.alpha, 0) << "the fade to 1 starts inside the animation";
        EXPECT_TRUE(end.animated) << c.animation;
        EXPECT_EQ(cell.alpha(), 1);
        // At 0.2 s the update still runs; at 0.31 s plus a run loop turn it is over.
        clock.advance(0.2);
        EXPECT_TRUE(scene.grid->isAnimatingUpdates());
        clock.advance(0.11);
        gridtest::turnRunLoop();
        EXPECT_EQ(scene.source->calls, (std::vector<std::string> { "didEndUpdateAnimation" }));
        expectSettled(scene);
    }
}

TEST(GvGridViewUpdates, ADeletedCellLeavesAsASnapshotThatGoesAtTheEnd)
{
    lctest::VirtualClock clock;
    GridScene scene({ 0, 0, 480, 320 }, 4);
    // Item 0 is deleted sliding toward the bottom.
    auto deleted = scene.grid->cellForItemAtIndex(0);
    scene.source->count = 3;
    scene.grid->deleteItemsAtIndices({ 0 }, GvGridViewItemAnimationBottom);
    // The cell leaves the grid at once, and a snapshot image view plays its exit.
    EXPECT_EQ(deleted->superview(), nullptr);
    const auto snapshots = snapshotsIn(*scene.grid);
    ASSERT_EQ(snapshots.size(), 1u);
    // The snapshot already holds the end values: alpha 0, moved down by the cell's 132-point
    // height.
    EXPECT_EQ(snapshots[0]->alpha(), 0);
    EXPECT_EQ(snapshots[0]->frame(), (Rect { 20, 6 + 132, 200, 132 })) << "slid one cell height down";
    // The image is as wide as the 200-point cell.
    EXPECT_EQ(snapshots[0]->image().pixelWidth(), 200);
    EXPECT_EQ(snapshots[0]->image().pixelAt(100, 60), (plat::Image::Pixel { 255, 255, 255, 255 }));

    clock.advance(0.31);
    gridtest::turnRunLoop();
    expectSettled(scene);
    EXPECT_EQ(scene.source->calls, (std::vector<std::string> { "didEndUpdateAnimation" }));
    // Three items remain, all visible.
    EXPECT_EQ(scene.grid->visibleCells().size(), 3u);
}

TEST(GvGridViewUpdates, NestedBatchesMoveAndReloadAsOne)
{
    lctest::VirtualClock clock;
    GridScene scene({ 0, 0, 480, 320 }, 5);
    auto first = scene.grid->cellForItemAtIndex(0);
    auto second = scene.grid->cellForItemAtIndex(1);
    scene.source->forget();

    // Two batches are open: the inner end only closes a level and nothing animates, and the reload
    // then waits in the outer batch.
    scene.grid->beginUpdates();
    scene.grid->beginUpdates();
    scene.grid->moveItemAtIndex(0, 3, GvGridViewItemAnimationFade);
    scene.grid->endUpdates();
    EXPECT_FALSE(scene.grid->isAnimatingUpdates());
    scene.grid->reloadItemsAtIndices({ 4 }, GvGridViewItemAnimationLeft);
    EXPECT_EQ(scene.grid->openUpdateCount(), 1u);
    // The outer end applies the move and the reload together.
    scene.grid->endUpdates();

    EXPECT_TRUE(scene.grid->isAnimatingUpdates());
    // Old 0 lands at new 3 (column 1 of row 1), and old 1 at new 0 (column 0 of row 0).
    EXPECT_EQ(first->displayIndex(), 3u);
    EXPECT_EQ(first->frame(), (Rect { 260, 151, 200, 132 }));
    EXPECT_EQ(second->frame(), (Rect { 20, 6, 200, 132 }));
    EXPECT_EQ(scene.source->askedIndices, (std::vector<std::uint32_t> { 4 })) << "the reloaded item's new cell";
    EXPECT_EQ(snapshotsIn(*scene.grid).size(), 1u) << "the reloaded cell's old look";

    clock.advance(0.31);
    gridtest::turnRunLoop();
    expectSettled(scene);
    EXPECT_EQ(scene.grid->cellForItemAtIndex(3), first);
    EXPECT_EQ(scene.grid->cellForItemAtIndex(0), second);
    EXPECT_EQ(scene.grid->cellForItemAtIndex(4), scene.source->returnedCells.back());
    EXPECT_EQ(scene.source->calls, (std::vector<std::string> { "didEndUpdateAnimation" }));
}

TEST(GvGridViewUpdates, ScrollingDuringAnUpdateSettlesWhenItEnds)
{
    lctest::VirtualClock clock;
    GridScene scene({ 0, 0, 480, 320 }, 12);
    // Thirteen items; the insert at 0 animates while the offset changes twice within the 0.3 s.
    scene.source->count = 13;
    scene.grid->insertItemsAtIndices({ 0 }, GvGridViewItemAnimationFade);
    scene.grid->setContentOffset({ 0, 300 });
    gridtest::turnRunLoop();
    clock.advance(0.1);
    scene.grid->setContentOffset({ 0, 400 });
    gridtest::turnRunLoop();
    clock.advance(0.25);
    gridtest::turnRunLoop();
    EXPECT_EQ(scene.source->calls, (std::vector<std::string> { "didEndUpdateAnimation" }));
    // Layout after the end brings the cells in line with the offset of 400.
    scene.grid->layoutIfNeeded();
    expectSettled(scene);
    // At 400, rows 400 / 145 = 2 through 720 / 145 = 4 show, which are items 4 to 9.
    EXPECT_EQ(scene.grid->visibleCellIndices().description(), "(4-9)");
}
