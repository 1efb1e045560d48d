/*
 * Implements the affine-transform helpers. The constructors fill the six coefficients, and Concat
 * multiplies two matrices in row-vector order. Translate, Scale and Rotate build a fresh step and
 * concatenate it before the given transform. Points, sizes and rects all use the mapping x' = a*x
 * + c*y + tx, y' = b*x + d*y + ty; sizes drop the translation, and rects become the bounding box
 * of their four mapped corners.
 */
#include "graphics/AffineTransform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cg {

AffineTransform AffineTransformMake(double a, double b, double c, double d, double tx, double ty) {
    return {a, b, c, d, tx, ty};
}
AffineTransform AffineTransformMakeTranslation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
AffineTransform AffineTransformMakeScale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
AffineTransform AffineTransformMakeRotation(double angle) {
    double s = std::sin(angle), c = std::cos(angle);
    // For an angle of pi/2, s is 1 and c is about 0, giving {0, 1, -1, 0}, so the point (1, 0)
    // maps to about (0, 1).
    return {c, s, -s, c, 0, 0};
}

AffineTransform AffineTransformConcat(const AffineTransform& t1, const AffineTransform& t2) {
    // Row-vector product t1 * t2, so applying the result equals applying t1 and then t2. A
    // translation of (5, 0) followed by a scale of 2 gives tx = 10.
    return {t1.a * t2.a + t1.b * t2.c, t1.a * t2.b + t1.b * t2.d,           t1.c * t2.a + t1.d * t2.c,
            t1.c * t2.b + t1.d * t2.d, t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

AffineTransform AffineTransformTranslate(const AffineTransform& t, double tx, double ty) {
    // The step is the first argument, so it acts on the point before t.
    return AffineTransformConcat(AffineTransformMakeTranslation(tx, ty), t);
}
AffineTransform AffineTransformScale(const AffineTransform& t, double sx, double sy) {
    return AffineTransformConcat(AffineTransformMakeScale(sx, sy), t);
}
AffineTransform AffineTransformRotate(const AffineTransform& t, double angle) {
    return AffineTransformConcat(AffineTransformMakeRotation(angle), t);
}

AffineTransform AffineTransformInvert(const AffineTransform& t) {
    double det = t.a * t.d - t.b * t.c;
    // A singular matrix (determinant 0, as with a zero scale) is returned unchanged, so the
    // division below never sees zero.
    if (det == 0) return t;
    double ia = t.d / det, ib = -t.b / det, ic = -t.c / det, id = t.a / det;
    // The inverse's translation is the negated original translation passed through the inverted
    // 2x2 part.
    return {ia, ib, ic, id, -(t.tx * ia + t.ty * ic), -(t.tx * ib + t.ty * id)};
}

bool AffineTransformIsIdentity(const AffineTransform& t) { return t == AffineTransformIdentity; }
bool AffineTransformEqualToTransform(const AffineTransform& a, const AffineTransform& b) { return a == b; }

Point PointApplyAffineTransform(const Point& p, const AffineTransform& t) {
    return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}
Size SizeApplyAffineTransform(const Size& s, const AffineTransform& t) {
    // Sizes are vectors, so tx and ty are left out.
    return {t.a * s.width + t.c * s.height, t.b * s.width + t.d * s.height};
}

Rect RectApplyAffineTransform(const Rect& r, const AffineTransform& t) {
    if (RectIsNull(r)) return RectNull;
    // Standardizing first makes the corners right for rects with a negative width or height.
    Rect s = RectStandardize(r);
    Point pts[4] = {PointApplyAffineTransform(s.origin, t),
                    PointApplyAffineTransform({s.origin.x + s.size.width, s.origin.y}, t),
                    PointApplyAffineTransform({s.origin.x, s.origin.y + s.size.height}, t),
                    PointApplyAffineTransform({s.origin.x + s.size.width, s.origin.y + s.size.height}, t)};
    double x1 = pts[0].x, x2 = pts[0].x, y1 = pts[0].y, y2 = pts[0].y;
    for (const auto& p : pts) {
        x1 = std::min(x1, p.x);
        x2 = std::max(x2, p.x);
        y1 = std::min(y1, p.y);
        y2 = std::max(y2, p.y);
    }
    // A rotation by pi/2 of {0, 0, 10, 20} maps the corners to about (0,0), (0,10), (-20,0) and
    // (-20,10), which gives {-20, 0, 20, 10}.
    return {x1, y1, x2 - x1, y2 - y1};
}

std::string StringFromAffineTransform(const AffineTransform& t) {
    char buf[160];
    // %g keeps the numbers short, and the 160-byte buffer holds six of them.
    std::snprintf(buf, sizeof buf, "[%g, %g, %g, %g, %g, %g]", t.a, t.b, t.c, t.d, t.tx, t.ty);
    return buf;
}

}  // namespace cg
