/*
 * Implements Path as a list of elements (move, line, quadratic, cubic, close) with up to three
 * points each, plus the start and current point of the open subpath. Builders such as addRect,
 * addRoundedRect, addEllipseInRect and addArc reduce shapes to moves, lines and cubic curves, and
 * a line or curve added with no current point starts a subpath first. pathBoundingBox, length,
 * trimmed and containsPoint all work on flattened(), which turns each subpath into a polyline by
 * halving curves until they lie within a tolerance of their chord. boundingBox reads control
 * points instead, so it can be larger than the drawn curve.
 */
#include "graphics/Path.h"

#include <algorithm>
#include <cmath>

namespace cg {

namespace {
constexpr double kPi = 3.14159265358979323846;
// Control-point distance of a cubic quarter circle.
constexpr double kKappa = 0.5522847498307936;

Point lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
double dist(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Appends only the end point of each flat piece; the caller supplies the starting point. Curves
// are halved at t = 0.5 by repeated midpoints.
void flattenCubic(Point p0, Point p1, Point p2, Point p3, double tol, std::vector<Point>& out, int depth = 0) {
    // Flat enough when the control points lie close to the chord.
    double dx = p3.x - p0.x, dy = p3.y - p0.y;
    // d1 and d2 are each control point's distance from the chord line times the chord length, so
    // comparing their squared sum with tol squared times len2 asks whether the two distances add
    // up to at most tol.
    double d1 = std::fabs((p1.x - p3.x) * dy - (p1.y - p3.y) * dx);
    double d2 = std::fabs((p2.x - p3.x) * dy - (p2.y - p3.y) * dx);
    double len2 = dx * dx + dy * dy;
    bool flat = (d1 + d2) * (d1 + d2) <= tol * tol * std::max(len2, 1e-12);
    // When the ends coincide there is no chord, so the control points' distances from the start
    // are used.
    if (len2 < 1e-12) flat = dist(p0, p1) <= tol && dist(p0, p2) <= tol;
    // The depth limit caps one curve at 2^17 appended points.
    if (flat || depth > 16) {
        out.push_back(p3);
        return;
    }
    Point p01 = lerp(p0, p1, 0.5), p12 = lerp(p1, p2, 0.5), p23 = lerp(p2, p3, 0.5);
    Point p012 = lerp(p01, p12, 0.5), p123 = lerp(p12, p23, 0.5);
    Point mid = lerp(p012, p123, 0.5);
    flattenCubic(p0, p01, p012, mid, tol, out, depth + 1);
    flattenCubic(mid, p123, p23, p3, tol, out, depth + 1);
}
}  // namespace

// All three slots are compared; unused slots are built as default points in this file, so they
// match.
bool Path::Element::operator==(const Element& o) const {
    if (type != o.type) return false;
    for (int i = 0; i < 3; ++i)
        if (!(points[i] == o.points[i])) return false;
    return true;
}

Path Path::withRect(const Rect& r) {
    Path p;
    p.addRect(r);
    return p;
}
Path Path::withRoundedRect(const Rect& r, double cw, double ch) {
    Path p;
    p.addRoundedRect(r, cw, ch);
    return p;
}
Path Path::withEllipseInRect(const Rect& r) {
    Path p;
    p.addEllipseInRect(r);
    return p;
}

void Path::moveTo(Point p) {
    // Every moveTo adds an element, so consecutive moves stay as separate one-point subpaths.
    elements_.push_back({ElementType::MoveTo, {p, {}, {}}});
    start_ = current_ = p;
    hasCurrent_ = true;
}

void Path::addLineTo(Point p) {
    // With no current point a line degrades to a move to its end point.
    if (!hasCurrent_) return moveTo(p);
    elements_.push_back({ElementType::LineTo, {p, {}, {}}});
    current_ = p;
}

void Path::addQuadCurveTo(Point c, Point p) {
    // With no current point the control point becomes the subpath start.
    if (!hasCurrent_) moveTo(c);
    elements_.push_back({ElementType::QuadCurveTo, {c, p, {}}});
    current_ = p;
}

void Path::addCurveTo(Point c1, Point c2, Point p) {
    if (!hasCurrent_) moveTo(c1);
    elements_.push_back({ElementType::CurveTo, {c1, c2, p}});
    current_ = p;
}

void Path::closeSubpath() {
    // Closing returns the current point to the subpath start; with no current point it does
    // nothing.
    if (!hasCurrent_) return;
    elements_.push_back({ElementType::CloseSubpath, {}});
    current_ = start_;
}

void Path::addRect(const Rect& r0) {
    // Standardising makes the outline always run min corner, max X, max corner, max Y, which is
    // clockwise on a y-down screen.
    Rect r = RectStandardize(r0);
    moveTo(r.origin);
    addLineTo({r.origin.x + r.size.width, r.origin.y});
    addLineTo({r.origin.x + r.size.width, r.origin.y + r.size.height});
    addLineTo({r.origin.x, r.origin.y + r.size.height});
    closeSubpath();
}

void Path::addRoundedRect(const Rect& r0, double cw, double ch) {
    Rect r = RectStandardize(r0);
    // Radii are capped at half the side, e.g. 100x20 with 15 and 15 becomes 15 and 10; a zero
    // radius gives a plain rectangle.
    cw = std::clamp(cw, 0.0, r.size.width / 2);
    ch = std::clamp(ch, 0.0, r.size.height / 2);
    if (cw == 0 || ch == 0) return addRect(r);
    double x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    double kx = cw * kKappa, ky = ch * kKappa;
    moveTo({x0 + cw, y0});
    addLineTo({x1 - cw, y0});
    addCurveTo({x1 - cw + kx, y0}, {x1, y0 + ch - ky}, {x1, y0 + ch});
    addLineTo({x1, y1 - ch});
    addCurveTo({x1, y1 - ch + ky}, {x1 - cw + kx, y1}, {x1 - cw, y1});
    addLineTo({x0 + cw, y1});
    addCurveTo({x0 + cw - kx, y1}, {x0, y1 - ch + ky}, {x0, y1 - ch});
    addLineTo({x0, y0 + ch});
    addCurveTo({x0, y0 + ch - ky}, {x0 + cw - kx, y0}, {x0 + cw, y0});
    closeSubpath();
}

void Path::addEllipseInRect(const Rect& r0) {
    // Four quarter cubics starting at the rightmost point and turning downward first, clockwise on
    // screen; a zero size puts every point on the centre.
    Rect r = RectStandardize(r0);
    double rx = r.size.width / 2, ry = r.size.height / 2;
    double cx = r.origin.x + rx, cy = r.origin.y + ry;
    double kx = rx * kKappa, ky = ry * kKappa;
    moveTo({cx + rx, cy});
    addCurveTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
    addCurveTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
    addCurveTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
    addCurveTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
    closeSubpath();
}

void Path::addArc(Point c, double radius, double a0, double a1, bool clockwise) {
    // Clockwise on a y-down screen is the direction of growing angles.
    double sweep = a1 - a0;
    if (clockwise) {
        // Example: clockwise from 0 to -pi/2 wraps to a sweep of 3pi/2; a requested sweep of 2pi
        // or more becomes exactly one full turn.
        if (sweep < 0) sweep = std::fmod(sweep, 2 * kPi) + 2 * kPi;
        if (a1 - a0 >= 2 * kPi) sweep = 2 * kPi;
    } else {
        // The counter-clockwise case mirrors this with negative sweeps.
        if (sweep > 0) sweep = std::fmod(sweep, 2 * kPi) - 2 * kPi;
        if (a0 - a1 >= 2 * kPi) sweep = -2 * kPi;
    }
    Point start{c.x + radius * std::cos(a0), c.y + radius * std::sin(a0)};
    // An existing current point is joined to the arc start with a line, so arcs chain onto earlier
    // drawing.
    if (hasCurrent_)
        addLineTo(start);
    else
        moveTo(start);
    // Zero radius or zero sweep leaves only the start point.
    if (radius <= 0 || sweep == 0) return;
    // One cubic per quarter turn or part of one; the -1e-9 keeps an exact pi/2 from rounding up to
    // two. Example: 3pi/2 gives 3 segments.
    int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
    double step = sweep / segments;
    // k is the handle length per unit radius; tan keeps the sign of step, so handles follow the
    // tangent in the direction of travel.
    double k = 4.0 / 3.0 * std::tan(step / 4);
    double a = a0;
    for (int i = 0; i < segments; ++i) {
        double b = a + step;
        Point p0{c.x + radius * std::cos(a), c.y + radius * std::sin(a)};
        Point p3{c.x + radius * std::cos(b), c.y + radius * std::sin(b)};
        Point c1{p0.x - k * radius * std::sin(a), p0.y + k * radius * std::cos(a)};
        Point c2{p3.x + k * radius * std::sin(b), p3.y - k * radius * std::cos(b)};
        addCurveTo(c1, c2, p3);
        a = b;
    }
}

void Path::addLines(const std::vector<Point>& points) {
    for (size_t i = 0; i < points.size(); ++i) {
        // The first point always starts a new subpath, even with a current point; an empty list
        // adds nothing.
        if (i == 0)
            moveTo(points[i]);
        else
            addLineTo(points[i]);
    }
}

void Path::addPath(const Path& other, const AffineTransform& t) {
    // The other path is transformed as a copy, then replayed through the builders, so this path's
    // start and current point follow its elements.
    for (const auto& e : other.transformed(t).elements_) {
        switch (e.type) {
            case ElementType::MoveTo:
                moveTo(e.points[0]);
                break;
            case ElementType::LineTo:
                addLineTo(e.points[0]);
                break;
            case ElementType::QuadCurveTo:
                addQuadCurveTo(e.points[0], e.points[1]);
                break;
            case ElementType::CurveTo:
                addCurveTo(e.points[0], e.points[1], e.points[2]);
                break;
            case ElementType::CloseSubpath:
                closeSubpath();
                break;
        }
    }
}

Point Path::currentPoint() const { return hasCurrent_ ? current_ : PointZero; }

Rect Path::boundingBox() const {
    // An empty path gives RectNull. Example: a cubic from (0, 0) through controls (0, 10) and (10,
    // 10) to (10, 0) gives height 10, though the curve peaks at 7.5.
    Rect box = RectNull;
    auto add = [&](Point p) { box = RectUnion(box, Rect{p.x, p.y, 0, 0}); };
    for (const auto& e : elements_) {
        switch (e.type) {
            case ElementType::MoveTo:
            case ElementType::LineTo:
                add(e.points[0]);
                break;
            case ElementType::QuadCurveTo:
                add(e.points[0]);
                add(e.points[1]);
                break;
            case ElementType::CurveTo:
                for (int i = 0; i < 3; ++i) add(e.points[i]);
                break;
            case ElementType::CloseSubpath:
                break;
        }
    }
    return box;
}

Rect Path::pathBoundingBox() const {
    Rect box = RectNull;
    // Flattens with a tight tolerance to bound the curve itself rather than its control points.
    for (const auto& line : flattened(0.01))
        for (const auto& p : line.points) box = RectUnion(box, Rect{p.x, p.y, 0, 0});
    return box;
}

Path Path::transformed(const AffineTransform& t) const {
    Path out = *this;
    // The identity returns the copy untouched.
    if (AffineTransformIsIdentity(t)) return out;
    for (auto& e : out.elements_)
        for (auto& p : e.points) p = PointApplyAffineTransform(p, t);
    // Start and current point move too, so elements appended to the result continue from the
    // transformed position.
    out.start_ = PointApplyAffineTransform(start_, t);
    out.current_ = PointApplyAffineTransform(current_, t);
    return out;
}

std::vector<Path::Polyline> Path::flattened(double tol) const {
    std::vector<Polyline> out;
    Point cur, start;
    for (const auto& e : elements_) {
        switch (e.type) {
            case ElementType::MoveTo:
                // Each move starts a polyline, so consecutive moves leave one-point polylines.
                out.push_back({{e.points[0]}, false});
                cur = start = e.points[0];
                break;
            case ElementType::LineTo:
                // A line or curve after a close with no new move starts a polyline from cur, which
                // the close reset to the subpath start.
                if (out.empty() || out.back().closed) out.push_back({{cur}, false});
                out.back().points.push_back(e.points[0]);
                cur = e.points[0];
                break;
            case ElementType::QuadCurveTo: {
                if (out.empty() || out.back().closed) out.push_back({{cur}, false});
                // Raises the quadratic to a cubic with controls two thirds of the way from each
                // end to the control point.
                Point c1 = lerp(cur, e.points[0], 2.0 / 3), c2 = lerp(e.points[1], e.points[0], 2.0 / 3);
                flattenCubic(cur, c1, c2, e.points[1], tol, out.back().points);
                cur = e.points[1];
                break;
            }
            case ElementType::CurveTo:
                if (out.empty() || out.back().closed) out.push_back({{cur}, false});
                flattenCubic(cur, e.points[0], e.points[1], e.points[2], tol, out.back().points);
                cur = e.points[2];
                break;
            case ElementType::CloseSubpath:
                // The closing point is appended once; a second close in a row only resets cur.
                if (!out.empty() && !out.back().closed) {
                    out.back().points.push_back(start);
                    out.back().closed = true;
                }
                cur = start;
                break;
        }
    }
    return out;
}

double Path::length() const {
    double total = 0;
    // Closed polylines include their closing segment.
    for (const auto& line : flattened())
        for (size_t i = 1; i < line.points.size(); ++i) total += dist(line.points[i - 1], line.points[i]);
    return total;
}

Path Path::trimmed(double start, double end) const {
    start = std::clamp(start, 0.0, 1.0);
    end = std::clamp(end, 0.0, 1.0);
    Path out;
    if (end <= start) return out;
    // The full range returns the original curves; any other range yields straight segments of the
    // flattened path, with no closes.
    if (start == 0 && end == 1) return *this;
    auto lines = flattened();
    double total = length();
    if (total <= 0) return out;
    // Example: a single line (0, 0) to (100, 0) trimmed to 0.25 and 0.5 gives from 25 and to 50,
    // so t0 = 0.25 and t1 = 0.5, a move to (25, 0) and a line to (50, 0).
    double from = start * total, to = end * total, pos = 0;
    for (const auto& line : lines) {
        bool open = false;
        for (size_t i = 1; i < line.points.size(); ++i) {
            Point a = line.points[i - 1], b = line.points[i];
            double d = dist(a, b);
            double s = pos, e = pos + d;
            pos = e;
            // Segments wholly outside the range and zero-length ones are skipped, but pos still
            // advances.
            if (e < from || s > to || d == 0) continue;
            double t0 = std::max(0.0, (from - s) / d), t1 = std::min(1.0, (to - s) / d);
            // Each polyline opens its own subpath, so pieces from different subpaths stay apart.
            if (!open) {
                out.moveTo(lerp(a, b, t0));
                open = true;
            }
            out.addLineTo(lerp(a, b, t1));
        }
    }
    return out;
}

bool Path::containsPoint(Point p, bool evenOdd) const {
    // Casts a ray from p toward larger x, counting crossings and adding +1 for edges going down
    // the screen and -1 for edges going up.
    int winding = 0, crossings = 0;
    for (const auto& line : flattened()) {
        auto pts = line.points;
        if (pts.size() < 2) continue;
        if (!(pts.front() == pts.back())) pts.push_back(pts.front());  // fill closes open subpaths
        for (size_t i = 1; i < pts.size(); ++i) {
            Point a = pts[i - 1], b = pts[i];
            // The half-open test counts a vertex on the ray once and skips horizontal edges.
            // Example: for a 10x10 rectangle from addRect and p = (5, 5), only the right edge
            // crosses, at x = 10, giving 1 crossing and winding 1, so inside by either rule.
            if ((a.y <= p.y) != (b.y <= p.y)) {
                double x = a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x);
                if (x > p.x) {
                    ++crossings;
                    winding += b.y > a.y ? 1 : -1;
                }
            }
        }
    }
    return evenOdd ? (crossings % 2) != 0 : winding != 0;
}

}  // namespace cg
