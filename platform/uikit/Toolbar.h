#pragma once

#include <map>
#include <vector>

#include "uikit/BarButtonItem.h"
#include "uikit/ImageView.h"
#include "uikit/View.h"

namespace ui {

// A bar of items laid out from the left: fixed spaces keep their width, flexible spaces share
// what is left, custom views keep their size and the bar makes a button for every other item.
// Its first subviews are the background and the hairline along its top edge.
class Toolbar : public View {
  public:
    static ns::Ref<Toolbar> create(const cg::Rect& frame = cg::RectZero);
    void initWithFrame(const cg::Rect& frame) override;

    const std::vector<ns::Ref<BarButtonItem>>& items() const { return items_; }
    virtual void setItems(std::vector<ns::Ref<BarButtonItem>> items, bool animated = false);
    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle s);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool on);
    std::optional<Color> barTintColor() const { return barTint_; }
    void setBarTintColor(std::optional<Color> c);
    void setBackgroundImage(ns::Ref<Image> image, BarPosition position, BarMetrics metrics);
    ns::Ref<Image> backgroundImageForToolbarPosition(BarPosition position, BarMetrics metrics) const;
    void setShadowImage(ns::Ref<Image> image, BarPosition position);
    ns::Ref<Image> shadowImageForToolbarPosition(BarPosition position) const;

    // The bar's width and 44 points.
    cg::Size sizeThatFits(cg::Size size) override { return {bounds().size.width, 44}; }
    void layoutSubviews() override;

    // The horizontal margin at each end and the gap between items.
    static constexpr double kMargin = 8;
    static constexpr double kSpacing = 8;

  protected:
    void refreshBackground();

  private:
    std::vector<ns::Ref<BarButtonItem>> items_;
    std::vector<ns::Ref<View>> shown_;
    BarStyle barStyle_ = BarStyle::Default;
    bool translucent_ = true;
    std::optional<Color> barTint_;
    std::map<int, ns::Ref<Image>> backgrounds_;
    std::map<int, ns::Ref<Image>> shadows_;
    ns::Ref<ImageView> backgroundView_;
    ns::Ref<ImageView> hairline_;
};

// Lays bar items out in a row between two x positions; returns the frames in order (an empty
// frame for spaces). Shared by toolbars and navigation bars.
std::vector<cg::Rect> layoutBarItems(const std::vector<ns::Ref<BarButtonItem>>& items, double x0, double x1,
                                     double midY, double height);

}  // namespace ui
