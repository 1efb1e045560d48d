#pragma once

#include "foundation/Object.h"
#include "graphics/Geometry.h"

namespace ui {

// The on-screen keyboard: it slides in when a text field or text view begins editing and out when
// editing ends without another one taking over, posting "UIKeyboardWillShowNotification",
// "UIKeyboardDidShowNotification", "UIKeyboardWillHideNotification" and
// "UIKeyboardDidHideNotification" with the frame, duration and curve keys.
class Keyboard : public ns::Object {
  public:
    // Starts watching the editing notifications (idempotent; the shared application does it).
    static void install();
    static ns::Ref<Keyboard> shared();

    bool isVisible() const { return visible_; }
    // The keyboard's frame on screen when shown (in the screen's current orientation).
    static cg::Rect shownFrame();
    static constexpr double kAnimationDuration = 0.25;
    static constexpr int kAnimationCurve = 7;

  private:
    void editingBegan();
    void editingEnded();
    void post(const char* name, cg::Rect begin, cg::Rect end);

    bool visible_ = false;
    bool hidePending_ = false;
};

}  // namespace ui
