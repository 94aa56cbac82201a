#pragma once

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Size.hpp"

typedef struct _cairo cairo_t;
typedef struct _cairo_pattern cairo_pattern_t;

namespace plat {

// A drop shadow: the shape's alpha blurred and painted in one colour, moved
// by an offset. Offset and blur are in points and ignore the current
// transform, as the platform's shadows do; `blur` is about twice the
// standard deviation of the blur.
struct Shadow {
    Size offset;
    double blur { 0 };
    Color color { 0, 0, 0, 1.0 / 3 };

    // Paints the shadow of `shape` (a pattern in device space, such as a
    // popped group whose matrix was reset) inside the current clip;
    // `scale` is device pixels per point.
    void paint(cairo_t* cairo, cairo_pattern_t* shape, double scale) const;

    bool operator==(const Shadow&) const = default;
};

}
