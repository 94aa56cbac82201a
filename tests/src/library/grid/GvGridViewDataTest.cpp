/*
 * Tests GvGridViewData's layout arithmetic without a grid view. Layout pairs a plain view, whose
 * bounds the data reads, with a data object given a desired cell size and an item count. The
 * vertical cases cover whole columns fitted into the width with cells widened to share it, item
 * rectangles, and the grid's size raised to the view's height. They also cover hit-testing and
 * rectangle queries. Further cases cover the horizontal direction and a copy that reads the view's
 * current bounds.
 */
#include "src/library/grid/GvGridViewData.hpp"

#include "platform/ui/View.hpp"

#include <gtest/gtest.h>

#include <memory>

using plat::kNotFound;
using plat::Rect;
using plat::Size;
using plat::View;

namespace {

struct Layout {
    std::shared_ptr<View> view;
    GvGridViewData data;

    explicit Layout(Size bounds, Size desired = { 240, 145 }, std::uint32_t items = 0)
        : view(std::make_shared<View>(Rect { { 0, 0 }, bounds }))
        , data(view.get())
    {
        // The desired size is set before the item count.
        data.setDesiredCellSize(desired);
        data.setNumberOfItems(items);
    }
};

}

TEST(GvGridViewData, FitsWholeDesiredColumnsIntoTheWidth)
{
    struct Case {
        double width;
        float leftPadding;
        std::uint32_t columns;
        Size cell;
    };
    // Columns are how many whole desired widths fit, and the cells widen to share the width: 1024
    // / 240 gives 4 columns, and 1024 / 4 = 256. Heights stay at the desired 145.
    const Case cases[] = {
        { 480, 0, 2, { 240, 145 } },
        { 320, 0, 1, { 320, 145 } },
        { 1024, 0, 4, { 256, 145 } },
        { 768, 0, 3, { 256, 145 } },
        // Paddings narrow the width shared out, but not the width divided
        // into columns.
        { 490, 10, 1, { 470, 145 } },
    };
    for (const auto& c : cases) {
        Layout layout({ c.width, 320 });
        layout.data.setLeftPadding(c.leftPadding);
        layout.data.setRightPadding(c.leftPadding);
        // Paddings are set before the bounds change is reported, so the recalculation sees them.
        // In the last case, 490 less 10 and 10 leaves 470, room for one 240 column, which then
        // takes all 470.
        layout.data.gridViewDidChangeBoundsSize({ c.width, 320 });
        EXPECT_EQ(layout.data.cellSize(), c.cell) << c.width;
        EXPECT_EQ(layout.data.numberOfItemsPerRow(), c.columns) << c.width;
    }
}

TEST(GvGridViewData, AViewNarrowerThanOneCellHasNoColumnAndNoRectangles)
{
    // 200 is narrower than one 240 cell, so no column fits. With no columns, every query gives an
    // empty answer even with five items.
    Layout layout({ 200, 320 }, { 240, 145 }, 5);
    EXPECT_EQ(layout.data.numberOfItemsPerRow(), 0u);
    EXPECT_EQ(layout.data.sizeForEntireGrid(), Size {});
    EXPECT_EQ(layout.data.cellRectAtIndex(0), Rect {});
    EXPECT_EQ(layout.data.cellRectAtIndex(4), Rect {});
    EXPECT_EQ(layout.data.itemIndexForPoint({ 10, 10 }), kNotFound);
    EXPECT_TRUE(layout.data.indicesOfCellsInRect({ 0, 50, 200, 320 }).isEmpty());
}

TEST(GvGridViewData, SevenItemsThreeToARow)
{
    // 300 / 100 gives three columns of exactly 100, so the cells keep their desired width.
    Layout layout({ 300, 200 }, { 100, 50 }, 7);
    layout.data.setTopPadding(10);
    ASSERT_EQ(layout.data.numberOfItemsPerRow(), 3u);
    // Item 6 is row 2, column 0: y = 10 + 2 × 50 = 110. Item 5 is row 1, column 2: x = 200, y = 10
    // + 50 = 60.
    EXPECT_EQ(layout.data.cellRectAtIndex(6), (Rect { 0, 110, 100, 50 }));
    EXPECT_EQ(layout.data.cellRectAtIndex(5), (Rect { 200, 60, 100, 50 }));
    // Three rows of 50 and the padding, raised to the view's height.
    EXPECT_EQ(layout.data.sizeForEntireGrid(), (Size { 300, 200 }));
    // 10 + 150 + 60 = 220 now exceeds the view's 200. The whole-grid rectangle starts at the top
    // padding, y 10.
    layout.data.setBottomPadding(60);
    EXPECT_EQ(layout.data.sizeForEntireGrid(), (Size { 300, 220 }));
    EXPECT_EQ(layout.data.rectForEntireGrid(), (Rect { 0, 10, 300, 220 }));

    // For (250, 70), the column is 250 / 100 = 2 and the row is (70 − 10) / 50 = 1, so the index
    // is 1 × 3 + 2 = 5. (50, 159) is row 2, column 0, item 6. (150, 159) would be item 7, beyond
    // the seven items.
    EXPECT_EQ(layout.data.itemIndexForPoint({ 250, 70 }), 5u);
    EXPECT_EQ(layout.data.itemIndexForPoint({ 50, 159 }), 6u);
    EXPECT_EQ(layout.data.itemIndexForPoint({ 150, 159 }), kNotFound) << "past the last item";
    EXPECT_EQ(layout.data.cellRectForPoint({ 250, 70 }), layout.data.cellRectAtIndex(5));

    // The last row is judged from the grid's full size: 220 − 50 = 170 is its first point, so 169
    // falls outside even though row 2's cells span 110 to 160.
    EXPECT_TRUE(layout.data.pointIsInLastRow({ 0, 170 }));
    EXPECT_FALSE(layout.data.pointIsInLastRow({ 0, 169 }));
}

TEST(GvGridViewData, PointsOutsideTheColumns)
{
    // 360 less paddings of 20 and 40 leaves 300: three 100-wide columns spanning x 20 to 320.
    Layout layout({ 360, 300 }, { 100, 50 }, 9);
    layout.data.setLeftPadding(20);
    layout.data.setRightPadding(40);
    layout.data.setTopPadding(30);
    layout.data.gridViewDidChangeBoundsSize({ 360, 300 });
    ASSERT_EQ(layout.data.numberOfItemsPerRow(), 3u);
    // Left of or above the paddings: column 0 or row 0.
    EXPECT_EQ(layout.data.itemIndexForPoint({ 5, 40 }), 0u);
    // (130, 2) is above the padding, so it is row 0, and (130 − 20) / 100 = 1 gives column 1.
    EXPECT_EQ(layout.data.itemIndexForPoint({ 130, 2 }), 1u);
    EXPECT_EQ(layout.data.itemIndexForPoint({ -50, -50 }), 0u);
    // Right of the last column is no item, not the next row's first.
    EXPECT_EQ(layout.data.itemIndexForPoint({ 330, 40 }), kNotFound);
    // (319 − 20) / 100 rounds down to column 2, the last one, while 330 lies past x 320.
    EXPECT_EQ(layout.data.itemIndexForPoint({ 319, 40 }), 2u);
}

TEST(GvGridViewData, HorizontalRowsFillTheHeight)
{
    // In the horizontal direction cells keep their desired size. 300 / 128 fits two rows, and ten
    // items over two rows gives five to a row.
    Layout layout({ 400, 300 }, { 100, 128 }, 10);
    layout.data.setLayoutDirection(GvGridViewData::Horizontal);
    layout.data.setLeftPadding(4);
    layout.data.setRightPadding(6);
    EXPECT_EQ(layout.data.cellSize(), (Size { 100, 128 }));
    EXPECT_EQ(layout.data.numberOfItemsPerRow(), 5u);
    // The width is 5 × 100 plus paddings of 4 and 6, so 510; the height is the view's 300.
    EXPECT_EQ(layout.data.sizeForEntireGrid(), (Size { 510, 300 }));
    // Item 7 is row 1, column 2: x = 4 + 2 × 100 = 204, y = 128.
    EXPECT_EQ(layout.data.cellRectAtIndex(7), (Rect { 204, 128, 100, 128 }));
    // As in the vertical case, the last row starts one cell before the end: 510 − 100 = 410.
    EXPECT_TRUE(layout.data.pointIsInLastRow({ 410, 0 }));
    EXPECT_FALSE(layout.data.pointIsInLastRow({ 409, 0 }));

    // With no items there are no rows, so the grid's size is zero here, unlike an empty vertical
    // grid.
    layout.data.setNumberOfItems(0);
    EXPECT_EQ(layout.data.numberOfItemsPerRow(), 0u);
    EXPECT_EQ(layout.data.sizeForEntireGrid(), Size {});
}

TEST(GvGridViewData, AnEmptyVerticalGridIsAsTallAsTheViewAndHasNoItems)
{
    Layout layout({ 480, 320 });
    layout.data.setTopPadding(40);
    // With no rows, the 40 of padding is raised to the view's 320 height, and the width is the
    // view's.
    EXPECT_EQ(layout.data.sizeForEntireGrid(), (Size { 480, 320 }));
    EXPECT_TRUE(layout.data.indicesOfCellsInRect({ 0, 0, 480, 320 }).isEmpty());
    EXPECT_EQ(layout.data.itemIndexForPoint({ 10, 50 }), kNotFound);
}

TEST(GvGridViewData, ItemsMeetingARectangle)
{
    // 720 / 240 gives three columns. 30 items make ten rows of 145, the last spanning 1305 to
    // 1450.
    Layout layout({ 720, 320 }, { 240, 145 }, 30);
    struct Case {
        Rect rect;
        const char* items;
    };
    // A rectangle from y 145 to 465 meets rows 1 to 3, items 3 to 11; row 0 ends at 145, so a
    // shared edge does not count. y 1400 meets only row 9, items 27 to 29, and y 2000 is past the
    // last row.
    const Case cases[] = {
        { { 0, 0, 720, 320 }, "(0-8)" },
        { { 0, 145, 720, 320 }, "(3-11)" },
        // Rows above are skipped whole; edges that only touch do not meet.
        { { 240, 290, 240, 145 }, "(7)" },
        { { 250, 300, 10, 10 }, "(7)" },
        { { 0, 1400, 720, 320 }, "(27-29)" },
        { { 0, 2000, 720, 320 }, "()" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(layout.data.indicesOfCellsInRect(c.rect).description(), c.items) << c.rect.y();
}

TEST(GvGridViewData, ACopyTakesTheViewsBoundsNowButKeepsItsCellSize)
{
    Layout layout({ 480, 320 }, { 240, 145 }, 12);
    layout.data.setTopPadding(5);
    layout.data.setReorderedIndex(3);
    // The view is resized without telling the data, so the original keeps its 240-wide cells. The
    // copy reads the new 320 × 480 bounds but keeps the cell size, so 320 / 240 gives 1 column.
    // Once told of the bounds change, its cell widens to 320.
    layout.view->setFrame({ 0, 0, 320, 480 });
    auto copy = layout.data.copy();
    EXPECT_EQ(copy->boundsSize(), (Size { 320, 480 }));
    EXPECT_EQ(copy->cellSize(), (Size { 240, 145 }));
    EXPECT_EQ(copy->numberOfItemsPerRow(), 1u);
    EXPECT_EQ(copy->numberOfItems(), 12u);
    EXPECT_EQ(copy->topPadding(), 5);
    EXPECT_EQ(copy->reorderedIndex(), 3u);
    copy->gridViewDidChangeBoundsSize({ 320, 480 });
    EXPECT_EQ(copy->cellSize(), (Size { 320, 145 }));
    EXPECT_EQ(layout.data.cellSize(), (Size { 240, 145 }));
}
