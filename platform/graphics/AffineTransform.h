#pragma once

#include "graphics/Geometry.h"

namespace cg {

// A 2-D affine transform in the platform's row-vector form:
//   x' = a*x + c*y + tx,  y' = b*x + d*y + ty.
// Angles are in radians; with y pointing down, a positive angle turns clockwise on screen.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const AffineTransform&) const = default;
};

inline constexpr AffineTransform AffineTransformIdentity{};

AffineTransform AffineTransformMake(double a, double b, double c, double d, double tx, double ty);
AffineTransform AffineTransformMakeTranslation(double tx, double ty);
AffineTransform AffineTransformMakeScale(double sx, double sy);
AffineTransform AffineTransformMakeRotation(double angle);
// Each of these puts the new step before `t`: the point is translated (scaled, rotated) first,
// then transformed by t.
AffineTransform AffineTransformTranslate(const AffineTransform& t, double tx, double ty);
AffineTransform AffineTransformScale(const AffineTransform& t, double sx, double sy);
AffineTransform AffineTransformRotate(const AffineTransform& t, double angle);
// t1 then t2.
AffineTransform AffineTransformConcat(const AffineTransform& t1, const AffineTransform& t2);
// The transform itself when it cannot be inverted.
AffineTransform AffineTransformInvert(const AffineTransform& t);
bool AffineTransformIsIdentity(const AffineTransform& t);
bool AffineTransformEqualToTransform(const AffineTransform& a, const AffineTransform& b);

Point PointApplyAffineTransform(const Point& p, const AffineTransform& t);
Size SizeApplyAffineTransform(const Size& s, const AffineTransform& t);
// The bounding box of the transformed rectangle.
Rect RectApplyAffineTransform(const Rect& r, const AffineTransform& t);

std::string StringFromAffineTransform(const AffineTransform& t);

}  // namespace cg
