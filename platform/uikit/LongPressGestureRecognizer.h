#pragma once

#include "uikit/GestureRecognizer.h"

namespace ui {

// A finger held still: begins after the minimum press duration, changes as it moves within the
// allowable movement, ends when lifted.
class LongPressGestureRecognizer : public GestureRecognizer {
  public:
    static ns::Ref<LongPressGestureRecognizer> create(Action action = nullptr) {
        auto r = ns::make<LongPressGestureRecognizer>();
        if (action) r->addAction(std::move(action));
        return r;
    }
    double minimumPressDuration() const { return minimumPressDuration_; }
    void setMinimumPressDuration(double s) { minimumPressDuration_ = s; }
    double allowableMovement() const { return allowableMovement_; }
    void setAllowableMovement(double points) { allowableMovement_ = points; }
    std::size_t numberOfTapsRequired() const { return taps_; }
    void setNumberOfTapsRequired(std::size_t n) { taps_ = n; }
    std::size_t numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(std::size_t n) { touchesRequired_ = n; }

  private:
    double minimumPressDuration_ = 0.5;
    double allowableMovement_ = 10;
    std::size_t taps_ = 0;
    std::size_t touchesRequired_ = 1;
};

}  // namespace ui
