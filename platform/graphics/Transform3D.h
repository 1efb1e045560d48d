#pragma once

#include "graphics/AffineTransform.h"

namespace cg {

// A 4x4 transform in the platform's row-vector form: [x y z 1] * M. Rendering is flat, so only
// the affine part (m11 m12 m21 m22 m41 m42) moves pixels; the rest is kept and combined exactly.
struct Transform3D {
    double m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    double m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    double m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    double m41 = 0, m42 = 0, m43 = 0, m44 = 1;
    bool operator==(const Transform3D&) const = default;
};

inline constexpr Transform3D Transform3DIdentity{};

Transform3D Transform3DMakeTranslation(double tx, double ty, double tz);
Transform3D Transform3DMakeScale(double sx, double sy, double sz);
// Rotation by `angle` about the axis (x, y, z); about z it turns like AffineTransformMakeRotation.
Transform3D Transform3DMakeRotation(double angle, double x, double y, double z);
Transform3D Transform3DTranslate(const Transform3D& t, double tx, double ty, double tz);
Transform3D Transform3DScale(const Transform3D& t, double sx, double sy, double sz);
Transform3D Transform3DRotate(const Transform3D& t, double angle, double x, double y, double z);
// a then b.
Transform3D Transform3DConcat(const Transform3D& a, const Transform3D& b);
// The transform itself when it cannot be inverted.
Transform3D Transform3DInvert(const Transform3D& t);
bool Transform3DIsIdentity(const Transform3D& t);
bool Transform3DIsAffine(const Transform3D& t);
bool Transform3DEqualToTransform(const Transform3D& a, const Transform3D& b);
Transform3D Transform3DMakeAffineTransform(const AffineTransform& t);
AffineTransform Transform3DGetAffineTransform(const Transform3D& t);

}  // namespace cg
