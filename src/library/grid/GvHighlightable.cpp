/*
 * Reaches the highlighted state of any view that has one. It tries the grid's own interface first,
 * then the platform image view, label, control and table cell types in that order, and uses only
 * the first that matches. So a view implementing the interface is handled through it, even if it
 * is also a platform type. answers reports whether any type matched, get reads the state (false
 * when none did), and set writes it or does nothing.
 */
#include "src/library/grid/GvHighlightable.hpp"

#include "platform/ui/Control.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/TableViewCell.hpp"

namespace GvHighlightState {

namespace {

template<typename Visit>
bool visit(plat::View& view, Visit&& visitor)
{
    if (auto* own = dynamic_cast<GvHighlightable*>(&view))
        return visitor(*own), true;
    if (auto* image = dynamic_cast<plat::ImageView*>(&view))
        return visitor(*image), true;
    if (auto* label = dynamic_cast<plat::Label*>(&view))
        return visitor(*label), true;
    if (auto* control = dynamic_cast<plat::Control*>(&view))
        return visitor(*control), true;
    if (auto* cell = dynamic_cast<plat::TableViewCell*>(&view))
        return visitor(*cell), true;
    return false;
}

}

bool answers(const plat::View& view)
{
    return visit(const_cast<plat::View&>(view), [](auto&) {});
}

bool get(const plat::View& view)
{
    bool highlighted = false;
    visit(const_cast<plat::View&>(view), [&](auto& answering) { highlighted = answering.isHighlighted(); });
    return highlighted;
}

void set(plat::View& view, bool highlighted)
{
    visit(view, [&](auto& answering) { answering.setHighlighted(highlighted); });
}

}
