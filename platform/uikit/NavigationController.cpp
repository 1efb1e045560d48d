/*
 * Manages a stack of child view controllers under one navigation bar and keeps only the top
 * controller's view inside a container view that sits beneath the bar. Push, pop and
 * setViewControllers first edit stack_, then call syncBarItems so the bar's items mirror the
 * stack, then hand the old and new top to transition. When the controller is off screen,
 * transition swaps the views at once. Otherwise it brackets the swap with appearance calls and
 * defers cleanup to a closure run through beginPendingTransition or through a delegate animator's
 * context. Every stack change calls finishPendingTransitions before it touches stack_.
 */
#include "uikit/NavigationController.h"

#include <algorithm>

#include "foundation/Log.h"
#include "uikit/Screen.h"

namespace ui {

ns::Ref<NavigationController> NavigationController::create(const ns::Ref<ViewController>& root) {
    // A null root gives an empty stack, because createWithNavigationBarClass only seeds the stack
    // for a non-null root.
    return createWithNavigationBarClass(nullptr, root);
}

ns::Ref<NavigationController> NavigationController::createWithNavigationBarClass(BarFactory barFactory,
                                                                                 const ns::Ref<ViewController>& root) {
    auto nav = make<NavigationController>();
    nav->barFactory_ = std::move(barFactory);
    // setViewControllers runs before any view exists, so transition takes its off-screen path and
    // adopts the root at once.
    if (root) nav->setViewControllers({root}, false);
    return nav;
}

ns::Ref<NavigationBar> NavigationController::navigationBar() {
    // The bar is created lazily on first request, so loadView, contentFrame and
    // viewWillLayoutSubviews all share one instance.
    if (!bar_) {
        bar_ = barFactory_ ? barFactory_() : NavigationBar::create();
        // If the factory returns null, the default bar class is used instead, so bar_ is never
        // null past this point.
        if (!bar_) bar_ = NavigationBar::create();
        bar_->setDelegate(
            ns::Weak<NavigationBarDelegate>(std::static_pointer_cast<NavigationController>(shared_from_this())));
        // A bar created after controllers were pushed starts with their items.
        syncBarItems();
    }
    return bar_;
}

ns::Ref<View> NavigationController::containerView() {
    // view() forces loadView, which creates container_, so the result is non-null once the view
    // has loaded.
    view();
    return container_;
}

void NavigationController::loadView() {
    auto v = View::create(Screen::mainScreen()->bounds());
    v->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    container_ = View::create(v->bounds());
    container_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    v->addSubview(container_);
    // The bar is added after the container, so it lies above the top controller's view when
    // content extends under it.
    auto bar = navigationBar();
    bar->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    v->addSubview(bar);
    setView(v);
}

void NavigationController::viewDidLoad() {
    // Adds the controller that was on top before the view loaded. Later tops are added by
    // transition.
    if (auto top = topViewController()) {
        auto tv = top->view();
        tv->setFrame(contentFrame());
        tv->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
        container_->addSubview(tv);
    }
}

// Returns the frame for the top view. It is the full container when content goes under the bar,
// otherwise the part below the bar's bottom edge. For example, with 320x480 bounds and the bar at
// y 20 with height 44, maxY is 64 and the frame is {0, 64, 320, 416}. The height is floored at 0.
cg::Rect NavigationController::contentFrame() {
    cg::Rect b = container_ ? container_->bounds() : Screen::mainScreen()->bounds();
    auto top = topViewController();
    // Content goes under the bar if the bar is hidden, if the stack is empty, or if the top
    // extends its top edge and either the bar is translucent or it opts in for opaque bars.
    bool under = barHidden_ || !top ||
                 ((top->edgesForExtendedLayout() & RectEdgeTop) &&
                  (navigationBar()->isTranslucent() || top->extendedLayoutIncludesOpaqueBars()));
    if (under) return b;
    double y = navigationBar()->frame().maxY();
    return {b.origin.x, y, b.size.width, std::max(0.0, b.size.height - y)};
}

void NavigationController::viewWillLayoutSubviews() {
    auto bar = navigationBar();
    // The bar sits 20 points down to clear a visible status bar, and at 0 when the status bar is
    // hidden. Its height is fixed at 44.
    double top = Application::sharedApplication()->isStatusBarHidden() ? 0 : 20;
    bar->setFrame({0, top, view()->bounds().size.width, 44});
    bar->setHidden(barHidden_);
    // The top view is re-framed only when it is already in the container, because a view
    // mid-transition or not yet loaded is left alone.
    if (auto vc = topViewController(); vc && vc->isViewLoaded() && vc->viewIfLoaded()->superview() == container_)
        vc->viewIfLoaded()->setFrame(contentFrame());
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    // This forces an immediate layout, so viewWillLayoutSubviews re-applies the bar's hidden state
    // and the content frame at once.
    barHidden_ = hidden;
    if (isViewLoaded()) {
        viewIfLoaded()->setNeedsLayout();
        viewIfLoaded()->layoutIfNeeded();
    }
}

void NavigationController::syncBarItems() {
    // Does nothing until the bar exists. navigationBar() calls this again when it creates the bar.
    if (!bar_) return;
    std::vector<ns::Ref<NavigationItem>> items;
    for (auto& vc : stack_) items.push_back(vc->navigationItem());
    bar_->setItems(items, false);
}

ns::Ref<ViewController> NavigationController::visibleViewController() const {
    // A presentation on top wins over the stack. The chain is followed to its topmost presented
    // controller.
    if (auto p = presentedViewController()) return p->topPresentedViewController();
    return topViewController();
}

bool NavigationController::navigationBarShouldPopItem(NavigationBar& bar, NavigationItem& item) {
    // The bar's items follow the stack; a tap on its back button pops a controller instead.
    if (stack_.size() > 1 && stack_.back()->navigationItem().get() == &item) popViewControllerAnimated(true);
    // This always answers false. The bar's items change only through the syncBarItems call made by
    // the pop.
    return false;
}

// ---- Stack changes --------------------------------------------------------------------------

void NavigationController::pushViewController(const ns::Ref<ViewController>& vc, bool animated) {
    // Null pushes are dropped silently. Duplicates and navigation controllers are refused with a
    // log line.
    if (!vc) return;
    if (std::find(stack_.begin(), stack_.end(), vc) != stack_.end()) {
        ns::log("Pushing the same view controller instance more than once is not supported (%@)", vc->describe());
        return;
    }
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(vc)) {
        ns::log("Pushing a navigation controller is not supported (%@)", nav->describe());
        return;
    }
    finishPendingTransitions();
    auto from = topViewController();
    // The new controller becomes a child before it joins the stack. transition sends it
    // didMoveToParentViewController at the end of the push.
    addChildViewController(vc);
    stack_.push_back(vc);
    syncBarItems();
    transition(from, vc, Kind::Push, animated, {});
}

ns::Ref<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    if (stack_.size() <= 1) return nullptr;
    // Pops down to the controller just below the top. For example, [A, B, C] becomes [A, B], and C
    // is returned.
    auto popped = popToViewController(stack_[stack_.size() - 2], animated);
    return popped.empty() ? nullptr : popped.back();
}

std::vector<ns::Ref<ViewController>> NavigationController::popToViewController(const ns::Ref<ViewController>& vc,
                                                                               bool animated) {
    auto it = std::find(stack_.begin(), stack_.end(), vc);
    // Returns nothing if vc is not in the stack or is already the top.
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    finishPendingTransitions();
    // popped runs from just above vc up to the old top, in stack order. It leaves parenthood when
    // transition completes.
    std::vector<ns::Ref<ViewController>> popped(it + 1, stack_.end());
    auto from = stack_.back();
    stack_.erase(it + 1, stack_.end());
    for (auto& p : popped) p->willMoveToParentViewController(nullptr);
    syncBarItems();
    transition(from, vc, Kind::Pop, animated, popped);
    return popped;
}

std::vector<ns::Ref<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
    // Returns nothing for an empty stack. For a single controller, popToViewController returns
    // nothing because the root is already the top.
    if (stack_.empty()) return {};
    return popToViewController(stack_.front(), animated);
}

void NavigationController::setViewControllers(std::vector<ns::Ref<ViewController>> controllers, bool animated) {
    finishPendingTransitions();
    // Duplicates keep their first place.
    std::vector<ns::Ref<ViewController>> list;
    for (auto& c : controllers)
        if (c && std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
    auto from = topViewController();
    std::vector<ns::Ref<ViewController>> leaving;
    for (auto& old : stack_)
        if (std::find(list.begin(), list.end(), old) == list.end()) leaving.push_back(old);
    for (auto& l : leaving) l->willMoveToParentViewController(nullptr);
    bool wasInStack = false;
    auto to = list.empty() ? nullptr : list.back();
    // A new top that was already in the stack animates as a pop, otherwise as a push. For example,
    // [A, B] set to [A] is a pop from B to A, and [A, B] set to [A, B, C] is a push to C.
    if (to) wasInStack = std::find(stack_.begin(), stack_.end(), to) != stack_.end();
    for (auto& c : list)
        if (c->parentViewController().get() != this) addChildViewController(c);
    stack_ = list;
    syncBarItems();
    // An unchanged top needs no transition, so leaving controllers are detached here directly.
    if (from == to) {
        for (auto& l : leaving) {
            if (l->isViewLoaded()) l->viewIfLoaded()->removeFromSuperview();
            l->removeFromParentViewController();
        }
        return;
    }
    transition(from, to, wasInStack ? Kind::Pop : Kind::Push, animated, leaving);
}

void NavigationController::transition(const ns::Ref<ViewController>& from, const ns::Ref<ViewController>& to, Kind kind,
                                      bool animated, std::vector<ns::Ref<ViewController>> leaving) {
    // self keeps the controller alive inside the deferred finish closure.
    auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
    bool onScreen = appearanceState() == AppearanceState::Appeared;
    // An unloaded view or one not fully appeared takes the immediate path with no appearance
    // calls, delegate calls or animation.
    if (!isViewLoaded() || !onScreen) {
        // Off screen: the views swap at once and nothing appears.
        if (isViewLoaded()) {
            if (from && from->isViewLoaded()) from->viewIfLoaded()->removeFromSuperview();
            if (to) {
                auto tv = to->view();
                tv->setFrame(contentFrame());
                tv->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
                container_->addSubview(tv);
            }
        }
        for (auto& l : leaving) l->removeFromParentViewController();
        // Only a push sends didMoveToParentViewController. A pop's new top was already a child.
        if (to && kind == Kind::Push) to->didMoveToParentViewController(this);
        return;
    }
    if (auto d = delegate_.lock(); d && to) d->navigationControllerWillShowViewControllerAnimated(*this, *to, animated);
    if (from) {
        from->setAppearanceManagedByContainer(true);
        // The leaving controller's will-disappear is sent before the arriving one's will-appear.
        from->beginAppearanceTransition(false, animated);
    }
    if (to) {
        to->setAppearanceManagedByContainer(true);
        to->beginAppearanceTransition(true, animated);
        auto tv = to->view();
        tv->setFrame(contentFrame());
        tv->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
        // On a pop, the arriving view is slid under the leaving one, so the leaving view stays on
        // top while it animates away.
        if (from && from->isViewLoaded() && from->viewIfLoaded()->superview() == container_ && kind == Kind::Pop)
            container_->insertSubviewBelowSubview(tv, from->viewIfLoaded());
        else
            container_->addSubview(tv);
    }
    // This closure runs once the animation ends. It removes the old view, completes both
    // appearance transitions, hands appearance back to the controllers, detaches the leaving ones,
    // and only then tells the delegate.
    auto finish = [self, from, to, kind, animated, leaving](bool) {
        if (from && from->isViewLoaded()) from->viewIfLoaded()->removeFromSuperview();
        if (from) from->endAppearanceTransition();
        if (to) to->endAppearanceTransition();
        if (from) from->setAppearanceManagedByContainer(false);
        if (to) to->setAppearanceManagedByContainer(false);
        for (auto& l : leaving) {
            // A leaving view is removed only while it is still in this container, so a view moved
            // elsewhere is not pulled out.
            if (l->isViewLoaded() && l->viewIfLoaded()->superview() == self->container_)
                l->viewIfLoaded()->removeFromSuperview();
            l->removeFromParentViewController();
        }
        if (to && kind == Kind::Push) to->didMoveToParentViewController(self.get());
        if (auto d = self->delegate_.lock(); d && to)
            d->navigationControllerDidShowViewControllerAnimated(*self, *to, animated);
    };
    auto d = delegate_.lock();
    // A custom animator is asked for only when animating with a delegate and both ends present.
    auto animator =
        (animated && d && from && to)
            ? d->navigationControllerAnimationControllerForOperation(
                  *this, kind == Kind::Push ? NavigationControllerOperation::Push : NavigationControllerOperation::Pop,
                  *from, *to)
            : nullptr;
    if (animator) {
        // done is shared between the context callback and the pending entry, so finish and
        // animationEnded run once even when completion is reported twice.
        auto done = std::make_shared<bool>(false);
        auto ctx = ns::make<ViewControllerContextTransitioning>(container_, from, to, true,
                                                                [finish, animator, done](bool completed) {
                                                                    if (*done) return;
                                                                    *done = true;
                                                                    finish(completed);
                                                                    animator->animationEnded(completed);
                                                                });
        ctx->setFinalFrame(to.get(), contentFrame());
        // The pending entry also completes the context as finished. The done guard makes only the
        // first completion count.
        beginPendingTransition([ctx] { ctx->completeTransition(true); }, -1);
        animator->animateTransition(*ctx);
        // The animation said it is over: nothing is left pending.
        if (ctx->isComplete()) finishPendingTransitions();
    } else {
        // Without an animator, finish runs after kTransitionDuration (0.35) when animated, and
        // after 0 otherwise.
        beginPendingTransition([finish] { finish(true); }, animated ? kTransitionDuration : 0);
    }
}

std::string NavigationController::describe() const {
    // For a stack of three, this gives "<NavigationController: 3 controllers>".
    return "<NavigationController: " + std::to_string(stack_.size()) + " controllers>";
}

}  // namespace ui
