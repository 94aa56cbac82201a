/*
 * Exercises EasyTableView, a strip made from a table view turned a quarter turn, so that rows run
 * along a horizontal strip. The owner classes record every delegate call. They note which rects
 * were asked for, which path each cell view was last filled for, the selections with their
 * deselected views, and the offsets reported. The fixture adds each strip to a 480×320 window and
 * lays it out, so visible cells exist before a test reads them. The tests cover the geometry of
 * the turned table, the creation and reuse of cell views, how offsets swap axes, tap and
 * programmatic selection, and how an owner that gives its own section counts is handled.
 */
#include "src/camera/controls/EasyTableView.hpp"

#include "platform/ui/TableViewCell.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

using plat::IndexPath;
using plat::Point;
using plat::Rect;
using plat::Size;
using plat::View;

// Rects converted back through the turned table may differ by rounding, so each part is compared
// within 1e-3 rather than exactly.
void expectRectNear(const Rect& actual, const Rect& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-3);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-3);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-3);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-3);
}

struct Selection {
    std::shared_ptr<View> selected;
    IndexPath indexPath;
    std::shared_ptr<View> deselected;
};

// Notes which path each cell view was last filled for, and records what it
// hears.
class StripOwner : public EasyTableViewDelegate {
public:
    // Each call means the strip is creating a new cell view, so the count of rects shows how many
    // views were ever made.
    std::shared_ptr<View> viewForRect(EasyTableView&, const Rect& rect) override
    {
        askedRects.push_back(rect);
        return std::make_shared<View>(rect);
    }
    void setDataForView(EasyTableView&, const std::shared_ptr<View>& view, const IndexPath& indexPath) override
    {
        // The map is keyed by view address, so a reused view's entry is overwritten with the path
        // it was most recently filled for.
        filledFor[view.get()] = indexPath;
        ++fills;
    }
    void selectedView(EasyTableView&, const std::shared_ptr<View>& selected, const IndexPath& indexPath,
        const std::shared_ptr<View>& deselected) override
    {
        selections.push_back({ selected, indexPath, deselected });
    }
    void scrolledToOffset(EasyTableView&, Point offset) override { offsets.push_back(offset); }

    std::vector<Rect> askedRects;
    int fills { 0 };
    std::map<const View*, IndexPath> filledFor;
    std::vector<Selection> selections;
    std::vector<Point> offsets;
};

// Sections with counts of their own and picture headers.
class SectionedOwner : public StripOwner {
public:
    // StripOwner does not override these counts, and the test without a count expects one section
    // holding the strip's own number of cells then.
    std::optional<int> numberOfSectionsInEasyTableView(EasyTableView&) override { return int(counts.size()); }
    std::optional<unsigned> numberOfCellsInSection(EasyTableView&, int section) override { return counts[std::size_t(section)]; }
    std::shared_ptr<View> viewForHeaderInSection(EasyTableView&, int section) override
    {
        // Each section's header is made once and kept, so the test can later find the same view on
        // screen.
        auto& header = headers[section];
        if (!header)
            header = std::make_shared<View>(Rect { 0, 1, 50, 84 });
        return header;
    }

    std::vector<unsigned> counts { 3, 4, 5 };
    std::map<int, std::shared_ptr<View>> headers;
};

struct StripFixture : ::testing::Test {
    lctest::VirtualClock clock;
    std::shared_ptr<plat::Window> window = std::make_shared<plat::Window>(Rect { 0, 0, 480, 320 });
    plat::TouchInjector fingers { *window };

    template<typename Owner>
    std::shared_ptr<EasyTableView> makeStrip(const std::shared_ptr<Owner>& owner, unsigned cells = 30, Rect frame = { 0, 203, 480, 84 })
    {
        auto strip = EasyTableView::createWithNumberOfColumns(frame, cells, 68);
        strip->setDelegate(owner);
        // As the camera screen has it: a separator would take a point off each cell.
        strip->tableView()->setSeparatorStyle(plat::TableViewCell::SeparatorStyle::None);
        window->addSubview(strip);
        // Layout here makes the table load its visible cells before the caller inspects them.
        window->layoutIfNeeded();
        return strip;
    }
};

}

TEST_F(StripFixture, TheTurnedTableCoversTheStripExactly)
{
    // The last size is taller than it is wide, checking that the turn works in both shapes. The
    // table's bounds always swap width and height.
    for (Size size : { Size { 300, 50 }, Size { 480, 84 }, Size { 84, 480 } }) {
        auto strip = EasyTableView::createWithNumberOfColumns({ 0, 0, size.width, size.height }, 4, 40);
        auto table = strip->tableView();
        ASSERT_TRUE(table);
        EXPECT_EQ(table->tag(), EasyTableView::kTableTag);
        expectRectNear(table->convertRectToView(table->bounds(), strip.get()), strip->bounds());
        EXPECT_EQ(table->bounds().size, (Size { size.height, size.width }));
    }
    // Before the turn the table sits centred, its origin cut toward zero:
    // 485 - 80 = 405 halves to 202.5 and -202.5.
    auto odd = EasyTableView::createWithNumberOfColumns({ 0, 0, 485, 80 }, 4, 40);
    auto table = odd->tableView();
    // The centre minus half the width gives the table's origin before the turn.
    EXPECT_DOUBLE_EQ(table->center().x - table->bounds().width() / 2, 202);
    EXPECT_DOUBLE_EQ(table->center().y - table->bounds().height() / 2, -202);
}

TEST_F(StripFixture, CellViewsAreAskedForUprightAndShowUprightOnScreen)
{
    auto owner = std::make_shared<StripOwner>();
    auto strip = makeStrip(owner);
    ASSERT_FALSE(owner->askedRects.empty());
    // The first view is asked for upright: 68 wide along the strip and 84 high, the strip's
    // height.
    EXPECT_EQ(owner->askedRects.front(), (Rect { 0, 0, 68, 84 }));

    auto first = strip->viewAtIndexPath({ 0, 0 });
    auto third = strip->viewAtIndexPath({ 0, 2 });
    ASSERT_TRUE(first && third);
    EXPECT_EQ(first->tag(), EasyTableView::kCellViewTag);
    EXPECT_EQ(owner->filledFor[third.get()], (IndexPath { 0, 2 }));
    expectRectNear(first->convertRectToView(first->bounds(), strip.get()), { 0, 0, 68, 84 });
    // The third cell starts at 2 × 68 = 136 points along the strip.
    expectRectNear(third->convertRectToView(third->bounds(), strip.get()), { 136, 0, 68, 84 });
    // The structure around the owner's view.
    EXPECT_EQ(third->superview()->tag(), EasyTableView::kRotatedContainerTag);
    EXPECT_EQ(strip->visibleViews().size(), 8u); // 480 / 68 rounds up to 8 cells in view.
}

TEST_F(StripFixture, ReusedCellsKeepTheirViewAndAreRefilled)
{
    auto owner = std::make_shared<StripOwner>();
    auto strip = makeStrip(owner);
    const std::size_t made = owner->askedRects.size();
    const int filled = owner->fills;
    for (int step = 1; step <= 20; ++step)
        strip->setContentOffset({ step * 50.0, 0 });
    // Scrolling makes at most one more view than the first layout did, yet refills views more than
    // ten times, which shows that cells are reused.
    EXPECT_LE(owner->askedRects.size(), made + 1);
    EXPECT_GT(owner->fills, filled + 10);
    auto shown = strip->visibleViews();
    ASSERT_FALSE(shown.empty());
    const IndexPath firstShown = owner->filledFor[shown.front().get()];
    EXPECT_GT(firstShown.row, 10);
    EXPECT_EQ(strip->indexPathForView(shown.front().get()), firstShown);
}

TEST_F(StripFixture, OffsetsAreInTheStripsAxes)
{
    auto owner = std::make_shared<StripOwner>();
    auto strip = makeStrip(owner);
    strip->setContentOffset({ 100, 0 });
    // The table is turned, so a strip offset of (100, 0) is stored as (0, 100) in the table. The
    // owner is told the strip's own (100, 0).
    EXPECT_EQ(strip->tableView()->contentOffset(), (Point { 0, 100 }));
    EXPECT_EQ(strip->contentOffset(), (Point { 100, 0 }));
    ASSERT_FALSE(owner->offsets.empty());
    EXPECT_EQ(owner->offsets.back(), (Point { 100, 0 }));

    // A vertical strip is not turned, so its offset passes to the table unchanged.
    auto list = EasyTableView::createWithNumberOfRows({ 0, 0, 100, 300 }, 10, 40);
    list->setContentOffset({ 0, 30 });
    EXPECT_EQ(list->tableView()->contentOffset(), (Point { 0, 30 }));
    EXPECT_EQ(list->orientation(), EasyTableView::Orientation::Vertical);
}

TEST_F(StripFixture, TappingSelectsOnceAndTheSelectedCellAgainSendsNothing)
{
    auto owner = std::make_shared<StripOwner>();
    auto strip = makeStrip(owner);
    // x = 166 falls in the third cell (136 to 204), and y = 243 is inside the strip (203 to 287).
    fingers.tap({ 68 * 2 + 30, 203 + 40 });
    ASSERT_EQ(owner->selections.size(), 1u);
    EXPECT_EQ(owner->selections[0].indexPath, (IndexPath { 0, 2 }));
    EXPECT_EQ(owner->selections[0].selected, strip->viewAtIndexPath({ 0, 2 }));
    EXPECT_EQ(owner->selections[0].deselected, nullptr);
    // The table keeps no row selected. The selection lives in the strip's selectedIndexPath.
    EXPECT_FALSE(strip->tableView()->indexPathForSelectedRow());

    fingers.wait(1);
    // A second tap on the selected cell sends nothing, and the selection is kept.
    fingers.tap({ 68 * 2 + 30, 203 + 40 });
    EXPECT_EQ(owner->selections.size(), 1u);
    EXPECT_EQ(strip->selectedIndexPath(), (IndexPath { 0, 2 }));

    fingers.wait(1);
    fingers.tap({ 10, 203 + 40 });
    ASSERT_EQ(owner->selections.size(), 2u);
    EXPECT_EQ(owner->selections[1].indexPath, (IndexPath { 0, 0 }));
    // Selecting row 0 reports the previously selected cell's view as deselected.
    EXPECT_EQ(owner->selections[1].deselected, strip->viewAtIndexPath({ 0, 2 }));
}

TEST_F(StripFixture, SelectingCellsOutOfViewSendsNullViews)
{
    auto owner = std::make_shared<StripOwner>();
    auto strip = makeStrip(owner);
    // Row 25 starts at 25 × 68 = 1700 points, far past the eight cells in view, so it has no view
    // and the owner receives null.
    strip->setSelectedIndexPath({ 0, 25 });
    ASSERT_EQ(owner->selections.size(), 1u);
    EXPECT_EQ(owner->selections[0].selected, nullptr);
    strip->setSelectedIndexPath({ 0, 1 });
    ASSERT_EQ(owner->selections.size(), 2u);
    EXPECT_EQ(owner->selections[1].selected, strip->viewAtIndexPath({ 0, 1 }));
    EXPECT_EQ(owner->selections[1].deselected, nullptr);
    // Selecting the already selected path again sends no call.
    strip->setSelectedIndexPath({ 0, 1 });
    EXPECT_EQ(owner->selections.size(), 2u);
}

TEST_F(StripFixture, WithoutCountAnswersOneSectionOfNumberOfCells)
{
    auto owner = std::make_shared<StripOwner>();
    auto strip = makeStrip(owner, 12);
    auto table = strip->tableView();
    EXPECT_EQ(table->numberOfSections(), 1);
    EXPECT_EQ(table->numberOfRowsInSection(0), 12);
    EXPECT_EQ(strip->numberOfCells(), 12u);
    EXPECT_EQ(table->rectForRowAtIndexPath({ 0, 3 }).height(), 68);

    View stranger;
    // A view the strip does not own and a null view both map to the first path, and a null view's
    // offset is the origin.
    EXPECT_EQ(strip->indexPathForView(&stranger), (IndexPath { 0, 0 }));
    EXPECT_EQ(strip->indexPathForView(nullptr), (IndexPath { 0, 0 }));
    EXPECT_EQ(strip->offsetForView(nullptr), (Point { 0, 0 }));
}

TEST_F(StripFixture, SectionsHeadersAndBatchesOfAnOwnerThatCounts)
{
    auto owner = std::make_shared<SectionedOwner>();
    auto strip = makeStrip(owner);
    auto table = strip->tableView();
    EXPECT_EQ(table->numberOfSections(), 3);
    EXPECT_EQ(table->numberOfRowsInSection(1), 4);
    // Headers take their width along the strip and stand upright in it.
    EXPECT_EQ(table->rectForHeaderInSection(0).height(), 50);
    auto header = owner->headers[0];
    expectRectNear(header->convertRectToView(header->bounds(), strip.get()), { 0, 0, 50, 84 });

    // The owner's own counting refresh must not disturb a batch in flight.
    owner->counts = { 3, 0, 6 };
    table->beginUpdates();
    table->deleteRowsAtIndexPaths({ { 1, 0 }, { 1, 1 }, { 1, 2 }, { 1, 3 } }, plat::TableView::RowAnimation::Top);
    table->insertRowsAtIndexPaths({ { 2, 5 } }, plat::TableView::RowAnimation::Bottom);
    table->endUpdates();
    ASSERT_EQ(table->lastUpdates().size(), 2u);
    EXPECT_EQ(table->lastUpdates()[0].animation, plat::TableView::RowAnimation::Top);
    EXPECT_EQ(table->numberOfRowsInSection(1), 0);
    EXPECT_EQ(table->numberOfRowsInSection(2), 6);

    // Scrolling to a cell ignores its section.
    strip->selectCellAtIndexPath({ 2, 3 }, false);
    // Only the row counts: 3 × 68 = 204, with no rows added for sections 0 and 1.
    EXPECT_EQ(strip->contentOffset().x, 204);
    EXPECT_EQ(strip->selectedIndexPath(), (IndexPath { 2, 3 }));
}
