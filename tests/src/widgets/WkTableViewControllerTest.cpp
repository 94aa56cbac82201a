/*
 * Covers WkTableViewController: building its table when the view loads, creating the search bar,
 * search display controller and empty view on first request, and keeping the table's scroll offset
 * when a memory warning unloads the view. It also checks that the base controller reports no
 * sections. LongList supplies 100 rows so the table has room to scroll.
 */
#include "src/widgets/WkTableViewController.hpp"

#include "platform/ui/ImageView.hpp"
#include "platform/ui/SearchBar.hpp"
#include "platform/ui/SearchDisplayController.hpp"
#include "platform/ui/TableViewCell.hpp"
#include "src/widgets/WkEmptyView.hpp"

#include <gtest/gtest.h>

namespace {

// One section of 100 rows, tall enough to allow a 300-point content offset.
class LongList : public WkTableViewController {
public:
    int numberOfSectionsInTableView(plat::TableView&) override { return 1; }
    int numberOfRowsInSection(plat::TableView&, int) override { return 100; }
    std::shared_ptr<plat::TableViewCell> cellForRowAtIndexPath(plat::TableView& table, const plat::IndexPath&) override
    {
        // Reuses a queued cell when the table has one; otherwise it makes a new cell with the same
        // identifier.
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        return cell ? cell : std::make_shared<plat::TableViewCell>(plat::TableViewCell::Style::Default, "row");
    }
};

TEST(WkTableViewControllerTest, KeepsTheScrollPositionAcrossUnloads)
{
    auto controller = std::make_shared<LongList>();
    // Reading view() loads it, which creates the table as a full-bounds subview with the
    // controller as its data source.
    const auto& view = controller->view();
    auto table = controller->tableView();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->superview(), view.get());
    EXPECT_EQ(table->frame(), view->bounds());
    EXPECT_EQ(table->dataSource().get(), static_cast<plat::TableViewDataSource*>(controller.get()));
    EXPECT_EQ(table->style(), plat::TableView::Style::Plain);
    table->setContentOffset({ 0, 300 });
    table->layoutIfNeeded();

    // Building the empty view and the search display controller first checks that unloading still
    // works while they exist.
    controller->emptyView();
    controller->searchBarDisplayController();
    // The memory warning unloads the view and drops the table.
    controller->didReceiveMemoryWarning();
    EXPECT_FALSE(controller->isViewLoaded());
    EXPECT_FALSE(controller->tableView());

    // Loading the view again builds a new table that starts at the saved (0, 300) offset.
    controller->view();
    ASSERT_TRUE(controller->tableView());
    EXPECT_NE(controller->tableView(), table);
    EXPECT_EQ(controller->tableView()->contentOffset(), (plat::Point { 0, 300 }));
}

TEST(WkTableViewControllerTest, BuildsItsPartsOnFirstUse)
{
    auto controller = std::make_shared<WkTableViewController>(plat::TableView::Style::Grouped);
    // A set view gives the search bar and the empty view a known 320-point width.
    controller->setView(std::make_shared<plat::View>(plat::Rect { 0, 0, 320, 416 }));
    // Asking for the display controller first makes the search bar too.
    const auto display = controller->searchBarDisplayController();
    ASSERT_TRUE(display);
    EXPECT_EQ(display->searchBar(), controller->searchBar());
    // The search bar spans the view's width at a height of 44.
    EXPECT_EQ(controller->searchBar()->frame(), (plat::Rect { 0, 0, 320, 44 }));
    EXPECT_EQ(display->searchContentsController(), controller);
    EXPECT_EQ(display->delegate().get(), static_cast<plat::SearchDisplayDelegate*>(controller.get()));
    EXPECT_EQ(display->searchResultsDataSource().get(), static_cast<plat::TableViewDataSource*>(controller.get()));
    EXPECT_EQ(display->searchResultsDelegate().get(), static_cast<plat::TableViewDelegate*>(controller.get()));
    EXPECT_EQ(controller->searchBarDisplayController(), display);

    const auto empty = controller->emptyView();
    ASSERT_TRUE(empty);
    // The empty view fills the view's bounds but is not added to it, and it carries a non-empty
    // image.
    EXPECT_EQ(empty->frame(), (plat::Rect { 0, 0, 320, 416 }));
    EXPECT_EQ(empty->superview(), nullptr);
    EXPECT_FALSE(empty->imageView()->image().isEmpty());
    EXPECT_EQ(controller->emptyView(), empty);
}

TEST(WkTableViewControllerTest, ShowsAnEmptyTableByDefault)
{
    auto controller = std::make_shared<WkTableViewController>();
    controller->view();
    auto table = controller->tableView();
    // The base controller reports zero sections, so no cells become visible.
    table->reloadData();
    table->layoutIfNeeded();
    EXPECT_EQ(table->numberOfSections(), 0);
    EXPECT_TRUE(table->visibleCells().empty());
}

}
