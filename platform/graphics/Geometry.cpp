/*
 * Implements the point, size, rectangle and inset helpers declared in the header. Most rectangle
 * queries standardise the rectangle first, so a negative width or height moves the origin to the
 * opposite edge before any edge is read. The Rect member accessors forward to these free
 * functions. RectNull, recognised only by an infinite origin, is what non-overlapping
 * intersections and over-shrunk insets return, and unions treat it as "nothing yet". The String
 * functions format every number with %g through one shared helper.
 */
#include "graphics/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cg {

namespace {
// %g keeps six significant digits, so 0.1 prints as "0.1" and 1234567 as "1.23457e+06"; 64 bytes
// hold any %g rendering of a double.
std::string num(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}
}  // namespace

// Each accessor goes through the free function, so a rectangle with a negative size reports the
// same edges as its standardised form.
double Rect::minX() const { return RectGetMinX(*this); }
double Rect::midX() const { return RectGetMidX(*this); }
double Rect::maxX() const { return RectGetMaxX(*this); }
double Rect::minY() const { return RectGetMinY(*this); }
double Rect::midY() const { return RectGetMidY(*this); }
double Rect::maxY() const { return RectGetMaxY(*this); }
double Rect::width() const { return RectGetWidth(*this); }
double Rect::height() const { return RectGetHeight(*this); }
bool Rect::isEmpty() const { return RectIsEmpty(*this); }
bool Rect::isNull() const { return RectIsNull(*this); }

// A null rectangle is returned unchanged so its infinite origin is never shifted. Example: {10, 5,
// -4, 3} becomes {6, 5, 4, 3}.
Rect RectStandardize(const Rect& r) {
    if (RectIsNull(r)) return r;
    Rect s = r;
    if (s.size.width < 0) {
        s.origin.x += s.size.width;
        s.size.width = -s.size.width;
    }
    if (s.size.height < 0) {
        s.origin.y += s.size.height;
        s.size.height = -s.size.height;
    }
    return s;
}

double RectGetMinX(const Rect& r) { return RectStandardize(r).origin.x; }
double RectGetMinY(const Rect& r) { return RectStandardize(r).origin.y; }
// Example: for {10, 0, -4, 2} the standardised form is {6, 0, 4, 2}, so min X is 6 and max X is
// 10.
double RectGetMaxX(const Rect& r) {
    Rect s = RectStandardize(r);
    return s.origin.x + s.size.width;
}
double RectGetMaxY(const Rect& r) {
    Rect s = RectStandardize(r);
    return s.origin.y + s.size.height;
}
double RectGetMidX(const Rect& r) {
    Rect s = RectStandardize(r);
    return s.origin.x + s.size.width / 2;
}
double RectGetMidY(const Rect& r) {
    Rect s = RectStandardize(r);
    return s.origin.y + s.size.height / 2;
}
// Width and height take the absolute size without standardising or checking for null, so a null
// rectangle still reports its stored size.
double RectGetWidth(const Rect& r) { return std::fabs(r.size.width); }
double RectGetHeight(const Rect& r) { return std::fabs(r.size.height); }

// Only an infinite origin marks null; the size is ignored, and a NaN origin does not count.
bool RectIsNull(const Rect& r) { return std::isinf(r.origin.x) || std::isinf(r.origin.y); }
bool RectIsEmpty(const Rect& r) { return RectIsNull(r) || r.size.width == 0 || r.size.height == 0; }
bool RectEqualToRect(const Rect& a, const Rect& b) {
    // Two null rectangles are equal whatever their sizes, a null and a non-null one never are, and
    // otherwise {10, 0, -4, 2} equals {6, 0, 4, 2}.
    if (RectIsNull(a) || RectIsNull(b)) return RectIsNull(a) && RectIsNull(b);
    return RectStandardize(a) == RectStandardize(b);
}
bool PointEqualToPoint(const Point& a, const Point& b) { return a == b; }
bool SizeEqualToSize(const Size& a, const Size& b) { return a == b; }

bool RectContainsPoint(const Rect& r, const Point& p) {
    if (RectIsNull(r)) return false;
    Rect s = RectStandardize(r);
    // For {0, 0, 10, 10}, (0, 0) is inside but (10, 5) is not; a rectangle of zero width or height
    // contains no point.
    return p.x >= s.origin.x && p.x < s.origin.x + s.size.width && p.y >= s.origin.y &&
           p.y < s.origin.y + s.size.height;
}

bool RectContainsRect(const Rect& outer, const Rect& inner) {
    if (RectIsNull(outer) || RectIsNull(inner)) return false;
    Rect o = RectStandardize(outer), i = RectStandardize(inner);
    // Coinciding edges are allowed, so a rectangle contains itself.
    return i.origin.x >= o.origin.x && i.origin.y >= o.origin.y && RectGetMaxX(i) <= RectGetMaxX(o) &&
           RectGetMaxY(i) <= RectGetMaxY(o);
}

Rect RectIntersection(const Rect& a, const Rect& b) {
    if (RectIsNull(a) || RectIsNull(b)) return RectNull;
    Rect s = RectStandardize(a), t = RectStandardize(b);
    // Example: {0, 0, 10, 10} and {5, 5, 10, 10} give x1 = y1 = 5 and x2 = y2 = 10, so {5, 5, 5,
    // 5}.
    double x1 = std::max(s.origin.x, t.origin.x);
    double y1 = std::max(s.origin.y, t.origin.y);
    double x2 = std::min(RectGetMaxX(s), RectGetMaxX(t));
    double y2 = std::min(RectGetMaxY(s), RectGetMaxY(t));
    if (x2 < x1 || y2 < y1) return RectNull;
    // Rectangles that only touch along an edge do not intersect, unless one of them is itself
    // a line lying there.
    if ((x2 == x1 && s.size.width > 0 && t.size.width > 0) || (y2 == y1 && s.size.height > 0 && t.size.height > 0))
        return RectNull;
    // Example: {0, 0, 10, 10} and {10, 0, 5, 5} meet only at x = 10 and yield RectNull, but the
    // zero-width {10, 0, 0, 5} with {0, 0, 10, 10} yields {10, 0, 0, 5}.
    return {x1, y1, x2 - x1, y2 - y1};
}

// Since edge-touching gives RectNull, rectangles that merely abut do not intersect.
bool RectIntersectsRect(const Rect& a, const Rect& b) { return !RectIsNull(RectIntersection(a, b)); }

// A null argument is skipped, so folding zero-size point rectangles into RectNull, as Path's
// bounding boxes do, starts the union at the first point; the result is always standardised.
Rect RectUnion(const Rect& a, const Rect& b) {
    if (RectIsNull(a)) return RectStandardize(b);
    if (RectIsNull(b)) return RectStandardize(a);
    Rect s = RectStandardize(a), t = RectStandardize(b);
    double x1 = std::min(s.origin.x, t.origin.x);
    double y1 = std::min(s.origin.y, t.origin.y);
    double x2 = std::max(RectGetMaxX(s), RectGetMaxX(t));
    double y2 = std::max(RectGetMaxY(s), RectGetMaxY(t));
    return {x1, y1, x2 - x1, y2 - y1};
}

Rect RectInset(const Rect& r, double dx, double dy) {
    if (RectIsNull(r)) return RectNull;
    Rect s = RectStandardize(r);
    // Example: {0, 0, 10, 6} inset by 2 and 1 gives {2, 1, 6, 4}; inset by 6 and 0 the width would
    // be -2, so RectNull. A result of exactly zero size is kept.
    Rect out{s.origin.x + dx, s.origin.y + dy, s.size.width - 2 * dx, s.size.height - 2 * dy};
    if (out.size.width < 0 || out.size.height < 0) return RectNull;
    return out;
}

Rect RectOffset(const Rect& r, double dx, double dy) {
    if (RectIsNull(r)) return RectNull;
    // The standardised rectangle is moved, so a negative size comes back positive.
    Rect s = RectStandardize(r);
    s.origin.x += dx;
    s.origin.y += dy;
    return s;
}

Rect RectIntegral(const Rect& r) {
    if (RectIsNull(r)) return RectNull;
    Rect s = RectStandardize(r);
    // Example: {0.5, 1.2, 2, 2} has edges 0.5 to 2.5 and 1.2 to 3.2, which round outward to {0, 1,
    // 3, 3}.
    double x1 = std::floor(s.origin.x), y1 = std::floor(s.origin.y);
    double x2 = std::ceil(RectGetMaxX(s)), y2 = std::ceil(RectGetMaxY(s));
    return {x1, y1, x2 - x1, y2 - y1};
}

void RectDivide(const Rect& r, Rect* slice, Rect* remainder, double amount, RectEdge edge) {
    Rect s = RectStandardize(r);
    Rect a = s, b = s;
    switch (edge) {
        case RectEdge::MinX: {
            // The amount is clamped to [0, width], so a negative amount gives an empty slice and
            // an oversized one leaves an empty remainder.
            double w = std::clamp(amount, 0.0, s.size.width);
            a.size.width = w;
            b.origin.x += w;
            b.size.width -= w;
            break;
        }
        case RectEdge::MaxX: {
            double w = std::clamp(amount, 0.0, s.size.width);
            // Example: {0, 0, 10, 4} with amount 3 on MaxX gives slice {7, 0, 3, 4} and remainder
            // {0, 0, 7, 4}.
            a.origin.x = RectGetMaxX(s) - w;
            a.size.width = w;
            b.size.width -= w;
            break;
        }
        case RectEdge::MinY: {
            double h = std::clamp(amount, 0.0, s.size.height);
            a.size.height = h;
            b.origin.y += h;
            b.size.height -= h;
            break;
        }
        case RectEdge::MaxY: {
            double h = std::clamp(amount, 0.0, s.size.height);
            a.origin.y = RectGetMaxY(s) - h;
            a.size.height = h;
            b.size.height -= h;
            break;
        }
    }
    // Either output pointer may be null when only one part is wanted.
    if (slice) *slice = a;
    if (remainder) *remainder = b;
}

// Neither standardises nor checks for null, and insets larger than the size give a negative size
// instead of RectNull. Example: {0, 0, 100, 50} with top 10, left 20, bottom 5, right 0 gives {20,
// 10, 80, 35}.
Rect EdgeInsetsInsetRect(const Rect& r, const EdgeInsets& e) {
    return {r.origin.x + e.left, r.origin.y + e.top, r.size.width - e.left - e.right, r.size.height - e.top - e.bottom};
}

bool EdgeInsetsEqualToEdgeInsets(const EdgeInsets& a, const EdgeInsets& b) { return a == b; }

// Example: {1.5, 2} prints as "{1.5, 2}".
std::string StringFromPoint(const Point& p) { return "{" + num(p.x) + ", " + num(p.y) + "}"; }
std::string StringFromSize(const Size& s) { return "{" + num(s.width) + ", " + num(s.height) + "}"; }
std::string StringFromRect(const Rect& r) {
    return "{" + StringFromPoint(r.origin) + ", " + StringFromSize(r.size) + "}";
}
std::string StringFromEdgeInsets(const EdgeInsets& e) {
    return "{" + num(e.top) + ", " + num(e.left) + ", " + num(e.bottom) + ", " + num(e.right) + "}";
}

}  // namespace cg
