#pragma once

#include "foundation/Object.h"
#include "graphics/Geometry.h"

struct _cairo_surface;

namespace cg {

// Drawing recorded by a recording context (Context::createRecording), replayed later at any
// scale: the backing store of a view's own drawing.
class Recording : public ns::Object {
  public:
    explicit Recording(_cairo_surface* surface);
    ~Recording() override;
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // The box of everything drawn; RectNull when nothing was.
    Rect inkExtents() const { return ink_; }
    bool isEmpty() const { return RectIsNull(ink_); }
    _cairo_surface* surface() const { return surface_; }

  private:
    _cairo_surface* surface_;
    Rect ink_;
};

}  // namespace cg
