/*
 * Measures and draws strings by building a TextLayout or an AttributedString for each call, then
 * reading its size or drawing it into the current graphics context. The font-based functions round
 * sizes up to whole points; the attribute-based ones return the layout's size as it is.
 */
#include "uikit/StringDrawing.h"

#include <cmath>

#include "uikit/Graphics.h"
#include "uikit/TextLayout.h"

namespace ui {

namespace {
// Subtracting 1e-9 keeps floating-point noise from adding a point: 20.0000000001 rounds to 20,
// while 20.3 still rounds to 21.
cg::Size ceilSize(cg::Size s) { return {std::ceil(s.width - 1e-9), std::ceil(s.height - 1e-9)}; }
}  // namespace

cg::Size sizeWithFont(const std::string& text, const ns::Ref<Font>& font) {
    detail::TextLayout::Options o;
    o.singleLine = true;
    o.defaultFont = font;
    return ceilSize(detail::TextLayout(AttributedString(text), o).size());
}

cg::Size sizeWithFontConstrainedToSize(const std::string& text, const ns::Ref<Font>& font, cg::Size size) {
    return sizeWithFontConstrainedToSizeLineBreakMode(text, font, size, LineBreakMode::WordWrapping);
}

cg::Size sizeWithFontConstrainedToSizeLineBreakMode(const std::string& text, const ns::Ref<Font>& font, cg::Size size,
                                                    LineBreakMode mode) {
    detail::TextLayout::Options o;
    o.width = size.width;
    // A height of zero or below, or one at or above half of FloatMax, leaves maxHeight unset, so
    // {100, 0} wraps at 100 points with no height limit.
    if (size.height > 0 && size.height < cg::FloatMax / 2) o.maxHeight = size.height;
    o.lineBreakMode = mode;
    o.defaultFont = font;
    return ceilSize(detail::TextLayout(AttributedString(text), o).size());
}

cg::Size sizeWithAttributes(const std::string& text, const TextAttributes& attributes) {
    return AttributedString(text, attributes).size();
}

cg::Rect boundingRectWithSize(const std::string& text, cg::Size size, unsigned options,
                              const TextAttributes& attributes) {
    return AttributedString(text, attributes).boundingRectWithSize(size, options);
}

void drawInRectWithAttributes(const std::string& text, const cg::Rect& rect, const TextAttributes& attributes) {
    AttributedString(text, attributes).drawWithRect(rect, StringDrawingUsesLineFragmentOrigin);
}

void drawAtPointWithAttributes(const std::string& text, cg::Point point, const TextAttributes& attributes) {
    cg::Context* ctx = GraphicsGetCurrentContext();
    // Without a current context nothing is drawn, unlike drawInRectWithFont, which still measures.
    if (!ctx) return;
    detail::TextLayout::Options o;
    o.singleLine = true;
    detail::TextLayout(AttributedString(text, attributes), o).draw(*ctx, point);
}

cg::Size drawInRectWithFont(const std::string& text, const cg::Rect& rect, const ns::Ref<Font>& font,
                            LineBreakMode mode, TextAlignment alignment) {
    cg::Context* ctx = GraphicsGetCurrentContext();
    detail::TextLayout::Options o;
    o.width = rect.size.width;
    if (rect.size.height > 0) o.maxHeight = rect.size.height;
    o.lineBreakMode = mode;
    o.alignment = alignment;
    o.defaultFont = font;
    // The text colour falls back to the context's fill colour, or to black when there is no
    // context. The layout is built and measured either way, so the returned size is valid without
    // a context too.
    o.defaultColor = ctx ? Color::fromCGColor(ctx->fillColor()) : Color::blackColor();
    detail::TextLayout layout(AttributedString(text), o);
    if (ctx) layout.draw(*ctx, rect.origin);
    return ceilSize(layout.size());
}

}  // namespace ui
