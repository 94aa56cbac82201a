#pragma once

#include "platform/graphics/Point.hpp"
#include "platform/graphics/Size.hpp"

namespace plat {

// An origin and a size, in the y-down coordinates of the screen.
struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point origin, Size size)
        : origin(origin)
        , size(size)
    {
    }
    Rect(double x, double y, double width, double height)
        : origin { x, y }
        , size { width, height }
    {
    }

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    Point center() const { return { origin.x + size.width / 2, origin.y + size.height / 2 }; }
    bool isEmpty() const { return size.isEmpty(); }

    // The largest rectangle with the aspect ratio of `aspect` that fits in
    // `bounds`, centred in it. An aspect without area gives a zero size at
    // the centre.
    static Rect aspectFit(Size aspect, const Rect& bounds);

    bool operator==(const Rect&) const = default;
};

}
