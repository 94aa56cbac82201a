/*
 * A table screen builds its table in loadView and registers itself as the table's delegate and
 * data source through weak pointers. On unload it keeps the scroll offset so the next loadView
 * restores it. The empty view, search bar and search display controller are made by their getters
 * on first use and dropped on unload. The search display controller's getter builds the search bar
 * first if needed. All wiring goes through self(), which yields a pointer only while a shared_ptr
 * owns the controller.
 */
#include "src/widgets/WkTableViewController.hpp"

#include "platform/ui/SearchBar.hpp"
#include "platform/ui/SearchDisplayController.hpp"
#include "src/widgets/WkEmptyView.hpp"

WkTableViewController::WkTableViewController(plat::TableView::Style style)
    : m_style(style)
{
}

std::shared_ptr<WkTableViewController> WkTableViewController::self()
{
    // Locking weak_from_this gives an empty pointer when no shared_ptr owns this object, rather
    // than throwing as shared_from_this would.
    return std::static_pointer_cast<WkTableViewController>(weak_from_this().lock());
}

void WkTableViewController::loadView()
{
    WkViewController::loadView();
    const auto& view = this->view();
    m_tableView = std::make_shared<plat::TableView>(view->bounds(), m_style);
    // Without an owner, the table gets no delegate and no data source.
    if (auto me = self()) {
        m_tableView->setDelegate(std::weak_ptr<plat::TableViewDelegate>(me));
        m_tableView->setDataSource(std::weak_ptr<plat::TableViewDataSource>(me));
    }
    m_tableView->setShowsVerticalScrollIndicator(true);
    m_tableView->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    // On the first load this is the member's default value; after an unload it is the offset saved
    // by unloadSubviews.
    m_tableView->setContentOffset(m_tableViewContentOffset);
    view->addSubview(m_tableView);
}

void WkTableViewController::viewDidUnload()
{
    unloadSubviews();
    WkViewController::viewDidUnload();
}

void WkTableViewController::unloadSubviews()
{
    // The offset is saved before the table is dropped. With no table, the offset saved earlier
    // stays.
    if (m_tableView)
        m_tableViewContentOffset = m_tableView->contentOffset();
    m_tableView = nullptr;
    m_emptyView = nullptr;
    m_searchBar = nullptr;
    m_searchBarDisplayController = nullptr;
}

const std::shared_ptr<WkEmptyView>& WkTableViewController::emptyView()
{
    if (!m_emptyView) {
        // The size is taken from the view's bounds at the first call; after that, the autoresizing
        // mask makes it follow the view.
        m_emptyView = std::make_shared<WkEmptyView>(view()->bounds(), WkEmptyViewImageSearch, std::nullopt, std::nullopt);
        m_emptyView->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    }
    return m_emptyView;
}

const std::shared_ptr<plat::SearchBar>& WkTableViewController::searchBar()
{
    if (!m_searchBar) {
        // The search bar's width comes from the view's frame, not its bounds.
        m_searchBar = std::make_shared<plat::SearchBar>(plat::Rect { 0, 0, view()->frame().width(), 44 });
        m_searchBar->setAutoresizingMask(plat::View::FlexibleWidth);
    }
    return m_searchBar;
}

const std::shared_ptr<plat::SearchDisplayController>& WkTableViewController::searchBarDisplayController()
{
    if (!m_searchBarDisplayController) {
        auto me = self();
        // The search display controller is created even when there is no owner, and then gets an
        // empty weak contents controller.
        m_searchBarDisplayController = plat::SearchDisplayController::create(searchBar(),
            std::weak_ptr<plat::ViewController>(me));
        // Without an owner, the delegate and the results' data source and delegate stay unset.
        if (me) {
            m_searchBarDisplayController->setDelegate(std::weak_ptr<plat::SearchDisplayDelegate>(me));
            m_searchBarDisplayController->setSearchResultsDataSource(std::weak_ptr<plat::TableViewDataSource>(me));
            m_searchBarDisplayController->setSearchResultsDelegate(std::weak_ptr<plat::TableViewDelegate>(me));
        }
    }
    return m_searchBarDisplayController;
}
