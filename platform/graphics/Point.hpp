#pragma once

#include <cmath>

namespace plat {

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
