#pragma once

namespace plat {

// A width and height in points or pixels, as the caller says.
struct Size {
    double width { 0 };
    double height { 0 };

    static Size zero() { return {}; }
    // Both sides zero: the "no size" value callers pass around.
    bool isZero() const { return width == 0 && height == 0; }
    // Nothing to draw: a side that is zero or negative.
    bool isEmpty() const { return width <= 0 || height <= 0; }
    Size swapped() const { return { height, width }; }
    Size scaled(double factor) const { return { width * factor, height * factor }; }

    bool operator==(const Size&) const = default;
};

}
