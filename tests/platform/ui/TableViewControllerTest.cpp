/*
 * Checks a table view controller: it makes its table in the style it was given and serves as that
 * table's data source and delegate, clears the selection when it appears unless told not to, shows
 * an empty table when nothing is overridden, and passes editing on to the visible cells. A last
 * test renders a grouped settings list inside a navigation controller to a PNG and samples its
 * pixels.
 */
#include "platform/ui/TableViewController.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Window.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

using plat::IndexPath;
using plat::TableView;
using plat::TableViewCell;
using plat::TableViewController;

namespace {

class ClipList : public TableViewController {
public:
    using TableViewController::TableViewController;
    // Fifty rows, with cells made only when no "Clip" cell is waiting for reuse.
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
    // Cast to each base so that the pointers compare equal; with multiple bases each base
    // sub-object of the controller can sit at a different address.
    EXPECT_EQ(table->dataSource().get(), static_cast<plat::TableViewDataSource*>(controller.get()));
    EXPECT_EQ(table->delegate().get(), static_cast<plat::TableViewDelegate*>(controller.get()));
    EXPECT_EQ(table->numberOfRowsInSection(0), 50);

    table->selectRowAtIndexPath(IndexPath { 0, 3 }, false, TableView::ScrollPosition::None);
    // A full appearance transition with clearing on, the default here, drops the selected row 3.
    controller->beginAppearanceTransition(true, false);
    controller->endAppearanceTransition();
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);

    controller->setClearsSelectionOnViewWillAppear(false);
    table->selectRowAtIndexPath(IndexPath { 0, 4 }, false, TableView::ScrollPosition::None);
    // With clearing off, a disappearance followed by the start of a new appearance leaves row 4
    // selected.
    controller->beginAppearanceTransition(false, false);
    controller->endAppearanceTransition();
    controller->beginAppearanceTransition(true, false);
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath { 0, 4 }));
}

TEST(TableViewController, OverridingNothingShowsAnEmptyTable)
{
    // A controller with no overrides reports one section with no rows, so no cells are made.
    auto controller = std::make_shared<TableViewController>();
    EXPECT_EQ(controller->tableView()->numberOfSections(), 1);
    EXPECT_EQ(controller->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_TRUE(controller->tableView()->visibleCells().empty());
}

TEST(TableViewController, EditingReachesTheVisibleCells)
{
    auto controller = std::make_shared<ClipList>();
    // Editing is passed on to cells already on screen, not only to cells made later.
    controller->setEditing(true, false);
    auto cells = controller->tableView()->visibleCells();
    ASSERT_FALSE(cells.empty());
    EXPECT_TRUE(cells.front()->isEditing());
}

namespace {

class SettingsList : public TableViewController {
public:
    SettingsList()
        : TableViewController(TableView::Style::Grouped)
    {
        setTitle(std::string("Settings"));
        navigationItem()->setRightBarButtonItem(std::make_shared<plat::BarButtonItem>(plat::BarButtonItem::SystemItem::Done));
    }
    int numberOfSectionsInTableView(TableView&) override { return 2; }
    int numberOfRowsInSection(TableView&, int section) override { return section == 0 ? 3 : 1; }
    std::optional<std::string> titleForHeaderInSection(TableView&, int section) override
    {
        return section == 0 ? std::optional<std::string>("Video") : std::nullopt;
    }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& indexPath) override
    {
        auto cell = table.dequeueReusableCellWithIdentifier("Setting");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "Setting");
        const char* names[] = { "Grid", "Sound", "Flash", "About" };
        // Section 0's three rows take names 0 to 2 and section 1's only row takes 3, "About"; this
        // indexing holds only while section 0 has exactly three rows.
        cell->textLabel()->setText(std::string(names[indexPath.section * 3 + indexPath.row]));
        cell->setAccessoryType(indexPath.section == 1 ? TableViewCell::AccessoryType::DisclosureIndicator : TableViewCell::AccessoryType::None);
        return cell;
    }
};

// A tolerance of 3 on each channel allows for small differences in how the PNG was drawn and
// encoded.
bool near(plat::Image::Pixel pixel, int red, int green, int blue)
{
    return std::abs(pixel.red - red) <= 3 && std::abs(pixel.green - green) <= 3 && std::abs(pixel.blue - blue) <= 3;
}

// Counts the pixels in an integer-truncated area that the predicate accepts, adding each bool as 0
// or 1; the area must lie inside the image.
int countPixels(const plat::Image& image, plat::Rect area, const std::function<bool(plat::Image::Pixel)>& wanted)
{
    int count = 0;
    for (int y = int(area.origin.y); y < int(area.maxY()); ++y)
        for (int x = int(area.origin.x); x < int(area.maxX()); ++x)
            count += wanted(image.pixelAt(x, y));
    return count;
}

}

TEST(TableViewController, AGroupedTableInANavigationControllerComesOutOnScreen)
{
    auto window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 320, 480 });
    auto list = std::make_shared<SettingsList>();
    auto navigation = std::make_shared<plat::NavigationController>(list);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    navigation->view()->setFrame(window->bounds());
    list->tableView()->selectRowAtIndexPath(IndexPath { 0, 1 }, false, TableView::ScrollPosition::None);

    auto path = lctest::testHome() / "grouped-table-in-navigation.png";
    plat::Error error;
    // The window is rendered at scale 1 and read back from the file, so the checks test the
    // written PNG and not only the views.
    ASSERT_TRUE(plat::Compositor::writePNG(*window, path, 1, &error)) << error.code;
    auto image = plat::Image::fromFile(path);
    ASSERT_TRUE(image);
    // The image is copied out for inspection; overwrite_existing lets the test run again over an
    // older copy.
    std::filesystem::copy_file(path, lctest::artifactsDir() / "grouped-table-in-navigation.png", std::filesystem::copy_options::overwrite_existing);

    plat::Rect bar = navigation->navigationBar()->frame();
    plat::Rect firstRow = list->tableView()->convertRectToView(list->tableView()->rectForRowAtIndexPath({ 0, 0 }), nullptr);
    plat::Rect secondRow = list->tableView()->convertRectToView(list->tableView()->rectForRowAtIndexPath({ 0, 1 }), nullptr);
    // 46 points below the bar, the same distance a grouped table with a section title puts its
    // first row from the top of its content.
    ASSERT_EQ(firstRow.origin.y, bar.maxY() + 46) << "below the bar and the section title";

    EXPECT_TRUE(near(image->pixelAt(2, int(bar.origin.y) + 2), 126, 152, 188)) << "the bar's upper half";
    EXPECT_TRUE(near(image->pixelAt(4, int(firstRow.origin.y) + 10), 196, 204, 214)) << "the grouped background in the margin";
    EXPECT_TRUE(near(image->pixelAt(250, int(firstRow.origin.y) + 22), 255, 255, 255)) << "a plain cell";
    EXPECT_TRUE(near(image->pixelAt(250, int(secondRow.origin.y) + 22), 5, 115, 240)) << "the selected cell";
    plat::Rect title = navigation->navigationBar()->titleRect();
    // More than 20 near-white pixels inside the title rect show the title was drawn; the next
    // check looks for dark pixels in the first row's text area the same way.
    EXPECT_GT(countPixels(*image, title, [](auto pixel) { return pixel.red > 240 && pixel.green > 240 && pixel.blue > 240; }), 20) << "the title's letters";
    EXPECT_GT(countPixels(*image, { firstRow.origin.x + 10, firstRow.origin.y + 5, 60, 34 }, [](auto pixel) { return pixel.red < 60 && pixel.green < 60 && pixel.blue < 60; }), 20)
        << "the first row's text";
    plat::Rect done = navigation->navigationBar()->rightButtonRect();
    // A zero-width button would make the pixel sample below miss it, so its width is checked
    // first.
    EXPECT_GT(done.size.width, 0);
    EXPECT_TRUE(near(image->pixelAt(int(done.origin.x) + 3, int(done.origin.y + done.size.height / 2)), 51, 102, 204)) << "the Done button's face";
}
