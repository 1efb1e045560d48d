/*
 * Lays out a toolbar's items and keeps its background and hairline in step with its style
 * settings. setItems creates the item views and adds them as subviews. layoutSubviews asks
 * layoutBarItems for frames between the margins and applies them only to views still inside this
 * toolbar. Background and shadow images are stored in maps keyed by position (and metrics), and
 * lookups fall back to the Any position. refreshBackground reads only the Any entries, falling
 * back to colours when no image is set.
 */
#include "uikit/Toolbar.h"

#include <algorithm>

namespace ui {

namespace {
// Packs position and metrics into one map key: position 2 with metrics 1 gives 2001.
int key(BarPosition p, BarMetrics m) { return static_cast<int>(p) * 1000 + static_cast<int>(m); }
}  // namespace

std::vector<cg::Rect> layoutBarItems(const std::vector<ns::Ref<BarButtonItem>>& items, double x0, double x1,
                                     double midY, double height) {
    // The first pass fixes each item's width; flexible spaces count as 0 and are shared out later.
    std::vector<double> widths;
    int flexible = 0;
    double used = 0;
    for (const auto& item : items) {
        double w = 0;
        if (item->isFlexibleSpace()) {
            ++flexible;
        } else if (item->isFixedSpace()) {
            w = item->width();
        } else if (auto v = item->makeView()) {
            // Custom views keep their current width; other items use their own width when
            // positive, otherwise the button's fitting width.
            w = item->customView() ? v->bounds().size.width
                                   : (item->width() > 0 ? item->width() : v->sizeThatFits({0, 0}).width);
        }
        widths.push_back(w);
        used += w;
    }
    // Spaces themselves take no gap; items do.
    int gaps = 0;
    // A gap is counted only between two neighbours that are both not flexible: for A, flexible, B,
    // C only the B to C gap counts.
    for (std::size_t i = 1; i < items.size(); ++i)
        if (!items[i]->isFlexibleSpace() && !items[i - 1]->isFlexibleSpace()) ++gaps;
    used += gaps * Toolbar::kSpacing;
    // Floored at 0, so flexible spaces collapse rather than go negative when items overflow.
    double extra = std::max(0.0, (x1 - x0) - used);
    std::vector<cg::Rect> frames;
    double x = x0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        if (i > 0 && !item->isFlexibleSpace() && !items[i - 1]->isFlexibleSpace()) x += Toolbar::kSpacing;
        // The division happens only for a flexible item, so flexible is at least 1 here: 300
        // points of space, 100 used and two flexible spaces give 100 each.
        double w = item->isFlexibleSpace() ? extra / flexible : widths[i];
        double h = 0;
        // Custom views keep their height; other items take the bar height up to 30 points, centred
        // on midY.
        if (auto v = item->view()) h = item->customView() ? v->bounds().size.height : std::min(height, 30.0);
        // Spaces get a zero-height frame on the centre line.
        frames.push_back(item->isFlexibleSpace() || item->isFixedSpace() ? cg::Rect{x, midY, w, 0}
                                                                         : cg::Rect{x, midY - h / 2, w, h});
        x += w;
    }
    return frames;
}

ns::Ref<Toolbar> Toolbar::create(const cg::Rect& frame) { return make<Toolbar>(frame); }

void Toolbar::initWithFrame(const cg::Rect& frame) {
    View::initWithFrame(frame);
    backgroundView_ = ImageView::create();
    hairline_ = ImageView::create();
    addSubview(backgroundView_);
    addSubview(hairline_);
    refreshBackground();
}

void Toolbar::setItems(std::vector<ns::Ref<BarButtonItem>> items, bool) {
    // Removes only the views made for the previous items.
    for (auto& v : shown_) v->removeFromSuperview();
    shown_.clear();
    items_ = std::move(items);
    // shared_from_this requires the toolbar to be owned by a shared pointer.
    auto self = std::static_pointer_cast<View>(shared_from_this());
    for (auto& item : items_) {
        item->setOwner(self);
        if (auto v = item->makeView()) {
            addSubview(v);
            shown_.push_back(v);
        }
    }
    setNeedsLayout();
}

void Toolbar::setBarStyle(BarStyle s) {
    barStyle_ = s;
    refreshBackground();
}
void Toolbar::setTranslucent(bool on) {
    translucent_ = on;
    refreshBackground();
}
void Toolbar::setBarTintColor(std::optional<Color> c) {
    barTint_ = c;
    refreshBackground();
}
void Toolbar::setBackgroundImage(ns::Ref<Image> image, BarPosition position, BarMetrics metrics) {
    backgrounds_[key(position, metrics)] = std::move(image);
    refreshBackground();
}
ns::Ref<Image> Toolbar::backgroundImageForToolbarPosition(BarPosition position, BarMetrics metrics) const {
    auto it = backgrounds_.find(key(position, metrics));
    if (it == backgrounds_.end()) it = backgrounds_.find(key(BarPosition::Any, metrics));
    return it == backgrounds_.end() ? nullptr : it->second;
}
void Toolbar::setShadowImage(ns::Ref<Image> image, BarPosition position) {
    shadows_[static_cast<int>(position)] = std::move(image);
    refreshBackground();
}
ns::Ref<Image> Toolbar::shadowImageForToolbarPosition(BarPosition position) const {
    auto it = shadows_.find(static_cast<int>(position));
    if (it == shadows_.end()) it = shadows_.find(static_cast<int>(BarPosition::Any));
    return it == shadows_.end() ? nullptr : it->second;
}

void Toolbar::refreshBackground() {
    // Setters can run before initWithFrame creates the background view, so this returns until it
    // exists.
    if (!backgroundView_) return;
    // Only the Any position with Default metrics is read; images stored under other keys are not
    // shown here.
    auto image = backgroundImageForToolbarPosition(BarPosition::Any, BarMetrics::Default);
    backgroundView_->setImage(image);
    if (image) {
        backgroundView_->setBackgroundColor(std::nullopt);
    } else {
        bool dark = barStyle_ != BarStyle::Default;
        // The bar tint wins; without it, any style other than Default gets near-black and Default
        // gets near-white.
        Color c = barTint_.value_or(dark ? Color::colorWithWhite(0.1, 1) : Color::colorWithWhite(0.97, 1));
        // Translucency scales the alpha by 0.9, so an opaque colour becomes 0.9.
        if (translucent_) c = c.colorWithAlphaComponent(c.alpha() * 0.9);
        backgroundView_->setBackgroundColor(c);
    }
    auto shadow = shadowImageForToolbarPosition(BarPosition::Any);
    hairline_->setImage(shadow);
    // Without a shadow image the hairline is black at 30% alpha.
    hairline_->setBackgroundColor(shadow ? std::nullopt : std::optional<Color>(Color::colorWithWhite(0, 0.3)));
    setNeedsLayout();
}

void Toolbar::layoutSubviews() {
    View::layoutSubviews();
    cg::Rect b = bounds();
    backgroundView_->setFrame(b);
    // The hairline sits half a point above the top edge, outside the bounds.
    hairline_->setFrame({b.origin.x, b.origin.y - 0.5, b.size.width, 0.5});
    auto frames = layoutBarItems(items_, b.origin.x + kMargin, b.maxX() - kMargin, b.midY(), b.size.height);
    // Frames line up with items by index; a view moved to another superview keeps its frame.
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (auto v = items_[i]->view())
            if (v->superview().get() == this) v->setFrame(frames[i]);
}

}  // namespace ui
