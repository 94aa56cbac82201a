#pragma once

#include "platform/graphics/Rect.hpp"

namespace plat {

// A 2D affine transform in the platform's row-vector form:
// x' = a·x + c·y + tx, y' = b·x + d·y + ty. In the y-down coordinates of the
// screen a positive rotation turns clockwise.
struct AffineTransform {
    double a { 1 };
    double b { 0 };
    double c { 0 };
    double d { 1 };
    double tx { 0 };
    double ty { 0 };

    static AffineTransform identity() { return {}; }
    static AffineTransform makeTranslation(double tx, double ty) { return { 1, 0, 0, 1, tx, ty }; }
    static AffineTransform makeScale(double sx, double sy) { return { sx, 0, 0, sy, 0, 0 }; }
    static AffineTransform makeRotation(double angle);

    // Each of these applies the new step first and this transform after it,
    // as the platform's Translate, Scale and Rotate functions do.
    AffineTransform translated(double tx, double ty) const;
    AffineTransform scaled(double sx, double sy) const;
    AffineTransform rotated(double angle) const;
    // This transform first, then `other`.
    AffineTransform concat(const AffineTransform& other) const;
    // The inverse; a transform that cannot be inverted is returned unchanged.
    AffineTransform inverted() const;

    bool isIdentity() const { return *this == AffineTransform {}; }
    Point apply(Point point) const;
    // Only the linear part: sizes are not moved.
    Size apply(Size size) const;
    // The smallest rectangle holding the four transformed corners.
    Rect apply(const Rect& rect) const;

    bool operator==(const AffineTransform&) const = default;
};

}
