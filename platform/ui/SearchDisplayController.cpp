/*
 * Runs a search over a contents screen by acting as its search bar's delegate. Starting to edit
 * calls setActive(true), which shows the cancel button. The cancel button calls setActive(false),
 * which clears the text and hides the results. updateResults is the single place that adds the
 * lazily made results table to the contents view or removes it, depending on whether a search is
 * active and the bar has text. Delegate hooks surround every state change, and each delegate is
 * locked fresh on each use because it is held weakly.
 */
#include "platform/ui/SearchDisplayController.hpp"

#include "platform/ui/ViewController.hpp"

namespace plat {

std::shared_ptr<SearchDisplayController> SearchDisplayController::create(std::shared_ptr<SearchBar> searchBar, std::weak_ptr<ViewController> contentsController)
{
    // The constructor is private, so make_shared cannot reach it; the delegate link is made here
    // because a weak pointer to this object needs an owning shared_ptr to exist first.
    std::shared_ptr<SearchDisplayController> controller(new SearchDisplayController(std::move(searchBar), std::move(contentsController)));
    // The bar keeps this only weakly, so the caller must keep the returned controller alive or the
    // bar's callbacks stop.
    controller->m_searchBar->setDelegate(controller);
    return controller;
}

SearchDisplayController::SearchDisplayController(std::shared_ptr<SearchBar> searchBar, std::weak_ptr<ViewController> contentsController)
    : m_searchBar(std::move(searchBar))
    , m_contentsController(std::move(contentsController))
{
}

void SearchDisplayController::setSearchResultsDataSource(std::weak_ptr<TableViewDataSource> dataSource)
{
    // Stored even before the table exists, so searchResultsTableView can apply it when it builds
    // the table.
    m_resultsDataSource = dataSource;
    if (m_resultsTable)
        m_resultsTable->setDataSource(dataSource);
}

void SearchDisplayController::setSearchResultsDelegate(std::weak_ptr<TableViewDelegate> delegate)
{
    m_resultsDelegate = delegate;
    if (m_resultsTable)
        m_resultsTable->setDelegate(delegate);
}

const std::shared_ptr<TableView>& SearchDisplayController::searchResultsTableView()
{
    if (!m_resultsTable) {
        // This frame is provisional; updateResults sets the real frame before the table is first
        // shown.
        m_resultsTable = std::make_shared<TableView>(Rect { 0, 0, 320, 416 }, TableView::Style::Plain);
        m_resultsTable->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
        m_resultsTable->setDataSource(m_resultsDataSource);
        m_resultsTable->setDelegate(m_resultsDelegate);
        // Called once, only when the table is first built.
        if (auto delegate = m_delegate.lock())
            delegate->didLoadSearchResultsTableView(*this, *m_resultsTable);
    }
    return m_resultsTable;
}

void SearchDisplayController::setActive(bool active, bool)
{
    // Repeating the current state returns at once, so the begin and end callbacks never fire
    // twice.
    if (active == m_active)
        return;
    // A delegate callback may drop the last outside owner; this strong reference keeps the object
    // alive until the method returns.
    auto keepAlive = shared_from_this();
    auto delegate = m_delegate.lock();
    if (active) {
        if (delegate)
            delegate->searchDisplayControllerWillBeginSearch(*this);
        // The flag flips between the Will and Did callbacks, and results are updated only after
        // Did.
        m_active = true;
        m_searchBar->setShowsCancelButton(true);
        if (delegate)
            delegate->searchDisplayControllerDidBeginSearch(*this);
        updateResults(true);
        return;
    }
    if (delegate)
        delegate->searchDisplayControllerWillEndSearch(*this);
    m_active = false;
    m_searchBar->setShowsCancelButton(false);
    m_searchBar->resignFirstResponder();
    // Clearing the text before updateResults makes the table's removal certain.
    m_searchBar->setText("");
    updateResults(false);
    if (delegate)
        delegate->searchDisplayControllerDidEndSearch(*this);
}

// The results cover the contents below the search bar while a search with
// text is on.
void SearchDisplayController::updateResults(bool reload)
{
    auto delegate = m_delegate.lock();
    bool wanted = m_active && !m_searchBar->text().empty();
    auto contents = m_contentsController.lock();
    if (wanted && contents) {
        auto& table = searchResultsTableView();
        if (reload)
            table->reloadData();
        // The frame is set only when the table is added, so the table does not follow the bar if
        // the bar moves while results are shown.
        if (!table->superview()) {
            auto& contentsView = contents->view();
            Rect bar = m_searchBar->convertRectToView(m_searchBar->bounds(), contentsView.get());
            Rect area = contentsView->bounds();
            // If the bar is in a view hierarchy, the table starts below the bar's bottom edge. For
            // example, with the area at y 0 and the bar's maxY at 44, the table's top is 44 and
            // its height is the area's maxY minus 44.
            double top = m_searchBar->superview() ? std::max(area.origin.y, bar.maxY()) : area.origin.y;
            table->setFrame({ area.origin.x, top, area.size.width, area.maxY() - top });
            if (delegate)
                delegate->willShowSearchResultsTableView(*this, *table);
            contentsView->addSubview(table);
        }
    } else if (m_resultsTable && m_resultsTable->superview()) {
        m_resultsTable->removeFromSuperview();
        if (delegate)
            delegate->didHideSearchResultsTableView(*this, *m_resultsTable);
    }
}

void SearchDisplayController::searchBarTextDidBeginEditing(SearchBar&)
{
    // Starting to edit is what starts a search.
    setActive(true, true);
}

void SearchDisplayController::searchBarTextDidChange(SearchBar&, const std::string& text)
{
    if (!m_active)
        return;
    auto delegate = m_delegate.lock();
    // Without a delegate the results always reload.
    updateResults(!delegate || delegate->shouldReloadTableForSearchString(*this, text));
}

void SearchDisplayController::searchBarSearchButtonClicked(SearchBar& bar)
{
    // The search key only ends editing; the search stays active and its results stay shown.
    bar.resignFirstResponder();
}

void SearchDisplayController::searchBarCancelButtonClicked(SearchBar&)
{
    setActive(false, true);
}

void SearchDisplayController::searchBarSelectedScopeButtonIndexDidChange(SearchBar&, int index)
{
    auto delegate = m_delegate.lock();
    // Nothing is reloaded if the table has not been built yet.
    if (m_resultsTable && (!delegate || delegate->shouldReloadTableForSearchScope(*this, index)))
        m_resultsTable->reloadData();
}

}
