#pragma once

#include <functional>
#include <string>

#include "foundation/Object.h"
#include "graphics/Geometry.h"

namespace ui {

class View;
class ViewController;
class ViewControllerContextTransitioning;

// A custom transition's animation: how long it takes and what it does; it must call the
// context's completeTransition() when it is over.
class ViewControllerAnimatedTransitioning {
  public:
    virtual ~ViewControllerAnimatedTransitioning() = default;
    virtual double transitionDuration(ViewControllerContextTransitioning* context) = 0;
    virtual void animateTransition(ViewControllerContextTransitioning& context) = 0;
    virtual void animationEnded(bool transitionCompleted) {}
};

// Gives the animations of a presented controller's presentation and dismissal (none: the
// system's own).
class ViewControllerTransitioningDelegate {
  public:
    virtual ~ViewControllerTransitioningDelegate() = default;
    virtual ns::Ref<ViewControllerAnimatedTransitioning> animationControllerForPresentedController(
        ViewController& presented, ViewController& presenting, ViewController& source) {
        return nullptr;
    }
    virtual ns::Ref<ViewControllerAnimatedTransitioning> animationControllerForDismissedController(
        ViewController& dismissed) {
        return nullptr;
    }
};

// What a custom animation works with: the container view in which the transition happens, the
// two controllers and their frames. completeTransition() ends the transition once.
class ViewControllerContextTransitioning : public ns::Object {
  public:
    static constexpr const char* FromViewControllerKey = "UITransitionContextFromViewControllerKey";
    static constexpr const char* ToViewControllerKey = "UITransitionContextToViewControllerKey";
    static constexpr const char* FromViewKey = "UITransitionContextFromViewKey";
    static constexpr const char* ToViewKey = "UITransitionContextToViewKey";

    ViewControllerContextTransitioning(ns::Ref<View> container, ns::Ref<ViewController> from,
                                       ns::Ref<ViewController> to, bool animated, std::function<void(bool)> done);

    const ns::Ref<View>& containerView() const { return container_; }
    ns::Ref<ViewController> viewControllerForKey(const std::string& key) const;
    ns::Ref<View> viewForKey(const std::string& key) const;
    cg::Rect initialFrameForViewController(const ViewController* vc) const;
    cg::Rect finalFrameForViewController(const ViewController* vc) const;
    void setInitialFrame(const ViewController* vc, cg::Rect frame);
    void setFinalFrame(const ViewController* vc, cg::Rect frame);
    bool isAnimated() const { return animated_; }
    bool isInteractive() const { return false; }
    bool transitionWasCancelled() const { return false; }
    // Ends the transition (only the first call counts).
    void completeTransition(bool didComplete);
    bool isComplete() const { return completed_; }

  private:
    ns::Ref<View> container_;
    ns::Ref<ViewController> from_, to_;
    bool animated_;
    std::function<void(bool)> done_;
    bool completed_ = false;
    cg::Rect fromInitial_, fromFinal_ = cg::RectZero, toInitial_ = cg::RectZero, toFinal_;
};

}  // namespace ui
