/*
 * Callbacks a search bar can send. Each has a no-op or true default, so a subclass overrides only
 * what it needs. The bool answers let a delegate refuse beginning, ending or changing an edit.
 */
#pragma once

#include "platform/ui/TextRange.hpp"

#include <string>

namespace plat {

// A forward declaration is enough because the callbacks take the bar only by reference.
class SearchBar;

// Hears a search bar; the should-methods answer true unless overridden.
class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar&) { }
    virtual bool searchBarShouldEndEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidEndEditing(SearchBar&) { }
    virtual void searchBarTextDidChange(SearchBar&, const std::string&) { }
    virtual bool searchBarShouldChangeTextInRange(SearchBar&, TextRange, const std::string&) { return true; }
    virtual void searchBarSearchButtonClicked(SearchBar&) { }
    virtual void searchBarCancelButtonClicked(SearchBar&) { }
    virtual void searchBarSelectedScopeButtonIndexDidChange(SearchBar&, int) { }
};

}
