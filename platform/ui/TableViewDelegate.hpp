#pragma once

#include "platform/ui/IndexPath.hpp"
#include "platform/ui/ScrollViewDelegate.hpp"

#include <memory>
#include <optional>

namespace plat {

class TableView;
class TableViewCell;
class View;

// Hears a table's selection and shapes its rows; also its scroll view's
// delegate. Heights answered as nullopt fall back to the table's own.
class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<double> heightForRowAtIndexPath(TableView&, const IndexPath&) { return std::nullopt; }
    virtual std::optional<double> heightForHeaderInSection(TableView&, int) { return std::nullopt; }
    virtual std::optional<double> heightForFooterInSection(TableView&, int) { return std::nullopt; }
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView&, int) { return nullptr; }
    virtual std::shared_ptr<View> viewForFooterInSection(TableView&, int) { return nullptr; }
    virtual void willDisplayCell(TableView&, TableViewCell&, const IndexPath&) { }
    // Answers the row to select instead, or nullopt to refuse the selection.
    virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) { return indexPath; }
    virtual void didSelectRowAtIndexPath(TableView&, const IndexPath&) { }
    virtual std::optional<IndexPath> willDeselectRowAtIndexPath(TableView&, const IndexPath& indexPath) { return indexPath; }
    virtual void didDeselectRowAtIndexPath(TableView&, const IndexPath&) { }
    virtual void accessoryButtonTappedForRowWithIndexPath(TableView&, const IndexPath&) { }
};

}
