/*
 * Keeps a per-thread stack of drawing contexts: image contexts created and owned here, and
 * contexts pushed by callers that are only pointed to. Ending an image context and popping a
 * pushed one each remove the top only when it is of the matching kind, so mismatched calls leave
 * the stack as it is.
 */
#include "uikit/Graphics.h"

#include <cmath>
#include <memory>
#include <vector>

#include "uikit/Image.h"
#include "uikit/Screen.h"

namespace ui {

namespace {
struct Entry {
    cg::Context* context;
    std::unique_ptr<cg::Context> owned;  // image contexts
    double scale = 1;
};
thread_local std::vector<Entry> stack;
}  // namespace

void GraphicsBeginImageContextWithOptions(cg::Size size, bool opaque, double scale) {
    if (scale <= 0) scale = Screen::mainScreen()->scale();
    // Pixel sizes round up and never fall below 1: 10.3 points at scale 2 gives 21 pixels. The
    // small tolerance keeps a product a hair above a whole number from adding a pixel.
    int w = std::max(1, static_cast<int>(std::ceil(size.width * scale - 1e-9)));
    int h = std::max(1, static_cast<int>(std::ceil(size.height * scale - 1e-9)));
    auto bitmap = cg::Image::create(w, h);
    if (opaque) bitmap->fill({0, 0, 0, 1});
    auto ctx = cg::Context::createBitmap(bitmap, scale);
    // The entry owns the context and keeps its scale for the image taken from it.
    Entry e{ctx.get(), std::move(ctx), scale};
    stack.push_back(std::move(e));
}

void GraphicsBeginImageContext(cg::Size size) { GraphicsBeginImageContextWithOptions(size, false, 1); }

ns::Ref<Image> GraphicsGetImageFromCurrentImageContext() {
    // Only an owned context backed by an image qualifies; a pushed context on top gives nullptr.
    if (stack.empty() || !stack.back().owned || !stack.back().context->image()) return nullptr;
    auto& e = stack.back();
    e.context->flush();
    // Copies the bitmap, so later drawing does not change the returned image, which carries the
    // context's scale.
    return Image::imageWithCGImage(e.context->image()->copy(), e.scale, ImageOrientation::Up);
}

void GraphicsEndImageContext() {
    if (!stack.empty() && stack.back().owned) stack.pop_back();
}

cg::Context* GraphicsGetCurrentContext() { return stack.empty() ? nullptr : stack.back().context; }

// Pushed contexts are not owned, and their scale is taken as 1.
void GraphicsPushContext(cg::Context* ctx) { stack.push_back(Entry{ctx, nullptr, 1}); }

void GraphicsPopContext() {
    if (!stack.empty() && !stack.back().owned) stack.pop_back();
}

void RectFill(const cg::Rect& rect) {
    if (auto* ctx = GraphicsGetCurrentContext()) ctx->fillRect(rect);
}

ns::Data ImagePNGRepresentation(const ns::Ref<Image>& image) {
    if (!image || !image->CGImage()) return {};
    return image->CGImage()->encodePNG();
}

ns::Data ImageJPEGRepresentation(const ns::Ref<Image>& image, double quality) {
    if (!image || !image->CGImage()) return {};
    return image->CGImage()->encodeJPEG(quality);
}

}  // namespace ui
