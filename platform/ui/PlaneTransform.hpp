#pragma once

#include "platform/graphics/Transform3D.hpp"

#include <array>

namespace plat {

// What a layer transform does to a flat layer: a projective map of the plane
// (3×3, row vectors, rows x, y, w of the 4×4 without its z row and column).
// Each layer flattens its sublayers into its own plane, so maps up a layer
// tree compose as products of these.
struct PlaneTransform {
    std::array<double, 9> m { 1, 0, 0, 0, 1, 0, 0, 0, 1 };

    static PlaneTransform identity() { return {}; }
    static PlaneTransform translation(double tx, double ty) { return { { 1, 0, 0, 0, 1, 0, tx, ty, 1 } }; }
    static PlaneTransform flattened(const Transform3D& t)
    {
        return { { t.m11, t.m12, t.m14, t.m21, t.m22, t.m24, t.m41, t.m42, t.m44 } };
    }

    // This map first, then `other`.
    PlaneTransform concat(const PlaneTransform& other) const;
    // The identity when the map cannot be inverted.
    PlaneTransform inverted() const;
    Point apply(Point point) const;
    // Whether the point stays in front of the eye (positive w).
    bool keepsInFront(Point point) const;
    bool isAffine() const { return m[2] == 0 && m[5] == 0 && m[8] == 1; }
    AffineTransform affineTransform() const { return { m[0], m[1], m[3], m[4], m[6], m[7] }; }
};

}
