/*
 * Implements the control's state flags, its target-action table and the touch sequence that drives
 * them. The touch callbacks update the inside and highlighted flags, forward to the overridable
 * tracking hooks, then fire the matching events through sendActionsForControlEvents. The state
 * setters ignore an unchanged value and otherwise call stateDidChange, which requests a redraw and
 * a relayout. Registrations are merged by target and action name when added, and an entry whose
 * event mask becomes empty is erased.
 */
#include "uikit/Control.h"

#include <algorithm>

namespace ui {

namespace {
// How far outside its bounds a dragged touch still counts as inside a control.
constexpr double kTouchSlop = 70;
}  // namespace

ns::Ref<Control> Control::create(const cg::Rect& frame) { return make<Control>(frame); }

void Control::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // highlighted_ is cleared directly rather than through setHighlighted, so stateDidChange runs
    // once for the whole change.
    if (!on) highlighted_ = false;
    stateDidChange();
}

void Control::setSelected(bool on) {
    if (selected_ == on) return;
    selected_ = on;
    stateDidChange();
}

void Control::setHighlighted(bool on) {
    if (highlighted_ == on) return;
    highlighted_ = on;
    stateDidChange();
}

// The bits combine: a disabled, selected control reports 2|4 = 6.
unsigned Control::state() const {
    unsigned s = ControlStateNormal;
    if (highlighted_) s |= ControlStateHighlighted;
    if (!enabled_) s |= ControlStateDisabled;
    if (selected_) s |= ControlStateSelected;
    return s;
}

void Control::setContentHorizontalAlignment(ControlContentHorizontalAlignment a) {
    hAlign_ = a;
    setNeedsLayout();
}

void Control::setContentVerticalAlignment(ControlContentVerticalAlignment a) {
    vAlign_ = a;
    setNeedsLayout();
}

void Control::stateDidChange() {
    setNeedsDisplay();
    setNeedsLayout();
}

void Control::addTarget(ns::Weak<ns::Object> target, const std::string& action, Action fn, unsigned events) {
    // The same target-action for more events extends the existing registration.
    for (auto& e : actions_) {
        // owner_before being false both ways means both weak references share one owner, which
        // compares identity even after the target is gone; entries with an empty action name never
        // merge.
        if (e.hasTarget && !e.target.owner_before(target) && !target.owner_before(e.target) && e.action == action &&
            !action.empty()) {
            e.events |= events;
            return;
        }
    }
    actions_.push_back({std::move(target), true, action, std::move(fn), events});
}

void Control::addAction(Action fn, unsigned events, const std::string& name) {
    actions_.push_back({{}, false, name, std::move(fn), events});
}

void Control::removeTarget(const ns::Object* target, const std::string& action, unsigned events) {
    for (auto& e : actions_) {
        // A null target matches every entry, including targetless ones; an expired target locks to
        // null and so matches no non-null target.
        bool targetMatches = !target || (e.hasTarget && e.target.lock().get() == target);
        bool actionMatches = action.empty() || e.action == action;
        // Only the given bits are cleared: a mask of TouchDown|TouchUpInside (0x41) minus
        // TouchDown leaves 0x40, and the entry stays.
        if (targetMatches && actionMatches) e.events &= ~events;
    }
    // Entries are erased only after every mask has been updated, so one call can both trim and
    // drop entries.
    actions_.erase(std::remove_if(actions_.begin(), actions_.end(), [](const Entry& e) { return e.events == 0; }),
                   actions_.end());
}

unsigned Control::allControlEvents() const {
    unsigned all = 0;
    for (const auto& e : actions_) all |= e.events;
    return all;
}

std::size_t Control::actionCount(unsigned events) const {
    return static_cast<std::size_t>(
        std::count_if(actions_.begin(), actions_.end(), [events](const Entry& e) { return (e.events & events) != 0; }));
}

void Control::sendActionsForControlEvents(unsigned events, Event* event) {
    // keep is held until return, and the loop walks a copy, so actions that add or remove
    // registrations during dispatch do not change this pass.
    auto keep = ns::self(this);
    auto snapshot = actions_;
    for (const auto& e : snapshot) {
        if (!(e.events & events)) continue;
        // An entry with a target runs only while that target lives; targetless entries always run,
        // and entries with no function are skipped.
        if (e.hasTarget && e.target.expired()) continue;
        if (e.fn) e.fn(this, event);
    }
}

bool Control::pointCountsAsInside(cg::Point point) {
    // The negative inset grows the bounds by 70 on every side: a 100x44 control accepts points
    // anywhere in a 240x184 rectangle.
    return cg::RectContainsPoint(cg::RectInset(bounds(), -kTouchSlop, -kTouchSlop), point);
}

void Control::touchBegan(cg::Point point, Event* event) {
    // A disabled control ignores begin, move and end, but touchCancelled has no such check.
    if (!enabled_) return;
    auto keep = ns::self(this);
    touchInside_ = true;
    // When beginTracking returns false, later moves stop calling continueTracking and the touch
    // end skips endTracking.
    tracking_ = beginTracking(point, event);
    setHighlighted(true);
    sendActionsForControlEvents(ControlEventTouchDown, event);
}

void Control::touchMoved(cg::Point point, Event* event) {
    if (!enabled_) return;
    auto keep = ns::self(this);
    bool inside = pointCountsAsInside(point);
    bool wasInside = touchInside_;
    touchInside_ = inside;
    setHighlighted(inside);
    if (tracking_) tracking_ = continueTracking(point, event);
    unsigned events = inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
    // Enter and exit are added only on a transition: moving from inside to outside sends
    // TouchDragOutside|TouchDragExit.
    if (inside && !wasInside) events |= ControlEventTouchDragEnter;
    if (!inside && wasInside) events |= ControlEventTouchDragExit;
    sendActionsForControlEvents(events, event);
}

void Control::touchEnded(cg::Point point, Event* event) {
    if (!enabled_) return;
    auto keep = ns::self(this);
    bool inside = pointCountsAsInside(point);
    touchInside_ = inside;
    // endTracking runs before the highlight is cleared and before the up event is sent.
    if (tracking_) endTracking(point, event);
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(inside ? ControlEventTouchUpInside : ControlEventTouchUpOutside, event);
}

// This runs even when the control is disabled, resetting tracking and highlight regardless.
void Control::touchCancelled(Event* event) {
    auto keep = ns::self(this);
    if (tracking_) cancelTracking(event);
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEventTouchCancel, event);
}

// Both points are the midpoint, so an enabled control sends TouchDown and then TouchUpInside; a
// disabled one returns early from both.
void Control::simulateTap() {
    cg::Rect b = bounds();
    cg::Point mid{b.midX(), b.midY()};
    touchBegan(mid);
    touchEnded(mid);
}

}  // namespace ui
