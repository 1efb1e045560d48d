#pragma once

#include <functional>
#include <string>

#include "uikit/Control.h"
#include "uikit/Image.h"
#include "uikit/View.h"

namespace ui {

enum class BarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };
enum class BarButtonSystemItem {
    Done = 0,
    Cancel,
    Edit,
    Save,
    Add,
    FlexibleSpace,
    FixedSpace,
    Compose,
    Reply,
    Action,
    Organize,
    Bookmarks,
    Search,
    Refresh,
    Stop,
    Camera,
    Trash,
    Play,
    Pause,
    Rewind,
    FastForward,
    Undo,
    Redo,
};
enum class BarStyle { Default = 0, Black = 1, BlackTranslucent = 2 };
enum class BarMetrics { Default = 0, Compact = 1, DefaultPrompt = 101, CompactPrompt = 102 };
enum class BarPosition { Any = 0, Bottom = 1, Top = 2, TopAttached = 3 };

// An item of a toolbar or navigation bar: a title or an image (shown as a button by the bar), a
// custom view, a system item, or a flexible or fixed space. A tap runs its action.
class BarButtonItem : public ns::Object {
  public:
    using Action = std::function<void(BarButtonItem* item)>;

    static ns::Ref<BarButtonItem> createWithTitle(const std::string& title, BarButtonItemStyle style,
                                                  Action action = nullptr);
    static ns::Ref<BarButtonItem> createWithImage(ns::Ref<Image> image, BarButtonItemStyle style,
                                                  Action action = nullptr);
    static ns::Ref<BarButtonItem> createWithBarButtonSystemItem(BarButtonSystemItem item, Action action = nullptr);
    static ns::Ref<BarButtonItem> createWithCustomView(ns::Ref<View> view);
    // The action as a member function of a weakly held target.
    template <class T>
    void setTarget(T* target, void (T::*method)(BarButtonItem*)) {
        ns::Weak<T> weak = std::static_pointer_cast<T>(target->shared_from_this());
        action_ = [weak, method](BarButtonItem* item) {
            if (auto t = weak.lock()) ((*t).*method)(item);
        };
    }

    const std::string& title() const { return title_; }
    void setTitle(const std::string& t);
    const ns::Ref<Image>& image() const { return image_; }
    void setImage(ns::Ref<Image> image);
    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle s) { style_ = s; }
    std::optional<BarButtonSystemItem> systemItem() const { return systemItem_; }
    bool isFlexibleSpace() const { return systemItem_ == BarButtonSystemItem::FlexibleSpace; }
    bool isFixedSpace() const { return systemItem_ == BarButtonSystemItem::FixedSpace; }
    // The width of a fixed space, or of the item's button (0: sized to fit).
    double width() const { return width_; }
    void setWidth(double w);
    const ns::Ref<View>& customView() const { return customView_; }
    void setCustomView(ns::Ref<View> view);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on);
    std::optional<Color> tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> c);
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
    void setAccessibilityIdentifier(std::string id) { accessibilityIdentifier_ = std::move(id); }
    void setAction(Action a) { action_ = std::move(a); }
    bool hasAction() const { return static_cast<bool>(action_); }

    // Runs the action (what a tap on the item's view does); nothing while disabled.
    void sendAction();
    // The view that shows the item in its bar: the custom view, or the button the bar made.
    ns::Ref<View> view() const;
    // The bar's button for the item (bars call this; it is made once).
    ns::Ref<View> makeView();
    // Told by the bar when the item's look changes.
    void setOwner(ns::Weak<View> bar) { owner_ = std::move(bar); }

  private:
    void changed();

    std::string title_;
    ns::Ref<Image> image_;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    std::optional<BarButtonSystemItem> systemItem_;
    double width_ = 0;
    ns::Ref<View> customView_;
    bool enabled_ = true;
    std::optional<Color> tint_;
    int tag_ = 0;
    std::string accessibilityIdentifier_;
    Action action_;
    ns::Ref<View> button_;
    ns::Weak<View> owner_;
};

}  // namespace ui
