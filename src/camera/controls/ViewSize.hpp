#pragma once

// Reading and writing the edges, size and centre of a view's frame
// (UIView(Size)); every setter changes that one thing and keeps the rest.

#include "platform/graphics/Rect.hpp"

namespace plat {
class View;
}

namespace ViewSize {

double left(const plat::View& view);
double top(const plat::View& view);
double right(const plat::View& view);
double bottom(const plat::View& view);
double width(const plat::View& view);
double height(const plat::View& view);
plat::Size size(const plat::View& view);
double centerX(const plat::View& view);
double centerY(const plat::View& view);

void setLeft(plat::View& view, double left);
void setTop(plat::View& view, double top);
// Moves the view so its right edge is there; the width stays.
void setRight(plat::View& view, double right);
// Moves the view so its bottom edge is there; the height stays.
void setBottom(plat::View& view, double bottom);
void setWidth(plat::View& view, double width);
void setHeight(plat::View& view, double height);
void setSize(plat::View& view, plat::Size size);
void setCenterX(plat::View& view, double x);
void setCenterY(plat::View& view, double y);

}
