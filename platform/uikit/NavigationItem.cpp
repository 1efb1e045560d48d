/*
 * Holds what a navigation bar shows for one level. Every setter stores its value and then calls
 * changed, which asks the owning bar, held weakly, to lay out again. When no bar owns the item, or
 * the bar is gone, the change is only stored. Setters that replace a title view or bar button
 * items first detach the old views from their superviews, so they do not linger in the bar.
 */
#include "uikit/NavigationItem.h"

namespace ui {

ns::Ref<NavigationItem> NavigationItem::create(const std::string& title) {
    auto item = ns::make<NavigationItem>();
    item->title_ = title;
    return item;
}

// The owner is locked on each change, so an item that outlives its bar just stores values.
void NavigationItem::changed() {
    if (auto bar = owner_.lock()) bar->setNeedsLayout();
}

void NavigationItem::setTitle(const std::string& t) {
    title_ = t;
    changed();
}
void NavigationItem::setTitleView(ns::Ref<View> v) {
    // The old title view is detached before it is replaced.
    if (titleView_) titleView_->removeFromSuperview();
    titleView_ = std::move(v);
    changed();
}
void NavigationItem::setPrompt(const std::string& p) {
    prompt_ = p;
    changed();
}
// For an empty list this returns null. Otherwise it returns the first of several items.
ns::Ref<BarButtonItem> NavigationItem::leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }
ns::Ref<BarButtonItem> NavigationItem::rightBarButtonItem() const { return right_.empty() ? nullptr : right_.front(); }
void NavigationItem::setLeftBarButtonItem(ns::Ref<BarButtonItem> item, bool animated) {
    // A null item clears the list instead of storing a null entry.
    setLeftBarButtonItems(item ? std::vector<ns::Ref<BarButtonItem>>{item} : std::vector<ns::Ref<BarButtonItem>>{},
                          animated);
}
void NavigationItem::setRightBarButtonItem(ns::Ref<BarButtonItem> item, bool animated) {
    setRightBarButtonItems(item ? std::vector<ns::Ref<BarButtonItem>>{item} : std::vector<ns::Ref<BarButtonItem>>{},
                           animated);
}
void NavigationItem::setLeftBarButtonItems(std::vector<ns::Ref<BarButtonItem>> items, bool) {
    // Old items' views are taken out before the list changes, because once it changes they can no
    // longer be reached.
    for (auto& old : left_)
        if (auto v = old->view()) v->removeFromSuperview();
    left_ = std::move(items);
    changed();
}
void NavigationItem::setRightBarButtonItems(std::vector<ns::Ref<BarButtonItem>> items, bool) {
    for (auto& old : right_)
        if (auto v = old->view()) v->removeFromSuperview();
    right_ = std::move(items);
    changed();
}
void NavigationItem::setHidesBackButton(bool on, bool) {
    hidesBackButton_ = on;
    changed();
}
void NavigationItem::setBackBarButtonItem(ns::Ref<BarButtonItem> item) {
    backItem_ = std::move(item);
    changed();
}
void NavigationItem::setLeftItemsSupplementBackButton(bool on) {
    supplementBack_ = on;
    changed();
}

}  // namespace ui
