/*
 * Puts a table controller's table into a window with a search bar as its header, wired to a search
 * display controller whose delegate and whose results data source and delegate are the same
 * NameList object. Taps and the shared keyboard drive the search; the tests check that the results
 * table is shown over the list, filters by substring, reports each keystroke to the delegate, and
 * that a delegate answering no keeps the old rows.
 */
#include "platform/ui/SearchDisplayController.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/TableViewController.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using plat::IndexPath;
using plat::SearchBar;
using plat::SearchDisplayController;
using plat::TableView;
using plat::TableViewCell;

namespace {

// A list of names under a search bar; the results are the names holding
// the search text.
class NameList : public plat::TableViewController, public plat::SearchDisplayDelegate {
public:
    // "Ann" matches Anna and Annika, and "B" matches only Bert; find is case sensitive.
    std::vector<std::string> names { "Anna", "Bert", "Carla", "Annika" };
    std::shared_ptr<SearchDisplayController> search;
    // Each reload question spends one allowance; the post-decrement answers yes while the count
    // was still above zero, so setting it to 0 refuses the very next request.
    int reloadsAllowed { 100 };
    std::vector<std::string> log;

    std::vector<std::string> matches() const
    {
        std::vector<std::string> found;
        // With empty search text find returns 0, so every name matches.
        for (auto& name : names)
            if (name.find(search->searchBar()->text()) != std::string::npos)
                found.push_back(name);
        return found;
    }
    int numberOfRowsInSection(TableView& table, int) override
    {
        // One data source serves both tables; comparing addresses with the results table decides
        // whether to count matches or all names.
        return int(&table == search->searchResultsTableView().get() ? matches().size() : names.size());
    }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& indexPath) override
    {
        auto cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, std::nullopt);
        bool results = &table == search->searchResultsTableView().get();
        cell->textLabel()->setText(results ? matches()[std::size_t(indexPath.row)] : names[std::size_t(indexPath.row)]);
        return cell;
    }
    bool shouldReloadTableForSearchString(SearchDisplayController&, const std::string& text) override
    {
        log.push_back("shouldReload " + text);
        // With reloadsAllowed at 1 this answers yes and leaves 0; the call after that answers no
        // and leaves −1.
        return reloadsAllowed-- > 0;
    }
    void searchDisplayControllerDidBeginSearch(SearchDisplayController&) override { log.push_back("didBegin"); }
    void searchDisplayControllerDidEndSearch(SearchDisplayController&) override { log.push_back("didEnd"); }
};

struct SearchFixture : ::testing::Test {
    lctest::VirtualClock clock;
    std::shared_ptr<plat::Window> window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 320, 480 });
    std::shared_ptr<NameList> list = std::make_shared<NameList>();
    plat::TouchInjector fingers { *window };

    SearchFixture()
    {
        auto bar = std::make_shared<SearchBar>(plat::Rect { 0, 0, 320, 44 });
        // The bar is handed to the controller first and only then placed as the table's header.
        list->search = SearchDisplayController::create(bar, list);
        list->search->setDelegate(list);
        list->search->setSearchResultsDataSource(list);
        list->search->setSearchResultsDelegate(list);
        auto table = list->tableView();
        table->setFrame(window->bounds());
        table->setTableHeaderView(bar);
        window->addSubview(table);
        // Laying out now gives the header bar its frame, so the tap at (100, 22) lands in the
        // middle of the 44-point bar.
        table->layoutIfNeeded();
    }
};

}

TEST_F(SearchFixture, TypingInTheBarShowsTheMatchesOverTheListAndCancelEndsTheSearch)
{
    auto& bar = list->search->searchBar();
    fingers.tap({ 100, 22 });
    EXPECT_TRUE(bar->isFirstResponder());
    EXPECT_TRUE(list->search->isActive());
    EXPECT_TRUE(bar->showsCancelButton());
    EXPECT_FALSE(list->search->isShowingResults()) << "no text yet";

    plat::Keyboard::sharedInstance().typeText("Ann");
    ASSERT_TRUE(list->search->isShowingResults());
    auto& results = list->search->searchResultsTableView();
    EXPECT_EQ(results->superview(), list->tableView().get());
    EXPECT_EQ(results->frame().origin.y, 44) << "below the bar";
    EXPECT_EQ(results->numberOfRowsInSection(0), 2);
    // IndexPath is {section, row}, so {0, 1} is the second match, Annika after Anna.
    EXPECT_EQ(*results->cellForRowAtIndexPath({ 0, 1 })->textLabel()->text(), "Annika");

    plat::Rect cancel = bar->cancelButtonRect();
    fingers.tap({ cancel.origin.x + 5, cancel.origin.y + 5 });
    EXPECT_FALSE(list->search->isActive());
    EXPECT_FALSE(list->search->isShowingResults());
    EXPECT_EQ(bar->text(), "");
    EXPECT_FALSE(bar->isFirstResponder());
    // "Ann" typed one letter at a time asks about a reload three times, once for each prefix.
    EXPECT_EQ(list->log, (std::vector<std::string> { "didBegin", "shouldReload A", "shouldReload An", "shouldReload Ann", "didEnd" }));
}

TEST_F(SearchFixture, ADelegateCanHoldBackTheReload)
{
    list->search->searchBar()->becomeFirstResponder();
    plat::Keyboard::sharedInstance().typeText("B");
    auto& results = list->search->searchResultsTableView();
    EXPECT_EQ(results->numberOfRowsInSection(0), 1);
    // After this, both the delete and the typed "A" are refused, so the results still hold the
    // single row found for "B".
    list->reloadsAllowed = 0;
    plat::Keyboard::sharedInstance().pressDelete();
    plat::Keyboard::sharedInstance().typeText("A");
    EXPECT_EQ(results->numberOfRowsInSection(0), 1) << "still the rows for B";
}
