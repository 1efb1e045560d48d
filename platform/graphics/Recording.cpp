/*
 * Takes ownership of a cairo recording surface, reads its ink extents once when constructed, and
 * destroys the surface on destruction.
 */
#include "graphics/Recording.h"

#include <cairo.h>

namespace cg {

Recording::Recording(_cairo_surface* surface) : surface_(surface), ink_(RectNull) {
    double x, y, w, h;
    cairo_recording_surface_ink_extents(surface_, &x, &y, &w, &h);
    if (w > 0 && h > 0) ink_ = {x, y, w, h};
}

Recording::~Recording() { cairo_surface_destroy(surface_); }

}  // namespace cg
