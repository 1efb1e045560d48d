#pragma once

#include "graphics/Geometry.h"

namespace ui {

// A cubic timing curve from (0, 0) to (1, 1) with two control points.
class MediaTimingFunction {
  public:
    enum class Name { Linear, EaseIn, EaseOut, EaseInEaseOut, Default };
    constexpr MediaTimingFunction() : c1_(0, 0), c2_(1, 1) {}
    constexpr MediaTimingFunction(double c1x, double c1y, double c2x, double c2y) : c1_(c1x, c1y), c2_(c2x, c2y) {}
    static MediaTimingFunction functionWithName(Name name);

    // The eased progress for a linear time fraction (both 0 to 1).
    double evaluate(double t) const;
    cg::Point controlPoint1() const { return c1_; }
    cg::Point controlPoint2() const { return c2_; }
    bool operator==(const MediaTimingFunction&) const = default;

  private:
    cg::Point c1_, c2_;
};

}  // namespace ui
