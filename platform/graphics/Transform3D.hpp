#pragma once

#include "platform/graphics/AffineTransform.hpp"

#include <array>

namespace plat {

// A 4×4 layer transform in the platform's conventions: points are row
// vectors (x, y, z, 1) multiplied on the left, so m41, m42, m43 translate and
// m34 gives perspective (usually −1 / eye distance). A product A·B applies A
// first.
struct Transform3D {
    double m11 { 1 }, m12 { 0 }, m13 { 0 }, m14 { 0 };
    double m21 { 0 }, m22 { 1 }, m23 { 0 }, m24 { 0 };
    double m31 { 0 }, m32 { 0 }, m33 { 1 }, m34 { 0 };
    double m41 { 0 }, m42 { 0 }, m43 { 0 }, m44 { 1 };

    static Transform3D identity() { return {}; }
    static Transform3D makeTranslation(double tx, double ty, double tz);
    static Transform3D makeScale(double sx, double sy, double sz);
    // A rotation by `angle` radians about the axis (x, y, z); an axis of no
    // length gives the identity.
    static Transform3D makeRotation(double angle, double x, double y, double z);
    static Transform3D makeAffineTransform(const AffineTransform& transform);

    // Each applies the new step first and this transform after it, as the
    // platform's Translate, Scale and Rotate functions do.
    Transform3D translated(double tx, double ty, double tz) const;
    Transform3D scaled(double sx, double sy, double sz) const;
    Transform3D rotated(double angle, double x, double y, double z) const;
    // This transform first, then `other`.
    Transform3D concat(const Transform3D& other) const;
    // The inverse; a transform that cannot be inverted is returned unchanged.
    Transform3D inverted() const;

    bool isIdentity() const { return *this == Transform3D {}; }
    // Whether it maps the plane z = 0 affinely onto itself.
    bool isAffine() const;
    // The 2D part: m11, m12, m21, m22, m41, m42.
    AffineTransform affineTransform() const;

    // (x, y, z, w) times the matrix.
    std::array<double, 4> apply(const std::array<double, 4>& vector) const;
    // A point of the plane z = 0, projected back onto it (divided by w).
    Point apply(Point point) const;

    bool operator==(const Transform3D&) const = default;
};

}
