/*
 * Declares the swipe direction bit flags and a discrete gesture recognizer that holds the allowed
 * directions and the required number of touches. These start at right only and one touch.
 */
#pragma once

#include "uikit/GestureRecognizer.h"

namespace ui {

// Directions of a swipe (bit values of the platform).
enum SwipeGestureRecognizerDirection : unsigned {
    // Each direction is its own bit, so several can be allowed at once by OR-ing them into
    // setDirection; Left | Right gives 3.
    SwipeGestureRecognizerDirectionRight = 1 << 0,
    SwipeGestureRecognizerDirectionLeft = 1 << 1,
    SwipeGestureRecognizerDirectionUp = 1 << 2,
    SwipeGestureRecognizerDirectionDown = 1 << 3,
};

// A discrete swipe in one of the allowed directions.
class SwipeGestureRecognizer : public GestureRecognizer {
  public:
    static ns::Ref<SwipeGestureRecognizer> create(Action action = nullptr) {
        auto r = ns::make<SwipeGestureRecognizer>();
        if (action) r->addAction(std::move(action));
        return r;
    }
    unsigned direction() const { return direction_; }
    void setDirection(unsigned d) { direction_ = d; }
    std::size_t numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(std::size_t n) { touchesRequired_ = n; }
    bool isDiscrete() const override { return true; }

  private:
    unsigned direction_ = SwipeGestureRecognizerDirectionRight;
    std::size_t touchesRequired_ = 1;
};

}  // namespace ui
