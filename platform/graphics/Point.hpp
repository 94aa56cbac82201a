#pragma once

#include <cmath>

namespace plat {

// A point in points, as doubles; y grows downwards, as on screen.
struct Point {
    double x { 0 };
    double y { 0 };

    bool operator==(const Point&) const = default;
};

inline double distance(Point a, Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

}
