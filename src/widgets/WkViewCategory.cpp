/*
 * Free helpers work on a plain view, a graphics context or a scroll view passed by reference, and
 * keep no state. The rounded-rectangle fill builds its path through addRoundRectanglePath and then
 * fills it, so both draw the same outline.
 */
#include "src/widgets/WkViewCategory.hpp"

#include "platform/graphics/GraphicsContext.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/View.hpp"

#include <cmath>

namespace WkCategory {

void addSubviewToBack(plat::View& view, std::shared_ptr<plat::View> subview)
{
    // A raw pointer is kept because the shared pointer is moved into addSubview. It stays valid
    // for as long as the view holds the subview.
    const plat::View* added = subview.get();
    view.addSubview(std::move(subview));
    view.sendSubviewToBack(added);
}

void roundOffFrame(plat::View& view)
{
    plat::Rect frame = view.frame();
    // Truncation goes toward zero: an x of −2.7 becomes −2, and a width of 100.9 becomes 100.
    view.setFrame({ std::trunc(frame.x()), std::trunc(frame.y()), std::trunc(frame.width()), std::trunc(frame.height()) });
}

void drawRoundRectangleInRect(plat::GraphicsContext& context, const plat::Rect& rect, double radius)
{
    addRoundRectanglePath(context, rect, radius);
    context.drawPath(plat::PathDrawingMode::Fill);
}

void addRoundRectanglePath(plat::GraphicsContext& context, const plat::Rect& rect, double radius)
{
    const double minX = rect.x(), midX = rect.center().x, maxX = rect.maxX();
    const double minY = rect.y(), midY = rect.center().y, maxY = rect.maxY();
    context.beginPath();
    // The path starts at the middle of the left edge and arcs through each corner to the middle of
    // the next edge. For the badge rect 0, 12, 30, 20 with radius 10, the half-height is 10, so
    // both ends are semicircles.
    context.moveToPoint({ minX, midY });
    context.addArcToPoint({ minX, minY }, { midX, minY }, radius);
    context.addArcToPoint({ maxX, minY }, { maxX, midY }, radius);
    context.addArcToPoint({ maxX, maxY }, { midX, maxY }, radius);
    context.addArcToPoint({ minX, maxY }, { minX, midY }, radius);
    context.closePath();
}

void scrollToTop(plat::ScrollView& scrollView)
{
    scrollView.setContentOffset({ 0, 0 }, false);
}

}
