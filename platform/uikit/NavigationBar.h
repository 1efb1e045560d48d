#pragma once

#include <map>
#include <vector>

#include "uikit/AttributedString.h"
#include "uikit/Button.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/NavigationItem.h"
#include "uikit/View.h"

namespace ui {

class NavigationBar;

// Asked before and told after the bar's items change. Unanswered questions count as yes.
class NavigationBarDelegate {
  public:
    virtual ~NavigationBarDelegate() = default;
    virtual bool navigationBarShouldPushItem(NavigationBar& bar, NavigationItem& item) { return true; }
    virtual void navigationBarDidPushItem(NavigationBar& bar, NavigationItem& item) {}
    virtual bool navigationBarShouldPopItem(NavigationBar& bar, NavigationItem& item) { return true; }
    virtual void navigationBarDidPopItem(NavigationBar& bar, NavigationItem& item) {}
};

// The bar at the top of a navigation stack, 44 points high: the top item's title (or title view)
// centred, its left items (or a back button to the item below) and its right items. The back
// button pops the top item. Its first subviews are the background and the hairline along its
// bottom edge.
class NavigationBar : public View {
  public:
    static ns::Ref<NavigationBar> create(const cg::Rect& frame = cg::RectZero);
    void initWithFrame(const cg::Rect& frame) override;

    const std::vector<ns::Ref<NavigationItem>>& items() const { return items_; }
    void setItems(std::vector<ns::Ref<NavigationItem>> items, bool animated = false);
    ns::Ref<NavigationItem> topItem() const { return items_.empty() ? nullptr : items_.back(); }
    ns::Ref<NavigationItem> backItem() const;
    void pushNavigationItem(ns::Ref<NavigationItem> item, bool animated = false);
    ns::Ref<NavigationItem> popNavigationItem(bool animated = false);
    ns::Weak<NavigationBarDelegate> delegate() const { return delegate_; }
    void setDelegate(ns::Weak<NavigationBarDelegate> d) { delegate_ = std::move(d); }

    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle s);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool on);
    std::optional<Color> barTintColor() const { return barTint_; }
    void setBarTintColor(std::optional<Color> c);
    void setBackgroundImage(ns::Ref<Image> image, BarMetrics metrics);
    ns::Ref<Image> backgroundImageForBarMetrics(BarMetrics metrics) const;
    const ns::Ref<Image>& shadowImage() const { return shadowImage_; }
    void setShadowImage(ns::Ref<Image> image);
    // Font and colour of the title (bold 17-point system font, black or white by the style).
    const TextAttributes& titleTextAttributes() const { return titleAttributes_; }
    void setTitleTextAttributes(TextAttributes a);

    // The back button shown now (nullptr when none).
    ns::Ref<Button> backButton() const;
    const ns::Ref<Label>& titleLabel() const { return titleLabel_; }

    // The given width (the bar's own when zero) and 44 points.
    cg::Size sizeThatFits(cg::Size size) override;
    void layoutSubviews() override;

  private:
    void refreshBackground();
    void detachItemViews();

    std::vector<ns::Ref<NavigationItem>> items_;
    ns::Weak<NavigationBarDelegate> delegate_;
    BarStyle barStyle_ = BarStyle::Default;
    bool translucent_ = true;
    std::optional<Color> barTint_;
    std::map<int, ns::Ref<Image>> backgrounds_;
    ns::Ref<Image> shadowImage_;
    TextAttributes titleAttributes_;
    ns::Ref<ImageView> backgroundView_;
    ns::Ref<ImageView> hairline_;
    ns::Ref<Label> titleLabel_;
    ns::Ref<Button> backButton_;
    std::vector<ns::Ref<View>> itemViews_;
};

}  // namespace ui
