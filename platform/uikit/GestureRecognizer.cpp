/*
 * Holds a recogniser's target-actions, state and failure requirements, and decides which
 * recognisers of a touch win. setState fires the actions for every state but possible and failed.
 * canBegin and canRecognizeSimultaneouslyWith consult the delegates, and arbitrate combines them
 * over a list of candidates. The view's side keeps a recogniser on at most one view, and the
 * recogniser holds that view weakly.
 */
#include "uikit/GestureRecognizer.h"

#include <algorithm>

#include "uikit/View.h"

namespace ui {

void GestureRecognizer::addAction(Action action, const void* owner) {
    if (action) actions_.push_back({std::move(action), owner});
}

void GestureRecognizer::removeTarget(const void* owner) {
    // A null owner clears every action, including those added without an owner.
    if (!owner) {
        actions_.clear();
        return;
    }
    std::erase_if(actions_, [owner](const Entry& e) { return e.owner == owner; });
}

void GestureRecognizer::setState(GestureRecognizerState state) {
    state_ = state;
    if (state == GestureRecognizerState::Possible || state == GestureRecognizerState::Failed) return;
    auto keep = ns::self(this);
    // Actions run from a copy, so one that adds or removes targets does not disturb the loop; keep
    // holds the recogniser alive if an action drops the last reference to it.
    auto actions = actions_;
    for (auto& e : actions) e.action(*this);
}

void GestureRecognizer::setEnabled(bool on) {
    enabled_ = on;
    // Only a gesture in progress is cancelled: the cancelled actions run, then reset returns the
    // state to possible.
    if (!on && (state_ == GestureRecognizerState::Began || state_ == GestureRecognizerState::Changed)) {
        setState(GestureRecognizerState::Cancelled);
        reset();
    }
}

void GestureRecognizer::requireGestureRecognizerToFail(const ns::Ref<GestureRecognizer>& other) {
    // Null and self requirements are ignored; the same one added twice is kept twice.
    if (other && other.get() != this) mustFail_.push_back(other);
}

cg::Point GestureRecognizer::locationInView(const View* view) const {
    if (!view) return location_;
    // A null source view means window coordinates, converted here into the given view's.
    return view->convertPointFromView(location_, static_cast<const View*>(nullptr));
}

bool GestureRecognizer::canBegin() {
    if (!enabled_) return false;
    auto v = view_.lock();
    if (!v) return false;
    // With a delegate, the checks run as should-receive-touch, then the subclass's test, then
    // should-begin; the first no stops the rest.
    if (auto d = delegate_.lock()) {
        if (!d->gestureRecognizerShouldReceiveTouch(*this, locationInView(v))) return false;
        if (!shouldBeginGesture()) return false;
        return d->gestureRecognizerShouldBegin(*this);
    }
    return shouldBeginGesture();
}

bool GestureRecognizer::canRecognizeSimultaneouslyWith(GestureRecognizer& other) {
    auto mine = delegate_.lock();
    // Either delegate agreeing is enough; with no delegates the answer is no.
    if (mine && mine->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(*this, other)) return true;
    auto theirs = other.delegate_.lock();
    return theirs && theirs->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(other, *this);
}

void GestureRecognizer::reset() { state_ = GestureRecognizerState::Possible; }

std::string GestureRecognizer::describe() const {
    static const char* names[] = {"Possible", "Began", "Changed", "Ended", "Cancelled", "Failed"};
    // Indexed by the state's numeric value, which runs 0 to 5 in the enum's order.
    return std::string("<GestureRecognizer state = ") + names[static_cast<int>(state_)] + ">";
}

std::vector<ns::Ref<GestureRecognizer>> GestureRecognizer::arbitrate(
    const std::vector<ns::Ref<GestureRecognizer>>& candidates) {
    std::vector<ns::Ref<GestureRecognizer>> able;
    for (auto& c : candidates)
        if (c && c->canBegin()) able.push_back(c);
    // One that must wait for another able recogniser to fail loses to it.
    auto waitsOnAble = [&](const ns::Ref<GestureRecognizer>& r) {
        // Requirements whose recogniser no longer exists are skipped.
        for (auto& w : r->mustFail_)
            if (auto other = w.lock())
                if (std::find(able.begin(), able.end(), other) != able.end()) return true;
        return false;
    };
    std::vector<ns::Ref<GestureRecognizer>> winners;
    for (auto& r : able) {
        if (waitsOnAble(r)) continue;
        bool together = std::all_of(winners.begin(), winners.end(), [&](const ns::Ref<GestureRecognizer>& w) {
            return r->canRecognizeSimultaneouslyWith(*w);
        });
        // Example: able A, B and C, where B waits on A and C may recognize with A. A wins first, B
        // is skipped and C joins. Had C not been allowed with A, it would be dropped, and later
        // ones would still be tested against A.
        if (winners.empty() || together) winners.push_back(r);
    }
    return winners;
}

// ---- The view's side ------------------------------------------------------------------------

void View::addGestureRecognizer(const ns::Ref<GestureRecognizer>& recognizer) {
    if (!recognizer) return;
    if (auto old = recognizer->view_.lock()) {
        // Adding to the view it already belongs to does nothing, so the order and count stay
        // unchanged.
        if (old.get() == this) return;
        old->removeGestureRecognizer(recognizer);
    }
    gestureRecognizers_.push_back(recognizer);
    recognizer->view_ = ns::self(this);
}

void View::removeGestureRecognizer(const ns::Ref<GestureRecognizer>& recognizer) {
    auto it = std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer);
    if (it == gestureRecognizers_.end()) return;
    gestureRecognizers_.erase(it);
    // The back-reference is cleared only for a recogniser found on this view.
    recognizer->view_.reset();
}

}  // namespace ui
