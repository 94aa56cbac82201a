/*
 * Drives a GvGridView inside a GridScene, whose RecordingSource answers the grid's count and cell
 * requests and writes down the indices it was asked for and the cells it returned. Each case can
 * then check what the grid fetched after scrolling, reloading or resizing. Cases check cell
 * recycling, pixel placement of cells, headers, footers and backgrounds, column and row counts,
 * scroll targets, the batching of reloads, the type checks on delegate and data source, and the
 * reuse queue. Most cases create a VirtualClock first, and the numbers below mostly follow 240 by
 * 145 grid rectangles holding 200 by 132 cells.
 */
#include "tests/src/library/grid/GridTestScene.hpp"

#include "platform/core/Exception.hpp"
#include "platform/core/Log.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using gridtest::GridScene;
using gridtest::RecordingSource;
using plat::kNotFound;
using plat::Rect;
using plat::Size;
using plat::View;

TEST(GvGridView, ScrollingOneRowRecyclesTheRowThatLeftForTheRowThatCame)
{
    lctest::VirtualClock clock;
    // 720 points over 240-point rectangles give three columns, and 30 items make ten rows of 145,
    // hence the 1450 content height; a 320-high view shows rows 0 to 2, items 0 through 8.
    GridScene scene({ 0, 0, 720, 320 }, 30);
    ASSERT_EQ(scene.grid->numberOfColumns(), 3u);
    EXPECT_EQ(scene.source->askedIndices, (std::vector<std::uint32_t> { 0, 1, 2, 3, 4, 5, 6, 7, 8 }));
    EXPECT_EQ(scene.grid->contentSize(), (Size { 720, 1450 }));
    // Row 0's cells are kept by pointer so their reuse for row 3 can be recognised.
    std::set<GvGridViewCell*> firstRow;
    for (std::uint32_t i = 0; i < 3; ++i)
        firstRow.insert(scene.grid->cellForItemAtIndex(i).get());
    // Clears the source's records so only requests made by the scroll show below.
    scene.source->forget();

    scene.grid->setContentOffset({ 0, 145 });
    // The animated default of setContentOffset leaves the refresh to a run loop turn, while the
    // unanimated call further down refreshes at once.
    gridtest::turnRunLoop();

    EXPECT_EQ(scene.source->askedIndices, (std::vector<std::uint32_t> { 9, 10, 11 }));
    std::set<GvGridViewCell*> newRow;
    for (const auto& cell : scene.source->returnedCells)
        newRow.insert(cell.get());
    EXPECT_EQ(newRow, firstRow) << "the new row shows the cells of the row that left";
    // Every queued cell was taken back out, so the "Cell" queue is empty again.
    EXPECT_EQ(scene.grid->reusableCellCount("Cell"), 0u);
    // At offset 145 row 0 is gone and rows 1 to 3 show, which are items 3 to 11.
    EXPECT_EQ(scene.grid->visibleCellIndices().description(), "(3-11)");
    ASSERT_EQ(scene.grid->visibleCells().size(), 9u);
    for (std::uint32_t i = 3; i < 12; ++i) {
        auto cell = scene.grid->cellForItemAtIndex(i);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->displayIndex(), i);
        EXPECT_EQ(cell->superview(), scene.grid.get());
    }
    // Item 11 is column 2 of row 3: x is 480 + (240 - 200) / 2 = 500, and y is 435 + (145 - 132) /
    // 2, rounded down to 6.
    EXPECT_EQ(scene.grid->cellForItemAtIndex(11)->frame(), (Rect { 500, 435 + 6, 200, 132 }));
    // Nine cell subviews: recycled cells are not left behind in the view.
    EXPECT_EQ(scene.cellSubviews().size(), 9u);

    // Back up: the row that left the bottom is reused at the top.
    scene.source->forget();
    // Passing false refreshes without a run loop turn, and only row 0's three items are asked for.
    scene.grid->setContentOffset({ 0, 0 }, false);
    EXPECT_EQ(scene.source->askedIndices, (std::vector<std::uint32_t> { 0, 1, 2 }));
}

TEST(GvGridView, CellsAreCentredOnWholePointsInTheirGridRectangles)
{
    lctest::VirtualClock clock;
    // 480 points give two columns; item 3 is column 1 of row 1, so its cell sits at x 240 + 20 and
    // y 145 + 6.
    GridScene scene({ 0, 0, 480, 320 }, 10);
    auto cell = scene.grid->cellForItemAtIndex(3);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->frame(), (Rect { 260, 151, 200, 132 }));

    auto header = std::make_shared<View>(Rect { 0, 0, 100, 40 });
    // A header pushes every grid rectangle down by its height and is stretched to the grid's
    // width; the reload and layout apply it.
    scene.grid->setGridHeaderView(header);
    scene.grid->reloadData();
    scene.grid->layoutIfNeeded();
    EXPECT_EQ(scene.grid->cellForItemAtIndex(3)->frame(), (Rect { 260, 191, 200, 132 }));
    EXPECT_EQ(header->frame(), (Rect { 0, 0, 480, 40 }));
    // An item without a cell: a point at the centre of its grid rectangle.
    EXPECT_EQ(scene.grid->rectForItemAtIndex(9), (Rect { 360, 40 + 4 * 145 + 72, 0, 0 }));
    // The point (300, 200) falls in column 1 of row 1 below the 40-point header, which is item 3,
    // and the point, cell and index lookups agree on it.
    EXPECT_EQ(scene.grid->indexForItemAtPoint({ 300, 200 }), 3u);
    EXPECT_EQ(scene.grid->cellForItemAtPoint({ 300, 200 }), scene.grid->cellForItemAtIndex(3));
    EXPECT_EQ(scene.grid->indexForCell(*scene.grid->cellForItemAtIndex(3)), 3u);

    // Fitting the width makes the cell fill its grid rectangle: 240 by 145 at y 40 + 145.
    scene.grid->setResizesCellWidthToFit(true);
    scene.grid->layoutAllCells();
    EXPECT_EQ(scene.grid->cellForItemAtIndex(3)->frame(), (Rect { 240, 185, 240, 145 }));
}

TEST(GvGridView, ReloadWaitsWhileABatchIsOpenOrACellIsBeingMade)
{
    lctest::VirtualClock clock;
    GridScene scene({ 0, 0, 480, 320 }, 6);
    // Count questions asked while the scene was built; later counts are compared against this.
    const int questions = scene.source->countQuestions;
    scene.source->forget();

    // A reload inside a batch is dropped, not held for the batch's end, so the count is not asked
    // again and both nesting counters return to zero.
    scene.grid->beginUpdates();
    scene.grid->reloadData();
    scene.grid->endUpdates();
    EXPECT_EQ(scene.source->countQuestions, questions);
    EXPECT_EQ(scene.grid->openUpdateCount(), 0u);
    EXPECT_EQ(scene.grid->reloadingSuspendedCount(), 0);

    scene.grid->reloadData();
    ASSERT_EQ(scene.source->countQuestions, questions + 1);
    // Each cell request now tries to reload the grid from inside the refresh that layoutIfNeeded
    // runs.
    scene.source->duringCellRequest = [&] { scene.grid->reloadData(); };
    scene.grid->layoutIfNeeded();
    EXPECT_EQ(scene.source->countQuestions, questions + 1) << "the reloads inside the refresh did nothing";
    // The refresh still asks for six cells in all; the nested reloads do not restart it.
    EXPECT_EQ(scene.source->askedIndices.size(), 6u);
    EXPECT_EQ(scene.grid->visibleCells().size(), 6u);
}

TEST(GvGridView, DelegateAndDataSourceMustBeOfTheirKind)
{
    GridScene scene({ 0, 0, 480, 320 }, 2);
    // Derives from the scroll view's delegate only, not from GvGridViewDelegate.
    struct NotAGridDelegate : plat::ScrollViewDelegate { };
    try {
        scene.grid->setDelegate(std::make_shared<NotAGridDelegate>());
        FAIL();
    } catch (const plat::Exception& exception) {
        EXPECT_EQ(exception.name(), "NSInvalidArgumentException");
        EXPECT_EQ(exception.reason(), "Argument to -setDelegate must conform to the GvGridViewDelegate protocol");
    }
    try {
        scene.grid->setDataSource(std::make_shared<View>());
        FAIL();
    } catch (const plat::Exception& exception) {
        EXPECT_EQ(exception.name(), "NSInvalidArgumentException");
        EXPECT_EQ(exception.reason(), "Argument to -setDataSource must conform to the GvGridViewDataSource protocol");
    }
    // The rejected arguments leave the scene's source in both roles.
    EXPECT_EQ(scene.grid->delegate(), std::static_pointer_cast<GvGridViewDelegate>(scene.source));
    EXPECT_EQ(scene.grid->dataSource(), std::static_pointer_cast<GvGridViewDataSource>(scene.source));

    // A plain scroll view delegate set the scroll view's way is no grid delegate.
    auto plain = std::make_shared<NotAGridDelegate>();
    scene.grid->ScrollView::setDelegate(plain);
    // delegate() yields only a delegate of the grid kind, so the plain one reads as null.
    EXPECT_EQ(scene.grid->delegate(), nullptr);
    // Clearing the grid delegate clears the scroll view's delegate as well.
    scene.grid->setDelegate(std::shared_ptr<GvGridViewDelegate>());
    EXPECT_EQ(scene.grid->ScrollView::delegate(), nullptr);
}

TEST(GvGridView, RowsAndColumns)
{
    // With no data source the grid uses 96 by 128 rectangles, five across 480 points.
    GvGridView grid({ 0, 0, 480, 320 });
    EXPECT_EQ(grid.gridCellSize(), (Size { 96, 128 }));
    EXPECT_EQ(grid.numberOfColumns(), 5u) << "480 / 96";

    // 300 / 100 gives three columns, and seven items fill two rows plus one item in a third.
    GridScene seven({ 0, 0, 300, 320 }, 7);
    seven.source->desiredCellSize = Size { 100, 50 };
    seven.grid->reloadData();
    EXPECT_EQ(seven.grid->numberOfColumns(), 3u);
    EXPECT_EQ(seven.grid->numberOfRows(), 3u) << "a partly filled last row is a row";

    // More than 63 to a row is kept as it is.
    GridScene wide({ 0, 0, 700, 320 }, 140);
    wide.source->desiredCellSize = Size { 10, 10 };
    wide.grid->reloadData();
    // 700 / 10 gives 70 columns, and 140 items make two full rows.
    EXPECT_EQ(wide.grid->numberOfColumns(), 70u);
    EXPECT_EQ(wide.grid->numberOfRows(), 2u);
}

TEST(GvGridView, SingleLineSeparatorsLeaveTheLastColumnsRightEdgeOpen)
{
    lctest::VirtualClock clock;
    // Three columns at 720 points: items 0 to 2 fill row 0, and items 3 and 4 take columns 0 and 1
    // of row 1.
    GridScene scene({ 0, 0, 720, 320 }, 5);
    scene.grid->setSeparatorStyle(GvGridViewCell::SeparatorStyleSingleLine);
    scene.grid->reloadData();
    scene.grid->layoutIfNeeded();
    // Only item 2 stands in the last column, and only it gets the other edge value; item 4 ends a
    // short row but is in column 1, so it keeps the inner columns' value.
    const unsigned expected[] = { 3, 3, 1, 3, 3 };
    for (std::uint32_t i = 0; i < 5; ++i) {
        auto cell = scene.grid->cellForItemAtIndex(i);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->separatorStyle(), unsigned(GvGridViewCell::SeparatorStyleSingleLine));
        EXPECT_EQ(cell->separatorEdge(), expected[i]) << i;
    }
    // Setting the colour reaches cells already shown, without a reload.
    scene.grid->setSeparatorColor(plat::Color::redColor());
    EXPECT_EQ(scene.grid->cellForItemAtIndex(0)->separatorColor(), plat::Color::redColor());
}

TEST(GvGridView, ScrollingToAnItem)
{
    lctest::VirtualClock clock;
    // Two columns and 20 items make ten rows of 145, so content is 1450 high in a 320-high view.
    GridScene scene({ 0, 0, 480, 320 }, 20);
    struct Case {
        std::uint32_t item;
        int position;
        double offset;
    };
    // Item 8 is in row 4 with top 580. Middle takes off (320 - 145) / 2 = 87.5, expected as 88,
    // and Bottom takes off 320 - 145 = 175. Item 1 at the bottom would need -175 and stops at 0.
    // Item 19 in row 9 with None ends at the largest offset, 1450 - 320.
    const Case cases[] = {
        { 8, GvGridView::ScrollPositionTop, 580 },
        { 8, GvGridView::ScrollPositionMiddle, 580 - 88 },
        { 8, GvGridView::ScrollPositionBottom, 580 - 175 },
        { 1, GvGridView::ScrollPositionBottom, 0 },
        { 19, GvGridView::ScrollPositionNone, 1450 - 320 },
    };
    for (const auto& c : cases) {
        // Each case starts from the top so earlier scrolls do not change the result.
        scene.grid->setContentOffset({ 0, 0 }, false);
        scene.grid->scrollToItemAtIndex(c.item, c.position, false);
        EXPECT_EQ(scene.grid->contentOffset().y, c.offset) << c.item << " at " << c.position;
        EXPECT_TRUE(scene.grid->cellForItemAtIndex(c.item)) << "refreshed at once";
    }

    // Three items fit inside the view, so no position moves it.
    GridScene shortGrid({ 0, 0, 480, 320 }, 3);
    shortGrid.grid->scrollToItemAtIndex(2, GvGridView::ScrollPositionBottom, false);
    EXPECT_EQ(shortGrid.grid->contentOffset().y, 0);
}

TEST(GvGridView, ContentIsAtLeastTheViewAndItsFooter)
{
    lctest::VirtualClock clock;
    // One row of 145 in a 320-high view, yet content is one point taller than the view.
    GridScene scene({ 0, 0, 480, 320 }, 2);
    EXPECT_EQ(scene.grid->contentSize(), (Size { 480, 321 })) << "one point more than the view";
    auto footer = std::make_shared<View>(Rect { 0, 0, 480, 44 });
    // The footer goes below the view-high content area at y 320, making the content 320 + 44, and
    // stays the last subview.
    scene.grid->setGridFooterView(footer);
    scene.grid->reloadData();
    scene.grid->layoutIfNeeded();
    EXPECT_EQ(scene.grid->contentSize(), (Size { 480, 364 }));
    EXPECT_EQ(footer->frame(), (Rect { 0, 320, 480, 44 }));
    EXPECT_EQ(scene.grid->subviews().back(), footer);

    auto background = std::make_shared<View>();
    // Extending up places the background 500 points above the top, 820 high to reach the view's
    // bottom at 320, and inserts it as the first subview, behind everything.
    scene.grid->setBackgroundViewExtendsUp(true);
    scene.grid->setBackgroundView(background);
    EXPECT_EQ(background->frame(), (Rect { 0, -500, 480, 820 }));
    EXPECT_EQ(scene.grid->subviews().front(), background);
    scene.grid->reloadData();
    scene.grid->layoutIfNeeded();
    // After a reload the background keeps its upward reach and covers at least the content above
    // the footer.
    EXPECT_EQ(background->frame().y(), -500);
    EXPECT_GE(background->frame().height(), 364 - 44);
    // Cells go just above the background.
    EXPECT_EQ(scene.grid->subviews()[1], scene.grid->cellForItemAtIndex(1));
}

TEST(GvGridView, TurningTheViewRefitsTheCells)
{
    lctest::VirtualClock clock;
    // In 480 by 320 there are two columns; turned to 320 by 480 the rectangles become 320 wide,
    // giving one column and six rows.
    GridScene scene({ 0, 0, 480, 320 }, 6);
    ASSERT_EQ(scene.grid->numberOfColumns(), 2u);
    scene.grid->setFrame({ 0, 0, 320, 480 });
    EXPECT_EQ(scene.grid->gridCellSize(), (Size { 320, 145 }));
    EXPECT_EQ(scene.grid->numberOfColumns(), 1u);
    EXPECT_EQ(scene.grid->contentSize().height, 6 * 145);
    scene.grid->layoutIfNeeded();
    // Item 2 is in row 2: x is (320 - 200) / 2 = 60 and y is 290 + 6. A 480-high view shows rows 0
    // to 3.
    EXPECT_EQ(scene.grid->cellForItemAtIndex(2)->frame(), (Rect { 60, 290 + 6, 200, 132 }));
    EXPECT_EQ(scene.grid->visibleCellIndices().description(), "(0-3)");
}

TEST(GvGridView, RepairsAVisibleListThatLostItsCells)
{
    lctest::VirtualClock clock;
    GridScene scene({ 0, 0, 480, 320 }, 6);
    // Captures log lines from here on.
    plat::LogCapture log;
    auto stray = scene.grid->visibleCells()[1];
    // Takes item 1's cell out of the visible list and out of the view, leaving a gap the next
    // refresh must notice.
    scene.grid->deleteVisibleCell(stray, 1, nullptr);
    stray->removeFromSuperview();
    scene.source->forget();
    // A refresh at the same offset finds index 1 missing, logs both lines and asks the source for
    // that index alone.
    scene.grid->setContentOffset({ 0, 0 }, false);
    EXPECT_EQ(scene.source->askedIndices, (std::vector<std::uint32_t> { 1 }));
    EXPECT_EQ(scene.grid->visibleCells().size(), 6u);
    EXPECT_EQ(scene.grid->cellForItemAtIndex(1)->displayIndex(), 1u);
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Visible cell list is missing some items!"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Got 1 missing indices"), lines.end());
}

TEST(GvGridView, ReuseQueueTakesEachCellOnce)
{
    GvGridView grid({ 0, 0, 480, 320 });
    auto cell = std::make_shared<GvGridViewCell>(Rect { 0, 0, 10, 10 }, "Thumb");
    plat::LogCapture log;
    // The same cell twice: the second is refused with a warning, so the queue holds one.
    grid.enqueueReusableCells({ cell, cell });
    EXPECT_EQ(grid.reusableCellCount("Thumb"), 1u);
    EXPECT_EQ(log.lines(), (std::vector<std::string> { "Warning: tried to add duplicate gridview cell" }));
    // Dequeueing goes by identifier, and each queued cell comes out once.
    EXPECT_EQ(grid.dequeueReusableCellWithIdentifier("Other"), nullptr);
    EXPECT_EQ(grid.dequeueReusableCellWithIdentifier("Thumb"), cell);
    EXPECT_EQ(grid.dequeueReusableCellWithIdentifier("Thumb"), nullptr);
}

TEST(GvGridView, HorizontalGridsScrollSideways)
{
    lctest::VirtualClock clock;
    // Built empty and then given ten items, so the reload below is what lays them out.
    GridScene scene({ 0, 0, 480, 320 }, 0);
    scene.grid->setClipsContentWidthToBounds(false);
    scene.source->count = 10;
    // With content width not clipped to the bounds, the grid reports horizontal layout.
    EXPECT_EQ(scene.grid->layoutDirection(), GvGridViewData::Horizontal);
    scene.grid->reloadData();
    scene.grid->layoutIfNeeded();
    // 320 points hold two rows of 145, so ten items make rows of five, and 5 × 240 = 1200 wide.
    EXPECT_EQ(scene.grid->contentSize().width, 1200);
    // Row 0 is items 0 to 4 and row 1 is items 5 to 9; a 480-wide view shows columns 0 and 1 of
    // each.
    EXPECT_EQ(scene.grid->visibleCellIndices().description(), "(0-1, 5-6)");
    scene.source->forget();
    // One column sideways shows columns 1 and 2, so only items 2 and 7 are new.
    scene.grid->setContentOffset({ 240, 0 }, false);
    EXPECT_EQ(scene.grid->visibleCellIndices().description(), "(1-2, 6-7)");
    EXPECT_EQ(scene.source->askedIndices, (std::vector<std::uint32_t> { 2, 7 }));
    // Item 7 is column 2 of row 1: x 480 + 20, y 145 + 6.
    EXPECT_EQ(scene.grid->cellForItemAtIndex(7)->frame(), (Rect { 500, 151, 200, 132 }));
}
