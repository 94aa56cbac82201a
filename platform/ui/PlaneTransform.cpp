/*
 * Implements the 3×3 projective map: products by row vectors, inversion by cofactors, and applying
 * it to a point with the homogeneous divide.
 */
#include "platform/ui/PlaneTransform.hpp"

#include <cmath>

namespace plat {

PlaneTransform PlaneTransform::concat(const PlaneTransform& other) const
{
    PlaneTransform product;
    // Row vectors make the product this × other, so applying it equals applying this map and then
    // `other`.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += m[row * 3 + k] * other.m[k * 3 + column];
            product.m[row * 3 + column] = sum;
        }
    return product;
}

PlaneTransform PlaneTransform::inverted() const
{
    const auto& a = m;
    // These are the first-row cofactors. The determinant expands along them, and divided by it
    // they form the inverse's first column.
    const double c00 = a[4] * a[8] - a[5] * a[7];
    const double c01 = a[5] * a[6] - a[3] * a[8];
    const double c02 = a[3] * a[7] - a[4] * a[6];
    const double determinant = a[0] * c00 + a[1] * c01 + a[2] * c02;
    // A near-zero or non-finite determinant gives the identity instead of huge or NaN entries.
    if (std::fabs(determinant) < 1e-15 || !std::isfinite(determinant))
        return {};
    PlaneTransform inverse;
    inverse.m = {
        c00 / determinant,
        (a[2] * a[7] - a[1] * a[8]) / determinant,
        (a[1] * a[5] - a[2] * a[4]) / determinant,
        c01 / determinant,
        (a[0] * a[8] - a[2] * a[6]) / determinant,
        (a[2] * a[3] - a[0] * a[5]) / determinant,
        c02 / determinant,
        (a[1] * a[6] - a[0] * a[7]) / determinant,
        (a[0] * a[4] - a[1] * a[3]) / determinant,
    };
    return inverse;
}

Point PlaneTransform::apply(Point p) const
{
    const double x = p.x * m[0] + p.y * m[3] + m[6];
    const double y = p.x * m[1] + p.y * m[4] + m[7];
    double w = p.x * m[2] + p.y * m[5] + m[8];
    // A w of exactly zero is nudged, so the divide gives a large finite value and not a division
    // by zero.
    if (w == 0)
        w = 1e-12;
    return { x / w, y / w };
}

bool PlaneTransform::keepsInFront(Point p) const
{
    // This is the same w as in apply, taken before the divide.
    return p.x * m[2] + p.y * m[5] + m[8] > 0;
}

}
