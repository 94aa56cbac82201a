#pragma once

namespace plat {

struct Point {
    double x { 0 };
    double y { 0 };

    bool operator==(const Point&) const = default;
};

}
