/*
 * Returns the named cubic timing curves and evaluates a curve: the time fraction is clamped to [0,
 * 1], the curve parameter t whose x equals it is found by bisection, and that t's y is the eased
 * progress.
 */
#include "uikit/MediaTimingFunction.h"

#include <algorithm>
#include <cmath>

namespace ui {

MediaTimingFunction MediaTimingFunction::functionWithName(Name name) {
    switch (name) {
        case Name::Linear:
            return {0, 0, 1, 1};
        case Name::EaseIn:
            return {0.42, 0, 1, 1};
        case Name::EaseOut:
            return {0, 0, 0.58, 1};
        case Name::EaseInEaseOut:
            return {0.42, 0, 0.58, 1};
        case Name::Default:
            return {0.25, 0.1, 0.25, 1};
    }
    return {};
}

double MediaTimingFunction::evaluate(double x) const {
    x = std::clamp(x, 0.0, 1.0);
    // Control points on the diagonal make the curve the identity, so the search is skipped; Linear
    // and the default constructor both take this path.
    if (c1_.x == c1_.y && c2_.x == c2_.y) return x;  // linear
    auto bez = [](double p1, double p2, double t) {
        double u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    // Solve bez_x(t) = x by bisection (monotone for control x in [0, 1]).
    double lo = 0, hi = 1, t = x;
    for (int i = 0; i < 60; ++i) {
        t = (lo + hi) / 2;
        double v = bez(c1_.x, c2_.x, t);
        if (std::fabs(v - x) < 1e-9) break;
        if (v < x)
            lo = t;
        else
            hi = t;
    }
    return bez(c1_.y, c2_.y, t);
}

}  // namespace ui
