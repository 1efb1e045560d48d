#pragma once

#include <variant>

#include "graphics/Geometry.h"
#include "graphics/Transform3D.h"
#include "uikit/Color.h"

namespace ui {

// The value of an animatable layer property: none, a number, a point, a size, a rectangle, a
// transform or a colour.
using AnimationValue = std::variant<std::monostate, double, cg::Point, cg::Size, cg::Rect, cg::Transform3D, Color>;

// Values between `from` (t = 0) and `to` (t = 1). Transforms interpolate their translation,
// scale and rotation; values of different kinds jump at the middle.
AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double t);
// a + b (transforms: a then b); b when the kinds differ.
AnimationValue addValues(const AnimationValue& a, const AnimationValue& b);
// a - b for numbers, points, sizes, rectangles and colours (by values); a otherwise.
AnimationValue subtractValues(const AnimationValue& a, const AnimationValue& b);
bool isNone(const AnimationValue& v);

}  // namespace ui
