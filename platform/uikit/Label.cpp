/*
 * Draws and measures a label's text through a TextLayout built each time from the current
 * properties. displayedText turns the plain or attributed text into the attributed string actually
 * drawn, applying the colour for the highlighted and disabled states and a font scale. fitScale
 * picks that scale when the font shrinks to fit one line. Each setter only stores its value and
 * asks for a redraw.
 */
#include "uikit/Label.h"

#include <algorithm>
#include <cmath>

#include "uikit/Graphics.h"
#include "uikit/TextLayout.h"

namespace ui {

namespace {
// Subtracting a tiny amount keeps float noise from adding a point: 20.0000000001 becomes 20, while
// 20.3 still becomes 21.
cg::Size ceilSize(cg::Size s) { return {std::ceil(s.width - 1e-9), std::ceil(s.height - 1e-9)}; }
}  // namespace

ns::Ref<Label> Label::create(const cg::Rect& frame) { return make<Label>(frame); }

// font_ is set before the base initialiser runs, so the label never has a null font. Redraw makes
// a change of size draw the text again.
void Label::initWithFrame(const cg::Rect& frame) {
    font_ = Font::systemFontOfSize(17);
    View::initWithFrame(frame);
    setUserInteractionEnabled(false);
    setClipsToBounds(true);
    setContentMode(ViewContentMode::Redraw);
}

void Label::setText(const std::string& text) {
    text_ = text;
    attributedText_.reset();
    setNeedsDisplay();
}

void Label::setAttributedText(ns::Ref<AttributedString> text) {
    attributedText_ = std::move(text);
    text_ = attributedText_ ? attributedText_->string() : std::string();
    setNeedsDisplay();
}

void Label::setFont(ns::Ref<Font> font) {
    // A null font falls back to the 17 point system font.
    font_ = font ? std::move(font) : Font::systemFontOfSize(17);
    setNeedsDisplay();
}

void Label::setTextColor(const Color& c) {
    textColor_ = c;
    setNeedsDisplay();
}
void Label::setHighlightedTextColor(std::optional<Color> c) {
    highlightedTextColor_ = c;
    setNeedsDisplay();
}
void Label::setTextAlignment(TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}
void Label::setNumberOfLines(int n) {
    // Negative counts become 0, which means no limit.
    numberOfLines_ = std::max(0, n);
    setNeedsDisplay();
}
void Label::setLineBreakMode(LineBreakMode m) {
    lineBreakMode_ = m;
    setNeedsDisplay();
}
void Label::setAdjustsFontSizeToFitWidth(bool on) {
    adjustsFontSize_ = on;
    setNeedsDisplay();
}
void Label::setMinimumScaleFactor(double f) {
    minimumScaleFactor_ = std::clamp(f, 0.0, 1.0);
    setNeedsDisplay();
}
void Label::setShadowColor(std::optional<Color> c) {
    shadowColor_ = c;
    setNeedsDisplay();
}
void Label::setShadowOffset(cg::Size s) {
    shadowOffset_ = s;
    setNeedsDisplay();
}
void Label::setHighlighted(bool on) {
    highlighted_ = on;
    setNeedsDisplay();
}
void Label::setEnabled(bool on) {
    enabled_ = on;
    setNeedsDisplay();
}

// A disabled label keeps 45% of the colour's alpha, so full alpha becomes 0.45.
AttributedString Label::displayedText(double fontScale) const {
    Color color = textColor_;
    if (highlighted_ && highlightedTextColor_) color = *highlightedTextColor_;
    if (!enabled_) color = color.colorWithAlphaComponent(color.alpha() * 0.45);
    TextAttributes base;
    base.font = fontScale == 1 ? font_ : font_->fontWithSize(font_->pointSize() * fontScale);
    base.foregroundColor = color;
    if (!attributedText_) return AttributedString(text_, base);
    // The label's font and colour fill in what the attributed text leaves unset.
    AttributedString out(attributedText_->string(), base);
    std::size_t index = 0, n = attributedText_->length();
    // Walks the attribute runs, overlaying each on the label's base attributes. Stepping at least
    // one character stops a zero-length run from looping for ever.
    while (index < n) {
        Range r;
        TextAttributes a = attributedText_->attributesAtIndex(index, &r);
        if (fontScale != 1 && a.font) a.font = a.font->fontWithSize(a.font->pointSize() * fontScale);
        out.addAttributes(a, r);
        index = r.location + std::max<std::size_t>(1, r.length);
    }
    return out;
}

double Label::fitScale(double width) const {
    if (!adjustsFontSize_ || numberOfLines_ != 1 || width <= 0 || text_.empty()) return 1;
    detail::TextLayout::Options o;
    o.singleLine = true;
    o.defaultFont = font_;
    double natural = detail::TextLayout(displayedText(1), o).size().width;
    if (natural <= width) return 1;
    double floor = minimumScaleFactor_ > 0 ? minimumScaleFactor_ : 0.01;
    return std::max(floor, width / natural);
}

double Label::effectiveFontSize() const { return font_->pointSize() * fitScale(bounds().size.width); }

cg::Size Label::sizeThatFits(cg::Size size) {
    if (text_.empty()) return {0, 0};
    detail::TextLayout::Options o;
    o.defaultFont = font_;
    o.maxLines = numberOfLines_;
    o.lineBreakMode = lineBreakMode_;
    // One line is measured unwrapped, whatever width is proposed.
    if (numberOfLines_ == 1) {
        o.singleLine = true;
    } else {
        // A proposed width of 0 falls back to preferredMaxLayoutWidth_.
        double w = size.width > 0 ? size.width : preferredMaxLayoutWidth_;
        o.width = w;
        // Measuring wraps; the cut of the last line only matters when drawing.
        if (o.lineBreakMode != LineBreakMode::CharWrapping) o.lineBreakMode = LineBreakMode::WordWrapping;
    }
    return ceilSize(detail::TextLayout(displayedText(1), o).size());
}

cg::Rect Label::textRectForBounds(const cg::Rect& bounds, int numberOfLines) {
    if (text_.empty()) return {bounds.origin, {0, 0}};
    detail::TextLayout::Options o;
    o.defaultFont = font_;
    o.maxLines = numberOfLines;
    o.width = bounds.size.width;
    o.maxHeight = bounds.size.height;
    o.singleLine = numberOfLines == 1;
    o.lineBreakMode = lineBreakMode_;
    // The text is measured at the shrunk font size, then cut to the bounds.
    cg::Size s = ceilSize(detail::TextLayout(displayedText(fitScale(bounds.size.width)), o).size());
    return {bounds.origin, {std::min(s.width, bounds.size.width), std::min(s.height, bounds.size.height)}};
}

void Label::drawRect(const cg::Rect&) { drawTextInRect(bounds()); }

void Label::drawTextInRect(const cg::Rect& rect) {
    cg::Context* ctx = GraphicsGetCurrentContext();
    if (!ctx || text_.empty()) return;
    detail::TextLayout::Options o;
    o.defaultFont = font_;
    o.maxLines = numberOfLines_;
    o.width = rect.size.width;
    o.maxHeight = rect.size.height;
    o.singleLine = numberOfLines_ == 1;
    o.lineBreakMode = lineBreakMode_;
    o.alignment = alignment_;
    AttributedString text = displayedText(fitScale(rect.size.width));
    detail::TextLayout layout(text, o);
    // Text 20 points high in a 44 point high rectangle starts 12 points below its top.
    double y = rect.origin.y + (rect.size.height - layout.size().height) / 2;
    // The shadow is drawn first so the text lies over it.
    if (shadowColor_ && shadowColor_->alpha() > 0)
        layout.drawFilled(*ctx, {rect.origin.x + shadowOffset_.width, y + shadowOffset_.height}, *shadowColor_);
    layout.draw(*ctx, {rect.origin.x, y});
}

bool Label::isTruncated() const {
    if (text_.empty()) return false;
    detail::TextLayout::Options o;
    o.defaultFont = font_;
    o.maxLines = numberOfLines_;
    o.width = bounds().size.width;
    o.maxHeight = bounds().size.height;
    o.singleLine = numberOfLines_ == 1;
    o.lineBreakMode = lineBreakMode_;
    detail::TextLayout layout(displayedText(fitScale(bounds().size.width)), o);
    if (layout.truncated()) return true;
    // One line without an ellipsis is cut when it is wider than the label.
    return layout.size().width > bounds().size.width + 1e-6;
}

// There is no height limit here, so only numberOfLines and the width bound the count.
int Label::lineCount() const {
    if (text_.empty()) return 0;
    detail::TextLayout::Options o;
    o.defaultFont = font_;
    o.maxLines = numberOfLines_;
    o.width = bounds().size.width;
    o.singleLine = numberOfLines_ == 1;
    o.lineBreakMode = lineBreakMode_;
    return detail::TextLayout(displayedText(fitScale(bounds().size.width)), o).lineCount();
}

std::string Label::describe() const {
    return "<Label frame = " + cg::StringFromRect(frame()) + "; text = '" + text_ + "'>";
}

}  // namespace ui
