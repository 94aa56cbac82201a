/*
 * Builds and combines 2D affine transforms in the header's row-vector form, and maps points, sizes
 * and rectangles through them. translated, scaled and rotated each build a one-step transform and
 * concat this one after it, so the new step acts first on a point.
 */
#include "platform/graphics/AffineTransform.hpp"

#include <algorithm>
#include <cmath>

namespace plat {

AffineTransform AffineTransform::makeRotation(double angle)
{
    const double cosine = std::cos(angle);
    const double sine = std::sin(angle);
    // With y down, an angle of π/2 gives a = 0, b = 1, c = -1, d = 0, which sends (1, 0) to (0,
    // 1): a clockwise turn on screen.
    return { cosine, sine, -sine, cosine, 0, 0 };
}

AffineTransform AffineTransform::translated(double x, double y) const
{
    return makeTranslation(x, y).concat(*this);
}

AffineTransform AffineTransform::scaled(double sx, double sy) const
{
    return makeScale(sx, sy).concat(*this);
}

AffineTransform AffineTransform::rotated(double angle) const
{
    return makeRotation(angle).concat(*this);
}

AffineTransform AffineTransform::concat(const AffineTransform& o) const
{
    // Example: a translation by (5, 0) concat a scale of 2 gives tx = 5·2 = 10, so (1, 0) lands at
    // 2 + 10 = 12, the same as moving to 6 and then doubling.
    return {
        a * o.a + b * o.c,
        a * o.b + b * o.d,
        c * o.a + d * o.c,
        c * o.b + d * o.d,
        tx * o.a + ty * o.c + o.tx,
        tx * o.b + ty * o.d + o.ty,
    };
}

AffineTransform AffineTransform::inverted() const
{
    const double determinant = a * d - b * c;
    // A zero or non-finite determinant has no usable inverse.
    if (determinant == 0 || !std::isfinite(determinant))
        return *this;
    return {
        d / determinant,
        -b / determinant,
        -c / determinant,
        a / determinant,
        (c * ty - d * tx) / determinant,
        (b * tx - a * ty) / determinant,
    };
}

Point AffineTransform::apply(Point p) const
{
    return { a * p.x + c * p.y + tx, b * p.x + d * p.y + ty };
}

Size AffineTransform::apply(Size s) const
{
    return { a * s.width + c * s.height, b * s.width + d * s.height };
}

Rect AffineTransform::apply(const Rect& rect) const
{
    const Point corners[] = {
        apply(Point { rect.x(), rect.y() }),
        apply(Point { rect.maxX(), rect.y() }),
        apply(Point { rect.x(), rect.maxY() }),
        apply(Point { rect.maxX(), rect.maxY() }),
    };
    // All four corners are checked because a rotation can move any of them to an extreme; a unit
    // square turned 45° comes out √2 wide.
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Point& p : corners) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    return { minX, minY, maxX - minX, maxY - minY };
}

}
