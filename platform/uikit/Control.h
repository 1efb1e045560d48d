#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "uikit/View.h"

namespace ui {

// Control states (bit values of the platform).
enum ControlState : unsigned {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1 << 0,
    ControlStateDisabled = 1 << 1,
    ControlStateSelected = 1 << 2,
};

// Control events (bit values of the platform).
enum ControlEvents : unsigned {
    ControlEventTouchDown = 1 << 0,
    ControlEventTouchDownRepeat = 1 << 1,
    ControlEventTouchDragInside = 1 << 2,
    ControlEventTouchDragOutside = 1 << 3,
    ControlEventTouchDragEnter = 1 << 4,
    ControlEventTouchDragExit = 1 << 5,
    ControlEventTouchUpInside = 1 << 6,
    ControlEventTouchUpOutside = 1 << 7,
    ControlEventTouchCancel = 1 << 8,
    ControlEventValueChanged = 1 << 12,
    ControlEventEditingDidBegin = 1 << 16,
    ControlEventEditingChanged = 1 << 17,
    ControlEventEditingDidEnd = 1 << 18,
    ControlEventEditingDidEndOnExit = 1 << 19,
    ControlEventAllTouchEvents = 0x00000fff,
    ControlEventAllEditingEvents = 0x000f0000,
    ControlEventAllEvents = 0xffffffff,
};

enum class ControlContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ControlContentVerticalAlignment { Center, Top, Bottom, Fill };

// The key that names a member-function action (its bytes), so that one target-action can be
// removed again.
template <class M>
std::string actionKey(M method) {
    std::string key(sizeof(M), '\0');
    std::memcpy(key.data(), &method, sizeof(M));
    return key;
}

// A view that turns touches into events (touch down, up inside or outside, value changed,
// editing events) sent to target-actions, with enabled, selected and highlighted states.
// Targets are held weakly: an action whose target is gone does not run.
class Control : public View {
  public:
    using Action = std::function<void(Control* sender, Event* event)>;

    static ns::Ref<Control> create(const cg::Rect& frame = cg::RectZero);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool on);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool on);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool on);
    unsigned state() const;
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }
    ControlContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    void setContentHorizontalAlignment(ControlContentHorizontalAlignment a);
    ControlContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
    void setContentVerticalAlignment(ControlContentVerticalAlignment a);

    // A named action of a target (the name identifies it for removal).
    void addTarget(ns::Weak<ns::Object> target, const std::string& action, Action fn, unsigned events);
    // A member function of the target, taking the sender (any control class) or nothing.
    template <class T, class S>
    void addTarget(T* target, void (T::*method)(S*), unsigned events) {
        ns::Weak<T> weak = std::static_pointer_cast<T>(target->shared_from_this());
        addTarget(
            weak, actionKey(method),
            [weak, method](Control* sender, Event*) {
                if (auto t = weak.lock()) ((*t).*method)(dynamic_cast<S*>(sender));
            },
            events);
    }
    template <class T>
    void addTarget(T* target, void (T::*method)(), unsigned events) {
        ns::Weak<T> weak = std::static_pointer_cast<T>(target->shared_from_this());
        addTarget(
            weak, actionKey(method),
            [weak, method](Control*, Event*) {
                if (auto t = weak.lock()) ((*t).*method)();
            },
            events);
    }
    // An action without a target (it always runs).
    void addAction(Action fn, unsigned events, const std::string& name = {});
    // Removes the target's action for the events; a null target stands for every target and an
    // empty action for every action.
    void removeTarget(const ns::Object* target, const std::string& action, unsigned events);
    template <class T, class M>
    void removeTarget(T* target, M method, unsigned events) {
        removeTarget(static_cast<const ns::Object*>(target), actionKey(method), events);
    }
    // Every event some action is registered for.
    unsigned allControlEvents() const;
    std::size_t actionCount(unsigned events) const;
    // Runs the actions registered for any of the events, in the order they were added.
    void sendActionsForControlEvents(unsigned events, Event* event = nullptr);

    // Touch tracking, in the control's coordinates (the touch delivery calls these; the tap
    // helpers below drive them as a finger would).
    virtual bool beginTracking(cg::Point point, Event* event) { return true; }
    virtual bool continueTracking(cg::Point point, Event* event) { return true; }
    virtual void endTracking(cg::Point point, Event* event) {}
    virtual void cancelTracking(Event* event) {}
    void touchBegan(cg::Point point, Event* event = nullptr);
    void touchMoved(cg::Point point, Event* event = nullptr);
    void touchEnded(cg::Point point, Event* event = nullptr);
    void touchCancelled(Event* event = nullptr);
    // A tap in the middle of the control (nothing when it is disabled).
    void simulateTap();

    // Reacts to a state change (redraws by default).
    virtual void stateDidChange();

  protected:
    // Whether a touch at the point still counts as inside (a margin around the bounds).
    bool pointCountsAsInside(cg::Point point);

  private:
    struct Entry {
        ns::Weak<ns::Object> target;
        bool hasTarget;
        std::string action;
        Action fn;
        unsigned events;
    };
    std::vector<Entry> actions_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
    ControlContentHorizontalAlignment hAlign_ = ControlContentHorizontalAlignment::Center;
    ControlContentVerticalAlignment vAlign_ = ControlContentVerticalAlignment::Center;
};

}  // namespace ui
