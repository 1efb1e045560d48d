/*
 * Implements a multi-line text view whose content is either a plain string or an attributed
 * string, laid out with TextLayout at the bounds' width less the insets. Editing lasts from
 * becomeFirstResponder to resignFirstResponder. Each of these asks the weak delegate first, then
 * updates editing_, tells the delegate and posts a notification. Every text change goes through
 * replaceRange, which works in UTF-16 indices, converts them to UTF-8 byte offsets and drops any
 * attributed text.
 */
#include "uikit/TextView.h"

#include <algorithm>
#include <cmath>

#include "foundation/NotificationCenter.h"
#include "foundation/Text.h"
#include "uikit/Graphics.h"
#include "uikit/TextLayout.h"

namespace ui {

ns::Ref<TextView> TextView::create(const cg::Rect& frame) { return make<TextView>(frame); }

void TextView::initWithFrame(const cg::Rect& frame) {
    font_ = Font::systemFontOfSize(12);
    View::initWithFrame(frame);
    setBackgroundColor(Color::whiteColor());
    setClipsToBounds(true);
    // Redraw content mode makes a bounds change call drawRect again, so the text rewraps.
    setContentMode(ViewContentMode::Redraw);
}

void TextView::setText(const std::string& text) {
    text_ = text;
    // Clearing the attributed text makes displayed() use the plain string.
    attributedText_.reset();
    setNeedsDisplay();
}
void TextView::setAttributedText(ns::Ref<AttributedString> text) {
    attributedText_ = std::move(text);
    // text_ mirrors the attributed string so text(), emptiness checks and editing see its
    // characters.
    text_ = attributedText_ ? attributedText_->string() : std::string();
    setNeedsDisplay();
}
void TextView::setFont(ns::Ref<Font> font) {
    // Null restores the 12-point system font, so font_ stays non-null for the lineHeight() calls
    // below.
    font_ = font ? std::move(font) : Font::systemFontOfSize(12);
    setNeedsDisplay();
}
void TextView::setTextColor(const Color& c) {
    textColor_ = c;
    setNeedsDisplay();
}
void TextView::setTextAlignment(TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}
void TextView::setEditable(bool on) {
    editable_ = on;
    // Turning editing off ends an active edit, though the delegate can still refuse to end it.
    if (!on && isFirstResponder()) resignFirstResponder();
}
void TextView::setTextContainerInset(cg::EdgeInsets e) {
    inset_ = e;
    setNeedsDisplay();
}

bool TextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    // Holds a strong reference across the delegate callbacks and passes it with the notification.
    auto keep = ns::self(this);
    auto d = delegate_.lock();
    if (d && !d->textViewShouldBeginEditing(*this)) return false;
    if (!View::becomeFirstResponder()) return false;
    editing_ = true;
    if (d) d->textViewDidBeginEditing(*this);
    ns::NotificationCenter::defaultCenter().post("UITextViewTextDidBeginEditingNotification", ns::Value(keep));
    return true;
}

bool TextView::resignFirstResponder() {
    // Without an active edit there is nothing to ask the delegate; the base resign is used as is.
    if (!editing_) return View::resignFirstResponder();
    auto keep = ns::self(this);
    auto d = delegate_.lock();
    if (d && !d->textViewShouldEndEditing(*this)) return false;
    if (!View::resignFirstResponder()) return false;
    editing_ = false;
    if (d) d->textViewDidEndEditing(*this);
    ns::NotificationCenter::defaultCenter().post("UITextViewTextDidEndEditingNotification", ns::Value(keep));
    return true;
}

bool TextView::replaceRange(Range range, const std::string& text) {
    if (!editing_) return false;
    std::size_t n = ns::utf16Length(text_);
    range.location = std::min(range.location, n);
    // Clamps the range into the text: for a 5-unit text, {3, 10} becomes {3, 2}, and a start past
    // the end becomes an empty range at the end.
    range.length = std::min(range.length, n - range.location);
    auto keep = ns::self(this);
    auto d = delegate_.lock();
    if (d && !d->textViewShouldChangeTextInRangeReplacementText(*this, range, text)) return false;
    // Offsets are converted only after the delegate agrees, and both come from the text before it
    // changes.
    std::size_t b0 = ns::utf16IndexToByteOffset(text_, range.location);
    std::size_t b1 = ns::utf16IndexToByteOffset(text_, range.location + range.length);
    text_.replace(b0, b1 - b0, text);
    // Any edit drops the attributed text, so its styling is lost.
    attributedText_.reset();
    setNeedsDisplay();
    if (d) d->textViewDidChange(*this);
    ns::NotificationCenter::defaultCenter().post("UITextViewTextDidChangeNotification", ns::Value(keep));
    return true;
}

bool TextView::insertText(const std::string& text) { return replaceRange({ns::utf16Length(text_), 0}, text); }

bool TextView::deleteBackward() {
    std::size_t n = ns::utf16Length(text_);
    if (n == 0) return false;
    std::size_t from = n - 1;
    // When the last UTF-16 unit alone yields an empty substring, the deletion starts one unit
    // earlier, so two units go at once.
    if (from > 0 && ns::utf16Substring(text_, from, 1).empty()) from -= 1;
    return replaceRange({from, n - from}, "");
}

AttributedString TextView::displayed() const {
    if (attributedText_) return *attributedText_;
    return AttributedString(text_);
}

cg::Size TextView::contentSize() {
    cg::Rect b = bounds();
    detail::TextLayout::Options o;
    o.defaultFont = font_;
    o.width = b.size.width - inset_.left - inset_.right;
    // No line limit is set, so the height covers every wrapped line.
    double h = detail::TextLayout(displayed(), o).size().height;
    // Empty text still measures one line of the font.
    if (text_.empty()) h = font_->lineHeight();
    // Subtracting 1e-9 before ceil keeps rounding noise from adding a point: 40.0000000001 gives
    // 40, not 41.
    return {b.size.width, std::ceil(h + inset_.top + inset_.bottom - 1e-9)};
}

cg::Size TextView::sizeThatFits(cg::Size size) {
    detail::TextLayout::Options o;
    o.defaultFont = font_;
    // A width of 0 or less means the view's current width.
    o.width = (size.width > 0 ? size.width : bounds().size.width) - inset_.left - inset_.right;
    double h = text_.empty() ? font_->lineHeight() : detail::TextLayout(displayed(), o).size().height;
    return {size.width > 0 ? size.width : bounds().size.width, std::ceil(h + inset_.top + inset_.bottom - 1e-9)};
}

void TextView::drawRect(const cg::Rect&) {
    cg::Context* ctx = GraphicsGetCurrentContext();
    // Empty text draws nothing here; only the view's background shows.
    if (!ctx || text_.empty()) return;
    cg::Rect r = cg::EdgeInsetsInsetRect(bounds(), inset_);
    detail::TextLayout::Options o;
    o.defaultFont = font_;
    o.defaultColor = textColor_;
    o.width = r.size.width;
    o.alignment = alignment_;
    detail::TextLayout(displayed(), o).draw(*ctx, r.origin);
}

std::string TextView::describe() const {
    return "<TextView frame = " + cg::StringFromRect(frame()) + "; text = '" + text_ + "'>";
}

}  // namespace ui
