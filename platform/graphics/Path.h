#pragma once

#include <vector>

#include "graphics/AffineTransform.h"

namespace cg {

// A path of lines and curves in points, a value type. Arcs are stored as cubic curves, as the
// platform does. With y pointing down, "clockwise" means clockwise on screen.
class Path {
  public:
    enum class ElementType { MoveTo, LineTo, QuadCurveTo, CurveTo, CloseSubpath };
    struct Element {
        ElementType type;
        Point points[3];  // end point last; the control points first
        bool operator==(const Element& o) const;
    };

    static Path withRect(const Rect& r);
    static Path withRoundedRect(const Rect& r, double cornerWidth, double cornerHeight);
    static Path withEllipseInRect(const Rect& r);

    void moveTo(Point p);
    void addLineTo(Point p);
    void addQuadCurveTo(Point control, Point p);
    void addCurveTo(Point control1, Point control2, Point p);
    void closeSubpath();
    void addRect(const Rect& r);
    void addRoundedRect(const Rect& r, double cornerWidth, double cornerHeight);
    void addEllipseInRect(const Rect& r);
    // Connects the current point (if any) to the arc's start with a line, as the platform does.
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    void addLines(const std::vector<Point>& points);
    void addPath(const Path& other, const AffineTransform& t = AffineTransformIdentity);

    bool isEmpty() const { return elements_.empty(); }
    const std::vector<Element>& elements() const { return elements_; }
    // The current point; PointZero for an empty path.
    Point currentPoint() const;
    // Box of every point including control points.
    Rect boundingBox() const;
    // Box of the curves themselves.
    Rect pathBoundingBox() const;
    bool containsPoint(Point p, bool evenOdd = false) const;
    Path transformed(const AffineTransform& t) const;

    // The path as polylines, one per subpath (closed subpaths repeat their first point).
    struct Polyline {
        std::vector<Point> points;
        bool closed = false;
    };
    std::vector<Polyline> flattened(double tolerance = 0.1) const;
    double length() const;
    // The part of the path between two fractions of its length, as polylines (stroke start and
    // stroke end of a shape).
    Path trimmed(double start, double end) const;

    bool operator==(const Path& o) const { return elements_ == o.elements_; }

  private:
    std::vector<Element> elements_;
    Point start_;    // start of the current subpath
    Point current_;  // current point
    bool hasCurrent_ = false;
};

}  // namespace cg
