/*
 * Centres views on whole or half points. Each centring function works out the target coordinate
 * from the rect's midpoint and the view's own frame extent, then sets the view's centre. The
 * one-axis variants keep the other coordinate of the current centre. The superview variants pass
 * the superview's bounds, which are in the same coordinates a centre is set in.
 */
#include "src/camera/controls/ViewPositioning.hpp"

#include "platform/ui/View.hpp"

#include <cmath>

namespace ViewPositioning {

namespace {

// Whole point for an even extent, half point for an odd one; kept as the
// platform's single-precision geometry keeps it.
double centredCoordinate(double mid, double extent)
{
    // Floors the midpoint and adds 0.5 when the floored extent is odd: midpoint 100.7 with width
    // 31 gives 100.5, and with width 30 it gives 100.
    const double half = static_cast<long long>(std::floor(extent)) % 2 != 0 ? 0.5 : 0.0;
    return double(float(std::floor(mid) + half));
}

double centredX(const plat::View& view, const plat::Rect& rect)
{
    return centredCoordinate(rect.center().x, view.frame().width());
}

double centredY(const plat::View& view, const plat::Rect& rect)
{
    return centredCoordinate(rect.center().y, view.frame().height());
}

plat::Rect superviewBounds(const plat::View& view)
{
    return view.superview() ? view.superview()->bounds() : plat::Rect {};
}

}

void centerInRect(plat::View& view, const plat::Rect& rect)
{
    view.setCenter({ centredX(view, rect), centredY(view, rect) });
}

void centerVerticallyInRect(plat::View& view, const plat::Rect& rect)
{
    view.setCenter({ view.center().x, centredY(view, rect) });
}

void centerHorizontallyInRect(plat::View& view, const plat::Rect& rect)
{
    view.setCenter({ centredX(view, rect), view.center().y });
}

void centerInSuperView(plat::View& view)
{
    centerInRect(view, superviewBounds(view));
}

void centerVerticallyInSuperView(plat::View& view)
{
    centerVerticallyInRect(view, superviewBounds(view));
}

void centerHorizontallyInSuperView(plat::View& view)
{
    centerHorizontallyInRect(view, superviewBounds(view));
}

void centerHorizontallyBelow(plat::View& view, const plat::View& other, double padding)
{
    // Example: the other view's bottom at 100, padding 8 and height 21 give floor(118.5) = 118 as
    // the centre.
    view.setCenter({ other.center().x, std::floor(other.frame().maxY() + padding + view.frame().height() * 0.5) });
}

}
