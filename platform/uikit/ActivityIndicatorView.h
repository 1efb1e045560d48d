#pragma once

#include "uikit/View.h"

namespace ui {

enum class ActivityIndicatorViewStyle { WhiteLarge = 0, White = 1, Gray = 2 };

// A spinner: twelve spokes, hidden while stopped unless told otherwise. Headless, it does not
// turn; isAnimating() tells whether it would.
class ActivityIndicatorView : public View {
  public:
    // Sized for the style: 37 x 37 points large, 20 x 20 otherwise.
    static ns::Ref<ActivityIndicatorView> create(ActivityIndicatorViewStyle style);
    static ns::Ref<ActivityIndicatorView> create(const cg::Rect& frame);
    void initWithFrame(const cg::Rect& frame) override;

    ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
    void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle s);
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool on);
    // The spokes' colour (by the style when not set).
    Color color() const;
    void setColor(std::optional<Color> c);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    cg::Size sizeThatFits(cg::Size size) override;
    void drawRect(const cg::Rect& rect) override;

  private:
    ActivityIndicatorViewStyle style_ = ActivityIndicatorViewStyle::White;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
    std::optional<Color> color_;
};

}  // namespace ui
