#pragma once

#include "uikit/CollectionReusableView.h"

namespace ui {

// A collection view's item: a content view, backgrounds for the normal and selected looks, and
// the selected and highlighted states.
class CollectionViewCell : public CollectionReusableView {
  public:
    void initWithFrame(const cg::Rect& frame) override;
    const ns::Ref<View>& contentView() const { return contentView_; }
    const ns::Ref<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(ns::Ref<View> view);
    const ns::Ref<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(ns::Ref<View> view);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool on);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool on);
    void prepareForReuse() override;
    void layoutSubviews() override;
    std::string describe() const override;

  private:
    void showSelectedLook();
    ns::Ref<View> contentView_, backgroundView_, selectedBackgroundView_;
    bool selected_ = false, highlighted_ = false;
};

}  // namespace ui
