/*
 * Tests arcs, trimming, lengths, bounding boxes and hit testing on paths with y pointing down, so
 * a clockwise arc runs from twelve o'clock through three. Lengths and curve boxes are compared
 * with loose tolerances, because arcs are stored as cubic curves.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/Path.h"

using namespace cg;

namespace {
constexpr double kPi = 3.14159265358979323846;
}

TEST(Path, ArcDirectionOnScreen) {
    // A clockwise arc from twelve o'clock passes three o'clock (x > centre); the other way passes
    // nine o'clock.
    struct Case {
        bool clockwise;
        double expectX;
    };
    for (auto c : std::vector<Case>{{true, 20}, {false, 0}}) {
        SCOPED_TRACE(c.clockwise);
        Path p;
        // The arc runs from -pi/2 (twelve o'clock) to 0 (three o'clock). Clockwise that is a
        // quarter turn, and counter-clockwise it is three quarters.
        p.addArc({10, 10}, 10, -kPi / 2, 0, c.clockwise);
        auto half = p.trimmed(0, 1);
        Point end = p.currentPoint();
        if (c.clockwise) {
            EXPECT_NEAR(end.x, 20, 1e-9);
            EXPECT_NEAR(end.y, 10, 1e-9);
            EXPECT_NEAR(p.length(), 2 * kPi * 10 / 4, 0.05);
        } else {
            // Three quarters of the circle, through nine and six o'clock.
            EXPECT_NEAR(p.length(), 2 * kPi * 10 * 3 / 4, 0.05);
            Rect box = p.pathBoundingBox();
            EXPECT_NEAR(box.minX(), 0, 0.01);
        }
        (void)half;
    }
}

TEST(Path, FullCircleFromTwelveAndHalfTrim) {
    Path p;
    // A full turn from -pi/2 to 3pi/2, starting and ending at (50, 30).
    p.addArc({50, 50}, 20, -kPi / 2, 3 * kPi / 2, true);
    EXPECT_NEAR(p.length(), 2 * kPi * 20, 0.1);
    // Trimming to half the length from twelve o'clock, going clockwise, ends at six o'clock, (50,
    // 70).
    Path half = p.trimmed(0, 0.5);
    Point end = half.currentPoint();
    EXPECT_NEAR(end.x, 50, 0.05);  // six o'clock
    EXPECT_NEAR(end.y, 70, 0.05);
    Rect box = half.pathBoundingBox();
    EXPECT_NEAR(box.minX(), 50, 0.05);  // only the right half
    EXPECT_NEAR(box.maxX(), 70, 0.05);
    // Equal start and end fractions give an empty path.
    EXPECT_TRUE(p.trimmed(0.5, 0.5).isEmpty());
}

TEST(Path, RectsEllipsesBoxesAndContainment) {
    Path p = Path::withRoundedRect({0, 0, 100, 40}, 10, 10);
    EXPECT_EQ(p.boundingBox(), (Rect{0, 0, 100, 40}));
    EXPECT_TRUE(p.containsPoint({50, 20}));
    // (0.5, 0.5) lies in the corner cut away by the 10-point radius, so it is outside the path.
    EXPECT_FALSE(p.containsPoint({0.5, 0.5}));  // cut corner
    Path e = Path::withEllipseInRect({0, 0, 20, 10});
    Rect box = e.pathBoundingBox();
    EXPECT_NEAR(box.size.width, 20, 0.01);
    EXPECT_NEAR(box.size.height, 10, 0.01);
    Path r = Path::withRect({0, 0, 10, 10});
    r.addRect({2, 2, 6, 6});
    EXPECT_TRUE(r.containsPoint({5, 5}, false));  // same winding: filled
    EXPECT_FALSE(r.containsPoint({5, 5}, true));  // even-odd: hole
    // The outer perimeter of 40 plus the inner perimeter of 24, with the closing edges counted.
    EXPECT_NEAR(r.length(), 40 + 24, 1e-9);
    EXPECT_EQ(Path().currentPoint(), PointZero);
}
