#pragma once

#include <limits>
#include <string>

namespace cg {

// Points, sizes and rectangles in points, with the rectangle helpers of the platform's geometry
// library. A rectangle may have a negative size; the helpers work on its standardised form.
struct Point {
    double x = 0;
    double y = 0;
    constexpr Point() = default;
    constexpr Point(double x_, double y_) : x(x_), y(y_) {}
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    constexpr Size() = default;
    constexpr Size(double w, double h) : width(w), height(h) {}
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;
    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}
    constexpr Rect(double x, double y, double w, double h) : origin(x, y), size(w, h) {}
    bool operator==(const Rect&) const = default;

    double minX() const;
    double midX() const;
    double maxX() const;
    double minY() const;
    double midY() const;
    double maxY() const;
    double width() const;
    double height() const;
    bool isEmpty() const;
    bool isNull() const;
};

// Insets of a rectangle's edges, in the platform's order.
struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    constexpr EdgeInsets() = default;
    constexpr EdgeInsets(double t, double l, double b, double r) : top(t), left(l), bottom(b), right(r) {}
    bool operator==(const EdgeInsets&) const = default;
};

inline constexpr Point PointZero{};
inline constexpr Size SizeZero{};
inline constexpr Rect RectZero{};
// The "no rectangle" value that an empty intersection yields.
inline constexpr Rect RectNull{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), 0, 0};
inline constexpr EdgeInsets EdgeInsetsZero{};
// The largest size a measurement can be asked to fit in; anything this big counts as unbounded.
inline constexpr double FloatMax = std::numeric_limits<float>::max();

constexpr Point PointMake(double x, double y) { return {x, y}; }
constexpr Size SizeMake(double w, double h) { return {w, h}; }
constexpr Rect RectMake(double x, double y, double w, double h) { return {x, y, w, h}; }
constexpr EdgeInsets EdgeInsetsMake(double t, double l, double b, double r) { return {t, l, b, r}; }

Rect RectStandardize(const Rect& r);
double RectGetMinX(const Rect& r);
double RectGetMidX(const Rect& r);
double RectGetMaxX(const Rect& r);
double RectGetMinY(const Rect& r);
double RectGetMidY(const Rect& r);
double RectGetMaxY(const Rect& r);
double RectGetWidth(const Rect& r);
double RectGetHeight(const Rect& r);
bool RectIsNull(const Rect& r);
// Null, or zero width or height.
bool RectIsEmpty(const Rect& r);
bool RectEqualToRect(const Rect& a, const Rect& b);
bool PointEqualToPoint(const Point& a, const Point& b);
bool SizeEqualToSize(const Size& a, const Size& b);
// Half-open: the maximum edges do not contain the point.
bool RectContainsPoint(const Rect& r, const Point& p);
bool RectContainsRect(const Rect& outer, const Rect& inner);
bool RectIntersectsRect(const Rect& a, const Rect& b);
// RectNull when the rectangles do not overlap.
Rect RectIntersection(const Rect& a, const Rect& b);
Rect RectUnion(const Rect& a, const Rect& b);
// Shrinks by dx on the left and right and dy on the top and bottom (grows when negative);
// RectNull when the result would have a negative size.
Rect RectInset(const Rect& r, double dx, double dy);
Rect RectOffset(const Rect& r, double dx, double dy);
// The smallest rectangle with whole-number edges that contains r.
Rect RectIntegral(const Rect& r);
enum class RectEdge { MinX, MinY, MaxX, MaxY };
// Cuts `amount` off the given edge into slice; the rest goes to remainder.
void RectDivide(const Rect& r, Rect* slice, Rect* remainder, double amount, RectEdge edge);
Rect EdgeInsetsInsetRect(const Rect& r, const EdgeInsets& insets);
bool EdgeInsetsEqualToEdgeInsets(const EdgeInsets& a, const EdgeInsets& b);

// "{x, y}", "{w, h}", "{{x, y}, {w, h}}", "{top, left, bottom, right}", numbers as %g.
std::string StringFromPoint(const Point& p);
std::string StringFromSize(const Size& s);
std::string StringFromRect(const Rect& r);
std::string StringFromEdgeInsets(const EdgeInsets& e);

}  // namespace cg
