/*
 * Checks a table view against a recording data source and delegate: cells are reused while
 * scrolling through a thousand rows, taps select through willSelect (which may refuse or
 * redirect), and batch updates are recorded and keep the cells of rows that stay. It also checks
 * header and footer layout, targeted reloads, an exception when the data source disagrees with an
 * update, grouped margins, scroll-to-row positions, and how selection survives a relayout but not
 * a full reload.
 */
#include "platform/ui/TableView.hpp"
#include "platform/core/Exception.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using plat::IndexPath;
using plat::Rect;
using plat::TableView;
using plat::TableViewCell;
using Log = std::vector<std::string>;

namespace {

// Rows counted per section; records what the table asks and tells.
class Rows : public plat::TableViewDataSource, public plat::TableViewDelegate {
public:
    // One section of a thousand rows unless a test sets other counts before making the table.
    std::vector<int> counts { 1000 };
    // Sections past the end of this list have no header title.
    std::vector<std::optional<std::string>> headerTitles;
    // Counts only fresh cells, not reused ones, so a test can bound how many cells were ever
    // built.
    int cellsMade { 0 };
    // Every row the table asked for, in order, so a reload test can see that only the named rows
    // were requested.
    std::vector<IndexPath> asked;
    bool refuseSelection { false };
    std::optional<IndexPath> redirectSelection;
    Log log;

    int numberOfSectionsInTableView(TableView&) override { return int(counts.size()); }
    int numberOfRowsInSection(TableView&, int section) override { return counts[std::size_t(section)]; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& indexPath) override
    {
        auto cell = table.dequeueReusableCellWithIdentifier("Row");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "Row");
            ++cellsMade;
        }
        // The tag is section × 10000 + row, so row 999 of section 0 carries 999.
        cell->setTag(indexPath.section * 10000 + indexPath.row);
        asked.push_back(indexPath);
        return cell;
    }
    std::optional<std::string> titleForHeaderInSection(TableView&, int section) override
    {
        return std::size_t(section) < headerTitles.size() ? headerTitles[std::size_t(section)] : std::nullopt;
    }
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) override
    {
        log.push_back("willSelect " + indexPath.description());
        if (refuseSelection)
            return std::nullopt;
        // nullopt refuses the selection; a set redirect selects that row instead of the tapped
        // one.
        return redirectSelection ? redirectSelection : indexPath;
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) override { log.push_back("didSelect " + indexPath.description()); }
    void didDeselectRowAtIndexPath(TableView&, const IndexPath& indexPath) override { log.push_back("didDeselect " + indexPath.description()); }
};

struct TableFixture : ::testing::Test {
    lctest::VirtualClock clock;
    std::shared_ptr<plat::Window> window = std::make_shared<plat::Window>(Rect { 0, 0, 320, 480 });
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::shared_ptr<TableView> table;
    plat::TouchInjector fingers { *window };

    void makeTable(TableView::Style style = TableView::Style::Plain)
    {
        // 440 points tall, so exactly ten 44-point rows fit on screen.
        table = std::make_shared<TableView>(Rect { 0, 0, 320, 440 }, style);
        table->setDataSource(rows);
        table->setDelegate(rows);
        window->addSubview(table);
        // Laying out now makes the visible cells exist before the test asks for them.
        table->layoutIfNeeded();
    }
};

}

TEST(IndexPath, ComparesBySectionThenRow)
{
    // forRow takes the row first and the section second, while the brace form is {section, row}.
    EXPECT_EQ(IndexPath::forRow(3, 1), (IndexPath { 1, 3 }));
    EXPECT_LT((IndexPath { 0, 99 }), (IndexPath { 1, 0 }));
    EXPECT_LT((IndexPath { 1, 2 }), (IndexPath { 1, 3 }));
    EXPECT_NE((IndexPath { 1, 2 }), (IndexPath { 2, 1 }));
}

TEST_F(TableFixture, ScrollingThroughAThousandRowsReusesAScreenfulOfCells)
{
    makeTable();
    // 1000 rows × 44 points = 44000.
    EXPECT_EQ(table->contentSize().height, 44000);
    EXPECT_EQ(table->visibleCells().size(), 10u);
    // Steps of 37, not a multiple of 44, leave rows cut at many different points on the way to the
    // largest offset, 44000 − 440 = 43560.
    for (double y = 0; y <= table->maximumContentOffset().y; y += 37)
        table->setContentOffset({ 0, y });
    // A screenful is about ten cells; scrolling the whole list must recycle them, not build one
    // per row.
    EXPECT_LE(rows->cellsMade, 12);
    EXPECT_EQ(table->indexPathsForVisibleRows().back(), (IndexPath { 0, 999 }));
    auto last = table->cellForRowAtIndexPath({ 0, 999 });
    ASSERT_TRUE(last);
    EXPECT_EQ(last->tag(), 999);
    EXPECT_EQ(last->frame(), (Rect { 0, 999 * 44, 320, 44 }));
    EXPECT_EQ(table->indexPathForCell(*last), (IndexPath { 0, 999 }));
    // Row 0 has scrolled off the screen, so it has no cell.
    EXPECT_EQ(table->cellForRowAtIndexPath({ 0, 0 }), nullptr);
    EXPECT_EQ(table->indexPathForRowAtPoint({ 5, 44 * 500 + 1 }), (IndexPath { 0, 500 }));
    // y 44000 is the bottom edge of the last row, just past the content, so no row is there.
    EXPECT_EQ(table->indexPathForRowAtPoint({ 5, 44000 }), std::nullopt);
}

TEST_F(TableFixture, ATableThatDoesNotScrollStillSelectsTheTappedRowAndStaysPut)
{
    makeTable();
    table->setScrollEnabled(false);
    // 44 × 3 + 10 = 142 lies inside row 3.
    fingers.tap({ 100, 44 * 3 + 10 });
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath { 0, 3 }));
    // A drag neither scrolls nor selects where it ends.
    fingers.drag({ 100, 300 }, { 100, 100 });
    EXPECT_EQ(table->contentOffset(), (plat::Point { 0, 0 }));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath { 0, 3 }));
}

TEST_F(TableFixture, ATapSelectsThroughTheDelegateAndWillSelectCanRefuseOrRedirect)
{
    makeTable();
    fingers.tap({ 100, 44 * 2 + 10 });
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath { 0, 2 }));
    EXPECT_TRUE(table->cellForRowAtIndexPath({ 0, 2 })->isSelected());

    rows->refuseSelection = true;
    fingers.tap({ 100, 44 * 4 + 10 });
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath { 0, 2 }));
    EXPECT_FALSE(table->cellForRowAtIndexPath({ 0, 4 })->isSelected());

    rows->refuseSelection = false;
    rows->redirectSelection = IndexPath { 0, 5 };
    fingers.tap({ 100, 44 * 4 + 10 });
    // The refused tap logs only willSelect; the redirected one logs willSelect for the tapped row
    // 4, then deselects 2 and selects 5.
    EXPECT_EQ(rows->log, (Log { "willSelect [0, 2]", "didSelect [0, 2]", "willSelect [0, 4]", "willSelect [0, 4]", "didDeselect [0, 2]", "didSelect [0, 5]" }));
    EXPECT_FALSE(table->cellForRowAtIndexPath({ 0, 2 })->isSelected());

    table->deselectRowAtIndexPath({ 0, 5 }, true);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    EXPECT_FALSE(table->cellForRowAtIndexPath({ 0, 5 })->isSelected());
}

TEST_F(TableFixture, ADragScrollsWithoutSelecting)
{
    makeTable();
    fingers.drag({ 100, 300 }, { 100, 100 });
    EXPECT_TRUE(rows->log.empty());
    EXPECT_GT(table->contentOffset().y, 0);
}

TEST_F(TableFixture, ABatchUpdateRecordsItsChangesAndKeepsTheCellsOfRowsThatStay)
{
    // Row 2 of section 0 is kept so that its cell can be followed through the update.
    rows->counts = { 5, 3 };
    makeTable();
    auto third = table->cellForRowAtIndexPath({ 0, 2 });
    // 5 + 2 inserted − 2 deleted leaves section 0 at 5, and section 1 loses one row, 3 to 2; the
    // counts must agree with the update or it throws.
    rows->counts = { 5, 2 };
    table->beginUpdates();
    table->insertRowsAtIndexPaths({ { 0, 0 }, { 0, 1 } }, TableView::RowAnimation::Bottom);
    table->deleteRowsAtIndexPaths({ { 0, 4 }, { 0, 3 } }, TableView::RowAnimation::Top);
    table->deleteRowsAtIndexPaths({ { 1, 0 } }, TableView::RowAnimation::Fade);
    table->endUpdates();
    using Update = TableView::Update;
    EXPECT_EQ(table->lastUpdates(), (std::vector<Update> {
                                        { Update::Kind::InsertRows, { { 0, 0 }, { 0, 1 } }, {}, TableView::RowAnimation::Bottom },
                                        { Update::Kind::DeleteRows, { { 0, 4 }, { 0, 3 } }, {}, TableView::RowAnimation::Top },
                                        { Update::Kind::DeleteRows, { { 1, 0 } }, {}, TableView::RowAnimation::Fade },
                                    }));
    // The deletions name old rows 3 and 4, so old row 2 stays and moves down by the two rows
    // inserted above it, to row 4, at 4 × 44.
    EXPECT_EQ(table->cellForRowAtIndexPath({ 0, 4 }), third) << "row 2 moved down past the two inserted rows";
    EXPECT_EQ(table->cellForRowAtIndexPath({ 0, 4 })->frame().origin.y, 4 * 44);
    EXPECT_EQ(table->numberOfRowsInSection(1), 2);
}

TEST_F(TableFixture, HeaderAndFooterViewsFrameTheRowsAndReloadsAskAgainOnlyForWhatTheyName)
{
    rows->counts = { 3, 2 };
    makeTable();
    table->setTableHeaderView(std::make_shared<plat::View>(Rect { 0, 0, 100, 50 }));
    table->setTableFooterView(std::make_shared<plat::View>(Rect { 0, 0, 100, 30 }));
    table->layoutIfNeeded();
    // The header keeps its own height but is stretched to the table's 320-point width.
    EXPECT_EQ(table->tableHeaderView()->frame(), (Rect { 0, 0, 320, 50 }));
    EXPECT_EQ(table->rectForRowAtIndexPath({ 0, 0 }).origin.y, 50);
    // 50 of header, five rows of 44, and 30 of footer make 300 points.
    EXPECT_EQ(table->contentSize().height, 50 + 5 * 44 + 30);
    EXPECT_EQ(table->tableFooterView()->frame(), (Rect { 0, 50 + 5 * 44, 320, 30 }));

    using Update = TableView::Update;
    rows->asked.clear();
    table->reloadRowsAtIndexPaths({ { 0, 1 } }, TableView::RowAnimation::Fade);
    // Reloading one row asks the data source for that row alone.
    EXPECT_EQ(rows->asked, (std::vector<IndexPath> { { 0, 1 } }));
    EXPECT_EQ(table->lastUpdates(), (std::vector<Update> { { Update::Kind::ReloadRows, { { 0, 1 } }, {}, TableView::RowAnimation::Fade } }));
    rows->asked.clear();
    rows->counts = { 3, 1 };
    // Reloading section 1 after its count drops to 1 asks only for {1, 0}, and the content shrinks
    // by one row.
    table->reloadSections({ 1 }, TableView::RowAnimation::None);
    EXPECT_EQ(rows->asked, (std::vector<IndexPath> { { 1, 0 } }));
    EXPECT_EQ(table->lastUpdates(), (std::vector<Update> { { Update::Kind::ReloadSections, {}, { 1 }, TableView::RowAnimation::None } }));
    EXPECT_EQ(table->contentSize().height, 50 + 4 * 44 + 30);
    EXPECT_FALSE(table->cellForRowAtIndexPath({ 1, 1 }));
}

TEST_F(TableFixture, AnUpdateTheDataSourceDisagreesWithThrows)
{
    rows->counts = { 5 };
    makeTable();
    try {
        // The data source still reports 5 rows, but an insert would need 6, so the table throws.
        table->insertRowsAtIndexPaths({ { 0, 5 } }, TableView::RowAnimation::Fade);
        FAIL() << "no exception";
    } catch (const plat::Exception& error) {
        EXPECT_EQ(error.name(), "NSInternalInconsistencyException");
        EXPECT_NE(error.reason().find("invalid number of rows in section 0"), std::string::npos);
    }
    rows->counts = { 5, 0 };
    // With the count now {5, 0}, inserting an empty section agrees with the data source.
    table->insertSections({ 1 }, TableView::RowAnimation::Right);
    EXPECT_EQ(table->numberOfSections(), 2);
}

TEST_F(TableFixture, GroupedSectionsSitInsideMarginsUnderTheirHeaders)
{
    rows->counts = { 2, 1 };
    rows->headerTitles = { std::string("Quality"), std::nullopt };
    makeTable(TableView::Style::Grouped);
    Rect first = table->rectForRowAtIndexPath({ 0, 0 });
    // Grouped rows sit 10 points in from each side, 300 wide, and the first starts 46 points down,
    // under its section title.
    EXPECT_EQ(first, (Rect { 10, 46, 300, 44 }));
    // Section 0's two rows end at 46 + 88; section 1, which has no title, starts its row 20 points
    // further down.
    EXPECT_EQ(table->rectForRowAtIndexPath({ 1, 0 }).origin.y, 46 + 88 + 10 + 10);
    EXPECT_TRUE(table->headerViewForSection(0));
    EXPECT_FALSE(table->headerViewForSection(1));
    using Position = TableViewCell::GroupPosition;
    // A two-row section has a top and a bottom cell, and a one-row section a single cell.
    EXPECT_EQ(table->cellForRowAtIndexPath({ 0, 0 })->groupPosition(), Position::Top);
    EXPECT_EQ(table->cellForRowAtIndexPath({ 0, 1 })->groupPosition(), Position::Bottom);
    EXPECT_EQ(table->cellForRowAtIndexPath({ 1, 0 })->groupPosition(), Position::Single);
}

TEST_F(TableFixture, ScrollToRowPlacesItAtTheAskedPosition)
{
    makeTable();
    // Row 100 spans 4400 to 4444. Top puts 4400 at the top; Bottom puts 4444 at the bottom, 4444 −
    // 440; Middle centres 4422, 4422 − 220.
    table->scrollToRowAtIndexPath({ 0, 100 }, TableView::ScrollPosition::Top, false);
    EXPECT_EQ(table->contentOffset().y, 4400);
    table->scrollToRowAtIndexPath({ 0, 100 }, TableView::ScrollPosition::Bottom, false);
    EXPECT_EQ(table->contentOffset().y, 4444 - 440);
    table->scrollToRowAtIndexPath({ 0, 100 }, TableView::ScrollPosition::Middle, false);
    EXPECT_EQ(table->contentOffset().y, 4422 - 220);
    // Row 999's top, 43956, would be past the largest offset, so it is clamped to 44000 − 440.
    table->scrollToRowAtIndexPath({ 0, 999 }, TableView::ScrollPosition::Top, false);
    EXPECT_EQ(table->contentOffset().y, 44000 - 440) << "kept within the content";
    // Selecting row 3 with Top scrolls to 3 × 44 = 132.
    table->selectRowAtIndexPath(IndexPath { 0, 3 }, false, TableView::ScrollPosition::Top);
    EXPECT_EQ(table->contentOffset().y, 132);
    EXPECT_TRUE(table->cellForRowAtIndexPath({ 0, 3 })->isSelected());
    EXPECT_TRUE(rows->log.empty()) << "selecting from code tells the delegate nothing";
}

// Asking the data source again for everything forgets the selection, as the
// platform does; the table laying itself out anew for a new width keeps it.
TEST_F(TableFixture, ReloadingDataClearsTheSelectionAndARelayoutKeepsIt)
{
    makeTable();
    fingers.tap({ 100, 44 * 2 + 10 });
    ASSERT_EQ(table->indexPathForSelectedRow(), (IndexPath { 0, 2 }));
    // A narrower frame makes the table lay its rows out again, yet the selection and the cell's
    // selected state survive.
    table->setFrame({ 0, 0, 300, 440 });
    table->layoutIfNeeded();
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath { 0, 2 }));
    EXPECT_TRUE(table->cellForRowAtIndexPath({ 0, 2 })->isSelected());

    // A full reload asks for every row again and drops the selection.
    table->reloadData();
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    EXPECT_FALSE(table->cellForRowAtIndexPath({ 0, 2 })->isSelected());
}
