#pragma once

#include "src/widgets/WkViewController.hpp"

#include "platform/ui/SearchBarDelegate.hpp"
#include "platform/ui/SearchDisplayDelegate.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TableViewDataSource.hpp"
#include "platform/ui/TableViewDelegate.hpp"

#include <memory>

class WkEmptyView;

namespace plat {
class SearchBar;
class SearchDisplayController;
}

// A screen that is one full-size table, keeping its scroll position across
// view unloads, with an empty-state view, a search bar and a search display
// controller made on first use. Subclasses fill the table; by default it
// has no sections.
class WkTableViewController : public WkViewController,
                              public plat::TableViewDataSource,
                              public plat::TableViewDelegate,
                              public plat::SearchBarDelegate,
                              public plat::SearchDisplayDelegate {
public:
    explicit WkTableViewController(plat::TableView::Style style = plat::TableView::Style::Plain);
    std::string className() const override { return "WkTableViewController"; }

    void loadView() override;
    void viewDidUnload() override;

    int numberOfSectionsInTableView(plat::TableView&) override { return 0; }
    int numberOfRowsInSection(plat::TableView&, int) override { return 0; }
    std::shared_ptr<plat::TableViewCell> cellForRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override
    {
        return nullptr;
    }

    const std::shared_ptr<plat::TableView>& tableView() const { return m_tableView; }
    void setTableView(std::shared_ptr<plat::TableView> tableView) { m_tableView = std::move(tableView); }
    // The "search" icon without texts, the size of the view; not added to it.
    const std::shared_ptr<WkEmptyView>& emptyView();
    void setEmptyView(std::shared_ptr<WkEmptyView> emptyView) { m_emptyView = std::move(emptyView); }
    // As wide as the view, 44 points high.
    const std::shared_ptr<plat::SearchBar>& searchBar();
    void setSearchBar(std::shared_ptr<plat::SearchBar> searchBar) { m_searchBar = std::move(searchBar); }
    // On the search bar, with this controller as its delegate and its
    // results' data source and delegate.
    const std::shared_ptr<plat::SearchDisplayController>& searchBarDisplayController();
    void setSearchBarDisplayController(std::shared_ptr<plat::SearchDisplayController> controller)
    {
        m_searchBarDisplayController = std::move(controller);
    }

private:
    void unloadSubviews();
    // This controller in the roles it plays, empty when nothing owns it.
    std::shared_ptr<WkTableViewController> self();

    std::shared_ptr<plat::TableView> m_tableView;
    std::shared_ptr<WkEmptyView> m_emptyView;
    std::shared_ptr<plat::SearchBar> m_searchBar;
    std::shared_ptr<plat::SearchDisplayController> m_searchBarDisplayController;
    plat::TableView::Style m_style;
    plat::Point m_tableViewContentOffset;
};
