/*
 * Builds bar items from a title, an image, a system item or a custom view, and keeps the button
 * that makeView creates in step with the item. Each setter stores its value and calls changed,
 * which copies title, image, enabled state and tint into the button if one exists and asks the
 * owning bar, if it is still alive, to lay out again. makeView creates the button once and wires
 * its touch-up-inside to sendAction through a weak reference. Space items get no view, and a
 * custom view is returned as it is.
 */
#include "uikit/BarButtonItem.h"

#include "uikit/Button.h"

namespace ui {

namespace {
// Maps a system item to the title its button shows. The two space items, and any value outside the
// enum, fall to the default and get an empty title.
const char* systemTitle(BarButtonSystemItem item) {
    switch (item) {
        case BarButtonSystemItem::Done:
            return "Done";
        case BarButtonSystemItem::Cancel:
            return "Cancel";
        case BarButtonSystemItem::Edit:
            return "Edit";
        case BarButtonSystemItem::Save:
            return "Save";
        case BarButtonSystemItem::Add:
            return "+";
        case BarButtonSystemItem::Compose:
            return "Compose";
        case BarButtonSystemItem::Reply:
            return "Reply";
        case BarButtonSystemItem::Action:
            return "Share";
        case BarButtonSystemItem::Organize:
            return "Organize";
        case BarButtonSystemItem::Bookmarks:
            return "Bookmarks";
        case BarButtonSystemItem::Search:
            return "Search";
        case BarButtonSystemItem::Refresh:
            return "Refresh";
        case BarButtonSystemItem::Stop:
            return "Stop";
        case BarButtonSystemItem::Camera:
            return "Camera";
        case BarButtonSystemItem::Trash:
            return "Trash";
        case BarButtonSystemItem::Play:
            return "Play";
        case BarButtonSystemItem::Pause:
            return "Pause";
        case BarButtonSystemItem::Rewind:
            return "Rewind";
        case BarButtonSystemItem::FastForward:
            return "Forward";
        case BarButtonSystemItem::Undo:
            return "Undo";
        case BarButtonSystemItem::Redo:
            return "Redo";
        default:
            return "";
    }
}
}  // namespace

// The image stays empty, so changed shows this title on the button.
ns::Ref<BarButtonItem> BarButtonItem::createWithTitle(const std::string& title, BarButtonItemStyle style,
                                                      Action action) {
    auto item = ns::make<BarButtonItem>();
    item->title_ = title;
    item->style_ = style;
    item->action_ = std::move(action);
    return item;
}

ns::Ref<BarButtonItem> BarButtonItem::createWithImage(ns::Ref<Image> image, BarButtonItemStyle style, Action action) {
    auto item = ns::make<BarButtonItem>();
    item->image_ = std::move(image);
    item->style_ = style;
    item->action_ = std::move(action);
    return item;
}

// systemItem_ is set only here, so isFlexibleSpace and isFixedSpace can be true only for items
// made by this factory. Only Done gets the Done style, which makeView turns into a bold font.
ns::Ref<BarButtonItem> BarButtonItem::createWithBarButtonSystemItem(BarButtonSystemItem system, Action action) {
    auto item = ns::make<BarButtonItem>();
    item->systemItem_ = system;
    item->title_ = systemTitle(system);
    item->style_ = system == BarButtonSystemItem::Done ? BarButtonItemStyle::Done : BarButtonItemStyle::Plain;
    item->action_ = std::move(action);
    return item;
}

// The item gets no action. Taps go to the custom view itself, and sendAction returns at once
// because action_ is empty.
ns::Ref<BarButtonItem> BarButtonItem::createWithCustomView(ns::Ref<View> view) {
    auto item = ns::make<BarButtonItem>();
    item->customView_ = std::move(view);
    return item;
}

// Before makeView there is no button, so only the bar's relayout happens. An image wins over the
// title: the normal-state title is stored as nullopt, so the button shows an empty label next to
// the image.
void BarButtonItem::changed() {
    if (button_) {
        auto b = std::static_pointer_cast<Button>(button_);
        b->setTitle(image_ ? std::nullopt : std::optional<std::string>(title_), ControlStateNormal);
        b->setImage(image_, ControlStateNormal);
        b->setEnabled(enabled_);
        b->setTintColor(tint_);
    }
    if (auto bar = owner_.lock()) bar->setNeedsLayout();
}

void BarButtonItem::setTitle(const std::string& t) {
    title_ = t;
    changed();
}
void BarButtonItem::setImage(ns::Ref<Image> image) {
    image_ = std::move(image);
    changed();
}
// changed does not push the width into the button. It only asks the bar to lay out again.
void BarButtonItem::setWidth(double w) {
    width_ = w;
    changed();
}
// The old custom view is taken out of its superview before it is replaced. The new one is not
// added to any view here.
void BarButtonItem::setCustomView(ns::Ref<View> view) {
    if (customView_) customView_->removeFromSuperview();
    customView_ = std::move(view);
    changed();
}
void BarButtonItem::setEnabled(bool on) {
    enabled_ = on;
    // Only a custom view that is a Control takes the enabled state. Other views keep theirs.
    if (customView_)
        if (auto c = std::dynamic_pointer_cast<Control>(customView_)) c->setEnabled(on);
    changed();
}
void BarButtonItem::setTintColor(std::optional<Color> c) {
    tint_ = c;
    changed();
}

// keep holds a strong reference so the item outlives its action even if the action drops the last
// other reference. The action is copied so it may call setAction on this item without destroying
// the function that is running. The item must be owned through ns::Ref for shared_from_this to
// work.
void BarButtonItem::sendAction() {
    if (!enabled_ || !action_) return;
    auto keep = std::static_pointer_cast<BarButtonItem>(shared_from_this());
    auto fn = action_;
    fn(this);
}

// Null for space items, and for a plain item until the bar has called makeView.
ns::Ref<View> BarButtonItem::view() const { return customView_ ? customView_ : button_; }

ns::Ref<View> BarButtonItem::makeView() {
    if (customView_) return customView_;
    if (isFlexibleSpace() || isFixedSpace()) return nullptr;
    if (!button_) {
        auto b = Button::buttonWithType(ButtonType::System);
        // The button's handler holds only a weak reference, so the item, which owns the button, is
        // not kept alive by it. Once the item is gone, a tap does nothing.
        ns::Weak<BarButtonItem> weak = std::static_pointer_cast<BarButtonItem>(shared_from_this());
        b->addAction(
            [weak](Control*, Event*) {
                if (auto item = weak.lock()) item->sendAction();
            },
            ControlEventTouchUpInside);
        if (style_ == BarButtonItemStyle::Done)
            b->titleLabel()->setFont(Font::boldSystemFontOfSize(17));
        else
            b->titleLabel()->setFont(Font::systemFontOfSize(17));
        // The identifier is copied only when the button is made, so a later
        // setAccessibilityIdentifier does not reach the button.
        b->setAccessibilityIdentifier(accessibilityIdentifier_);
        button_ = b;
        // Called after button_ is set, so the new button takes the current title, image, enabled
        // state and tint.
        changed();
    }
    return button_;
}

}  // namespace ui
