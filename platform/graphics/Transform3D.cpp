/*
 * Builds and combines 4x4 row-vector transforms. The Make functions fill a few slots of an
 * identity, Concat multiplies through a plain double array, and Translate, Scale and Rotate put
 * the new transform first so it applies before t. Inversion runs Gauss-Jordan on the same array
 * form and hands back the input when a pivot is near zero. The conversions to and from
 * AffineTransform copy only the six affine slots.
 */
#include "graphics/Transform3D.h"

#include <cmath>

namespace cg {

namespace {
using M = double[4][4];
// Reads the sixteen fields as one contiguous row-major run starting at m11, so this relies on the
// fields keeping their declared order m11 through m44.
void toArray(const Transform3D& t, M m) {
    const double* p = &t.m11;
    for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = p[i];
}
Transform3D fromArray(const M m) {
    Transform3D t;
    double* p = &t.m11;
    for (int i = 0; i < 16; ++i) p[i] = m[i / 4][i % 4];
    return t;
}
}  // namespace

Transform3D Transform3DMakeTranslation(double tx, double ty, double tz) {
    Transform3D t;
    t.m41 = tx;
    t.m42 = ty;
    t.m43 = tz;
    return t;
}

Transform3D Transform3DMakeScale(double sx, double sy, double sz) {
    Transform3D t;
    t.m11 = sx;
    t.m22 = sy;
    t.m33 = sz;
    return t;
}

// The axis is normalised first, so (0, 0, 2) rotates like (0, 0, 1). A zero axis returns identity
// rather than dividing by zero. About z this gives m11 = cos and m12 = sin, which are the same
// cells Transform3DGetAffineTransform reads as a and b.
Transform3D Transform3DMakeRotation(double angle, double x, double y, double z) {
    double len = std::sqrt(x * x + y * y + z * z);
    if (len == 0) return Transform3DIdentity;
    x /= len;
    y /= len;
    z /= len;
    double c = std::cos(angle), s = std::sin(angle), k = 1 - c;
    Transform3D t;
    t.m11 = c + k * x * x;
    t.m12 = k * x * y + s * z;
    t.m13 = k * x * z - s * y;
    t.m21 = k * x * y - s * z;
    t.m22 = c + k * y * y;
    t.m23 = k * y * z + s * x;
    t.m31 = k * x * z + s * y;
    t.m32 = k * y * z - s * x;
    t.m33 = c + k * z * z;
    return t;
}

// Computes the row-vector product a * b, so a point goes through a and then b. For example, a
// translation by (5, 6, 0) followed by a scale of 2 moves the origin to (5, 6) and then to (10,
// 12).
Transform3D Transform3DConcat(const Transform3D& a, const Transform3D& b) {
    M x, y, r;
    toArray(a, x);
    toArray(b, y);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += x[i][k] * y[k][j];
            r[i][j] = sum;
        }
    return fromArray(r);
}

// Concat(make, t) applies the new step before t. For example, Translate(scale 2, 1, 1, 1) maps the
// origin to (1, 1, 1) and then to (2, 2, 2).
Transform3D Transform3DTranslate(const Transform3D& t, double tx, double ty, double tz) {
    return Transform3DConcat(Transform3DMakeTranslation(tx, ty, tz), t);
}
Transform3D Transform3DScale(const Transform3D& t, double sx, double sy, double sz) {
    return Transform3DConcat(Transform3DMakeScale(sx, sy, sz), t);
}
Transform3D Transform3DRotate(const Transform3D& t, double angle, double x, double y, double z) {
    return Transform3DConcat(Transform3DMakeRotation(angle, x, y, z), t);
}

Transform3D Transform3DInvert(const Transform3D& t) {
    // Gauss-Jordan elimination with partial pivoting.
    M a, inv;
    toArray(t, a);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) inv[i][j] = i == j ? 1 : 0;
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        // A column with no pivot of at least 1e-12 means the matrix is singular or nearly so, and
        // the untouched input is returned.
        if (std::fabs(a[pivot][col]) < 1e-12) return t;
        // Every row operation on a is repeated on inv, so inv builds up the same sequence of
        // steps.
        for (int j = 0; j < 4; ++j) {
            std::swap(a[col][j], a[pivot][j]);
            std::swap(inv[col][j], inv[pivot][j]);
        }
        double p = a[col][col];
        for (int j = 0; j < 4; ++j) {
            a[col][j] /= p;
            inv[col][j] /= p;
        }
        // Clears this column from every other row, both above and below, so a ends as the identity
        // and inv ends as the inverse.
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            double f = a[r][col];
            if (f == 0) continue;
            for (int j = 0; j < 4; ++j) {
                a[r][j] -= f * a[col][j];
                inv[r][j] -= f * inv[col][j];
            }
        }
    }
    return fromArray(inv);
}

bool Transform3DIsIdentity(const Transform3D& t) { return t == Transform3DIdentity; }

// True only when z passes through unchanged, there is no perspective and no z translation, so the
// six affine slots describe the whole transform.
bool Transform3DIsAffine(const Transform3D& t) {
    return t.m13 == 0 && t.m14 == 0 && t.m23 == 0 && t.m24 == 0 && t.m31 == 0 && t.m32 == 0 && t.m33 == 1 &&
           t.m34 == 0 && t.m43 == 0 && t.m44 == 1;
}

bool Transform3DEqualToTransform(const Transform3D& a, const Transform3D& b) { return a == b; }

// All other slots keep their identity defaults, so a round trip through
// Transform3DGetAffineTransform is exact.
Transform3D Transform3DMakeAffineTransform(const AffineTransform& a) {
    Transform3D t;
    t.m11 = a.a;
    t.m12 = a.b;
    t.m21 = a.c;
    t.m22 = a.d;
    t.m41 = a.tx;
    t.m42 = a.ty;
    return t;
}

// Keeps only the six affine slots, so the z and perspective parts of a transform such as a
// rotation about x are dropped.
AffineTransform Transform3DGetAffineTransform(const Transform3D& t) {
    return {t.m11, t.m12, t.m21, t.m22, t.m41, t.m42};
}

}  // namespace cg
