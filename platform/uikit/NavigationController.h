#pragma once

#include <functional>
#include <vector>

#include "uikit/NavigationBar.h"
#include "uikit/ViewController.h"

namespace ui {

class NavigationController;

enum class NavigationControllerOperation { None = 0, Push = 1, Pop = 2 };

// Told before and after a controller comes to the top; may give a custom animation.
class NavigationControllerDelegate {
  public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void navigationControllerWillShowViewControllerAnimated(NavigationController& nav, ViewController& vc,
                                                                    bool animated) {}
    virtual void navigationControllerDidShowViewControllerAnimated(NavigationController& nav, ViewController& vc,
                                                                   bool animated) {}
    virtual ns::Ref<ViewControllerAnimatedTransitioning> navigationControllerAnimationControllerForOperation(
        NavigationController& nav, NavigationControllerOperation operation, ViewController& from, ViewController& to) {
        return nullptr;
    }
};

// A stack of controllers under a navigation bar: only the top one's view is in the container.
// Pushes and pops send the appearance callbacks in the platform's order (the leaving
// controller's will-disappear, the arriving one's will-appear, then the leaving one's
// did-disappear and the arriving one's did-appear) when the stack is on screen, and complete on
// the clock after the animation (or on a later turn of the main loop without one).
class NavigationController : public ViewController, public NavigationBarDelegate {
  public:
    using BarFactory = std::function<ns::Ref<NavigationBar>()>;

    static ns::Ref<NavigationController> create(const ns::Ref<ViewController>& root = nullptr);
    // With a navigation bar of the caller's class.
    static ns::Ref<NavigationController> createWithNavigationBarClass(BarFactory barFactory,
                                                                      const ns::Ref<ViewController>& root = nullptr);

    const std::vector<ns::Ref<ViewController>>& viewControllers() const { return stack_; }
    void setViewControllers(std::vector<ns::Ref<ViewController>> controllers, bool animated = false);
    ns::Ref<ViewController> topViewController() const { return stack_.empty() ? nullptr : stack_.back(); }
    // The controller presented over the stack, else the top one.
    ns::Ref<ViewController> visibleViewController() const;

    // A controller already in the stack is refused (with a log line).
    void pushViewController(const ns::Ref<ViewController>& vc, bool animated);
    // nullptr at the root.
    ns::Ref<ViewController> popViewControllerAnimated(bool animated);
    std::vector<ns::Ref<ViewController>> popToViewController(const ns::Ref<ViewController>& vc, bool animated);
    std::vector<ns::Ref<ViewController>> popToRootViewControllerAnimated(bool animated);

    ns::Ref<NavigationBar> navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    bool isToolbarHidden() const { return toolbarHidden_; }
    void setToolbarHidden(bool hidden, bool animated = false) { toolbarHidden_ = hidden; }
    ns::Weak<NavigationControllerDelegate> delegate() const { return delegate_; }
    void setDelegate(ns::Weak<NavigationControllerDelegate> d) { delegate_ = std::move(d); }
    // The container the top controller's view sits in.
    ns::Ref<View> containerView();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    std::string describe() const override;
    // The bar's back button pops the top controller.
    bool navigationBarShouldPopItem(NavigationBar& bar, NavigationItem& item) override;

    static constexpr double kTransitionDuration = 0.35;

  private:
    enum class Kind { Push, Pop };
    void transition(const ns::Ref<ViewController>& from, const ns::Ref<ViewController>& to, Kind kind, bool animated,
                    std::vector<ns::Ref<ViewController>> leaving);
    cg::Rect contentFrame();
    void syncBarItems();

    BarFactory barFactory_;
    ns::Ref<NavigationBar> bar_;
    ns::Ref<View> container_;
    std::vector<ns::Ref<ViewController>> stack_;
    ns::Weak<NavigationControllerDelegate> delegate_;
    bool barHidden_ = false;
    bool toolbarHidden_ = true;
};

}  // namespace ui
