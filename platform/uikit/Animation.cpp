/*
 * Turns clock times into animation progress and values. activeDuration and progressAt map a time
 * to an eased fraction and a repeat iteration, using a default 0.25 s duration, speed, repeats,
 * autoreverse and fill modes. BasicAnimation and KeyframeAnimation map that progress onto values
 * with the AnimationValue helpers. notifyStop passes a stop to the delegate, the completion, the
 * group and the transaction, in that order.
 */
#include "uikit/Animation.h"

#include <algorithm>
#include <cmath>

#include "uikit/AnimationGroup.h"

namespace ui {

double Animation::activeDuration() const {
    // A zero or negative duration means 0.25 s; for example, duration 1, repeatCount 2,
    // autoreverse and speed 2 give 1*2*2/2 = 2.
    double d = duration_ > 0 ? duration_ : 0.25;
    // Endless repeats give an infinite duration whatever the other settings are.
    if (std::isinf(repeatCount_)) return kInfinity;
    double repeats = repeatCount_ > 0 ? repeatCount_ : 1;
    return d * repeats * (autoreverses_ ? 2 : 1) / (speed_ > 0 ? speed_ : 1);
}

std::optional<Animation::Progress> Animation::progressAt(double now) const {
    double d = duration_ > 0 ? duration_ : 0.25;
    // Local time is scaled by speed, and a non-positive speed counts as 1.
    double local = (now - beginTime_) * (speed_ > 0 ? speed_ : 1);
    if (local < 0) {
        if (fillMode_ == FillMode::Backwards || fillMode_ == FillMode::Both)
            return Progress{timingFunction_ ? timingFunction_->evaluate(0) : 0, 0};
        return std::nullopt;
    }
    // Scaled back by speed to local units; the example above gives 2*2 = 4.
    double active = activeDuration() * (speed_ > 0 ? speed_ : 1);
    bool ended = local >= active;
    // Past the end with no forwards fill, an animation that is not removed on completion still
    // holds its end value.
    if (ended && !(fillMode_ == FillMode::Forwards || fillMode_ == FillMode::Both) && removedOnCompletion_) {
        // Past its end and about to be removed: no effect.
        return std::nullopt;
    }
    double t = ended ? active : local;
    double period = autoreverses_ ? 2 * d : d;
    int iteration = static_cast<int>(std::floor(t / period));
    double within = t - iteration * period;
    // At exactly the end, t is a whole number of periods, so the floor lands one past the last
    // iteration with within 0; this steps back. For example, d 1, repeat 2 and t 2 give iteration
    // 1 and within 1, so fraction 1.
    if (ended && within <= 1e-12 && iteration > 0) {
        iteration -= 1;
        within = period;
    }
    double f = within / d;
    // The second half of an autoreversing period runs backwards; within 1.5 of period 2 gives f
    // 0.5.
    if (autoreverses_) f = f <= 1 ? f : 2 - f;
    f = std::clamp(f, 0.0, 1.0);
    // Easing is applied after the clamp; a backwards fill before the start uses the eased 0 with
    // iteration 0.
    if (timingFunction_) f = timingFunction_->evaluate(f);
    return Progress{f, iteration};
}

void Animation::notifyStop(bool finished) {
    if (delegate_) delegate_->animationDidStop(*this, finished);
    if (completion_) {
        // Calls a copy, so a completion that replaces itself with setCompletion does not destroy
        // the function that is running.
        auto fn = completion_;
        fn(finished);
    }
    // The group reacts only to unfinished stops; the transaction counts every stop.
    if (group_) group_->animationStopped(finished, this);
    if (transaction_) transaction_->animationStopped();
}

ns::Ref<BasicAnimation> BasicAnimation::animationWithKeyPath(const std::string& keyPath) {
    auto a = ns::make<BasicAnimation>();
    a->setKeyPath(keyPath);
    return a;
}

std::optional<AnimationValue> BasicAnimation::valueAt(double now, const AnimationValue& underlying) const {
    auto p = progressAt(now);
    if (!p) return std::nullopt;
    AnimationValue from, to;
    // Precedence is from+to, from+by, by+to (from = to - by), from alone (to the underlying
    // value), to alone (from the underlying value), and by alone (underlying to underlying+by).
    // With none set there is no effect.
    if (!isNone(from_) && !isNone(to_)) {
        from = from_;
        to = to_;
    } else if (!isNone(from_) && !isNone(by_)) {
        from = from_;
        to = addValues(from_, by_);
    } else if (!isNone(by_) && !isNone(to_)) {
        from = subtractValues(to_, by_);
        to = to_;
    } else if (!isNone(from_)) {
        from = from_;
        to = underlying;
    } else if (!isNone(to_)) {
        from = underlying;
        to = to_;
    } else if (!isNone(by_)) {
        from = underlying;
        to = addValues(underlying, by_);
    } else {
        return std::nullopt;
    }
    AnimationValue v = interpolate(from, to, p->fraction);
    // Each completed iteration adds to - from; from 0 to 10 at iteration 2 and fraction 0.5 gives
    // 5 + 10 + 10 = 25.
    if (isCumulative() && p->iteration > 0) {
        AnimationValue step = subtractValues(to, from);
        for (int i = 0; i < p->iteration; ++i) v = addValues(v, step);
    }
    // The additive offset is applied after the cumulative steps.
    if (isAdditive()) v = addValues(underlying, v);
    return v;
}

ns::Ref<KeyframeAnimation> KeyframeAnimation::animationWithKeyPath(const std::string& keyPath) {
    auto a = ns::make<KeyframeAnimation>();
    a->setKeyPath(keyPath);
    return a;
}

std::optional<AnimationValue> KeyframeAnimation::valueAt(double now, const AnimationValue& underlying) const {
    auto p = progressAt(now);
    if (!p) return std::nullopt;
    double f = p->fraction;
    if (path_) {
        // Along the path at the fraction of its length.
        cg::Path part = path_->trimmed(0, std::max(f, 1e-9));
        return AnimationValue(part.isEmpty() ? path_->currentPoint() : part.currentPoint());
    }
    if (values_.empty()) return std::nullopt;
    // A single value holds for the whole animation.
    if (values_.size() == 1) return values_.front();
    std::vector<double> times = keyTimes_;
    // Key times are used only when their count matches the values; otherwise they are spaced
    // evenly, so 3 values get 0, 0.5 and 1.
    if (times.size() != values_.size()) {
        times.clear();
        for (std::size_t i = 0; i < values_.size(); ++i) times.push_back(static_cast<double>(i) / (values_.size() - 1));
    }
    if (f <= times.front()) return values_.front();
    for (std::size_t i = 1; i < times.size(); ++i) {
        if (f <= times[i]) {
            // Discrete mode holds the earlier value; at f 0.7 with times 0, 0.5 and 1 it returns
            // values[1].
            if (discrete_) return values_[i - 1];
            double span = times[i] - times[i - 1];
            // A zero span from a repeated key time jumps straight to the later value.
            double t = span > 0 ? (f - times[i - 1]) / span : 1;
            AnimationValue v = interpolate(values_[i - 1], values_[i], t);
            // Additive applies only to interpolated results, not to the front, back or discrete
            // returns.
            return isAdditive() ? addValues(underlying, v) : v;
        }
    }
    // A fraction past the last key time holds the last value.
    return values_.back();
}

}  // namespace ui
