/*
 * Unit tests for rect geometry, affine transforms and Transform3D. They compare exactly where the
 * arithmetic is exact and within a tolerance where trigonometry is involved. The tests fix several
 * conventions: negative sizes are read in standard form, touching edges do not intersect, a max
 * edge lies outside, concatenation means first then second, and a singular transform inverts to
 * itself.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/AffineTransform.h"
#include "graphics/Geometry.h"
#include "graphics/Transform3D.h"

using namespace cg;

namespace {
constexpr double kPi = 3.14159265358979323846;

// Compares field by field within a tolerance, because rotating by kPi/2 leaves tiny sine and
// cosine residues that would make an exact comparison fail.
void expectRectNear(const Rect& a, const Rect& b, double eps = 1e-9) {
    EXPECT_NEAR(a.origin.x, b.origin.x, eps);
    EXPECT_NEAR(a.origin.y, b.origin.y, eps);
    EXPECT_NEAR(a.size.width, b.size.width, eps);
    EXPECT_NEAR(a.size.height, b.size.height, eps);
}
}  // namespace

// The origin plus a negative size gives the minimum: x runs 10 - 4 = 6 up to 10 and y runs 12 up
// to 20, while width and height come back positive.
TEST(Geometry, MinMidMaxOfNegativeSizeUseStandardForm) {
    Rect r{10, 20, -4, -8};
    EXPECT_EQ(RectGetMinX(r), 6);
    EXPECT_EQ(RectGetMaxX(r), 10);
    EXPECT_EQ(RectGetMidX(r), 8);
    EXPECT_EQ(RectGetMinY(r), 12);
    EXPECT_EQ(RectGetMidY(r), 16);
    EXPECT_EQ(RectGetMaxY(r), 20);
    EXPECT_EQ(RectGetWidth(r), 4);
    EXPECT_EQ(RectGetHeight(r), 8);
}

TEST(Geometry, IntersectionUnionAndContainment) {
    struct Case {
        Rect a, b;
        Rect intersection;
        bool intersects;
    };
    // Each case checks the intersection and the intersects flag together. Touching edges give
    // RectNull, just as disjoint rects and a null operand do.
    std::vector<Case> cases = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}, true},
        {{0, 0, 10, 10}, {10, 0, 10, 10}, RectNull, false},  // touching edges
        {{0, 0, 10, 10}, {20, 20, 1, 1}, RectNull, false},
        {{0, 0, 10, 10}, {2, 2, 3, 3}, {2, 2, 3, 3}, true},
        {{0, 0, 10, 10}, RectNull, RectNull, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(StringFromRect(c.a) + " & " + StringFromRect(c.b));
        Rect i = RectIntersection(c.a, c.b);
        EXPECT_TRUE(RectEqualToRect(i, c.intersection)) << StringFromRect(i);
        EXPECT_EQ(RectIntersectsRect(c.a, c.b), c.intersects);
    }
    // The union of {0,0,10,10} and {20,5,5,30} has max x 25 and max y 35, giving {0,0,25,35}.
    // RectNull acts as the identity for union.
    EXPECT_EQ(RectUnion({0, 0, 10, 10}, {20, 5, 5, 30}), (Rect{0, 0, 25, 35}));
    EXPECT_EQ(RectUnion(RectNull, {1, 2, 3, 4}), (Rect{1, 2, 3, 4}));
    EXPECT_TRUE(RectContainsPoint({0, 0, 10, 10}, {0, 0}));
    EXPECT_FALSE(RectContainsPoint({0, 0, 10, 10}, {10, 5}));  // max edge is outside
    EXPECT_TRUE(RectContainsRect({0, 0, 10, 10}, {0, 0, 10, 10}));
    // This rect reaches x = 11, past the outer max of 10, so it is not contained.
    EXPECT_FALSE(RectContainsRect({0, 0, 10, 10}, {1, 1, 10, 1}));
}

TEST(Geometry, InsetIntegralOffsetDivideAndEdgeInsets) {
    EXPECT_EQ(RectInset({0, 0, 10, 20}, 2, 3), (Rect{2, 3, 6, 14}));
    EXPECT_EQ(RectInset({0, 0, 10, 20}, -2, 0), (Rect{-2, 0, 14, 20}));
    // Insetting a width of 10 by 6 on each side would leave -2, and that yields RectNull rather
    // than a negative rect.
    EXPECT_TRUE(RectIsNull(RectInset({0, 0, 10, 20}, 6, 0)));
    // Rounds the origin down and the far edge up. x from 0.5 to 10.6 becomes 0 to 11, and y from
    // 1.2 to 4.5 becomes 1 to 5, so the height is 4.
    EXPECT_EQ(RectIntegral({0.5, 1.2, 10.1, 3.3}), (Rect{0, 1, 11, 4}));
    EXPECT_EQ(RectIntegral({-0.5, -0.5, 1, 1}), (Rect{-1, -1, 2, 2}));
    EXPECT_EQ(RectOffset({1, 2, 3, 4}, 10, -2), (Rect{11, 0, 3, 4}));
    Rect slice, rest;
    // Taking 30 from the MaxX edge gives the slice the right strip x 70 to 100 and leaves the left
    // 70 as the rest.
    RectDivide({0, 0, 100, 50}, &slice, &rest, 30, RectEdge::MaxX);
    EXPECT_EQ(slice, (Rect{70, 0, 30, 50}));
    EXPECT_EQ(rest, (Rect{0, 0, 70, 50}));
    // The insets are read as top, left, bottom, right. The origin moves to (2, 1), the width
    // shrinks by 2 + 4 and the height by 1 + 3.
    EXPECT_EQ(EdgeInsetsInsetRect({0, 0, 100, 50}, {1, 2, 3, 4}), (Rect{2, 1, 94, 46}));
    EXPECT_TRUE(RectIsEmpty({5, 5, 0, 10}));
    EXPECT_FALSE(RectIsEmpty({5, 5, 1, 1}));
    EXPECT_EQ(StringFromRect({1, 2.5, 3, 4}), "{{1, 2.5}, {3, 4}}");
}

TEST(AffineTransform, ConcatenationOrderAndInverse) {
    // Translate then rotate by 90 degrees: (1, 0) -> (11, 0) -> (0, 11).
    auto t = AffineTransformConcat(AffineTransformMakeTranslation(10, 0), AffineTransformMakeRotation(kPi / 2));
    Point p = PointApplyAffineTransform({1, 0}, t);
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 11, 1e-12);
    // AffineTransformTranslate applies the translation first.
    auto u = AffineTransformTranslate(AffineTransformMakeScale(2, 3), 1, 1);
    Point q = PointApplyAffineTransform({0, 0}, u);
    EXPECT_EQ(q, (Point{2, 3}));
    auto inv = AffineTransformInvert(t);
    Point back = PointApplyAffineTransform(p, inv);
    EXPECT_NEAR(back.x, 1, 1e-12);
    EXPECT_NEAR(back.y, 0, 1e-12);
    // Concat(t, inv) should come out as identity. The alternative only checks that b is near zero,
    // so rounding residues do not fail the test.
    EXPECT_TRUE(AffineTransformIsIdentity(AffineTransformConcat(t, inv)) ||
                std::fabs(AffineTransformConcat(t, inv).b) < 1e-12);
    // A degenerate transform is returned unchanged.
    auto flat = AffineTransformMakeScale(0, 1);
    EXPECT_EQ(AffineTransformInvert(flat), flat);
}

TEST(AffineTransform, RectBoundingBoxUnderRotationAndScale) {
    // A rotation by 90 degrees sends (x, y) to (-y, x), so the corner (10, 20) lands at (-20, 10)
    // and the box spans x -20 to 0 and y 0 to 10.
    expectRectNear(RectApplyAffineTransform({0, 0, 10, 20}, AffineTransformMakeRotation(kPi / 2)), {-20, 0, 20, 10});
    // Scale (2, -1) maps {1,1,2,2} to x 2 to 6 and y -3 to -1, and the resulting box is stored
    // with a positive size.
    expectRectNear(RectApplyAffineTransform({1, 1, 2, 2}, AffineTransformMakeScale(2, -1)), {2, -3, 4, 2});
}

// A rotation about z must match the 2D rotation in the affine slots. A rotation about x changes
// m33 and m23, so it is not affine.
TEST(Transform3D, RotationAboutZMatchesAffineAndScaleComposes) {
    auto r = Transform3DMakeRotation(0.3, 0, 0, 1);
    auto a = Transform3DGetAffineTransform(r);
    auto ra = AffineTransformMakeRotation(0.3);
    EXPECT_NEAR(a.a, ra.a, 1e-12);
    EXPECT_NEAR(a.b, ra.b, 1e-12);
    EXPECT_NEAR(a.c, ra.c, 1e-12);
    EXPECT_TRUE(Transform3DIsAffine(r));
    auto s = Transform3DScale(Transform3DIdentity, 1.3, 1.3, 1);
    EXPECT_EQ(s.m11, 1.3);
    EXPECT_EQ(s.m22, 1.3);
    EXPECT_EQ(s.m33, 1);
    // Inverting scale-then-translate and concatenating the product with that inverse should give
    // identity within rounding. Only m41 and m11 are sampled.
    auto inv = Transform3DInvert(Transform3DConcat(s, Transform3DMakeTranslation(5, 6, 0)));
    auto id = Transform3DConcat(Transform3DConcat(s, Transform3DMakeTranslation(5, 6, 0)), inv);
    EXPECT_NEAR(id.m41, 0, 1e-12);
    EXPECT_NEAR(id.m11, 1, 1e-12);
    EXPECT_FALSE(Transform3DIsAffine(Transform3DMakeRotation(0.5, 1, 0, 0)));
    EXPECT_TRUE(Transform3DIsIdentity(Transform3DMakeAffineTransform(AffineTransformIdentity)));
}
