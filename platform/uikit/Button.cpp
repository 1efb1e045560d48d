/*
 * Implements a button whose per-state titles, colours and images live in maps keyed by a
 * control-state mask and are resolved by a fallback lookup. Every per-state setter, a state change
 * and a tint change call refresh. refresh copies the values for state() into three subviews
 * (background image view, image view, title label) and then asks for layout. layoutSubviews places
 * the background over the bounds and the image and title inside the content rectangle through the
 * virtual rect methods. Both rect methods measure the image and the title the same way, so the two
 * parts line up side by side.
 */
#include "uikit/Button.h"

#include <algorithm>
#include <cmath>

namespace ui {

// type_ must be set before initWithFrame, which picks the title font from it: 15 points for
// System, 18 otherwise. The four small types start at 22×22, and the others start with a zero
// frame.
ns::Ref<Button> Button::buttonWithType(ButtonType type) {
    auto b = ns::make<Button>();
    b->type_ = type;
    b->initWithFrame(cg::RectZero);
    if (type == ButtonType::ContactAdd || type == ButtonType::InfoLight || type == ButtonType::InfoDark ||
        type == ButtonType::DetailDisclosure)
        b->setFrame({0, 0, 22, 22});
    return b;
}

// The type stays at its default, Custom.
ns::Ref<Button> Button::create(const cg::Rect& frame) { return make<Button>(frame); }

// The subviews are added as background, then image, then title, so the title is drawn on top. The
// closing refresh fills them from the maps, which may already hold values if setters ran before
// this call.
void Button::initWithFrame(const cg::Rect& frame) {
    Control::initWithFrame(frame);
    backgroundView_ = ImageView::create();
    imageView_ = ImageView::create();
    imageView_->setContentMode(ViewContentMode::Center);
    titleLabel_ = Label::create();
    titleLabel_->setFont(Font::systemFontOfSize(type_ == ButtonType::System ? 15 : 18));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setLineBreakMode(LineBreakMode::TruncatingMiddle);
    addSubview(backgroundView_);
    addSubview(imageView_);
    addSubview(titleLabel_);
    refresh();
}

// Resolves a state by trying, in order: the exact mask; Disabled alone if the Disabled bit is set;
// Selected|Highlighted if both bits are set; Selected; Highlighted; and finally Normal. For
// example, Selected|Highlighted|Disabled with entries only for Selected and Normal resolves to the
// Selected entry. Any stored entry counts as found, even one holding nullopt or null, and it stops
// the fallback.
template <class V>
std::optional<V> Button::lookup(const std::map<unsigned, V>& values, unsigned state) {
    auto find = [&](unsigned s) -> std::optional<V> {
        auto it = values.find(s);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
    if (auto v = find(state)) return v;
    if ((state & ControlStateDisabled))
        if (auto v = find(ControlStateDisabled)) return v;
    if ((state & ControlStateSelected) && (state & ControlStateHighlighted))
        if (auto v = find(ControlStateSelected | ControlStateHighlighted)) return v;
    if (state & ControlStateSelected)
        if (auto v = find(ControlStateSelected)) return v;
    if (state & ControlStateHighlighted)
        if (auto v = find(ControlStateHighlighted)) return v;
    return find(ControlStateNormal);
}

// Storing nullopt is different from having no entry. It hides the normal title in that state
// instead of falling back to it.
void Button::setTitle(std::optional<std::string> title, unsigned state) {
    titles_[state] = std::move(title);
    refresh();
}
// The lookup returns an optional of an optional, and this collapses the two levels. A missing
// entry and a stored nullopt both come out as nullopt.
std::optional<std::string> Button::titleForState(unsigned state) const {
    auto v = lookup(titles_, state);
    return v ? *v : std::nullopt;
}
void Button::setAttributedTitle(ns::Ref<AttributedString> title, unsigned state) {
    attributedTitles_[state] = std::move(title);
    refresh();
}
ns::Ref<AttributedString> Button::attributedTitleForState(unsigned state) const {
    auto v = lookup(attributedTitles_, state);
    return v ? *v : nullptr;
}
void Button::setTitleColor(std::optional<Color> color, unsigned state) {
    titleColors_[state] = color;
    refresh();
}
std::optional<Color> Button::titleColorForState(unsigned state) const {
    auto v = lookup(titleColors_, state);
    return v ? *v : std::nullopt;
}
void Button::setTitleShadowColor(std::optional<Color> color, unsigned state) {
    shadowColors_[state] = color;
    refresh();
}
std::optional<Color> Button::titleShadowColorForState(unsigned state) const {
    auto v = lookup(shadowColors_, state);
    return v ? *v : std::nullopt;
}
void Button::setImage(ns::Ref<Image> image, unsigned state) {
    images_[state] = std::move(image);
    refresh();
}
ns::Ref<Image> Button::imageForState(unsigned state) const {
    auto v = lookup(images_, state);
    return v ? *v : nullptr;
}
void Button::setBackgroundImage(ns::Ref<Image> image, unsigned state) {
    backgrounds_[state] = std::move(image);
    refresh();
}
ns::Ref<Image> Button::backgroundImageForState(unsigned state) const {
    auto v = lookup(backgrounds_, state);
    return v ? *v : nullptr;
}

// An explicit colour for the resolved state wins. Otherwise a System button uses its tint: grey
// (white 0.5, alpha 0.6) when disabled, which is checked before highlight, and the tint at 20% of
// its own alpha when highlighted. A tint with alpha 1 becomes 0.2. Every other type uses white.
Color Button::currentTitleColor() const {
    if (auto c = titleColorForState(state())) return *c;
    // System buttons take the tint; custom ones are white.
    if (type_ == ButtonType::System) {
        Color tint = tintColor();
        if (!isEnabled()) return Color::colorWithWhite(0.5, 0.6);
        return isHighlighted() ? tint.colorWithAlphaComponent(tint.alpha() * 0.2) : tint;
    }
    return Color::whiteColor();
}

void Button::setContentEdgeInsets(cg::EdgeInsets e) {
    contentInsets_ = e;
    setNeedsLayout();
}
void Button::setTitleEdgeInsets(cg::EdgeInsets e) {
    titleInsets_ = e;
    setNeedsLayout();
}
void Button::setImageEdgeInsets(cg::EdgeInsets e) {
    imageInsets_ = e;
    setNeedsLayout();
}

// Setters that run before initWithFrame only store their values, because the label does not exist
// yet. An attributed title takes priority over the plain one.
void Button::refresh() {
    if (!titleLabel_) return;
    unsigned s = state();
    if (auto attributed = attributedTitleForState(s)) {
        titleLabel_->setAttributedText(attributed);
    } else {
        titleLabel_->setText(titleForState(s).value_or(""));
    }
    titleLabel_->setTextColor(currentTitleColor());
    titleLabel_->setShadowColor(titleShadowColorForState(s));
    auto image = currentImage();
    imageView_->setImage(image);
    // The image is dimmed to 0.5 only when the button is disabled, adjustsImageWhenDisabled is on,
    // and no entry was stored for the exact Disabled state. Any such entry counts, even a null
    // one.
    imageView_->setAlpha(
        image && !isEnabled() && adjustsImageWhenDisabled_ && !images_.count(ControlStateDisabled) ? 0.5 : 1);
    backgroundView_->setImage(currentBackgroundImage());
    setNeedsLayout();
}

void Button::stateDidChange() {
    Control::stateDidChange();
    refresh();
}

void Button::tintColorDidChange() { refresh(); }

// A maxWidth of 0 or less means the width is unbounded: 0 is passed to sizeThatFits. A positive
// maxWidth caps the width that is returned. An empty label text gives a zero size.
cg::Size Button::titleSize(double maxWidth) {
    if (titleLabel_->text().empty()) return {0, 0};
    cg::Size s = titleLabel_->sizeThatFits({maxWidth > 0 ? maxWidth : 0, 0});
    if (maxWidth > 0) s.width = std::min(s.width, maxWidth);
    return s;
}

cg::Rect Button::contentRectForBounds(const cg::Rect& bounds) {
    return cg::EdgeInsetsInsetRect(bounds, contentInsets_);
}

namespace {
// Fill places the content like Left. Any other value centres it, so with x 10, width 100 and total
// 40 the result is 10 + 30 = 40.
double alignX(ControlContentHorizontalAlignment a, const cg::Rect& avail, double total) {
    switch (a) {
        case ControlContentHorizontalAlignment::Left:
        case ControlContentHorizontalAlignment::Fill:
            return avail.origin.x;
        case ControlContentHorizontalAlignment::Right:
            return avail.maxX() - total;
        default:
            return avail.origin.x + (avail.size.width - total) / 2;
    }
}
// Fill places the content like Top, and any other value centres it vertically.
double alignY(ControlContentVerticalAlignment a, const cg::Rect& avail, double h) {
    switch (a) {
        case ControlContentVerticalAlignment::Top:
        case ControlContentVerticalAlignment::Fill:
            return avail.origin.y;
        case ControlContentVerticalAlignment::Bottom:
            return avail.maxY() - h;
        default:
            return avail.origin.y + (avail.size.height - h) / 2;
    }
}
}  // namespace

// The image size is clipped to the rectangle left after the image insets. The title is measured in
// the title rectangle's width minus the image width, so the horizontal alignment positions the
// image plus title as one block. Without an image, the result is an empty rectangle at the centre
// of the content. Vertical Fill stretches only the image height.
cg::Rect Button::imageRectForContentRect(const cg::Rect& content) {
    auto image = currentImage();
    if (!image) return {content.midX(), content.midY(), 0, 0};
    cg::Rect avail = cg::EdgeInsetsInsetRect(content, imageInsets_);
    cg::Size is = image->size();
    is.width = std::min(is.width, std::max(0.0, avail.size.width));
    is.height = std::min(is.height, std::max(0.0, avail.size.height));
    cg::Size ts = titleSize(std::max(0.0, cg::EdgeInsetsInsetRect(content, titleInsets_).size.width - is.width));
    double x = alignX(contentHorizontalAlignment(), avail, is.width + ts.width);
    double y = alignY(contentVerticalAlignment(), avail, is.height);
    if (contentVerticalAlignment() == ControlContentVerticalAlignment::Fill) is.height = avail.size.height;
    return {x, y, is.width, is.height};
}

// The title starts where the image block ends. For example, with content at x 0, width 100, no
// insets, a 20-wide image, a 30-wide title and centring, the block of 50 starts at 25, so the
// image is at 25 and the title at 45. Right alignment pins the title to the right edge by itself.
// Horizontal Fill stretches the title to the right edge.
cg::Rect Button::titleRectForContentRect(const cg::Rect& content) {
    auto image = currentImage();
    double iw = 0;
    if (image)
        iw = std::min(image->size().width, std::max(0.0, cg::EdgeInsetsInsetRect(content, imageInsets_).size.width));
    cg::Rect avail = cg::EdgeInsetsInsetRect(content, titleInsets_);
    cg::Size ts = titleSize(std::max(0.0, avail.size.width - iw));
    if (ts.width == 0 && ts.height == 0) return {avail.midX(), avail.midY(), 0, 0};
    ts.height = std::min(ts.height, std::max(0.0, avail.size.height));
    double x;
    if (contentHorizontalAlignment() == ControlContentHorizontalAlignment::Right)
        x = avail.maxX() - ts.width;
    else
        x = alignX(contentHorizontalAlignment(), avail, iw + ts.width) + iw;
    if (contentHorizontalAlignment() == ControlContentHorizontalAlignment::Fill) ts.width = avail.maxX() - x;
    double y = alignY(contentVerticalAlignment(), avail, ts.height);
    return {x, y, ts.width, ts.height};
}

// The proposed size is ignored. The width is the image plus the title plus the content insets, and
// the height is the taller of the two plus the insets. A System button with a title is at least 30
// high, and a background image sets a minimum size in both directions.
cg::Size Button::sizeThatFits(cg::Size) {
    auto image = currentImage();
    cg::Size is = image ? image->size() : cg::SizeZero;
    cg::Size ts = titleSize(0);
    cg::Size bg = currentBackgroundImage() ? currentBackgroundImage()->size() : cg::SizeZero;
    double w = is.width + ts.width + contentInsets_.left + contentInsets_.right;
    double h = std::max(is.height, ts.height) + contentInsets_.top + contentInsets_.bottom;
    if (type_ == ButtonType::System && ts.height > 0) h = std::max(h, 30.0);
    return {std::max(w, bg.width), std::max(h, bg.height)};
}

void Button::layoutSubviews() {
    Control::layoutSubviews();
    cg::Rect b = bounds();
    // The background covers backgroundRectForBounds, and the image and title are placed inside the
    // content rectangle, which is the bounds less the content insets.
    backgroundView_->setFrame(backgroundRectForBounds(b));
    cg::Rect content = contentRectForBounds(b);
    imageView_->setFrame(imageRectForContentRect(content));
    titleLabel_->setFrame(titleRectForContentRect(content));
    // The parts stay in order above any subviews the screen adds.
    if (subviews().size() > 3) {
        // Only the background view is moved, to index 0. The image view and the title label keep
        // their current places among the subviews.
        sendSubviewToBack(backgroundView_);
    }
}

// Shows the plain title for the current state, and never the attributed one.
std::string Button::describe() const {
    return "<Button frame = " + cg::StringFromRect(frame()) + "; title = '" + titleForState(state()).value_or("") +
           "'>";
}

}  // namespace ui
