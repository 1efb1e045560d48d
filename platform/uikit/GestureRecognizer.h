#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "graphics/Geometry.h"

namespace ui {

class GestureRecognizer;
class View;

// The platform's states; a discrete gesture (a tap, a swipe) goes from possible straight to
// recognized (= ended).
enum class GestureRecognizerState { Possible = 0, Began = 1, Changed = 2, Ended = 3, Cancelled = 4, Failed = 5 };
inline constexpr GestureRecognizerState GestureRecognizerStateRecognized = GestureRecognizerState::Ended;

// Asked whether a recogniser may start and whether it may work together with another.
// Unanswered: yes, no and yes.
class GestureRecognizerDelegate {
  public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) { return true; }
    virtual bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer& recognizer,
                                                                                     GestureRecognizer& other) {
        return false;
    }
    // `location` is in the recogniser's view.
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer& recognizer, cg::Point location) { return true; }
};

// Turns touches on its view into a gesture and sends its target-actions as its state changes
// (began, changed, ended or recognized, cancelled). There is no touch screen here: the driver
// (or a test) says where the finger is and which state the gesture reaches, and arbitration among
// the recognisers of the touched views runs as on the platform: should-receive and should-begin,
// require-to-fail, and simultaneous recognition.
class GestureRecognizer : public ns::Object {
  public:
    using Action = std::function<void(GestureRecognizer& recognizer)>;

    // The action as a member function of a weakly held target (with or without the recogniser).
    template <class T, class G>
    void addTarget(T* target, void (T::*method)(G*)) {
        ns::Weak<T> weak = std::static_pointer_cast<T>(target->shared_from_this());
        addAction(
            [weak, method](GestureRecognizer& r) {
                if (auto t = weak.lock()) ((*t).*method)(dynamic_cast<G*>(&r));
            },
            static_cast<const void*>(target));
    }
    template <class T>
    void addTarget(T* target, void (T::*method)()) {
        ns::Weak<T> weak = std::static_pointer_cast<T>(target->shared_from_this());
        addAction(
            [weak, method](GestureRecognizer&) {
                if (auto t = weak.lock()) ((*t).*method)();
            },
            static_cast<const void*>(target));
    }
    // An action; `owner` identifies it for removeTarget.
    void addAction(Action action, const void* owner = nullptr);
    // Removes the actions of the target (nullptr: all of them).
    void removeTarget(const void* owner);

    ns::Ref<View> view() const { return view_.lock(); }
    GestureRecognizerState state() const { return state_; }
    // Sets the state and sends the actions for began, changed, ended and cancelled.
    void setState(GestureRecognizerState state);
    bool isEnabled() const { return enabled_; }
    // Turning a recogniser off in the middle of a gesture cancels it.
    void setEnabled(bool on);
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool on) { cancelsTouchesInView_ = on; }
    bool delaysTouchesBegan() const { return delaysTouchesBegan_; }
    void setDelaysTouchesBegan(bool on) { delaysTouchesBegan_ = on; }
    bool delaysTouchesEnded() const { return delaysTouchesEnded_; }
    void setDelaysTouchesEnded(bool on) { delaysTouchesEnded_ = on; }
    ns::Weak<GestureRecognizerDelegate> delegate() const { return delegate_; }
    void setDelegate(ns::Weak<GestureRecognizerDelegate> d) { delegate_ = std::move(d); }
    // This recogniser waits for `other` to fail (it does not recognize while `other` does).
    void requireGestureRecognizerToFail(const ns::Ref<GestureRecognizer>& other);
    const std::vector<ns::Weak<GestureRecognizer>>& failureRequirements() const { return mustFail_; }

    // Where the touch is, in `view`'s coordinates (the window's for nullptr).
    cg::Point locationInView(const View* view) const;
    cg::Point locationInView(const ns::Ref<View>& view) const { return locationInView(view.get()); }
    std::size_t numberOfTouches() const { return touches_; }
    // The touch's location in the window, as the driver sets it.
    void setLocationInWindow(cg::Point p) { location_ = p; }
    void setNumberOfTouches(std::size_t n) { touches_ = n; }

    // Whether the recogniser may begin now: enabled, its delegate agrees to the touch and to
    // beginning, and the subclass's own test.
    bool canBegin();
    // Whether the two may recognize together (either delegate says so).
    bool canRecognizeSimultaneouslyWith(GestureRecognizer& other);
    // Back to possible without actions (after a gesture ended, failed or was cancelled).
    virtual void reset();

    // What kind of finger movement the recogniser looks for (the driver matches on it).
    virtual bool isDiscrete() const { return false; }
    std::string describe() const override;

    // Picks, among recognisers of the touched views (deepest view first), those that recognize a
    // gesture: each that may begin and whose required-to-fail recognisers are not among the
    // winners, the first one and every later one that may recognize with all winners so far.
    static std::vector<ns::Ref<GestureRecognizer>> arbitrate(const std::vector<ns::Ref<GestureRecognizer>>& candidates);

  protected:
    virtual bool shouldBeginGesture() { return true; }

  private:
    friend class View;
    struct Entry {
        Action action;
        const void* owner;
    };
    ns::Weak<View> view_;
    GestureRecognizerState state_ = GestureRecognizerState::Possible;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    bool delaysTouchesBegan_ = false;
    bool delaysTouchesEnded_ = true;
    ns::Weak<GestureRecognizerDelegate> delegate_;
    std::vector<ns::Weak<GestureRecognizer>> mustFail_;
    std::vector<Entry> actions_;
    cg::Point location_;
    std::size_t touches_ = 1;
};

}  // namespace ui
