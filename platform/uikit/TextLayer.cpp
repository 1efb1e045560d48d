/*
 * Implements a layer that draws a string with the text layout engine. One helper maps the layer's
 * alignment, truncation and wrapping onto layout options; text() supplies either the attributed
 * string as given or the plain string styled from font name, size and colour. Only font size and
 * foreground colour are set through change() and exposed by getValue() and setValue() under
 * "fontSize" and "foregroundColor"; the other setters just store. Drawing clips to the bounds.
 */
#include "uikit/TextLayer.h"

#include "uikit/TextLayout.h"

namespace ui {

namespace {
// The bounds width becomes the layout width; without a truncation mode, wrapped text word-wraps
// and unwrapped text is clipped.
detail::TextLayout::Options optionsFor(TextLayer::AlignmentMode a, TextLayer::TruncationMode t, bool wrapped,
                                       const cg::Rect& bounds) {
    detail::TextLayout::Options o;
    o.width = bounds.size.width;
    o.singleLine = !wrapped;
    switch (t) {
        case TextLayer::TruncationMode::Start:
            o.lineBreakMode = LineBreakMode::TruncatingHead;
            break;
        case TextLayer::TruncationMode::End:
            o.lineBreakMode = LineBreakMode::TruncatingTail;
            break;
        case TextLayer::TruncationMode::Middle:
            o.lineBreakMode = LineBreakMode::TruncatingMiddle;
            break;
        default:
            o.lineBreakMode = wrapped ? LineBreakMode::WordWrapping : LineBreakMode::Clipping;
            break;
    }
    switch (a) {
        case TextLayer::AlignmentMode::Left:
            o.alignment = TextAlignment::Left;
            break;
        case TextLayer::AlignmentMode::Right:
            o.alignment = TextAlignment::Right;
            break;
        case TextLayer::AlignmentMode::Center:
            o.alignment = TextAlignment::Center;
            break;
        case TextLayer::AlignmentMode::Justified:
            o.alignment = TextAlignment::Justified;
            break;
        default:
            // Any other alignment mode falls back to Natural.
            o.alignment = TextAlignment::Natural;
            break;
    }
    return o;
}
}  // namespace

ns::Ref<TextLayer> TextLayer::layer() { return ns::make<TextLayer>(); }

ns::Ref<Layer> TextLayer::makeCopy() const { return ns::Ref<Layer>(new TextLayer(*this)); }

void TextLayer::setString(std::string s) {
    string_ = std::move(s);
    // The plain string drops the attributed one, which text() would otherwise prefer; setting an
    // attributed string leaves string_ alone.
    attributed_.reset();
}
void TextLayer::setAttributedString(ns::Ref<AttributedString> s) { attributed_ = std::move(s); }
void TextLayer::setFontName(std::string name) { fontName_ = std::move(name); }
void TextLayer::setFont(const ns::Ref<Font>& font) {
    // Only the font's name is taken, not its size; a null font changes nothing.
    if (font) fontName_ = font->fontName();
}
void TextLayer::setFontSize(double size) {
    change("fontSize", [&] { fontSize_ = size; });
}
void TextLayer::setForegroundColor(std::optional<Color> c) {
    change("foregroundColor", [&] { foreground_ = c; });
}
void TextLayer::setAlignmentMode(AlignmentMode m) { alignment_ = m; }
void TextLayer::setTruncationMode(TruncationMode m) { truncation_ = m; }
void TextLayer::setWrapped(bool on) { wrapped_ = on; }

AttributedString TextLayer::text() const {
    if (attributed_) return *attributed_;
    TextAttributes a;
    a.font = Font::fontWithName(fontName_, fontSize_);
    // An unknown font name falls back to Helvetica at the same size.
    if (!a.font) a.font = Font::fontWithName("Helvetica", fontSize_);
    // With no colour set the text is clear, and getValue() reports the same clear colour.
    a.foregroundColor = foreground_.value_or(Color::clearColor());
    return AttributedString(string_, a);
}

cg::Size TextLayer::preferredFrameSize() const {
    auto o = optionsFor(alignment_, TruncationMode::None, wrapped_, bounds());
    // Unwrapped text is measured with width 0 rather than the bounds width; wrapped text at the
    // current bounds width, never truncated.
    if (!wrapped_) o.width = 0;
    return detail::TextLayout(text(), o).size();
}

void TextLayer::renderContents(cg::Context& ctx) const {
    // Base contents first, so the text lands on top.
    Layer::renderContents(ctx);
    cg::Rect b = bounds();
    if (b.size.width <= 0 || b.size.height <= 0) return;
    auto o = optionsFor(alignment_, truncation_, wrapped_, b);
    // The layout is limited to the bounds height.
    o.maxHeight = b.size.height;
    detail::TextLayout layout(text(), o);
    ctx.saveGState();
    ctx.clipToRect(b);
    // Drawn from the top-left of the bounds, with no vertical centring.
    layout.draw(ctx, b.origin);
    ctx.restoreGState();
}

bool TextLayer::getValue(const std::string& key, AnimationValue& out) const {
    if (key == "fontSize")
        out = fontSize_;
    else if (key == "foregroundColor")
        out = foreground_.value_or(Color::clearColor());
    else
        return Layer::getValue(key, out);
    return true;
}

bool TextLayer::setValue(const std::string& key, const AnimationValue& v) {
    // Only a value of the matching type is taken for each key; anything else goes to the base
    // layer.
    if (key == "fontSize" && std::holds_alternative<double>(v))
        fontSize_ = std::get<double>(v);
    else if (key == "foregroundColor" && std::holds_alternative<Color>(v))
        foreground_ = std::get<Color>(v);
    else
        return Layer::setValue(key, v);
    return true;
}

}  // namespace ui
