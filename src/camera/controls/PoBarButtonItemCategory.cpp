/*
 * Finds where a bar button item sits through its custom view. frameInView locates that view among
 * its parent's subviews and converts its frame into the caller's view; superview returns the
 * parent itself. Both go through withCustomView, which lends an empty view to an item without one.
 */
#include "src/camera/controls/PoBarButtonItemCategory.hpp"

#include "platform/ui/BarButtonItem.hpp"

#include <algorithm>

namespace {

// Runs `measure` with the item's custom view, lending it an empty one when
// it has none.
template<typename Measure>
auto withCustomView(plat::BarButtonItem& item, Measure measure)
{
    bool lent = !item.customView();
    if (lent)
        item.setCustomView(std::make_shared<plat::View>(plat::Rect {}));
    auto result = measure(*item.customView());
    if (lent) {
        // The lent view is detached before being cleared so nothing of it stays in the bar.
        item.customView()->removeFromSuperview();
        item.setCustomView(nullptr);
    }
    return result;
}

}

plat::Rect frameInView(plat::BarButtonItem& item, const plat::View* view)
{
    return withCustomView(item, [view](plat::View& customView) {
        plat::View* bar = customView.superview();
        if (!bar)
            return plat::Rect {};
        const auto& subviews = bar->subviews();
        // The view must be among the bar's subviews by pointer; otherwise the zero rectangle is
        // returned.
        auto it = std::find_if(subviews.begin(), subviews.end(), [&](const auto& subview) { return subview.get() == &customView; });
        if (it == subviews.end())
            return plat::Rect {};
        // The frame is in the bar's coordinates, so the bar is the source of the conversion.
        return bar->convertRectToView((*it)->frame(), view);
    });
}

plat::View* superview(plat::BarButtonItem& item)
{
    return withCustomView(item, [](plat::View& customView) { return customView.superview(); });
}
