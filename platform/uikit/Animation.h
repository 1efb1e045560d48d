#pragma once

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "graphics/Path.h"
#include "uikit/AnimationValue.h"
#include "uikit/MediaTimingFunction.h"

namespace ui {

class Animation;
namespace detail {
struct AnimationGroup;
struct TransactionGroup;
}  // namespace detail

// Told when an animation starts and stops. The animation holds its delegate strongly.
class AnimationDelegate {
  public:
    virtual ~AnimationDelegate() = default;
    virtual void animationDidStart(Animation& animation) {}
    // `finished` is false when the animation was removed before its end.
    virtual void animationDidStop(Animation& animation, bool finished) {}
};

enum class FillMode { Removed, Forwards, Backwards, Both };

// A timed animation of a layer. Added to a layer, it is copied; its times are on the runtime's
// clock (ns::Clock::now()).
class Animation : public ns::Object {
  public:
    static constexpr double kInfinity = std::numeric_limits<double>::infinity();

    double duration() const { return duration_; }
    void setDuration(double d) { duration_ = d; }
    // 0: when added; otherwise an absolute clock time.
    double beginTime() const { return beginTime_; }
    void setBeginTime(double t) { beginTime_ = t; }
    double repeatCount() const { return repeatCount_; }
    void setRepeatCount(double n) { repeatCount_ = n; }
    bool autoreverses() const { return autoreverses_; }
    void setAutoreverses(bool on) { autoreverses_ = on; }
    double speed() const { return speed_; }
    void setSpeed(double s) { speed_ = s; }
    FillMode fillMode() const { return fillMode_; }
    void setFillMode(FillMode m) { fillMode_ = m; }
    bool isRemovedOnCompletion() const { return removedOnCompletion_; }
    void setRemovedOnCompletion(bool on) { removedOnCompletion_ = on; }
    const std::optional<MediaTimingFunction>& timingFunction() const { return timingFunction_; }
    void setTimingFunction(std::optional<MediaTimingFunction> f) { timingFunction_ = f; }
    const ns::Ref<AnimationDelegate>& delegate() const { return delegate_; }
    void setDelegate(ns::Ref<AnimationDelegate> d) { delegate_ = std::move(d); }
    // Runs after the delegate when the animation stops.
    void setCompletion(std::function<void(bool finished)> fn) { completion_ = std::move(fn); }

    // Duration of all repeats (and reversals); infinite for endless repeats.
    double activeDuration() const;
    // The eased progress (0 to 1) and the iteration at clock time `now`; nullopt when the
    // animation has no effect then (before its start without a backwards fill, after its end
    // without a forwards fill).
    struct Progress {
        double fraction;
        int iteration;
    };
    std::optional<Progress> progressAt(double now) const;

    virtual ns::Ref<Animation> copy() const = 0;
    // The key path it animates ("" for a transition).
    virtual std::string keyPath() const { return {}; }
    // The value at `now` given the value without this animation; nullopt when it has no effect.
    virtual std::optional<AnimationValue> valueAt(double now, const AnimationValue& underlying) const {
        return std::nullopt;
    }

    // Runtime bookkeeping (layers and view animations use these).
    std::shared_ptr<detail::AnimationGroup> group_;
    std::shared_ptr<detail::TransactionGroup> transaction_;
    void notifyStop(bool finished);

  protected:
    Animation() = default;
    Animation(const Animation&) = default;

  private:
    double duration_ = 0;
    double beginTime_ = 0;
    double repeatCount_ = 0;
    bool autoreverses_ = false;
    double speed_ = 1;
    FillMode fillMode_ = FillMode::Removed;
    bool removedOnCompletion_ = true;
    std::optional<MediaTimingFunction> timingFunction_;
    ns::Ref<AnimationDelegate> delegate_;
    std::function<void(bool)> completion_;
};

// An animation of one property by key path ("opacity", "position", "bounds", "transform",
// "transform.rotation.z", "transform.scale", "backgroundColor", "strokeEnd" ...).
class PropertyAnimation : public Animation {
  public:
    std::string keyPath() const override { return keyPath_; }
    void setKeyPath(std::string k) { keyPath_ = std::move(k); }
    bool isAdditive() const { return additive_; }
    void setAdditive(bool on) { additive_ = on; }
    // Each repeat continues from where the previous ended.
    bool isCumulative() const { return cumulative_; }
    void setCumulative(bool on) { cumulative_ = on; }

  protected:
    PropertyAnimation() = default;
    PropertyAnimation(const PropertyAnimation&) = default;

  private:
    std::string keyPath_;
    bool additive_ = false;
    bool cumulative_ = false;
};

// From a value to a value (or by a value); a missing end is the layer's own value.
class BasicAnimation : public PropertyAnimation {
  public:
    BasicAnimation() = default;
    BasicAnimation(const BasicAnimation&) = default;
    static ns::Ref<BasicAnimation> animationWithKeyPath(const std::string& keyPath);

    const AnimationValue& fromValue() const { return from_; }
    void setFromValue(AnimationValue v) { from_ = std::move(v); }
    const AnimationValue& toValue() const { return to_; }
    void setToValue(AnimationValue v) { to_ = std::move(v); }
    const AnimationValue& byValue() const { return by_; }
    void setByValue(AnimationValue v) { by_ = std::move(v); }

    ns::Ref<Animation> copy() const override { return ns::make<BasicAnimation>(*this); }
    std::optional<AnimationValue> valueAt(double now, const AnimationValue& underlying) const override;

  private:
    AnimationValue from_, to_, by_;
};

// Through a list of values at key times (evenly spaced when none are given), or along a path
// (for "position").
class KeyframeAnimation : public PropertyAnimation {
  public:
    KeyframeAnimation() = default;
    KeyframeAnimation(const KeyframeAnimation&) = default;
    static ns::Ref<KeyframeAnimation> animationWithKeyPath(const std::string& keyPath);

    const std::vector<AnimationValue>& values() const { return values_; }
    void setValues(std::vector<AnimationValue> v) { values_ = std::move(v); }
    const std::vector<double>& keyTimes() const { return keyTimes_; }
    void setKeyTimes(std::vector<double> t) { keyTimes_ = std::move(t); }
    const std::optional<cg::Path>& path() const { return path_; }
    void setPath(std::optional<cg::Path> p) { path_ = std::move(p); }
    // Discrete: each value holds until the next key time.
    bool isDiscrete() const { return discrete_; }
    void setDiscrete(bool on) { discrete_ = on; }

    ns::Ref<Animation> copy() const override { return ns::make<KeyframeAnimation>(*this); }
    std::optional<AnimationValue> valueAt(double now, const AnimationValue& underlying) const override;

  private:
    std::vector<AnimationValue> values_;
    std::vector<double> keyTimes_;
    std::optional<cg::Path> path_;
    bool discrete_ = false;
};

// A transition of a layer's whole look ("fade", "push", "moveIn", "reveal"). Headless, it changes
// no property; it is kept for its timing and its stop.
class Transition : public Animation {
  public:
    Transition() = default;
    Transition(const Transition&) = default;
    static ns::Ref<Transition> animation() { return ns::make<Transition>(); }
    const std::string& type() const { return type_; }
    void setType(std::string t) { type_ = std::move(t); }
    const std::string& subtype() const { return subtype_; }
    void setSubtype(std::string t) { subtype_ = std::move(t); }
    ns::Ref<Animation> copy() const override { return ns::make<Transition>(*this); }

  private:
    std::string type_ = "fade";
    std::string subtype_;
};

}  // namespace ui
