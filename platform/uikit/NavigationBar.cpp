/*
 * Builds a navigation bar from a background image view, a hairline, a title label and a back
 * button, over a stack of navigation items whose top item decides what is shown. Push, pop and
 * setItems change the stack after detaching the current item views, then mark the bar for layout;
 * layoutSubviews rebuilds the contents from the top item. The appearance setters go through
 * refreshBackground, which sets images and colours on the background and hairline views. The back
 * button pops the top item through a weak reference to the bar.
 */
#include "uikit/NavigationBar.h"

#include <algorithm>

#include "uikit/Toolbar.h"

namespace ui {

ns::Ref<NavigationBar> NavigationBar::create(const cg::Rect& frame) { return make<NavigationBar>(frame); }

void NavigationBar::initWithFrame(const cg::Rect& frame) {
    View::initWithFrame(frame);
    backgroundView_ = ImageView::create();
    hairline_ = ImageView::create();
    titleLabel_ = Label::create();
    titleLabel_->setTextAlignment(TextAlignment::Center);
    backButton_ = Button::buttonWithType(ButtonType::System);
    backButton_->titleLabel()->setFont(Font::systemFontOfSize(17));
    // The weak capture keeps the action stored in the bar's own button from holding the bar alive.
    ns::Weak<NavigationBar> weak = std::static_pointer_cast<NavigationBar>(shared_from_this());
    backButton_->addAction(
        [weak](Control*, Event*) {
            if (auto bar = weak.lock()) bar->popNavigationItem(true);
        },
        ControlEventTouchUpInside, "back");
    // Added in this order, the background lies beneath the hairline and title; the back button is
    // added only by layout, when a back item is shown.
    addSubview(backgroundView_);
    addSubview(hairline_);
    addSubview(titleLabel_);
    refreshBackground();
}

// Runs before the stack changes, because afterwards topItem() would name another item and the old
// top item's title view would be left behind.
void NavigationBar::detachItemViews() {
    for (auto& v : itemViews_) v->removeFromSuperview();
    itemViews_.clear();
    if (auto top = topItem())
        if (top->titleView()) top->titleView()->removeFromSuperview();
    backButton_->removeFromSuperview();
}

// The animated flag is ignored and the delegate is not asked; each new item's owner becomes the
// bar.
void NavigationBar::setItems(std::vector<ns::Ref<NavigationItem>> items, bool) {
    detachItemViews();
    items_ = std::move(items);
    auto self = std::static_pointer_cast<View>(shared_from_this());
    for (auto& item : items_) item->setOwner(self);
    setNeedsLayout();
}

ns::Ref<NavigationItem> NavigationBar::backItem() const {
    // With items [A, B, C] the back item is B; with fewer than two items there is none.
    return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
}

void NavigationBar::pushNavigationItem(ns::Ref<NavigationItem> item, bool) {
    if (!item) return;
    // Keeps a reference to the bar for the rest of the call, across the delegate callbacks.
    auto keep = ns::self(this);
    auto d = delegate_.lock();
    // A refusing delegate leaves the stack untouched; with no delegate the push always goes ahead.
    if (d && !d->navigationBarShouldPushItem(*this, *item)) return;
    detachItemViews();
    item->setOwner(std::static_pointer_cast<View>(shared_from_this()));
    items_.push_back(item);
    setNeedsLayout();
    if (d) d->navigationBarDidPushItem(*this, *item);
}

// Returns the popped item, or nullptr when the stack is empty or the delegate refuses; the last
// item can be popped too.
ns::Ref<NavigationItem> NavigationBar::popNavigationItem(bool) {
    if (items_.empty()) return nullptr;
    auto keep = ns::self(this);
    auto top = items_.back();
    auto d = delegate_.lock();
    if (d && !d->navigationBarShouldPopItem(*this, *top)) return nullptr;
    detachItemViews();
    items_.pop_back();
    setNeedsLayout();
    if (d) d->navigationBarDidPopItem(*this, *top);
    return top;
}

void NavigationBar::setBarStyle(BarStyle s) {
    barStyle_ = s;
    refreshBackground();
}
void NavigationBar::setTranslucent(bool on) {
    translucent_ = on;
    refreshBackground();
}
void NavigationBar::setBarTintColor(std::optional<Color> c) {
    barTint_ = c;
    refreshBackground();
}
void NavigationBar::setBackgroundImage(ns::Ref<Image> image, BarMetrics metrics) {
    // Images are kept per metrics value, but refreshBackground reads only the Default one.
    backgrounds_[static_cast<int>(metrics)] = std::move(image);
    refreshBackground();
}
ns::Ref<Image> NavigationBar::backgroundImageForBarMetrics(BarMetrics metrics) const {
    auto it = backgrounds_.find(static_cast<int>(metrics));
    return it == backgrounds_.end() ? nullptr : it->second;
}
void NavigationBar::setShadowImage(ns::Ref<Image> image) {
    shadowImage_ = std::move(image);
    refreshBackground();
}
void NavigationBar::setTitleTextAttributes(TextAttributes a) {
    titleAttributes_ = std::move(a);
    setNeedsLayout();
}

void NavigationBar::refreshBackground() {
    // Skips calls made before initWithFrame has created the subviews.
    if (!backgroundView_) return;
    auto image = backgroundImageForBarMetrics(BarMetrics::Default);
    backgroundView_->setImage(image);
    if (image) {
        backgroundView_->setBackgroundColor(std::nullopt);
    } else {
        // Any style other than Default counts as dark; without a tint the colour is white 0.1 or
        // 0.97, and translucency scales alpha by 0.9, so an opaque colour ends at alpha 0.9.
        bool dark = barStyle_ != BarStyle::Default;
        Color c = barTint_.value_or(dark ? Color::colorWithWhite(0.1, 1) : Color::colorWithWhite(0.97, 1));
        if (translucent_) c = c.colorWithAlphaComponent(c.alpha() * 0.9);
        backgroundView_->setBackgroundColor(c);
    }
    // A custom background with an empty shadow image shows no hairline.
    hairline_->setImage(shadowImage_);
    // Only a zero-width shadow image hides the hairline; with no shadow image the hairline is
    // drawn as black at alpha 0.3.
    bool noLine = shadowImage_ && shadowImage_->size().width == 0;
    hairline_->setHidden(noLine);
    hairline_->setBackgroundColor(shadowImage_ ? std::nullopt : std::optional<Color>(Color::colorWithWhite(0, 0.3)));
    setNeedsLayout();
}

ns::Ref<Button> NavigationBar::backButton() const {
    // The bar owns the button even when it is detached, so whether it is shown is read from
    // whether the bar is its superview.
    return backButton_->superview().get() == this ? backButton_ : nullptr;
}

// The height is always 44; a width of 0 or less gives the bar's current width.
cg::Size NavigationBar::sizeThatFits(cg::Size size) { return {size.width > 0 ? size.width : bounds().size.width, 44}; }

void NavigationBar::layoutSubviews() {
    View::layoutSubviews();
    cg::Rect b = bounds();
    backgroundView_->setFrame(b);
    // A 0.5-point line starting at the bottom edge (maxY) of the bounds.
    hairline_->setFrame({b.origin.x, b.maxY(), b.size.width, 0.5});
    // Views of items no longer shown leave; shown ones stay (adding again would ask for another
    // layout pass).
    auto previous = std::move(itemViews_);
    itemViews_.clear();
    auto top = topItem();
    bool dark = barStyle_ != BarStyle::Default;
    TextAttributes title = titleAttributes_;
    // Defaults fill only the attributes left unset: a bold 17-point font, and white text on dark
    // styles, black otherwise.
    if (!title.font) title.font = Font::boldSystemFontOfSize(17);
    if (!title.foregroundColor) title.foregroundColor = dark ? Color::whiteColor() : Color::blackColor();
    titleLabel_->setFont(title.font);
    titleLabel_->setTextColor(*title.foregroundColor);
    titleLabel_->setShadowColor(title.shadowColor);
    if (title.shadowOffset) titleLabel_->setShadowOffset(*title.shadowOffset);
    // Removes the previous item views that this pass did not place again, compared by identity; it
    // must run after all placing is done.
    auto dropStale = [&] {
        for (auto& v : previous)
            if (std::find(itemViews_.begin(), itemViews_.end(), v) == itemViews_.end()) v->removeFromSuperview();
    };
    // With no top item, itemViews_ stays empty, so every previous item view is removed.
    if (!top) {
        titleLabel_->setText("");
        backButton_->removeFromSuperview();
        dropStale();
        return;
    }
    auto self = std::static_pointer_cast<View>(shared_from_this());

    // Left: the item's own left items, or the back button (or both when they supplement it).
    double left = b.origin.x + Toolbar::kMargin;
    auto back = backItem();
    // A top item's left items hide the back button unless they supplement it; hidesBackButton
    // always hides it.
    bool showBack =
        back && !top->hidesBackButton() && (top->leftBarButtonItems().empty() || top->leftItemsSupplementBackButton());
    if (showBack) {
        std::string text = back->backBarButtonItem() ? back->backBarButtonItem()->title() : back->title();
        // The back item's own back button title wins, then its title, then "Back".
        if (text.empty()) text = "Back";
        backButton_->setTitle("\xE2\x80\xB9 " + text, ControlStateNormal);
        if (backButton_->superview().get() != this) addSubview(backButton_);
        cg::Size s = backButton_->sizeThatFits({0, 0});
        backButton_->setFrame(
            {left, b.midY() - std::min(b.size.height, 30.0) / 2, s.width, std::min(b.size.height, 30.0)});
        left += s.width + Toolbar::kSpacing;
    } else {
        backButton_->removeFromSuperview();
    }
    // Frames come from layoutBarItems for every item, but an item without a view only takes up its
    // frame; each item's owner becomes the bar.
    auto place = [&](const std::vector<ns::Ref<BarButtonItem>>& items, double x0, double x1) {
        auto frames = layoutBarItems(items, x0, x1, b.midY(), b.size.height);
        for (std::size_t i = 0; i < items.size(); ++i) {
            items[i]->setOwner(self);
            auto v = items[i]->makeView();
            if (!v) continue;
            if (v->superview().get() != this) addSubview(v);
            v->setFrame(frames[i]);
            itemViews_.push_back(v);
        }
        return frames;
    };
    const auto& leftItems = top->leftBarButtonItems();
    if (!leftItems.empty()) {
        auto frames = place(leftItems, left, b.maxX());
        // The left edge moves past the outermost left-item frame plus one spacing.
        for (auto& f : frames) left = std::max(left, f.maxX() + Toolbar::kSpacing);
    }
    // Right items from the right edge inwards, the first one outermost.
    double right = b.maxX() - Toolbar::kMargin;
    // Width: a fixed space's own width; a custom view's bounds width; otherwise the item's width
    // when positive, else the view's fitted width; 0 without a view.
    for (const auto& item : top->rightBarButtonItems()) {
        item->setOwner(self);
        auto v = item->makeView();
        double w = item->isFixedSpace() ? item->width()
                   : v                  ? (item->customView() ? v->bounds().size.width
                                                              : (item->width() > 0 ? item->width() : v->sizeThatFits({0, 0}).width))
                                        : 0;
        if (v) {
            double h = item->customView() ? v->bounds().size.height : std::min(b.size.height, 30.0);
            if (v->superview().get() != this) addSubview(v);
            v->setFrame({right - w, b.midY() - h / 2, w, h});
            itemViews_.push_back(v);
        }
        right -= w + Toolbar::kSpacing;
    }
    right += Toolbar::kSpacing;

    // The title centred on the bar, kept clear of the items.
    if (auto tv = top->titleView()) {
        titleLabel_->setHidden(true);
        if (tv->superview().get() != this) addSubview(tv);
        cg::Size s = tv->bounds().size;
        // Centred, then pushed inside [left, right - width]; max(left, …) keeps the upper limit at
        // or above the lower one. With midX 160 and a width of 100, the centred x is 110; if left
        // is 130, x becomes 130.
        double x = std::clamp(b.midX() - s.width / 2, left, std::max(left, right - s.width));
        tv->setFrame({x, b.midY() - s.height / 2, s.width, s.height});
    } else {
        titleLabel_->setHidden(false);
        titleLabel_->setText(top->title());
        cg::Size s = titleLabel_->sizeThatFits({0, 0});
        // The label narrows to the space between the items, never below zero.
        double w = std::min(s.width, std::max(0.0, right - left));
        double x = std::clamp(b.midX() - w / 2, left, std::max(left, right - w));
        titleLabel_->setFrame({x, b.midY() - s.height / 2, w, s.height});
    }
    dropStale();
}

}  // namespace ui
