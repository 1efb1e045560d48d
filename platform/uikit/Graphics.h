#pragma once

#include "foundation/Data.h"
#include "foundation/Object.h"
#include "graphics/Context.h"
#include "graphics/Geometry.h"

namespace ui {

class Image;

// The platform's drawing-context stack: image contexts and the context a view draws into.
// Each thread has its own stack.

// Begins a bitmap context of `size` points; `scale` 0 takes the main screen's scale. An opaque
// context starts black, a non-opaque one transparent.
void GraphicsBeginImageContextWithOptions(cg::Size size, bool opaque, double scale);
// Opaque off, scale 1.
void GraphicsBeginImageContext(cg::Size size);
// The current bitmap as an image (nullptr when the current context is not an image context).
ns::Ref<Image> GraphicsGetImageFromCurrentImageContext();
void GraphicsEndImageContext();
// The context on top of the stack, or nullptr.
cg::Context* GraphicsGetCurrentContext();
// Makes `ctx` current until the matching pop (the caller keeps it alive).
void GraphicsPushContext(cg::Context* ctx);
void GraphicsPopContext();
// Fills the rectangle with the current context's fill colour.
void RectFill(const cg::Rect& rect);

ns::Data ImagePNGRepresentation(const ns::Ref<Image>& image);
ns::Data ImageJPEGRepresentation(const ns::Ref<Image>& image, double quality);

}  // namespace ui
