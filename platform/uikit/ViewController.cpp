/*
 * Implements the view controller lifecycle: lazy view loading, an appearance state machine, child
 * containment, modal presentation and dismissal, installing a window's root, and rotation
 * callbacks. Appearance runs in pairs: a begin call moves a controller to Appearing or
 * Disappearing, and a matching end call moves it to Appeared or Disappeared. When automatic
 * forwarding is on, both calls are passed to children whose views sit inside the parent's view.
 * Moving a view into or out of a window drives appearance unless managedByContainer_ is set, and
 * every transition path sets that flag so the window callbacks don't fire a second time. All timed
 * work goes through one process-wide pending-transition slot. Starting a new transition first runs
 * the finish of the old one, so a transition is never left without its end call.
 */
#include "uikit/ViewController.h"

#include <algorithm>
#include <cmath>

#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "uikit/Application.h"
#include "uikit/Device.h"
#include "uikit/LayoutPass.h"
#include "uikit/NavigationController.h"
#include "uikit/Screen.h"
#include "uikit/Window.h"

namespace ui {

namespace {

// Delay before a presentation or dismissal finishes when it is animated but has no custom
// animator. Without animation the delay is 0.
constexpr double kModalTransitionDuration = 0.35;

// The one transition under way (presentation, dismissal, navigation, rotation). A new one
// first finishes it, so that the callbacks stay balanced whatever the caller does.
struct PendingTransition {
    // Moved out before it runs, so it can run at most once.
    std::function<void()> finish;
    // Stays 0 when the transition was begun with a negative delay and so has no timer.
    ns::RunLoop::TimerId timer = 0;
    // Set before finish runs, so a timer firing after an explicit finish, or the reverse, does
    // nothing.
    bool done = false;
};

// Function-local static holding the single current transition. A null value means nothing is
// pending.
std::shared_ptr<PendingTransition>& pending() {
    static std::shared_ptr<PendingTransition> current;
    return current;
}

// Marks the transition done, cancels its timer, and empties the slot if the slot still holds this
// transition, all before calling finish. A finish that begins another transition therefore finds
// the slot empty and is not run again by recursion.
void runPending(const std::shared_ptr<PendingTransition>& t) {
    if (!t || t->done) return;
    t->done = true;
    if (t->timer) ns::RunLoop::main().cancel(t->timer);
    if (pending() == t) pending().reset();
    auto finish = std::move(t->finish);
    if (finish) finish();
}

// The rotation under way, for the older callbacks of the base size change.
struct Rotation {
    bool active = false;
    InterfaceOrientation from = InterfaceOrientation::Unknown;
    InterfaceOrientation to = InterfaceOrientation::Unknown;
};
Rotation& rotation() {
    static Rotation r;
    return r;
}

std::string describeVC(const ViewController* vc) { return vc ? vc->describe() : "(null)"; }

}  // namespace

ViewController::ViewController() = default;

ViewController::~ViewController() = default;

// ---- The view -------------------------------------------------------------------------------

ns::Ref<View> ViewController::view() {
    if (!view_ && !loadingView_) {
        loadingView_ = true;
        loadView();
        loadingView_ = false;
        if (!view_) setView(View::create(Screen::mainScreen()->bounds()));
        viewDidLoad();
    }
    return view_;
}

// The old view loses its delegate only if that delegate is this controller. The new view gets a
// weak reference back, so the view does not own its controller.
void ViewController::setView(ns::Ref<View> view) {
    if (view_ == view) return;
    if (view_ && view_->viewDelegate().lock().get() == this) view_->setViewDelegate({});
    view_ = std::move(view);
    if (view_) view_->setViewDelegate(ns::Weak<Responder>(ns::self(this)));
}

// The default view fills the screen and stretches in both directions with its superview.
void ViewController::loadView() {
    auto v = View::create(Screen::mainScreen()->bounds());
    v->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    setView(v);
}

// ---- Appearance -----------------------------------------------------------------------------

void ViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
    auto keep = ns::self(this);
    if (isAppearing) {
        if (appearance_ == AppearanceState::Appearing || appearance_ == AppearanceState::Appeared) return;
        view();
        appearance_ = AppearanceState::Appearing;
        transitionAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == AppearanceState::Disappearing || appearance_ == AppearanceState::Disappeared) return;
        appearance_ = AppearanceState::Disappearing;
        transitionAnimated_ = animated;
        viewWillDisappear(animated);
    }
    if (shouldAutomaticallyForwardAppearanceMethods()) forwardAppearance(true, isAppearing, animated);
}

// Uses the animated flag saved by the matching begin call. In any state other than Appearing or
// Disappearing it does nothing and forwards nothing.
void ViewController::endAppearanceTransition() {
    auto keep = ns::self(this);
    bool appearing;
    if (appearance_ == AppearanceState::Appearing) {
        appearance_ = AppearanceState::Appeared;
        appearing = true;
        viewDidAppear(transitionAnimated_);
    } else if (appearance_ == AppearanceState::Disappearing) {
        appearance_ = AppearanceState::Disappeared;
        appearing = false;
        viewDidDisappear(transitionAnimated_);
    } else {
        return;
    }
    if (shouldAutomaticallyForwardAppearanceMethods()) forwardAppearance(false, appearing, transitionAnimated_);
}

// Iterates over a copy, so callbacks that add or remove children do not disturb the loop. Children
// whose views are not inside this view are skipped. On end, only a child still in the matching
// in-between state is ended, so a child that was never begun is left alone.
void ViewController::forwardAppearance(bool begin, bool appearing, bool animated) {
    if (!view_) return;
    auto children = children_;
    for (auto& child : children) {
        if (!child->view_ || !child->view_->isDescendantOfView(view_)) continue;
        if (begin) {
            child->beginAppearanceTransition(appearing, animated);
        } else {
            AppearanceState expected = appearing ? AppearanceState::Appearing : AppearanceState::Disappearing;
            if (child->appearance_ == expected) child->endAppearanceTransition();
        }
    }
}

// Drives appearance for a view added to or removed from a window by hand. A null window means the
// view is leaving. Hidden windows are skipped, and windowDidBecomeVisible picks them up later.
// windowDrivenTransition_ makes sure the did-move call ends only a transition this path began.
void ViewController::ownedViewWillMoveToWindow(View& view, Window* window) {
    if (&view != view_.get() || managedByContainer_) return;
    // A child of a controller that is not on screen hears it from its parent.
    if (auto parent = parent_.lock(); parent && parent->appearance_ != AppearanceState::Appeared) return;
    if (window && window->isHidden()) return;
    if (!window && appearance_ == AppearanceState::Disappeared) return;
    windowDrivenTransition_ = true;
    beginAppearanceTransition(window != nullptr, false);
}

void ViewController::ownedViewDidMoveToWindow(View& view) {
    if (&view != view_.get() || !windowDrivenTransition_) return;
    windowDrivenTransition_ = false;
    endAppearanceTransition();
}

// ---- Identity -------------------------------------------------------------------------------

void ViewController::setTitle(const std::string& title) {
    title_ = title;
    navigationItem()->setTitle(title);
    tabBarItem()->title = title;
}

// Created on first use from the title at that moment.
ns::Ref<NavigationItem> ViewController::navigationItem() {
    if (!navigationItem_) navigationItem_ = NavigationItem::create(title_);
    return navigationItem_;
}

ns::Ref<TabBarItem> ViewController::tabBarItem() {
    if (!tabBarItem_) tabBarItem_ = TabBarItem::create(title_);
    return tabBarItem_;
}

// Checks this controller first, then each parent in turn. It returns the nearest one that is a
// NavigationController, or null.
ns::Ref<NavigationController> ViewController::navigationController() const {
    for (auto vc = std::const_pointer_cast<ViewController>(ns::self(this)); vc; vc = vc->parent_.lock())
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(vc)) return nav;
    return nullptr;
}

// ---- Containment ----------------------------------------------------------------------------

void ViewController::addChildViewController(const ns::Ref<ViewController>& child) {
    if (!child || child.get() == this) return;
    auto keep = child;
    if (auto old = child->parent_.lock()) {
        if (old.get() == this) return;
        child->removeFromParentViewController();
    }
    child->movingToParent_ = true;
    child->willMoveToParentViewController(this);
    children_.push_back(child);
    child->parent_ = ns::self(this);
}

// Does not call willMoveToParentViewController(nullptr) itself. It only unlinks the child and
// sends didMove with null.
void ViewController::removeFromParentViewController() {
    auto parent = parent_.lock();
    if (!parent) return;
    auto keep = ns::self(this);
    auto& list = parent->children_;
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    parent_.reset();
    didMoveToParentViewController(nullptr);
}

void ViewController::willMoveToParentViewController(ViewController* parent) {
    if (parent)
        movingToParent_ = true;
    else
        movingFromParent_ = true;
}

void ViewController::didMoveToParentViewController(ViewController* parent) {
    movingToParent_ = false;
    movingFromParent_ = false;
}

// Both children must share the superview of from's view, which becomes the container. Appearance
// calls happen only when this controller is Appeared. The managedByContainer_ flags stop the view
// moves from also driving appearance. The finish runs after duration seconds, removes from's view
// and always reports completion as true.
void ViewController::transitionFromViewController(const ns::Ref<ViewController>& from,
                                                  const ns::Ref<ViewController>& to, double duration, unsigned options,
                                                  const std::function<void()>& animations,
                                                  std::function<void(bool)> completion) {
    if (!from || !to || !from->view_ || !from->view_->superview()) {
        ns::log(
            "Children view controllers %@ and %@ must have a common parent view controller when calling "
            "transitionFromViewController",
            describeVC(from.get()), describeVC(to.get()));
        return;
    }
    finishPendingTransitions();
    auto container = from->view_->superview();
    bool onScreen = appearance_ == AppearanceState::Appeared;
    bool animated = duration > 0;
    from->managedByContainer_ = to->managedByContainer_ = true;
    if (onScreen) {
        from->beginAppearanceTransition(false, animated);
        to->beginAppearanceTransition(true, animated);
    }
    container->insertSubviewAboveSubview(to->view(), from->view_);
    View::animate(duration, 0, options, animations);
    beginPendingTransition(
        [from, to, onScreen, completion] {
            from->view_->removeFromSuperview();
            if (onScreen) {
                from->endAppearanceTransition();
                to->endAppearanceTransition();
            }
            from->managedByContainer_ = to->managedByContainer_ = false;
            if (completion) completion(true);
        },
        duration);
}

// ---- Presentation ---------------------------------------------------------------------------

ns::Ref<ViewController> ViewController::rootAncestor() {
    auto vc = ns::self(this);
    while (auto p = vc->parent_.lock()) vc = p;
    return vc;
}

// Follows presented_ to the end of the chain. For example, if A presents B and B presents C, then
// A and B both resolve to C.
ns::Ref<ViewController> ViewController::topPresentedViewController() {
    auto vc = ns::self(this);
    while (vc->presented_) vc = vc->presented_;
    return vc;
}

// Falls back to the nearest ancestor that is presenting something, so a child reports what its
// container presented.
ns::Ref<ViewController> ViewController::presentedViewController() const {
    if (presented_) return presented_;
    auto vc = std::const_pointer_cast<ViewController>(ns::self(this));
    while (auto p = vc->parent_.lock()) {
        vc = p;
        if (vc->presented_) return vc->presented_;
    }
    return nullptr;
}

ns::Ref<ViewController> ViewController::presentingViewController() const {
    if (auto p = presenting_.lock()) return p;
    auto vc = std::const_pointer_cast<ViewController>(ns::self(this));
    while (auto p = vc->parent_.lock()) {
        vc = p;
        if (auto host = vc->presenting_.lock()) return host;
    }
    return nullptr;
}

// A covering presentation makes the host disappear and takes its view out of the window. Page and
// form sheets cover on every idiom except Pad. Styles not listed here never cover.
bool ViewController::coversPresenter() const {
    switch (presentationStyle_) {
        case ModalPresentationStyle::FullScreen:
        case ModalPresentationStyle::CurrentContext:
        case ModalPresentationStyle::None:
            return true;
        case ModalPresentationStyle::PageSheet:
        case ModalPresentationStyle::FormSheet:
            return Device::currentDevice()->userInterfaceIdiom() != UserInterfaceIdiom::Pad;
        default:
            return false;
    }
}

// Presents from the root ancestor, not from this controller. Each rejection logs and returns
// without calling completion. If the controller cannot be shown in the current status bar
// orientation, the interface is turned to its preferred orientation before the frame is computed.
// With a custom animator the pending transition has no timer, so it ends only when the animator
// completes the context or another transition forces it.
void ViewController::presentViewController(const ns::Ref<ViewController>& vc, bool animated,
                                           std::function<void()> completion) {
    if (!vc) return;
    auto host = rootAncestor();
    if (host->presented_) {
        ns::log("Warning: Attempt to present %@ on %@ which is already presenting %@", vc->describe(), host->describe(),
                host->presented_->describe());
        return;
    }
    if (vc->presenting_.lock() || vc->parent_.lock() || vc.get() == host.get()) {
        ns::log("Application tried to present modally an active controller %@.", vc->describe());
        return;
    }
    auto window = host->view_ ? host->view_->window() : nullptr;
    if (!window) {
        ns::log("Warning: Attempt to present %@ on %@ whose view is not in the window hierarchy!", vc->describe(),
                host->describe());
        return;
    }
    finishPendingTransitions();
    auto keep = ns::self(this);
    host->presented_ = vc;
    vc->presenting_ = host;
    vc->beingPresented_ = true;
    bool covers = vc->coversPresenter();

    // A controller that cannot be shown the way the interface is turned turns it first.
    auto app = Application::sharedApplication();
    if (!(vc->supportedInterfaceOrientations() & InterfaceOrientationMaskFor(app->statusBarOrientation())))
        app->setStatusBarOrientation(vc->preferredInterfaceOrientationForPresentation(), false);

    cg::Rect bounds = window->bounds();
    cg::Rect frame = bounds;
    // Pad sheets are centered. With bounds of 1024x768, midX is 512 and midY is 384, so a form
    // sheet gets {242, 74, 540, 620} and a page sheet gets {128, 0, 768, 768}.
    if (!covers && Device::currentDevice()->userInterfaceIdiom() == UserInterfaceIdiom::Pad) {
        if (vc->presentationStyle_ == ModalPresentationStyle::FormSheet)
            frame = {bounds.midX() - 270, bounds.midY() - 310, 540, 620};
        else if (vc->presentationStyle_ == ModalPresentationStyle::PageSheet)
            frame = {bounds.midX() - 384, 0, 768, bounds.size.height};
    }
    auto presentedView = vc->view();
    presentedView->setFrame(frame);
    // Only a view that fills the window stretches with it. Sheet frames stay fixed.
    if (frame == bounds)
        presentedView->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);

    if (covers) host->beginAppearanceTransition(false, animated);
    // Set before addSubview so that entering the window does not begin a second appearance
    // transition.
    vc->managedByContainer_ = true;
    vc->beginAppearanceTransition(true, animated);
    window->addSubview(presentedView);

    // keep holds the presenting controller alive until the presentation finishes.
    auto finish = [this, keep, host, vc, covers, animated, completion](bool completed) {
        finishPresentation(host, vc, covers, animated, completion, completed);
    };
    auto delegate = vc->transitioningDelegate_.lock();
    auto animator =
        (animated && delegate) ? delegate->animationControllerForPresentedController(*vc, *host, *this) : nullptr;
    if (animator) {
        auto ctx =
            ns::make<ViewControllerContextTransitioning>(window, host, vc, true, [finish, animator](bool completed) {
                finish(completed);
                animator->animationEnded(completed);
            });
        // The host's frame is the same before and after, because presenting never moves the host.
        ctx->setInitialFrame(host.get(), host->view_->frame());
        ctx->setFinalFrame(host.get(), host->view_->frame());
        ctx->setFinalFrame(vc.get(), frame);
        beginPendingTransition([ctx] { ctx->completeTransition(true); }, -1);
        animator->animateTransition(*ctx);
    } else {
        beginPendingTransition([finish] { finish(true); }, animated ? kModalTransitionDuration : 0);
    }
}

// When an animator calls completeTransition directly, the pending transition is still in the slot
// and not done. It is retired here without running its finish again. On failure the presented
// controller goes through a full disappearance, both links are cleared, and a covered host appears
// again.
void ViewController::finishPresentation(const ns::Ref<ViewController>& host, const ns::Ref<ViewController>& vc,
                                        bool coversHost, bool animated, std::function<void()> completion,
                                        bool completed) {
    if (auto p = pending(); p && !p->done) {
        // The custom animation ended the transition itself.
        p->done = true;
        if (p->timer) ns::RunLoop::main().cancel(p->timer);
        pending().reset();
    }
    if (completed) {
        vc->endAppearanceTransition();
        if (coversHost) {
            host->endAppearanceTransition();
            // The covered screen leaves the window until it is uncovered.
            host->managedByContainer_ = true;
            if (host->view_) host->view_->removeFromSuperview();
        }
    } else {
        vc->beginAppearanceTransition(false, false);
        vc->view_->removeFromSuperview();
        vc->endAppearanceTransition();
        host->presented_.reset();
        vc->presenting_.reset();
        if (coversHost) {
            host->beginAppearanceTransition(true, false);
            host->endAppearanceTransition();
        }
    }
    vc->beingPresented_ = false;
    vc->managedByContainer_ = false;
    if (completion) completion();
}

// If the root ancestor presents something, it dismisses what it presented. Otherwise, if it was
// presented, its presenter dismisses it. If neither holds, nothing happens and completion is not
// called.
void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    auto root = rootAncestor();
    ns::Ref<ViewController> host;
    if (root->presented_)
        host = root;
    else if (auto p = root->presenting_.lock())
        host = p;
    if (!host) return;
    host->dismissFromHost(animated, std::move(completion));
}

// Dismisses the whole chain above this host. For example, if A presents B and B presents C, then A
// dismissing makes B leave at once, while C animates out. A host that is not Appeared was covered,
// so its view is put back below the top view, or at index 0, and it appears alongside. If the
// top's view has no window, the host's view is not inserted and the custom animator is not used.
void ViewController::dismissFromHost(bool animated, std::function<void()> completion) {
    finishPendingTransitions();
    if (!presented_) return;
    auto host = ns::self(this);
    auto top = topPresentedViewController();
    auto window = top->view_ ? top->view_->window() : nullptr;
    // Controllers between this one and the top leave without a transition of their own.
    std::vector<ns::Ref<ViewController>> chain;
    for (auto vc = presented_; vc; vc = vc->presented_) chain.push_back(vc);
    for (auto& vc : chain) {
        if (vc == top) continue;
        vc->managedByContainer_ = true;
        vc->beginAppearanceTransition(false, false);
        if (vc->view_) vc->view_->removeFromSuperview();
        vc->endAppearanceTransition();
    }
    bool hostReturns = appearance_ != AppearanceState::Appeared;
    top->beingDismissed_ = true;
    top->managedByContainer_ = true;
    top->beginAppearanceTransition(false, animated);
    if (hostReturns) {
        managedByContainer_ = true;
        auto hostView = view();
        if (window) {
            hostView->setFrame(window->bounds());
            if (top->view_ && top->view_->superview().get() == window.get())
                window->insertSubviewBelowSubview(hostView, top->view_);
            else
                window->insertSubviewAtIndex(hostView, 0);
        }
        beginAppearanceTransition(true, animated);
    }
    // Retires its own pending entry the same way finishPresentation does, then clears the
    // presenting and presented links along the whole chain. It then asks the application to
    // re-check device orientation, since the remaining screen may support different orientations.
    auto finish = [host, top, chain, hostReturns, completion](bool) {
        if (auto p = pending(); p && !p->done) {
            p->done = true;
            if (p->timer) ns::RunLoop::main().cancel(p->timer);
            pending().reset();
        }
        if (top->view_) top->view_->removeFromSuperview();
        top->endAppearanceTransition();
        if (hostReturns) host->endAppearanceTransition();
        host->managedByContainer_ = false;
        host->presented_.reset();
        for (auto& vc : chain) {
            vc->presenting_.reset();
            vc->presented_.reset();
            vc->managedByContainer_ = false;
        }
        top->beingDismissed_ = false;
        Application::sharedApplication()->attemptRotationToDeviceOrientation();
        if (completion) completion();
    };
    auto delegate = top->transitioningDelegate_.lock();
    auto animator = (animated && delegate) ? delegate->animationControllerForDismissedController(*top) : nullptr;
    if (animator && window) {
        auto ctx =
            ns::make<ViewControllerContextTransitioning>(window, top, host, true, [finish, animator](bool completed) {
                finish(completed);
                animator->animationEnded(completed);
            });
        ctx->setInitialFrame(top.get(), top->view_->frame());
        ctx->setFinalFrame(host.get(), window->bounds());
        beginPendingTransition([ctx] { ctx->completeTransition(true); }, -1);
        animator->animateTransition(*ctx);
    } else {
        beginPendingTransition([finish] { finish(true); }, animated ? kModalTransitionDuration : 0);
    }
}

// Set only on controllers in a rotating chain, and only until that rotation completes. Children
// inherit their parent's coordinator.
ns::Ref<TransitionCoordinator> ViewController::transitionCoordinator() const {
    if (coordinator_) return coordinator_;
    if (auto p = parent_.lock()) return p->transitionCoordinator();
    return nullptr;
}

// ---- Pending transitions --------------------------------------------------------------------

void ViewController::beginPendingTransition(std::function<void()> finish, double delay) {
    finishPendingTransitions();
    auto t = std::make_shared<PendingTransition>();
    t->finish = std::move(finish);
    pending() = t;
    if (delay >= 0) t->timer = ns::RunLoop::main().schedule(delay, [t] { runPending(t); });
}

// Loops because a finish can begin another transition, and stops only once the slot is empty.
void ViewController::finishPendingTransitions() {
    while (auto t = pending()) runPending(t);
}

// ---- Window root ----------------------------------------------------------------------------

void ViewController::installAsRootOfWindow(Window& window, const ns::Ref<ViewController>& oldRoot,
                                           const ns::Ref<ViewController>& newRoot) {
    bool visible = !window.isHidden();
    if (oldRoot && oldRoot->view_ && oldRoot->view_->window().get() == &window) {
        oldRoot->managedByContainer_ = true;
        if (visible) oldRoot->beginAppearanceTransition(false, false);
        oldRoot->view_->removeFromSuperview();
        oldRoot->endAppearanceTransition();
        oldRoot->managedByContainer_ = false;
    }
    if (!newRoot) return;
    auto v = newRoot->view();
    v->setFrame(window.bounds());
    v->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    newRoot->managedByContainer_ = true;
    window.addSubview(v);
    newRoot->managedByContainer_ = false;
    if (visible) {
        newRoot->beginAppearanceTransition(true, false);
        newRoot->endAppearanceTransition();
    }
}

// Acts only on a root that is Disappeared, not presented, and whose view is in this window.
void ViewController::windowDidBecomeVisible(Window& window) {
    auto root = window.rootViewController();
    if (!root || root->appearance_ != AppearanceState::Disappeared || root->presentingViewController()) return;
    if (!root->view_ || root->view_->window().get() != &window) return;
    root->beginAppearanceTransition(true, false);
    root->endAppearanceTransition();
}

// ---- Rotation -------------------------------------------------------------------------------

unsigned ViewController::supportedInterfaceOrientations() const {
    return Device::currentDevice()->userInterfaceIdiom() == UserInterfaceIdiom::Pad
               ? InterfaceOrientationMaskAll
               : InterfaceOrientationMaskAllButUpsideDown;
}

// Keeps the current orientation if it is supported. Otherwise it takes the first supported one in
// the order Portrait, LandscapeRight, LandscapeLeft, PortraitUpsideDown. For example, a
// phone-style mask with the current orientation upside-down yields Portrait. If nothing matches,
// the current orientation is returned.
InterfaceOrientation ViewController::preferredInterfaceOrientationForPresentation() const {
    unsigned mask = supportedInterfaceOrientations();
    auto current = Application::sharedApplication()->statusBarOrientation();
    if (mask & InterfaceOrientationMaskFor(current)) return current;
    for (auto o : {InterfaceOrientation::Portrait, InterfaceOrientation::LandscapeRight,
                   InterfaceOrientation::LandscapeLeft, InterfaceOrientation::PortraitUpsideDown})
        if (mask & InterfaceOrientationMaskFor(o)) return o;
    return current;
}

InterfaceOrientation ViewController::interfaceOrientation() const {
    return Application::sharedApplication()->statusBarOrientation();
}

// The older callbacks fire only during rotateWindow and only when the orientation actually
// changes. willRotate runs now, willAnimate runs inside the animation, and didRotate runs in the
// completion. The weak capture keeps the coordinator from holding the controller alive. Children
// are told about the size change whatever the orientation.
void ViewController::viewWillTransitionToSize(cg::Size size, const ns::Ref<TransitionCoordinator>& coordinator) {
    auto& r = rotation();
    if (r.active && r.from != r.to) {
        double duration = coordinator->transitionDuration();
        InterfaceOrientation to = r.to, from = r.from;
        willRotateToInterfaceOrientation(to, duration);
        ns::Weak<ViewController> weak = ns::self(this);
        coordinator->animateAlongsideTransition(
            [weak, to, duration](const TransitionCoordinator&) {
                if (auto self = weak.lock()) self->willAnimateRotationToInterfaceOrientation(to, duration);
            },
            [weak, from](const TransitionCoordinator&) {
                if (auto self = weak.lock()) self->didRotateFromInterfaceOrientation(from);
            });
    }
    auto children = children_;
    for (auto& child : children) child->viewWillTransitionToSize(size, coordinator);
}

void ViewController::attemptRotationToDeviceOrientation() {
    Application::sharedApplication()->attemptRotationToDeviceOrientation();
}

// Covers the window's root and every controller it presents in turn. The angle is pi/2 when
// exactly one of from and to is landscape, and 0 otherwise. The rotation record is cleared before
// applyGeometry, so older callbacks fire only in the will pass. Layout is flushed before the
// queued animations run. Completions run after duration seconds and clear each controller's
// coordinator.
void ViewController::rotateWindow(Window& window, InterfaceOrientation from, InterfaceOrientation to, cg::Size newSize,
                                  double duration, const std::function<void()>& applyGeometry) {
    finishPendingTransitions();
    std::vector<ns::Ref<ViewController>> chain;
    if (auto root = window.rootViewController())
        for (auto vc = root; vc; vc = vc->presented_) chain.push_back(vc);
    double angle = 0;
    if (InterfaceOrientationIsLandscape(from) != InterfaceOrientationIsLandscape(to)) angle = M_PI / 2;
    auto coordinator = ns::make<TransitionCoordinator>(duration, cg::AffineTransformMakeRotation(angle));
    rotation() = {true, from, to};
    for (auto& vc : chain) {
        vc->coordinator_ = coordinator;
        vc->viewWillTransitionToSize(newSize, coordinator);
    }
    rotation() = {};
    if (applyGeometry) applyGeometry();
    // Covered screens are out of the window but take the new size too.
    for (auto& vc : chain)
        if (vc->view_ && !vc->view_->window() && vc->coversPresenter()) vc->view_->setFrame({cg::PointZero, newSize});
    detail::LayoutPass::flush();
    View::animate(duration, [&] { coordinator->runAnimations(); });
    beginPendingTransition(
        [coordinator, chain] {
            for (auto& vc : chain) vc->coordinator_.reset();
            coordinator->runCompletions();
        },
        duration);
}

// ---- Status bar and responder ---------------------------------------------------------------

void ViewController::setNeedsStatusBarAppearanceUpdate() {
    Application::sharedApplication()->updateStatusBarAppearance();
}

// Prefers the view's superview and falls back to the parent controller.
ns::Ref<Responder> ViewController::nextResponder() const {
    if (view_)
        if (auto s = view_->superview()) return s;
    return parent_.lock();
}

// For example, the title Inbox gives <ViewController "Inbox">, and an empty title gives
// <ViewController>.
std::string ViewController::describe() const {
    std::string name = "ViewController";
    if (!title_.empty()) name += " \"" + title_ + "\"";
    return "<" + name + ">";
}

// ---- Transition context ---------------------------------------------------------------------

ViewControllerContextTransitioning::ViewControllerContextTransitioning(ns::Ref<View> container,
                                                                       ns::Ref<ViewController> from,
                                                                       ns::Ref<ViewController> to, bool animated,
                                                                       std::function<void(bool)> done)
    : container_(std::move(container)),
      from_(std::move(from)),
      to_(std::move(to)),
      animated_(animated),
      done_(std::move(done)) {
    // The from controller's frames default to its current frame, and the to controller's final
    // frame defaults to the container bounds. The caller may override both with the setters.
    if (from_ && from_->isViewLoaded()) fromInitial_ = fromFinal_ = from_->viewIfLoaded()->frame();
    if (container_) toFinal_ = container_->bounds();
}

// Unknown keys give null.
ns::Ref<ViewController> ViewControllerContextTransitioning::viewControllerForKey(const std::string& key) const {
    if (key == FromViewControllerKey) return from_;
    if (key == ToViewControllerKey) return to_;
    return nullptr;
}

ns::Ref<View> ViewControllerContextTransitioning::viewForKey(const std::string& key) const {
    if (key == FromViewKey) return from_ ? from_->viewIfLoaded() : nullptr;
    if (key == ToViewKey) return to_ ? to_->viewIfLoaded() : nullptr;
    return nullptr;
}

// A controller that is not part of this transition gets RectZero.
cg::Rect ViewControllerContextTransitioning::initialFrameForViewController(const ViewController* vc) const {
    if (vc == from_.get()) return fromInitial_;
    if (vc == to_.get()) return toInitial_;
    return cg::RectZero;
}

cg::Rect ViewControllerContextTransitioning::finalFrameForViewController(const ViewController* vc) const {
    if (vc == from_.get()) return fromFinal_;
    if (vc == to_.get()) return toFinal_;
    return cg::RectZero;
}

// If from and to are the same controller, both frames are set.
void ViewControllerContextTransitioning::setInitialFrame(const ViewController* vc, cg::Rect frame) {
    if (vc == from_.get()) fromInitial_ = frame;
    if (vc == to_.get()) toInitial_ = frame;
}

void ViewControllerContextTransitioning::setFinalFrame(const ViewController* vc, cg::Rect frame) {
    if (vc == from_.get()) fromFinal_ = frame;
    if (vc == to_.get()) toFinal_ = frame;
}

// Only the first call runs done. keep holds the context alive while done runs, in case done drops
// its last owner.
void ViewControllerContextTransitioning::completeTransition(bool didComplete) {
    if (completed_) return;
    completed_ = true;
    auto keep = ns::self(this);
    auto done = std::move(done_);
    if (done) done(didComplete);
}

}  // namespace ui
