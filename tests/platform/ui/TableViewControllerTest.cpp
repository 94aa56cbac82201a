#include "platform/ui/NavigationController.hpp"
#include "platform/ui/TableViewController.hpp"
#include "platform/ui/Window.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

using plat::IndexPath;
using plat::TableView;
using plat::TableViewCell;
using plat::TableViewController;

namespace {

class ClipList : public TableViewController {
public:
    using TableViewController::TableViewController;
    int numberOfRowsInSection(TableView&, int) override { return 50; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath&) override
    {
        auto cell = table.dequeueReusableCellWithIdentifier("Clip");
        return cell ? cell : std::make_shared<TableViewCell>(TableViewCell::Style::Subtitle, "Clip");
    }
};

}

TEST(TableViewController, OwnsAFullScreenTableItFeedsAndClearsTheSelectionOnAppearing)
{
    auto controller = std::make_shared<ClipList>(TableView::Style::Grouped);
    auto table = controller->tableView();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->style(), TableView::Style::Grouped);
    EXPECT_EQ(table->dataSource().get(), static_cast<plat::TableViewDataSource*>(controller.get()));
    EXPECT_EQ(table->delegate().get(), static_cast<plat::TableViewDelegate*>(controller.get()));
    EXPECT_EQ(table->numberOfRowsInSection(0), 50);

    table->selectRowAtIndexPath(IndexPath { 0, 3 }, false, TableView::ScrollPosition::None);
    controller->beginAppearanceTransition(true, false);
    controller->endAppearanceTransition();
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);

    controller->setClearsSelectionOnViewWillAppear(false);
    table->selectRowAtIndexPath(IndexPath { 0, 4 }, false, TableView::ScrollPosition::None);
    controller->beginAppearanceTransition(false, false);
    controller->endAppearanceTransition();
    controller->beginAppearanceTransition(true, false);
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath { 0, 4 }));
}

TEST(TableViewController, OverridingNothingShowsAnEmptyTable)
{
    auto controller = std::make_shared<TableViewController>();
    EXPECT_EQ(controller->tableView()->numberOfSections(), 1);
    EXPECT_EQ(controller->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_TRUE(controller->tableView()->visibleCells().empty());
}

TEST(TableViewController, EditingReachesTheVisibleCells)
{
    auto controller = std::make_shared<ClipList>();
    controller->setEditing(true, false);
    auto cells = controller->tableView()->visibleCells();
    ASSERT_FALSE(cells.empty());
    EXPECT_TRUE(cells.front()->isEditing());
}
