/*
 * Does arithmetic over the AnimationValue variant: interpolation, addition and subtraction,
 * matched alternative by alternative. Mismatched alternatives never mix: interpolate switches over
 * at t 0.5, addition returns the second value and subtraction returns the first. Affine transforms
 * interpolate through their translation, scale and rotation, so a rotation turns instead of
 * skewing; other transforms blend their sixteen entries. Transforms add by concatenation and
 * subtract by concatenating the inverse.
 */
#include "uikit/AnimationValue.h"

#include <cmath>

namespace ui {

namespace {
// t 0 gives a and t 1 gives b; t is not clamped here, so values outside 0 to 1 extrapolate.
double lerp(double a, double b, double t) { return a + (b - a) * t; }

struct Decomposed {
    // Translation, per-axis scale, and rotation in radians.
    double tx, ty, sx, sy, angle;
};

Decomposed decompose(const cg::Transform3D& m) {
    double a = m.m11, b = m.m12, c = m.m21, d = m.m22;
    // The rotation and x scale come from the first row; a 90-degree turn scaled by 2 has a 0 and b
    // 2, giving sx 2 and angle pi/2.
    double sx = std::hypot(a, b);
    double angle = std::atan2(b, a);
    double det = a * d - b * c;
    // Taking sy from the determinant keeps a reflection as a negative sy; when sx is 0 the second
    // row's length is used.
    double sy = sx != 0 ? det / sx : std::hypot(c, d);
    // Only the x and y translation is kept.
    return {m.m41, m.m42, sx, sy, angle};
}

cg::Transform3D recompose(const Decomposed& d) {
    // Scale first, then rotation about z, then the translation written in directly.
    cg::Transform3D t = cg::Transform3DMakeScale(d.sx, d.sy, 1);
    t = cg::Transform3DConcat(t, cg::Transform3DMakeRotation(d.angle, 0, 0, 1));
    t.m41 = d.tx;
    t.m42 = d.ty;
    return t;
}
}  // namespace

bool isNone(const AnimationValue& v) { return std::holds_alternative<std::monostate>(v); }

AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double t) {
    // Different kinds give from until halfway, then to.
    if (from.index() != to.index()) return t < 0.5 ? from : to;
    if (auto* a = std::get_if<double>(&from)) return lerp(*a, std::get<double>(to), t);
    if (auto* a = std::get_if<cg::Point>(&from)) {
        auto& b = std::get<cg::Point>(to);
        return cg::Point{lerp(a->x, b.x, t), lerp(a->y, b.y, t)};
    }
    if (auto* a = std::get_if<cg::Size>(&from)) {
        auto& b = std::get<cg::Size>(to);
        return cg::Size{lerp(a->width, b.width, t), lerp(a->height, b.height, t)};
    }
    if (auto* a = std::get_if<cg::Rect>(&from)) {
        auto& b = std::get<cg::Rect>(to);
        return cg::Rect{lerp(a->origin.x, b.origin.x, t), lerp(a->origin.y, b.origin.y, t),
                        lerp(a->size.width, b.size.width, t), lerp(a->size.height, b.size.height, t)};
    }
    if (auto* a = std::get_if<Color>(&from)) {
        auto& b = std::get<Color>(to);
        return Color{lerp(a->red(), b.red(), t), lerp(a->green(), b.green(), t), lerp(a->blue(), b.blue(), t),
                     lerp(a->alpha(), b.alpha(), t)};
    }
    if (auto* a = std::get_if<cg::Transform3D>(&from)) {
        auto& b = std::get<cg::Transform3D>(to);
        if (cg::Transform3DIsAffine(*a) && cg::Transform3DIsAffine(b)) {
            Decomposed da = decompose(*a), db = decompose(b);
            // Angles interpolate as plain numbers, so 170 degrees to -170 degrees sweeps through 0
            // rather than across 180.
            return recompose({lerp(da.tx, db.tx, t), lerp(da.ty, db.ty, t), lerp(da.sx, db.sx, t),
                              lerp(da.sy, db.sy, t), lerp(da.angle, db.angle, t)});
        }
        cg::Transform3D out;
        // Walks the sixteen entries in order, starting at m11.
        const double* pa = &a->m11;
        const double* pb = &b.m11;
        double* po = &out.m11;
        for (int i = 0; i < 16; ++i) po[i] = lerp(pa[i], pb[i], t);
        return out;
    }
    return t < 0.5 ? from : to;
}

AnimationValue addValues(const AnimationValue& a, const AnimationValue& b) {
    // Mismatched kinds return b; adding a Point to a double yields the Point.
    if (a.index() != b.index()) return b;
    if (auto* x = std::get_if<double>(&a)) return *x + std::get<double>(b);
    if (auto* x = std::get_if<cg::Point>(&a)) {
        auto& y = std::get<cg::Point>(b);
        return cg::Point{x->x + y.x, x->y + y.y};
    }
    if (auto* x = std::get_if<cg::Size>(&a)) {
        auto& y = std::get<cg::Size>(b);
        return cg::Size{x->width + y.width, x->height + y.height};
    }
    if (auto* x = std::get_if<cg::Rect>(&a)) {
        auto& y = std::get<cg::Rect>(b);
        return cg::Rect{x->origin.x + y.origin.x, x->origin.y + y.origin.y, x->size.width + y.size.width,
                        x->size.height + y.size.height};
    }
    if (auto* x = std::get_if<Color>(&a)) {
        auto& y = std::get<Color>(b);
        // Colour components are added without clamping.
        return Color{x->red() + y.red(), x->green() + y.green(), x->blue() + y.blue(), x->alpha() + y.alpha()};
    }
    // Concatenates a, then b.
    if (auto* x = std::get_if<cg::Transform3D>(&a)) return cg::Transform3DConcat(*x, std::get<cg::Transform3D>(b));
    return b;
}

AnimationValue subtractValues(const AnimationValue& a, const AnimationValue& b) {
    // Mismatched kinds return a unchanged.
    if (a.index() != b.index()) return a;
    if (auto* x = std::get_if<double>(&a)) return *x - std::get<double>(b);
    if (auto* x = std::get_if<cg::Point>(&a)) {
        auto& y = std::get<cg::Point>(b);
        return cg::Point{x->x - y.x, x->y - y.y};
    }
    if (auto* x = std::get_if<cg::Size>(&a)) {
        auto& y = std::get<cg::Size>(b);
        return cg::Size{x->width - y.width, x->height - y.height};
    }
    if (auto* x = std::get_if<cg::Rect>(&a)) {
        auto& y = std::get<cg::Rect>(b);
        return cg::Rect{x->origin.x - y.origin.x, x->origin.y - y.origin.y, x->size.width - y.size.width,
                        x->size.height - y.size.height};
    }
    if (auto* x = std::get_if<Color>(&a)) {
        auto& y = std::get<Color>(b);
        return Color{x->red() - y.red(), x->green() - y.green(), x->blue() - y.blue(), x->alpha() - y.alpha()};
    }
    if (auto* x = std::get_if<cg::Transform3D>(&a))
        return cg::Transform3DConcat(*x, cg::Transform3DInvert(std::get<cg::Transform3D>(b)));
    // Kinds not handled above return a unchanged.
    return a;
}

}  // namespace ui
