/*
 * Implements the single-line text field. Setters store a value and request a redraw or relayout;
 * editing follows first-responder status, with the delegate asked before the responder changes and
 * events sent only after editing_ flips. Typing goes through replaceRange(), which clamps the
 * range, asks the delegate, splices the UTF-8 text at converted byte offsets and calls changed()
 * for the redraw, the editing-changed event and the notification. Drawing paints the background
 * image or border, then the text or placeholder, while layoutSubviews() adds, places or detaches
 * the side views by their modes.
 */
#include "uikit/TextField.h"

#include <algorithm>
#include <cmath>

#include "foundation/NotificationCenter.h"
#include "foundation/Text.h"
#include "uikit/Graphics.h"
#include "uikit/TextLayout.h"

namespace ui {

ns::Ref<TextField> TextField::create(const cg::Rect& frame) { return make<TextField>(frame); }

void TextField::initWithFrame(const cg::Rect& frame) {
    // font_ is set before the base initialisation so it is never null once anything measures the
    // field; sizeThatFits() dereferences it.
    font_ = Font::systemFontOfSize(17);
    Control::initWithFrame(frame);
    setContentMode(ViewContentMode::Redraw);
}

void TextField::setText(const std::string& text) {
    text_ = text;
    setNeedsDisplay();
}
void TextField::setPlaceholder(const std::string& text) {
    placeholder_ = text;
    attributedPlaceholder_.reset();
    setNeedsDisplay();
}
void TextField::setAttributedPlaceholder(ns::Ref<AttributedString> text) {
    attributedPlaceholder_ = std::move(text);
    // placeholder_ mirrors the attributed string's text, so drawRect()'s emptiness check and
    // placeholder() agree; a null argument leaves it empty.
    placeholder_ = attributedPlaceholder_ ? attributedPlaceholder_->string() : std::string();
    setNeedsDisplay();
}
void TextField::setFont(ns::Ref<Font> font) {
    font_ = font ? std::move(font) : Font::systemFontOfSize(17);
    setNeedsDisplay();
}
void TextField::setTextColor(const Color& c) {
    textColor_ = c;
    setNeedsDisplay();
}
void TextField::setTextAlignment(TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}
void TextField::setBorderStyle(TextBorderStyle s) {
    borderStyle_ = s;
    setNeedsDisplay();
}
void TextField::setBackground(ns::Ref<Image> image) {
    background_ = std::move(image);
    setNeedsDisplay();
}
void TextField::setSecureTextEntry(bool on) {
    secure_ = on;
    setNeedsDisplay();
}

void TextField::setLeftView(ns::Ref<View> view) {
    if (leftView_) leftView_->removeFromSuperview();
    leftView_ = std::move(view);
    setNeedsLayout();
}
void TextField::setRightView(ns::Ref<View> view) {
    if (rightView_) rightView_->removeFromSuperview();
    rightView_ = std::move(view);
    setNeedsLayout();
}
void TextField::setLeftViewMode(TextFieldViewMode m) {
    leftViewMode_ = m;
    setNeedsLayout();
}
void TextField::setRightViewMode(TextFieldViewMode m) {
    rightViewMode_ = m;
    setNeedsLayout();
}

bool TextField::showsView(TextFieldViewMode mode) const {
    switch (mode) {
        case TextFieldViewMode::Always:
            return true;
        case TextFieldViewMode::WhileEditing:
            return editing_;
        case TextFieldViewMode::UnlessEditing:
            return !editing_;
        default:
            return false;
    }
}

bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    // Holds a reference so the field survives if a delegate callback or event handler drops the
    // last other one.
    auto keep = ns::self(this);
    auto d = delegate_.lock();
    // The delegate can veto before the responder changes; its didBegin call comes before the
    // control event and the notification.
    if (d && !d->textFieldShouldBeginEditing(*this)) return false;
    if (!Control::becomeFirstResponder()) return false;
    editing_ = true;
    setNeedsDisplay();
    setNeedsLayout();
    if (d) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidBegin);
    ns::NotificationCenter::defaultCenter().post("UITextFieldTextDidBeginEditingNotification", ns::Value(keep));
    return true;
}

bool TextField::resignFirstResponder() {
    // A field that is not editing just passes to the base: no delegate questions, events or
    // notifications.
    if (!editing_) return Control::resignFirstResponder();
    auto keep = ns::self(this);
    auto d = delegate_.lock();
    if (d && !d->textFieldShouldEndEditing(*this)) return false;
    if (!Control::resignFirstResponder()) return false;
    editing_ = false;
    setNeedsDisplay();
    setNeedsLayout();
    if (d) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidEnd);
    ns::NotificationCenter::defaultCenter().post("UITextFieldTextDidEndEditingNotification", ns::Value(keep));
    return true;
}

void TextField::changed() {
    setNeedsDisplay();
    setNeedsLayout();
    sendActionsForControlEvents(ControlEventEditingChanged);
    ns::NotificationCenter::defaultCenter().post("UITextFieldTextDidChangeNotification", ns::Value(ns::self(this)));
}

bool TextField::replaceRange(Range range, const std::string& text) {
    // Edits are refused until becomeFirstResponder() has succeeded, so insertText() and
    // deleteBackward() return false before then.
    if (!editing_) return false;
    std::size_t n = ns::utf16Length(text_);
    range.location = std::min(range.location, n);
    // Clamped into the text: with "abc" (n = 3), {5, 2} becomes {3, 0}, an insertion at the end,
    // and {1, 9} becomes {1, 2}; n - location cannot underflow since location is at most n.
    range.length = std::min(range.length, n - range.location);
    auto keep = ns::self(this);
    if (auto d = delegate_.lock())
        if (!d->textFieldShouldChangeCharactersInRangeReplacementString(*this, range, text)) return false;
    std::size_t b0 = ns::utf16IndexToByteOffset(text_, range.location);
    // UTF-16 indices become UTF-8 byte offsets for the splice: in "héllo", {1, 1} maps to bytes 1
    // to 3, the two bytes of é.
    std::size_t b1 = ns::utf16IndexToByteOffset(text_, range.location + range.length);
    text_.replace(b0, b1 - b0, text);
    changed();
    return true;
}

bool TextField::insertText(const std::string& text) { return replaceRange({ns::utf16Length(text_), 0}, text); }

bool TextField::deleteBackward() {
    std::size_t n = ns::utf16Length(text_);
    if (n == 0) return false;
    // One character back: a surrogate pair goes whole.
    std::size_t from = n - 1;
    // If the last unit alone is not a whole character, the low half of a surrogate pair, step back
    // one more: for "a" followed by an emoji, n = 3, from moves from 2 to 1, and {1, 2} removes
    // both units.
    if (from > 0 && ns::utf16Substring(text_, from, 1).empty()) from -= 1;
    return replaceRange({from, n - from}, "");
}

void TextField::pressReturn() {
    auto keep = ns::self(this);
    auto d = delegate_.lock();
    // Only sends the event; editing is not ended here, and a delegate's no sends nothing.
    if (d && !d->textFieldShouldReturn(*this)) return;
    sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
}

bool TextField::clear() {
    auto keep = ns::self(this);
    if (auto d = delegate_.lock())
        if (!d->textFieldShouldClear(*this)) return false;
    // The delegate is asked even when the text is already empty; then true comes back with no
    // events.
    if (text_.empty()) return true;
    text_.clear();
    changed();
    return true;
}

void TextField::endTracking(cg::Point point, Event*) {
    // A tap puts the field into editing.
    if (pointCountsAsInside(point)) becomeFirstResponder();
}

cg::Rect TextField::leftViewRectForBounds(const cg::Rect& b) {
    if (!leftView_) return {b.origin.x, b.midY(), 0, 0};
    cg::Size s = leftView_->bounds().size;
    return {b.origin.x, b.midY() - s.height / 2, s.width, s.height};
}

cg::Rect TextField::rightViewRectForBounds(const cg::Rect& b) {
    if (!rightView_) return {b.maxX(), b.midY(), 0, 0};
    cg::Size s = rightView_->bounds().size;
    return {b.maxX() - s.width, b.midY() - s.height / 2, s.width, s.height};
}

cg::Rect TextField::textRectForBounds(const cg::Rect& b) {
    // Any border style but None insets the text 7 points on each side.
    double inset = borderStyle_ == TextBorderStyle::None ? 0 : 7;
    cg::Rect r = cg::RectInset(b, inset, 0);
    // If the inset leaves a null rect, as for a 10-wide bordered field, the text rect collapses to
    // zero size at the origin.
    if (cg::RectIsNull(r)) return {b.origin, {0, 0}};
    if (leftView_ && showsView(leftViewMode_)) {
        double w = leftViewRectForBounds(b).maxX() - r.origin.x;
        // Starts after the left view: bounds x 0 and width 200 with a border give x 7 and width
        // 186; a 20-wide left view ends at 20, so w = 13, x becomes 20 and width 173.
        r.origin.x += std::max(0.0, w);
        r.size.width -= std::max(0.0, w);
    }
    if (rightView_ && showsView(rightViewMode_))
        r.size.width = std::max(0.0, rightViewRectForBounds(b).minX() - r.origin.x);
    r.size.width = std::max(0.0, r.size.width);
    return r;
}

void TextField::layoutSubviews() {
    Control::layoutSubviews();
    for (auto [view, mode, left] :
         {std::tuple{leftView_, leftViewMode_, true}, std::tuple{rightView_, rightViewMode_, false}}) {
        if (!view) continue;
        if (showsView(mode)) {
            if (view->superview().get() != this) addSubview(view);
            view->setFrame(left ? leftViewRectForBounds(bounds()) : rightViewRectForBounds(bounds()));
        } else {
            view->removeFromSuperview();
        }
    }
}

void TextField::drawTextInRect(const cg::Rect& rect) {
    cg::Context* ctx = GraphicsGetCurrentContext();
    if (!ctx || text_.empty()) return;
    std::string shown = text_;
    if (secure_) {
        shown.clear();
        // Secure text shows one mask per UTF-16 unit, so none of the content reaches drawing.
        for (std::size_t i = 0, n = ns::utf16Length(text_); i < n; ++i) shown += "\xE2\x80\xA2";
    }
    detail::TextLayout::Options o;
    o.defaultFont = font_;
    o.defaultColor = textColor_;
    o.singleLine = true;
    o.width = rect.size.width;
    o.alignment = alignment_;
    detail::TextLayout layout(AttributedString(shown), o);
    ctx->saveGState();
    ctx->clipToRect(rect);
    // Vertically centred: a rect at y 0 and 30 high with a 20-high line draws from y 5.
    layout.draw(*ctx, {rect.origin.x, rect.midY() - layout.size().height / 2});
    ctx->restoreGState();
}

void TextField::drawPlaceholderInRect(const cg::Rect& rect) {
    cg::Context* ctx = GraphicsGetCurrentContext();
    if (!ctx || placeholder_.empty()) return;
    detail::TextLayout::Options o;
    o.defaultFont = font_;
    o.defaultColor = Color::colorWithWhite(0.7, 1);
    o.singleLine = true;
    o.width = rect.size.width;
    o.alignment = alignment_;
    o.lineBreakMode = LineBreakMode::TruncatingTail;
    AttributedString text = attributedPlaceholder_ ? *attributedPlaceholder_ : AttributedString(placeholder_);
    detail::TextLayout layout(text, o);
    layout.draw(*ctx, {rect.origin.x, rect.midY() - layout.size().height / 2});
}

void TextField::drawRect(const cg::Rect&) {
    cg::Context* ctx = GraphicsGetCurrentContext();
    if (!ctx) return;
    cg::Rect b = bounds();
    if (background_) {
        background_->draw(*ctx, b);
    } else if (borderStyle_ == TextBorderStyle::RoundedRect) {
        ctx->setFillColor({1, 1, 1, 1});
        ctx->beginPath();
        ctx->addPath(cg::Path::withRoundedRect(cg::RectInset(b, 0.5, 0.5), 5, 5));
        ctx->setStrokeColor({0.8, 0.8, 0.8, 1});
        ctx->setLineWidth(1);
        ctx->drawPath(cg::PathDrawingMode::FillStroke);
    } else if (borderStyle_ == TextBorderStyle::Line || borderStyle_ == TextBorderStyle::Bezel) {
        ctx->setStrokeColor({0, 0, 0, 1});
        ctx->setLineWidth(1);
        ctx->strokeRect(cg::RectInset(b, 0.5, 0.5));
    }
    // The placeholder always uses placeholderRectForBounds(), while text uses the editing rect
    // only while editing.
    cg::Rect r = editing_ ? editingRectForBounds(b) : textRectForBounds(b);
    if (text_.empty())
        drawPlaceholderInRect(placeholderRectForBounds(b));
    else
        drawTextInRect(r);
}

cg::Size TextField::sizeThatFits(cg::Size) {
    // The rounded-up line height plus 12 with a border: a 20.3 line height gives 21 + 12 = 33; the
    // width stays the current one.
    double h = std::ceil(font_->lineHeight()) + (borderStyle_ == TextBorderStyle::None ? 0 : 12);
    return {bounds().size.width, h};
}

std::string TextField::describe() const {
    return "<TextField frame = " + cg::StringFromRect(frame()) + "; text = '" + (secure_ ? "***" : text_) + "'>";
}

}  // namespace ui
