/*
 * Notifications a SearchDisplayController sends during a search. Begin and end pairs come from
 * setActive. Load, show and hide calls concern the results table. Two reload questions are asked
 * on a text change and on a scope change. Each method has a no-op or true default.
 */
#pragma once

#include <string>

namespace plat {

class SearchDisplayController;
class TableView;

// Hears a search display controller; the should-reload methods answer true
// (reload the results) unless overridden.
class SearchDisplayDelegate {
public:
    virtual ~SearchDisplayDelegate() = default;
    virtual void searchDisplayControllerWillBeginSearch(SearchDisplayController&) { }
    virtual void searchDisplayControllerDidBeginSearch(SearchDisplayController&) { }
    virtual void searchDisplayControllerWillEndSearch(SearchDisplayController&) { }
    virtual void searchDisplayControllerDidEndSearch(SearchDisplayController&) { }
    virtual void didLoadSearchResultsTableView(SearchDisplayController&, TableView&) { }
    virtual void willShowSearchResultsTableView(SearchDisplayController&, TableView&) { }
    virtual void didHideSearchResultsTableView(SearchDisplayController&, TableView&) { }
    virtual bool shouldReloadTableForSearchString(SearchDisplayController&, const std::string&) { return true; }
    virtual bool shouldReloadTableForSearchScope(SearchDisplayController&, int) { return true; }
};

}
