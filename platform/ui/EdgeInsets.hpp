/*
 * Shrinks a rectangle by four distances. For example, left 10 and right 5 on a width of 100 give x
 * + 10 and width 85, with no clamping.
 */
#pragma once

#include "platform/graphics/Rect.hpp"

namespace plat {

// Distances in from each edge of a rectangle.
struct EdgeInsets {
    double top { 0 };
    double left { 0 };
    double bottom { 0 };
    double right { 0 };

    bool operator==(const EdgeInsets&) const = default;
    Rect insetRect(const Rect& rect) const
    {
        return { rect.origin.x + left, rect.origin.y + top, rect.size.width - left - right, rect.size.height - top - bottom };
    }
};

}
