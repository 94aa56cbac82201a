/*
 * Thin accessors over a view's frame and centre. The edge setters copy the frame, change only its
 * origin and write it back, so the size is kept. The size setter changes only the size, so the
 * top-left corner stays put while the view grows or shrinks. The centre setters keep the other
 * coordinate.
 */
#include "src/camera/controls/ViewSize.hpp"

#include "platform/ui/View.hpp"

namespace ViewSize {

double left(const plat::View& view) { return view.frame().x(); }
double top(const plat::View& view) { return view.frame().y(); }
double right(const plat::View& view) { return view.frame().maxX(); }
double bottom(const plat::View& view) { return view.frame().maxY(); }
double width(const plat::View& view) { return view.width(); }
double height(const plat::View& view) { return view.height(); }
plat::Size size(const plat::View& view) { return view.frame().size; }
double centerX(const plat::View& view) { return view.center().x; }
double centerY(const plat::View& view) { return view.center().y; }

void setLeft(plat::View& view, double left)
{
    plat::Rect frame = view.frame();
    frame.origin.x = left;
    view.setFrame(frame);
}

void setTop(plat::View& view, double top)
{
    plat::Rect frame = view.frame();
    frame.origin.y = top;
    view.setFrame(frame);
}

void setRight(plat::View& view, double right)
{
    plat::Rect frame = view.frame();
    // Example: a width of 50 and a right edge of 200 put the origin at 150.
    frame.origin.x = right - frame.width();
    view.setFrame(frame);
}

void setBottom(plat::View& view, double bottom)
{
    plat::Rect frame = view.frame();
    frame.origin.y = bottom - frame.height();
    view.setFrame(frame);
}

void setWidth(plat::View& view, double width) { view.setWidth(width); }

void setHeight(plat::View& view, double height) { view.setHeight(height); }

// The origin stays, so a larger size extends the view right and down, not around its centre.
void setSize(plat::View& view, plat::Size size)
{
    plat::Rect frame = view.frame();
    frame.size = size;
    view.setFrame(frame);
}

void setCenterX(plat::View& view, double x)
{
    view.setCenter({ x, view.center().y });
}

void setCenterY(plat::View& view, double y)
{
    view.setCenter({ view.center().x, y });
}

}
