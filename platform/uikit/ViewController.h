#pragma once

#include <functional>
#include <string>
#include <vector>

#include "uikit/Application.h"
#include "uikit/InterfaceOrientation.h"
#include "uikit/NavigationItem.h"
#include "uikit/Responder.h"
#include "uikit/TabBarItem.h"
#include "uikit/TransitionCoordinator.h"
#include "uikit/View.h"
#include "uikit/ViewControllerContextTransitioning.h"

namespace ui {

class NavigationController;
class Window;

enum class ModalPresentationStyle {
    None = -1,
    FullScreen = 0,
    PageSheet = 1,
    FormSheet = 2,
    CurrentContext = 3,
    Custom = 4,
    OverFullScreen = 5,
    OverCurrentContext = 6,
    Popover = 7,
};
enum class ModalTransitionStyle { CoverVertical = 0, FlipHorizontal = 1, CrossDissolve = 2, PartialCurl = 3 };

// Which edges a controller's view reaches under bars (bit values of the platform).
enum RectEdgeMask : unsigned {
    RectEdgeNone = 0,
    RectEdgeTop = 1 << 0,
    RectEdgeLeft = 1 << 1,
    RectEdgeBottom = 1 << 2,
    RectEdgeRight = 1 << 3,
    RectEdgeAll = 0xf,
};

// Where a controller stands in its appearance: the callbacks move it around this cycle and a
// repeated call for the state it is already in is not passed on.
enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };

// A screen's controller: its view, loaded on first use, and its place among controllers (child
// of a container, presented by another). Appearance callbacks come in the platform's order
// through containment, presentation and navigation; rotation arrives as a size change with a
// coordinator, with the older rotation callbacks on top of it. Created through create() or
// make<T>(), which runs init(). Main thread only.
class ViewController : public Responder {
  public:
    ViewController();
    ~ViewController() override;
    static ns::Ref<ViewController> create() { return make<ViewController>(); }
    template <class T, class... Args>
    static ns::Ref<T> make(Args&&... args) {
        auto vc = ns::make<T>(std::forward<Args>(args)...);
        vc->init();
        return vc;
    }
    // Second phase of creation (after shared ownership exists).
    virtual void init() {}

    // ---- The view ---------------------------------------------------------------------------
    // Loads the view first when needed (loadView, then viewDidLoad).
    ns::Ref<View> view();
    const ns::Ref<View>& viewIfLoaded() const { return view_; }
    bool isViewLoaded() const { return static_cast<bool>(view_); }
    void loadViewIfNeeded() { view(); }
    // Replaces the view (nullptr unloads it; the next view() loads it again).
    void setView(ns::Ref<View> view);
    // Default: a plain view of the screen's size, resizing with its superview.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    // Around every layout pass of the view.
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    virtual void didReceiveMemoryWarning() {}

    // Valid inside the appearance callbacks.
    bool isMovingToParentViewController() const { return movingToParent_; }
    bool isMovingFromParentViewController() const { return movingFromParent_; }
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }

    // Appearance callbacks for containers that manage them; children whose views are in this
    // controller's view hear them too (unless shouldAutomaticallyForwardAppearanceMethods says
    // no). A call that does not change the state is ignored.
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();
    virtual bool shouldAutomaticallyForwardAppearanceMethods() const { return true; }
    AppearanceState appearanceState() const { return appearance_; }

    // ---- Identity and bars ------------------------------------------------------------------
    const std::string& title() const { return title_; }
    // Also the title of the navigation and tab-bar items.
    virtual void setTitle(const std::string& title);
    ns::Ref<NavigationItem> navigationItem();
    ns::Ref<TabBarItem> tabBarItem();
    void setTabBarItem(ns::Ref<TabBarItem> item) { tabBarItem_ = std::move(item); }
    // The nearest navigation controller among this controller and its ancestors.
    ns::Ref<NavigationController> navigationController() const;
    bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
    void setHidesBottomBarWhenPushed(bool on) { hidesBottomBarWhenPushed_ = on; }
    bool automaticallyAdjustsScrollViewInsets() const { return adjustsScrollViewInsets_; }
    void setAutomaticallyAdjustsScrollViewInsets(bool on) { adjustsScrollViewInsets_ = on; }
    unsigned edgesForExtendedLayout() const { return extendedEdges_; }
    void setEdgesForExtendedLayout(unsigned edges) { extendedEdges_ = edges; }
    bool extendedLayoutIncludesOpaqueBars() const { return extendedIncludesOpaque_; }
    void setExtendedLayoutIncludesOpaqueBars(bool on) { extendedIncludesOpaque_ = on; }
    cg::Size preferredContentSize() const { return preferredContentSize_; }
    void setPreferredContentSize(cg::Size s) { preferredContentSize_ = s; }
    // Where the controller's storyboard scene came from (set by the storyboard).
    const std::string& restorationIdentifier() const { return restorationIdentifier_; }
    void setRestorationIdentifier(std::string id) { restorationIdentifier_ = std::move(id); }

    // ---- Containment ------------------------------------------------------------------------
    ns::Ref<ViewController> parentViewController() const { return parent_.lock(); }
    const std::vector<ns::Ref<ViewController>>& childViewControllers() const { return children_; }
    // Adds the child (first calling its willMoveToParentViewController with this controller);
    // the caller adds its view and then calls the child's didMoveToParentViewController.
    void addChildViewController(const ns::Ref<ViewController>& child);
    // The caller first calls willMoveToParentViewController(nullptr) and removes the view;
    // this calls didMoveToParentViewController(nullptr).
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent);
    virtual void didMoveToParentViewController(ViewController* parent);
    // Swaps two children's views inside this controller's view, with their appearance callbacks;
    // the completion runs after `duration` on the clock.
    void transitionFromViewController(const ns::Ref<ViewController>& from, const ns::Ref<ViewController>& to,
                                      double duration, unsigned options, const std::function<void()>& animations,
                                      std::function<void(bool)> completion);

    // ---- Presentation -----------------------------------------------------------------------
    // Presents over the whole window from the controller at the root of this one's ancestors.
    // The completion runs once the transition is over: on the clock after the animation, or on
    // a later turn of the main loop when not animated. Refused (with a log line and no
    // completion) while that controller already presents one, or when it is not in a window.
    void presentViewController(const ns::Ref<ViewController>& vc, bool animated,
                               std::function<void()> completion = nullptr);
    // Dismisses what this controller (or its root ancestor) presents, else this controller
    // itself when it is presented.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = nullptr);
    ns::Ref<ViewController> presentedViewController() const;
    ns::Ref<ViewController> presentingViewController() const;
    ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle s) { presentationStyle_ = s; }
    ModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
    void setModalTransitionStyle(ModalTransitionStyle s) { transitionStyle_ = s; }
    ns::Weak<ViewControllerTransitioningDelegate> transitioningDelegate() const { return transitioningDelegate_; }
    void setTransitioningDelegate(ns::Weak<ViewControllerTransitioningDelegate> d) {
        transitioningDelegate_ = std::move(d);
    }
    bool definesPresentationContext() const { return definesPresentationContext_; }
    void setDefinesPresentationContext(bool on) { definesPresentationContext_ = on; }
    // The coordinator of the size change under way (nullptr outside one).
    ns::Ref<TransitionCoordinator> transitionCoordinator() const;

    // ---- Rotation ---------------------------------------------------------------------------
    // Default: every orientation but upside down on a phone, all of them on a tablet.
    virtual unsigned supportedInterfaceOrientations() const;
    virtual bool shouldAutorotate() const { return true; }
    // Default: the current orientation when supported, else the first supported one.
    virtual InterfaceOrientation preferredInterfaceOrientationForPresentation() const;
    InterfaceOrientation interfaceOrientation() const;
    // Older rotation callbacks (delivered from the base viewWillTransitionToSize).
    virtual void willRotateToInterfaceOrientation(InterfaceOrientation to, double duration) {}
    virtual void willAnimateRotationToInterfaceOrientation(InterfaceOrientation to, double duration) {}
    virtual void didRotateFromInterfaceOrientation(InterfaceOrientation from) {}
    // The base sends the older callbacks (will-rotate now, will-animate inside the animation,
    // did-rotate after it) and passes the change on to the children.
    virtual void viewWillTransitionToSize(cg::Size size, const ns::Ref<TransitionCoordinator>& coordinator);
    // Asks the application to turn the interface to the device's orientation if it may now.
    static void attemptRotationToDeviceOrientation();

    // ---- Status bar -------------------------------------------------------------------------
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
    virtual bool prefersStatusBarHidden() const { return false; }
    virtual ns::Ref<ViewController> childViewControllerForStatusBarStyle() const { return nullptr; }
    virtual ns::Ref<ViewController> childViewControllerForStatusBarHidden() const { return nullptr; }
    // Lets the application take the style and visibility from the controllers on screen.
    void setNeedsStatusBarAppearanceUpdate();

    // ---- Responder --------------------------------------------------------------------------
    // The view's superview.
    ns::Ref<Responder> nextResponder() const override;
    void ownedViewWillMoveToWindow(View& view, Window* window) override;
    void ownedViewDidMoveToWindow(View& view) override;
    void ownedViewWillLayoutSubviews(View& view) override { viewWillLayoutSubviews(); }
    void ownedViewDidLayoutSubviews(View& view) override { viewDidLayoutSubviews(); }
    std::string describe() const override;

    // ---- For containers in this layer ------------------------------------------------------
    // While set, the view's moves in and out of a window do not drive the appearance callbacks
    // (a container calls them itself).
    void setAppearanceManagedByContainer(bool on) { managedByContainer_ = on; }
    // The controller whose view covers the window now along this one's presentation chain.
    ns::Ref<ViewController> topPresentedViewController();
    // The root of this controller's ancestors.
    ns::Ref<ViewController> rootAncestor();
    // Installs the controller as the window's root (the window calls this).
    static void installAsRootOfWindow(Window& window, const ns::Ref<ViewController>& oldRoot,
                                      const ns::Ref<ViewController>& newRoot);
    // The window became visible: its root controller appears.
    static void windowDidBecomeVisible(Window& window);
    // Finishes at once a presentation, navigation or rotation still under way.
    static void finishPendingTransitions();
    // Turns the interface of the window's controllers to `to` (the application calls this).
    static void rotateWindow(Window& window, InterfaceOrientation from, InterfaceOrientation to, cg::Size newSize,
                             double duration, const std::function<void()>& applyGeometry);

  protected:
    // Runs a transition's end at once now or later; containers register theirs so that a new
    // transition first finishes the old one.
    static void beginPendingTransition(std::function<void()> finish, double delay);

  private:
    friend class NavigationController;
    void forwardAppearance(bool begin, bool appearing, bool animated);
    void finishPresentation(const ns::Ref<ViewController>& host, const ns::Ref<ViewController>& presented,
                            bool coversHost, bool animated, std::function<void()> completion, bool completed);
    void dismissFromHost(bool animated, std::function<void()> completion);
    bool coversPresenter() const;

    ns::Ref<View> view_;
    bool loadingView_ = false;
    AppearanceState appearance_ = AppearanceState::Disappeared;
    bool transitionAnimated_ = false;
    bool movingToParent_ = false;
    bool movingFromParent_ = false;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    bool managedByContainer_ = false;
    bool windowDrivenTransition_ = false;
    std::string title_;
    ns::Ref<NavigationItem> navigationItem_;
    ns::Ref<TabBarItem> tabBarItem_;
    bool hidesBottomBarWhenPushed_ = false;
    bool adjustsScrollViewInsets_ = true;
    unsigned extendedEdges_ = RectEdgeAll;
    bool extendedIncludesOpaque_ = false;
    cg::Size preferredContentSize_;
    std::string restorationIdentifier_;
    ns::Weak<ViewController> parent_;
    std::vector<ns::Ref<ViewController>> children_;
    ns::Ref<ViewController> presented_;
    ns::Weak<ViewController> presenting_;
    ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::FullScreen;
    ModalTransitionStyle transitionStyle_ = ModalTransitionStyle::CoverVertical;
    ns::Weak<ViewControllerTransitioningDelegate> transitioningDelegate_;
    bool definesPresentationContext_ = false;
    ns::Ref<TransitionCoordinator> coordinator_;
};

}  // namespace ui
