/*
 * Implements the 4×4 row-vector layer transform declared in the header. The factory functions fill
 * the needed slots of an identity matrix. The chaining methods build the new step and multiply it
 * in front of this transform. concat, inverted and the vector apply copy the sixteen fields into a
 * plain 4×4 array with toMatrix, work on it, and copy results back with fromMatrix.
 */
#include "platform/graphics/Transform3D.hpp"

#include <cmath>
#include <utility>

namespace plat {

namespace {

using Matrix = std::array<std::array<double, 4>, 4>;

// Row i of the array holds mi1 to mi4, so m[r][c] is the field m(r+1)(c+1); fromMatrix reads it
// back in the same order.
Matrix toMatrix(const Transform3D& t)
{
    return { { { t.m11, t.m12, t.m13, t.m14 }, { t.m21, t.m22, t.m23, t.m24 }, { t.m31, t.m32, t.m33, t.m34 },
        { t.m41, t.m42, t.m43, t.m44 } } };
}

Transform3D fromMatrix(const Matrix& m)
{
    return { m[0][0], m[0][1], m[0][2], m[0][3], m[1][0], m[1][1], m[1][2], m[1][3], m[2][0], m[2][1], m[2][2],
        m[2][3], m[3][0], m[3][1], m[3][2], m[3][3] };
}

}

Transform3D Transform3D::makeTranslation(double tx, double ty, double tz)
{
    Transform3D t;
    // Translation sits in the fourth row because a point is the row vector (x, y, z, 1), whose w
    // of 1 picks up m41, m42 and m43.
    t.m41 = tx, t.m42 = ty, t.m43 = tz;
    return t;
}

Transform3D Transform3D::makeScale(double sx, double sy, double sz)
{
    Transform3D t;
    t.m11 = sx, t.m22 = sy, t.m33 = sz;
    return t;
}

Transform3D Transform3D::makeRotation(double angle, double x, double y, double z)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    // An axis of zero, infinite or NaN length cannot be normalised, so the identity is returned.
    if (length == 0 || !std::isfinite(length))
        return {};
    // A unit axis keeps the matrix a pure rotation, with no scaling.
    x /= length, y /= length, z /= length;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double t = 1 - c;
    // Rodrigues' rotation written for row vectors: about z this is the 2D
    // rotation, clockwise on the y-down screen for a positive angle.
    Transform3D r;
    // Example about z (0, 0, 1) at angle π/2: c = 0, s = 1, t = 1, so m11 = 0, m12 = 1, m21 = −1,
    // m22 = 0, and (1, 0) maps to (0, 1).
    r.m11 = t * x * x + c, r.m12 = t * x * y + s * z, r.m13 = t * x * z - s * y;
    r.m21 = t * x * y - s * z, r.m22 = t * y * y + c, r.m23 = t * y * z + s * x;
    r.m31 = t * x * z + s * y, r.m32 = t * y * z - s * x, r.m33 = t * z * z + c;
    return r;
}

Transform3D Transform3D::makeAffineTransform(const AffineTransform& a)
{
    Transform3D t;
    t.m11 = a.a, t.m12 = a.b, t.m21 = a.c, t.m22 = a.d, t.m41 = a.tx, t.m42 = a.ty;
    return t;
}

Transform3D Transform3D::translated(double tx, double ty, double tz) const
{
    // The step comes first in the product, so a point goes through it before this transform. For
    // example, if this is a scale by 2, translated(1, 0, 0) sends (0, 0) to (1, 0) and then to (2,
    // 0).
    return makeTranslation(tx, ty, tz).concat(*this);
}

Transform3D Transform3D::scaled(double sx, double sy, double sz) const
{
    return makeScale(sx, sy, sz).concat(*this);
}

Transform3D Transform3D::rotated(double angle, double x, double y, double z) const
{
    return makeRotation(angle, x, y, z).concat(*this);
}

Transform3D Transform3D::concat(const Transform3D& other) const
{
    const Matrix a = toMatrix(*this);
    const Matrix b = toMatrix(other);
    // Plain a·b starting from zero; with row vectors this transform acts first and `other` second.
    Matrix product {};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            for (int k = 0; k < 4; ++k)
                product[row][column] += a[row][k] * b[k][column];
    return fromMatrix(product);
}

Transform3D Transform3D::inverted() const
{
    // Gauss-Jordan elimination: the same row operations that reduce m to the identity turn the
    // identity copy into the inverse.
    Matrix m = toMatrix(*this);
    Matrix inverse = toMatrix(identity());
    for (int column = 0; column < 4; ++column) {
        // Partial pivoting picks the largest magnitude at or below the diagonal, which keeps the
        // division steps stable.
        int pivot = column;
        for (int row = column + 1; row < 4; ++row)
            if (std::fabs(m[row][column]) > std::fabs(m[pivot][column]))
                pivot = row;
        // Below 1e-12 the column is taken as singular, and the unchanged transform is returned.
        if (std::fabs(m[pivot][column]) < 1e-12)
            return *this;
        std::swap(m[pivot], m[column]);
        std::swap(inverse[pivot], inverse[column]);
        // The pivot is read before the row is divided, because the division overwrites
        // m[column][column].
        const double scale = m[column][column];
        for (int k = 0; k < 4; ++k)
            m[column][k] /= scale, inverse[column][k] /= scale;
        for (int row = 0; row < 4; ++row) {
            if (row == column)
                continue;
            // The factor is read before the row changes; subtracting it zeroes this row's entry in
            // the pivot column.
            const double factor = m[row][column];
            for (int k = 0; k < 4; ++k)
                m[row][k] -= factor * m[column][k], inverse[row][k] -= factor * inverse[column][k];
        }
    }
    return fromMatrix(inverse);
}

bool Transform3D::isAffine() const
{
    // These zeros and ones keep z = 0 points at z = 0 with w = 1, so only m11, m12, m21, m22, m41
    // and m42 are free.
    return m13 == 0 && m14 == 0 && m23 == 0 && m24 == 0 && m31 == 0 && m32 == 0 && m33 == 1 && m34 == 0
        && m43 == 0 && m44 == 1;
}

AffineTransform Transform3D::affineTransform() const
{
    // The z and perspective terms are dropped, so the result stands for the whole transform only
    // when isAffine holds.
    return { m11, m12, m21, m22, m41, m42 };
}

std::array<double, 4> Transform3D::apply(const std::array<double, 4>& v) const
{
    const Matrix m = toMatrix(*this);
    // Each output entry is the row vector dotted with one column: out[c] = Σ v[k]·m[k][c].
    std::array<double, 4> out {};
    for (int column = 0; column < 4; ++column)
        for (int k = 0; k < 4; ++k)
            out[column] += v[k] * m[k][column];
    return out;
}

Point Transform3D::apply(Point point) const
{
    const auto v = apply({ point.x, point.y, 0, 1 });
    // A w of 0 would divide by zero, so the point is then left undivided.
    const double w = v[3] != 0 ? v[3] : 1;
    return { v[0] / w, v[1] / w };
}

}
