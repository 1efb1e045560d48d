#pragma once

#include "uikit/Control.h"

namespace ui {

// An on/off switch, 51 x 31 points. A tap flips it and sends value-changed.
class Switch : public Control {
  public:
    static ns::Ref<Switch> create(const cg::Rect& frame = cg::RectZero);
    void initWithFrame(const cg::Rect& frame) override;

    bool isOn() const { return on_; }
    // No event is sent.
    void setOn(bool on, bool animated = false);
    std::optional<Color> onTintColor() const { return onTint_; }
    void setOnTintColor(std::optional<Color> c);
    std::optional<Color> thumbTintColor() const { return thumbTint_; }
    void setThumbTintColor(std::optional<Color> c);

    void endTracking(cg::Point point, Event* event) override;
    cg::Size sizeThatFits(cg::Size size) override { return {51, 31}; }
    void drawRect(const cg::Rect& rect) override;

  private:
    bool on_ = false;
    std::optional<Color> onTint_, thumbTint_;
};

}  // namespace ui
