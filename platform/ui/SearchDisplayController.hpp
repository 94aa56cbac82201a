#pragma once

#include "platform/ui/SearchBar.hpp"
#include "platform/ui/SearchDisplayDelegate.hpp"
#include "platform/ui/TableView.hpp"

#include <memory>

namespace plat {

class ViewController;

// Runs a search over a screen: it becomes the search bar's delegate; while
// a search is active the bar shows its cancel button, and once there is
// text a table of results covers the screen's view below the bar, fed by
// the results data source and delegate.
class SearchDisplayController : public SearchBarDelegate, public std::enable_shared_from_this<SearchDisplayController> {
public:
    static std::shared_ptr<SearchDisplayController> create(std::shared_ptr<SearchBar> searchBar, std::weak_ptr<ViewController> contentsController);

    const std::shared_ptr<SearchBar>& searchBar() const { return m_searchBar; }
    std::shared_ptr<ViewController> searchContentsController() const { return m_contentsController.lock(); }
    std::shared_ptr<SearchDisplayDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<SearchDisplayDelegate> delegate) { m_delegate = std::move(delegate); }
    void setSearchResultsDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    std::shared_ptr<TableViewDataSource> searchResultsDataSource() const { return m_resultsDataSource.lock(); }
    void setSearchResultsDelegate(std::weak_ptr<TableViewDelegate> delegate);
    std::shared_ptr<TableViewDelegate> searchResultsDelegate() const { return m_resultsDelegate.lock(); }
    // Made on first use.
    const std::shared_ptr<TableView>& searchResultsTableView();
    bool isShowingResults() const { return m_resultsTable && m_resultsTable->superview(); }

    bool isActive() const { return m_active; }
    void setActive(bool active, bool animated = false);

    void searchBarTextDidBeginEditing(SearchBar&) override;
    void searchBarTextDidChange(SearchBar&, const std::string& text) override;
    void searchBarSearchButtonClicked(SearchBar&) override;
    void searchBarCancelButtonClicked(SearchBar&) override;
    void searchBarSelectedScopeButtonIndexDidChange(SearchBar&, int index) override;

private:
    SearchDisplayController(std::shared_ptr<SearchBar> searchBar, std::weak_ptr<ViewController> contentsController);
    void updateResults(bool reload);

    std::shared_ptr<SearchBar> m_searchBar;
    std::weak_ptr<ViewController> m_contentsController;
    std::weak_ptr<SearchDisplayDelegate> m_delegate;
    std::weak_ptr<TableViewDataSource> m_resultsDataSource;
    std::weak_ptr<TableViewDelegate> m_resultsDelegate;
    std::shared_ptr<TableView> m_resultsTable;
    bool m_active { false };
};

}
