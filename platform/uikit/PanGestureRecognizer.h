#pragma once

#include "uikit/GestureRecognizer.h"

namespace ui {

// A finger dragged: began, changed as it moves, ended when lifted; the translation since the
// start and the velocity (points per second) in a view's coordinates.
class PanGestureRecognizer : public GestureRecognizer {
  public:
    static ns::Ref<PanGestureRecognizer> create(Action action = nullptr) {
        auto r = ns::make<PanGestureRecognizer>();
        if (action) r->addAction(std::move(action));
        return r;
    }
    // The translation and velocity are kept in window coordinates; a view's rotation and scale
    // are not applied (views here turn only for drawing).
    cg::Point translationInView(const View* view) const { return translation_; }
    cg::Point translationInView(const ns::Ref<View>& view) const { return translation_; }
    void setTranslation(cg::Point t, const View* view = nullptr) { translation_ = t; }
    void setTranslation(cg::Point t, const ns::Ref<View>& view) { translation_ = t; }
    cg::Point velocityInView(const View* view) const { return velocity_; }
    cg::Point velocityInView(const ns::Ref<View>& view) const { return velocity_; }
    // The driver's side: the finger's velocity now.
    void setVelocity(cg::Point v) { velocity_ = v; }
    std::size_t minimumNumberOfTouches() const { return minTouches_; }
    void setMinimumNumberOfTouches(std::size_t n) { minTouches_ = n; }
    std::size_t maximumNumberOfTouches() const { return maxTouches_; }
    void setMaximumNumberOfTouches(std::size_t n) { maxTouches_ = n; }
    void reset() override {
        GestureRecognizer::reset();
        translation_ = velocity_ = cg::PointZero;
    }

  private:
    cg::Point translation_;
    cg::Point velocity_;
    std::size_t minTouches_ = 1;
    std::size_t maxTouches_ = 1000;
};

}  // namespace ui
