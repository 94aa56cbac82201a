#pragma once

#include "platform/graphics/Rect.hpp"
#include "platform/ui/IndexPath.hpp"

#include <memory>
#include <optional>

namespace plat {
class View;
}

class EasyTableView;

// What the owner of a strip supplies: upright cell views and their data.
// The first two are required; for the rest "not answered" (nullopt, or no
// view) lets the strip fall back to its own values.
class EasyTableViewDelegate {
public:
    virtual ~EasyTableViewDelegate() = default;

    // A cell view for a container of that rectangle; null gives a plain view.
    virtual std::shared_ptr<plat::View> viewForRect(EasyTableView& strip, const plat::Rect& rect) = 0;
    // Sent every time a cell is handed to the table, new or reused.
    virtual void setDataForView(EasyTableView& strip, const std::shared_ptr<plat::View>& view, const plat::IndexPath& indexPath) = 0;

    // Either view is null when its cell is not on screen.
    virtual void selectedView(EasyTableView&, const std::shared_ptr<plat::View>& /*selected*/, const plat::IndexPath&,
        const std::shared_ptr<plat::View>& /*deselected*/) { }
    // In the strip's own axes.
    virtual void scrolledToOffset(EasyTableView&, plat::Point) { }
    virtual std::optional<int> numberOfSectionsInEasyTableView(EasyTableView&) { return std::nullopt; }
    virtual std::optional<unsigned> numberOfCellsInSection(EasyTableView&, int /*section*/) { return std::nullopt; }
    virtual std::shared_ptr<plat::View> viewForHeaderInSection(EasyTableView&, int /*section*/) { return nullptr; }
    virtual std::shared_ptr<plat::View> viewForFooterInSection(EasyTableView&, int /*section*/) { return nullptr; }
    virtual std::optional<float> heightOrWidthForCellAtIndexPath(EasyTableView&, const plat::IndexPath&) { return std::nullopt; }
};
