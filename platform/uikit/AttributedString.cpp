/*
 * Keeps text as UTF-8 with attribute spans indexed in UTF-16 units, ordered by start. Editing
 * methods clip the range to the length, split spans at both ends with splitAt so the range falls
 * on span boundaries, change whole spans, then normalize to drop empty spans and merge touching
 * neighbours with equal attributes. runs turns span bounds into byte offsets, and measuring and
 * drawing hand the string to TextLayout with options built from the drawing flags.
 */
#include "uikit/AttributedString.h"

#include <algorithm>

#include "foundation/Text.h"
#include "uikit/Graphics.h"
#include "uikit/TextLayout.h"

namespace ui {

// Only attributes that the other set has overwrite; unset ones keep the current value, so merging
// just a blue foreground into a run with a font and red keeps the font and makes it blue.
void TextAttributes::merge(const TextAttributes& o) {
    if (o.font) font = o.font;
    if (o.foregroundColor) foregroundColor = o.foregroundColor;
    if (o.backgroundColor) backgroundColor = o.backgroundColor;
    if (o.paragraphStyle) paragraphStyle = o.paragraphStyle;
    if (o.kern) kern = o.kern;
    if (o.underlineStyle) underlineStyle = o.underlineStyle;
    if (o.shadowColor) shadowColor = o.shadowColor;
    if (o.shadowOffset) shadowOffset = o.shadowOffset;
}

bool TextAttributes::empty() const {
    return !font && !foregroundColor && !backgroundColor && !paragraphStyle && !kern && !underlineStyle &&
           !shadowColor && !shadowOffset;
}

namespace {
// Fonts compare by value, and two missing fonts count as equal; the rest compare as optionals, so
// set and unset differ.
bool sameAttributes(const TextAttributes& a, const TextAttributes& b) {
    bool fontSame = (!a.font && !b.font) || (a.font && b.font && *a.font == *b.font);
    return fontSame && a.foregroundColor == b.foregroundColor && a.backgroundColor == b.backgroundColor &&
           a.paragraphStyle == b.paragraphStyle && a.kern == b.kern && a.underlineStyle == b.underlineStyle &&
           a.shadowColor == b.shadowColor && a.shadowOffset == b.shadowOffset;
}
}  // namespace

// Empty text gets no span, so attributes passed with an empty string are dropped.
AttributedString::AttributedString(std::string text, TextAttributes attributes) : text_(std::move(text)) {
    std::size_t n = length();
    if (n > 0) spans_.push_back({0, n, std::move(attributes)});
}

ns::Ref<AttributedString> AttributedString::create(std::string text, TextAttributes attributes) {
    return ns::make<AttributedString>(std::move(text), std::move(attributes));
}

std::size_t AttributedString::length() const { return ns::utf16Length(text_); }

// Linear scan; an index in no span (at or past the end, or in empty text) yields empty attributes
// and a zero-length effective range at the index.
TextAttributes AttributedString::attributesAtIndex(std::size_t index, Range* effective) const {
    for (const auto& s : spans_) {
        if (index >= s.start && index < s.end) {
            if (effective) *effective = {s.start, s.end - s.start};
            return s.attributes;
        }
    }
    if (effective) *effective = {index, 0};
    return {};
}

// Splits only a span strictly containing the index, into two spans with copied attributes: [0, 10)
// split at 4 becomes [0, 4) and [4, 10); an index on a boundary or past the end changes nothing.
void AttributedString::splitAt(std::size_t index) {
    for (std::size_t i = 0; i < spans_.size(); ++i) {
        Span& s = spans_[i];
        if (index > s.start && index < s.end) {
            Span tail{index, s.end, s.attributes};
            s.end = index;
            spans_.insert(spans_.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
            return;
        }
    }
}

// Merging only checks the previous output span, so it relies on spans_ being sorted by start.
void AttributedString::normalize() {
    std::vector<Span> out;
    for (auto& s : spans_) {
        if (s.end <= s.start) continue;
        if (!out.empty() && out.back().end == s.start && sameAttributes(out.back().attributes, s.attributes))
            out.back().end = s.end;
        else
            out.push_back(s);
    }
    spans_ = std::move(out);
}

void AttributedString::addAttributes(const TextAttributes& attributes, Range range) {
    std::size_t n = length();
    // Clipping example: with length 5, range {3, 10} gives from 3 and to 5; a range starting at or
    // past the end returns with no change.
    std::size_t from = std::min(range.location, n), to = std::min(range.location + range.length, n);
    if (from >= to) return;
    // After both splits every span lies wholly inside or wholly outside [from, to), so the loop
    // touches exactly the range.
    splitAt(from);
    splitAt(to);
    for (auto& s : spans_)
        if (s.start >= from && s.end <= to) s.attributes.merge(attributes);
    normalize();
}

void AttributedString::setAttributes(const TextAttributes& attributes, Range range) {
    std::size_t n = length();
    std::size_t from = std::min(range.location, n), to = std::min(range.location + range.length, n);
    if (from >= to) return;
    splitAt(from);
    splitAt(to);
    for (auto& s : spans_)
        if (s.start >= from && s.end <= to) s.attributes = attributes;
    normalize();
}

void AttributedString::appendAttributedString(const AttributedString& other) {
    std::size_t offset = length();
    text_ += other.text_;
    for (auto s : other.spans_) {
        // The other string's spans are shifted by this string's old length; normalize then merges
        // the two spans at the join when their attributes match.
        s.start += offset;
        s.end += offset;
        spans_.push_back(s);
    }
    normalize();
}

void AttributedString::replaceCharactersInRange(Range range, const std::string& text) {
    std::size_t n = length();
    std::size_t from = std::min(range.location, n), to = std::min(range.location + range.length, n);
    std::size_t added = ns::utf16Length(text);
    // The new text takes the attributes of the first replaced character (or of the one before).
    TextAttributes inherited = attributesAtIndex(from < n ? from : (from > 0 ? from - 1 : 0));
    // Byte offsets come from the text before the replacement, matching the UTF-16 indices from and
    // to.
    std::size_t b0 = ns::utf16IndexToByteOffset(text_, from), b1 = ns::utf16IndexToByteOffset(text_, to);
    text_.replace(b0, b1 - b0, text);
    // The splits use old indices, since spans_ still describes the old text.
    splitAt(from);
    splitAt(to);
    std::vector<Span> out;
    // Spans inside the replaced range are dropped and later ones shifted: replacing {0, 5} of
    // "hello world" with "hi" moves [5, 11) to [2, 8).
    for (auto s : spans_) {
        if (s.end <= from) {
            out.push_back(s);
        } else if (s.start >= to) {
            s.start = s.start - (to - from) + added;
            s.end = s.end - (to - from) + added;
            out.push_back(s);
        }
    }
    // The inserted text gets one span with the inherited attributes, appended last, so the sort
    // restores start order; a deletion adds nothing.
    if (added > 0) out.push_back({from, from + added, inherited});
    std::sort(out.begin(), out.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    spans_ = std::move(out);
    normalize();
}

ns::Ref<AttributedString> AttributedString::copy() const { return ns::make<AttributedString>(*this); }

std::vector<AttributedString::Run> AttributedString::runs() const {
    std::vector<Run> out;
    for (const auto& s : spans_)
        out.push_back(
            {ns::utf16IndexToByteOffset(text_, s.start), ns::utf16IndexToByteOffset(text_, s.end), s.attributes});
    return out;
}

cg::Rect AttributedString::boundingRectWithSize(cg::Size size, unsigned options) const {
    detail::TextLayout::Options o;
    // Without the line-fragment flag the text is measured as a single line; heights that are zero,
    // negative or at least half of FloatMax set no limit, and the box always starts at the origin.
    if (options & StringDrawingUsesLineFragmentOrigin) {
        o.width = size.width;
        if (size.height > 0 && size.height < cg::FloatMax / 2) o.maxHeight = size.height;
        if (options & StringDrawingTruncatesLastVisibleLine) o.lineBreakMode = LineBreakMode::TruncatingTail;
    } else {
        o.singleLine = true;
    }
    detail::TextLayout layout(*this, o);
    return {0, 0, layout.size().width, layout.size().height};
}

// Options 0 means a single-line measurement.
cg::Size AttributedString::size() const { return boundingRectWithSize({0, 0}, 0).size; }

void AttributedString::drawInRect(const cg::Rect& rect) const {
    drawWithRect(rect, StringDrawingUsesLineFragmentOrigin);
}

// Without a current context nothing is drawn; a height of zero or less sets no limit.
void AttributedString::drawWithRect(const cg::Rect& rect, unsigned options) const {
    cg::Context* ctx = GraphicsGetCurrentContext();
    if (!ctx) return;
    detail::TextLayout::Options o;
    o.width = rect.size.width;
    if (rect.size.height > 0) o.maxHeight = rect.size.height;
    if (!(options & StringDrawingUsesLineFragmentOrigin)) o.singleLine = true;
    detail::TextLayout layout(*this, o);
    layout.draw(*ctx, rect.origin);
}

bool AttributedString::operator==(const AttributedString& o) const {
    // Equal only with the same text and identical span bounds and attributes, which normalized
    // spans make comparable.
    if (text_ != o.text_ || spans_.size() != o.spans_.size()) return false;
    for (std::size_t i = 0; i < spans_.size(); ++i)
        if (spans_[i].start != o.spans_[i].start || spans_[i].end != o.spans_[i].end ||
            !sameAttributes(spans_[i].attributes, o.spans_[i].attributes))
            return false;
    return true;
}

}  // namespace ui
