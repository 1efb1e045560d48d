/*
 * Scrolls content by moving the view's bounds origin (the content offset) within limits set by the
 * content size, insets and bounds. Moves come from three sources. The offset can be set directly.
 * A drag arrives as deltas through dragBy and ends with a velocity in endDragging. Timed motions
 * (animation, deceleration, scroll to top) are stepped frame by frame on the main run loop.
 * animation_ holds one motion at a time, and starting a motion ends the previous one. Every offset
 * change passes through applyContentOffset, which tells the delegate.
 */
#include "uikit/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "foundation/Clock.h"

namespace ui {

ScrollView::~ScrollView() {
    // A pending frame timer is cancelled along with the view.
    if (animation_.timer) ns::RunLoop::main().cancel(animation_.timer);
}

ns::Ref<ScrollView> ScrollView::create(const cg::Rect& frame) { return make<ScrollView>(frame); }

void ScrollView::initWithFrame(const cg::Rect& frame) {
    View::initWithFrame(frame);
    // Content beyond the bounds is clipped. The pan recognizer is kept in pan_ so dragging can
    // report its states and translation through it.
    setClipsToBounds(true);
    pan_ = PanGestureRecognizer::create();
    addGestureRecognizer(pan_);
}

void ScrollView::setContentSize(cg::Size size) {
    if (size == contentSize_) return;
    contentSize_ = size;
    setNeedsLayout();
}

void ScrollView::setContentInset(cg::EdgeInsets insets) {
    contentInset_ = insets;
    setNeedsLayout();
}

// Insets let the offset go past the content's top-left: a top inset of 20 allows an offset y of
// -20.
cg::Point ScrollView::minimumContentOffset() const { return {0.0 - contentInset_.left, 0.0 - contentInset_.top}; }

cg::Point ScrollView::maximumContentOffset() const {
    cg::Size b = bounds().size;
    cg::Point min = minimumContentOffset();
    // The maximum never falls below the minimum, so content smaller than the bounds cannot scroll:
    // content 300 high, no bottom inset and bounds 500 high give max y = max(0, -200) = 0.
    return {std::max(min.x, contentSize_.width + contentInset_.right - b.width),
            std::max(min.y, contentSize_.height + contentInset_.bottom - b.height)};
}

cg::Point ScrollView::clampOffset(cg::Point p) const {
    cg::Point min = minimumContentOffset(), max = maximumContentOffset();
    return {std::clamp(p.x, min.x, max.x), std::clamp(p.y, min.y, max.y)};
}

bool ScrollView::scrollsHorizontally() const {
    // An axis scrolls when there is room to move, or when bouncing is forced on for it.
    return alwaysBounceHorizontal_ || maximumContentOffset().x > minimumContentOffset().x;
}

bool ScrollView::scrollsVertically() const {
    return alwaysBounceVertical_ || maximumContentOffset().y > minimumContentOffset().y;
}

void ScrollView::applyContentOffset(cg::Point offset) {
    cg::Rect b = bounds();
    // An unchanged offset sends nothing to the delegate.
    if (b.origin == offset) return;
    b.origin = offset;
    setBounds(b);
    auto keep = ns::self(this);
    contentOffsetDidChange();
    if (auto d = delegate_.lock()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(cg::Point offset, bool animated) {
    endMotion(false);
    // With no distance to cover, the offset is applied at once even when animated, so no motion
    // starts and no end-of-animation call follows.
    if (!animated || offset == contentOffset()) {
        applyContentOffset(offset);
        return;
    }
    startMotion(Motion::Animation, offset, kAnimationDuration);
}

void ScrollView::scrollRectToVisible(cg::Rect rect, bool animated) {
    cg::Rect visible = bounds();
    cg::Point target = visible.origin;
    // For each axis: a rect as large as the view, or starting before it, aligns its start with the
    // view's start; a rect ending past the view aligns its end with the view's end; otherwise the
    // view stays put. With the view at 0..500, a rect at y 600 of height 100 gives 200.
    auto axis = [](double lo, double len, double vlo, double vlen) {
        if (len >= vlen || lo < vlo) return lo;
        if (lo + len > vlo + vlen) return lo + len - vlen;
        return vlo;
    };
    target.x = axis(rect.origin.x, rect.size.width, visible.origin.x, visible.size.width);
    target.y = axis(rect.origin.y, rect.size.height, visible.origin.y, visible.size.height);
    target = clampOffset(target);
    if (target == contentOffset()) return;
    setContentOffset(target, animated);
}

// ---- Motions on the clock -------------------------------------------------------------------

void ScrollView::startMotion(Motion motion, cg::Point to, double duration) {
    endMotion(false);
    animation_.motion = motion;
    animation_.from = contentOffset();
    animation_.to = to;
    animation_.start = ns::Clock::now();
    // A duration shorter than one frame is raised to one frame, so the motion lasts at least until
    // the first step.
    animation_.duration = std::max(duration, kFrameInterval);
    if (motion == Motion::Deceleration) decelerating_ = true;
    ns::Weak<ScrollView> weak = ns::self(this);
    // Only a weak reference is captured, so a pending frame does not keep the view alive.
    animation_.timer = ns::RunLoop::main().schedule(kFrameInterval, [weak] {
        if (auto self = weak.lock()) self->stepMotion();
    });
}

cg::Point ScrollView::motionPosition(double t) const {
    double f;
    // Free deceleration follows the deceleration rate; paged deceleration and the other motions
    // ease in and out.
    if (animation_.motion == Motion::Deceleration && !paging_) {
        // Exponential slowing down with the deceleration rate, scaled to land on the target.
        double k = 1000 * std::log(decelerationRate_);
        // The rate applies per millisecond, hence 1000 times its log for time in seconds. Dividing
        // by the value at the full duration makes f reach exactly 1 at the end.
        f = (1 - std::exp(k * t)) / (1 - std::exp(k * animation_.duration));
    } else {
        double u = std::clamp(t / animation_.duration, 0.0, 1.0);
        // For example, u = 0.25 gives f = 0.125, and u = 0.75 gives f = 0.875.
        f = u < 0.5 ? 2 * u * u : 1 - std::pow(-2 * u + 2, 2) / 2;  // ease in and out
    }
    f = std::clamp(f, 0.0, 1.0);
    return {animation_.from.x + (animation_.to.x - animation_.from.x) * f,
            animation_.from.y + (animation_.to.y - animation_.from.y) * f};
}

void ScrollView::stepMotion() {
    // This timer has already fired, so its id is cleared and endMotion will not try to cancel it.
    animation_.timer = 0;
    auto keep = ns::self(this);
    double t = ns::Clock::now() - animation_.start;
    // The small tolerance lets a frame that lands at the end, give or take rounding, finish the
    // motion.
    if (t >= animation_.duration - 1e-9) {
        endMotion(true);
        return;
    }
    applyContentOffset(motionPosition(t));
    if (animation_.motion == Motion::None) return;  // the delegate stopped it
    ns::Weak<ScrollView> weak = keep;
    // The last frame falls exactly at the end, whatever the rounding of the frames before it.
    double next = std::min(ns::Clock::now() + kFrameInterval, animation_.start + animation_.duration);
    animation_.timer = ns::RunLoop::main().scheduleAt(next, [weak] {
        if (auto self = weak.lock()) self->stepMotion();
    });
}

void ScrollView::endMotion(bool notify) {
    // The kind of motion is read before it is cleared, to choose which delegate call to make
    // below.
    Motion motion = animation_.motion;
    if (motion == Motion::None) return;
    if (animation_.timer) ns::RunLoop::main().cancel(animation_.timer);
    animation_.timer = 0;
    animation_.motion = Motion::None;
    bool wasDecelerating = decelerating_;
    decelerating_ = false;
    // Without notify, the motion stops where it is, with no final offset and no delegate call.
    if (!notify) return;
    auto keep = ns::self(this);
    // A notified end first snaps to the target, so a motion cut short still lands.
    applyContentOffset(animation_.to);
    auto d = delegate_.lock();
    if (!d) return;
    if (motion == Motion::Deceleration && wasDecelerating)
        d->scrollViewDidEndDecelerating(*this);
    else if (motion == Motion::Animation)
        d->scrollViewDidEndScrollingAnimation(*this);
    else if (motion == Motion::ScrollToTop)
        d->scrollViewDidScrollToTop(*this);
}

// Jumps a running motion to its end and reports it as finished.
void ScrollView::finishScrollAnimation() { endMotion(true); }

// ---- Dragging -------------------------------------------------------------------------------

void ScrollView::beginDragging() {
    if (!scrollEnabled_) return;
    // A finger on decelerating content stops it where it is.
    if (animation_.motion != Motion::None) {
        if (animation_.timer) ns::RunLoop::main().cancel(animation_.timer);
        // Cleared without endMotion, so no end call reaches the delegate and the content stays
        // where the finger caught it.
        animation_ = {};
        decelerating_ = false;
    }
    tracking_ = true;
    // Paging in endDragging counts pages from this offset.
    dragStartOffset_ = contentOffset();
}

void ScrollView::dragBy(cg::Point delta) {
    if (!scrollEnabled_) return;
    // A drag whose beginning was not seen starts itself on the first move.
    if (!tracking_) beginDragging();
    auto keep = ns::self(this);
    // The first move of a drag reports Began and the will-begin call, once; later moves report
    // Changed.
    if (!dragging_) {
        dragging_ = true;
        pan_->setState(GestureRecognizerState::Began);
        if (auto d = delegate_.lock()) d->scrollViewWillBeginDragging(*this);
    } else {
        pan_->setState(GestureRecognizerState::Changed);
    }
    pan_->setTranslation({pan_->translationInView(nullptr).x + delta.x, pan_->translationInView(nullptr).y + delta.y});
    cg::Point p = contentOffset();
    cg::Point min = minimumContentOffset(), max = maximumContentOffset();
    auto axis = [&](double pos, double d, double lo, double hi, bool scrolls) {
        if (!scrolls) return pos;
        // The content moves against the finger: a finger moving down by 10 lowers the offset by
        // 10.
        double next = pos - d;
        if (next < lo || next > hi) {
            // Beyond an edge the content follows at half the pace (or stops without bouncing).
            return bounces_ ? pos - d / 2 : std::clamp(next, lo, hi);
        }
        return next;
    };
    p.x = axis(p.x, delta.x, min.x, max.x, scrollsHorizontally());
    p.y = axis(p.y, delta.y, min.y, max.y, scrollsVertically());
    applyContentOffset(p);
}

void ScrollView::endDragging(cg::Point velocity) {
    // A drag that never began does nothing here; one that began but never moved only clears
    // tracking.
    if (!tracking_) return;
    tracking_ = false;
    auto keep = ns::self(this);
    if (!dragging_) return;
    pan_->setVelocity(velocity);
    pan_->setState(GestureRecognizerState::Ended);
    // The recognizer is reset right after Ended, so the next drag starts from zero translation.
    pan_->reset();
    cg::Point current = contentOffset();
    // Velocity along an axis that cannot scroll is dropped.
    if (!scrollsHorizontally()) velocity.x = 0;
    if (!scrollsVertically()) velocity.y = 0;
    // The content moves against the finger.
    cg::Point perMs{-velocity.x / 1000, -velocity.y / 1000};
    cg::Point target;
    if (paging_) {
        cg::Size page = bounds().size;
        auto axis = [](double start, double pos, double v, double pageLen) {
            if (pageLen <= 0) return pos;
            // Pages count from where the drag started. A flick faster than 0.05 points per ms
            // forces at least one page that way, and the result stays within one page of the
            // start. With page 320, start 0, position 100 and a forward flick: rounding gives page
            // 0, raised to 1, so the target is 320.
            double startPage = std::round(start / pageLen);
            double page = std::round(pos / pageLen);
            if (v > 0.05) page = std::max(page, startPage + 1);
            if (v < -0.05) page = std::min(page, startPage - 1);
            page = std::clamp(page, startPage - 1, startPage + 1);
            return page * pageLen;
        };
        target = {axis(dragStartOffset_.x, current.x, perMs.x, page.width),
                  axis(dragStartOffset_.y, current.y, perMs.y, page.height)};
    } else {
        // Reach is the sum of rate to the power n, in ms: with rate 0.998 the reach is 499, so 1
        // point per ms carries the content 499 points.
        double reach = decelerationRate_ / (1 - decelerationRate_);
        target = {current.x + perMs.x * reach, current.y + perMs.y * reach};
    }
    // The target is clamped before proposedTargetContentOffset and again after it.
    target = clampOffset(proposedTargetContentOffset(clampOffset(target), perMs));
    auto d = delegate_.lock();
    // The delegate may change the target through the pointer, and that value is used as it stands.
    if (d) d->scrollViewWillEndDragging(*this, perMs, &target);
    dragging_ = false;
    // Less than half a point to go counts as no deceleration, and the offset is set directly.
    bool decelerate = std::hypot(target.x - current.x, target.y - current.y) >= 0.5;
    if (d) d->scrollViewDidEndDragging(*this, decelerate);
    if (!decelerate) {
        if (target != current) applyContentOffset(target);
        return;
    }
    if (d) d->scrollViewWillBeginDecelerating(*this);
    double duration = kAnimationDuration;
    if (!paging_) {
        double distance = std::hypot(target.x - current.x, target.y - current.y);
        // Solves for when the remaining exponential distance falls to half a point. With rate
        // 0.998 and 499 points: ln(0.5/499) / (1000 ln 0.998) ≈ 3.45 s, kept within 0.15 to 5 s.
        duration = std::clamp(std::log(0.5 / distance) / (1000 * std::log(decelerationRate_)), 0.15, 5.0);
    }
    startMotion(Motion::Deceleration, target, duration);
}

bool ScrollView::scrollToTop() {
    if (!scrollsToTop_) return false;
    auto d = delegate_.lock();
    if (d && !d->scrollViewShouldScrollToTop(*this)) return false;
    // Only the vertical offset changes; x stays where it is.
    cg::Point top{contentOffset().x, minimumContentOffset().y};
    // Already at the top: no motion starts, false is returned and no scrolled-to-top call follows.
    if (top == contentOffset()) return false;
    startMotion(Motion::ScrollToTop, top, kAnimationDuration);
    return true;
}

std::string ScrollView::describe() const {
    return "<ScrollView frame = " + cg::StringFromRect(frame()) +
           "; contentOffset = " + cg::StringFromPoint(contentOffset()) +
           "; contentSize = " + cg::StringFromSize(contentSize_) + ">";
}

}  // namespace ui
