#pragma once

// Centring views on whole or half points (UIView(Positioning)). A view of
// odd width or height gets its centre on a half point, so its edges stay
// on whole points. Rects are in the superview's coordinates.

#include "platform/graphics/Rect.hpp"

namespace plat {
class View;
}

namespace ViewPositioning {

void centerInRect(plat::View& view, const plat::Rect& rect);
void centerVerticallyInRect(plat::View& view, const plat::Rect& rect);
void centerHorizontallyInRect(plat::View& view, const plat::Rect& rect);

// The same within the superview's bounds; the zero rectangle without one.
void centerInSuperView(plat::View& view);
void centerVerticallyInSuperView(plat::View& view);
void centerHorizontallyInSuperView(plat::View& view);

// On the other view's vertical axis, its top edge `padding` below the
// other's bottom (the centre is floored, so half a point higher when the
// sum is not whole).
void centerHorizontallyBelow(plat::View& view, const plat::View& other, double padding = 0);

}
