#pragma once

#include <string>
#include <vector>

#include "uikit/BarButtonItem.h"
#include "uikit/View.h"

namespace ui {

// What a navigation bar shows for one level: a title or title view, items on the left and right,
// and the back item the next level shows to come back here.
class NavigationItem : public ns::Object {
  public:
    static ns::Ref<NavigationItem> create(const std::string& title = {});

    const std::string& title() const { return title_; }
    void setTitle(const std::string& t);
    const ns::Ref<View>& titleView() const { return titleView_; }
    void setTitleView(ns::Ref<View> v);
    const std::string& prompt() const { return prompt_; }
    void setPrompt(const std::string& p);
    // The first left and right items.
    ns::Ref<BarButtonItem> leftBarButtonItem() const;
    void setLeftBarButtonItem(ns::Ref<BarButtonItem> item, bool animated = false);
    ns::Ref<BarButtonItem> rightBarButtonItem() const;
    void setRightBarButtonItem(ns::Ref<BarButtonItem> item, bool animated = false);
    const std::vector<ns::Ref<BarButtonItem>>& leftBarButtonItems() const { return left_; }
    void setLeftBarButtonItems(std::vector<ns::Ref<BarButtonItem>> items, bool animated = false);
    const std::vector<ns::Ref<BarButtonItem>>& rightBarButtonItems() const { return right_; }
    void setRightBarButtonItems(std::vector<ns::Ref<BarButtonItem>> items, bool animated = false);
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool on, bool animated = false);
    // Shown by the next level's back button in place of this item's title.
    const ns::Ref<BarButtonItem>& backBarButtonItem() const { return backItem_; }
    void setBackBarButtonItem(ns::Ref<BarButtonItem> item);
    bool leftItemsSupplementBackButton() const { return supplementBack_; }
    void setLeftItemsSupplementBackButton(bool on);

    // The bar showing the item, told when it changes.
    void setOwner(ns::Weak<View> bar) { owner_ = std::move(bar); }

  private:
    void changed();

    std::string title_;
    ns::Ref<View> titleView_;
    std::string prompt_;
    std::vector<ns::Ref<BarButtonItem>> left_, right_;
    bool hidesBackButton_ = false;
    ns::Ref<BarButtonItem> backItem_;
    bool supplementBack_ = false;
    ns::Weak<View> owner_;
};

}  // namespace ui
