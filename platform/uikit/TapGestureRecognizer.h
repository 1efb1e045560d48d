/*
 * Declares a discrete tap recognizer that only stores how many taps and how many fingers it needs,
 * one of each by default; create() registers the action only when one is given.
 */
#pragma once

#include "uikit/GestureRecognizer.h"

namespace ui {

// A discrete tap: a number of taps with a number of fingers.
class TapGestureRecognizer : public GestureRecognizer {
  public:
    static ns::Ref<TapGestureRecognizer> create(Action action = nullptr) {
        auto r = ns::make<TapGestureRecognizer>();
        if (action) r->addAction(std::move(action));
        return r;
    }
    std::size_t numberOfTapsRequired() const { return taps_; }
    void setNumberOfTapsRequired(std::size_t n) { taps_ = n; }
    std::size_t numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(std::size_t n) { touchesRequired_ = n; }
    bool isDiscrete() const override { return true; }

  private:
    std::size_t taps_ = 1;
    std::size_t touchesRequired_ = 1;
};

}  // namespace ui
