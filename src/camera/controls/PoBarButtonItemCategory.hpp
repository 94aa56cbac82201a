#pragma once

#include "platform/graphics/Rect.hpp"

namespace plat {
class BarButtonItem;
class View;
}

// Where a bar button item sits, for popovers shown from it. An item with no
// custom view is measured through an empty stand-in view that is put back
// at once.

// The frame of the item's view in `view`'s coordinates; the zero rectangle
// when the item's view is on no bar.
plat::Rect frameInView(plat::BarButtonItem& item, const plat::View* view);
// The bar holding the item's view, or null.
plat::View* superview(plat::BarButtonItem& item);
