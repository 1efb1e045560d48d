#pragma once

#include "foundation/Object.h"
#include "foundation/Value.h"
#include "graphics/Geometry.h"

namespace ui {

// A point, size or rectangle boxed as an object, so that it can travel in a notification's user
// information (the keyboard's frames) and come out again as the geometry it was.
class GeometryValue : public ns::Object {
  public:
    explicit GeometryValue(cg::Rect rect) : rect_(rect) {}

    static ns::Value valueWithRect(cg::Rect rect) { return ns::Value(ns::make<GeometryValue>(rect)); }
    static ns::Value valueWithPoint(cg::Point p) { return valueWithRect({p, cg::SizeZero}); }
    static ns::Value valueWithSize(cg::Size s) { return valueWithRect({cg::PointZero, s}); }
    // The boxed geometry, or zero when the value holds none.
    static cg::Rect rectValue(const ns::Value& value) {
        auto box = value.objectAs<GeometryValue>();
        return box ? box->rect_ : cg::RectZero;
    }
    static cg::Point pointValue(const ns::Value& value) { return rectValue(value).origin; }
    static cg::Size sizeValue(const ns::Value& value) { return rectValue(value).size; }

    cg::Rect rect() const { return rect_; }
    std::string describe() const override { return "NSRect: " + cg::StringFromRect(rect_); }

  private:
    cg::Rect rect_;
};

}  // namespace ui
