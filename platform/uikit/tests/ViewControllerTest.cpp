/*
 * Drives view controllers through loading, appearance, presentation, containment and rotation, and
 * checks the order of the callbacks they write to the fixture's journal. Each test builds probe
 * controllers with a name and the shared journal, then calls take() to read the events journaled
 * since the previous take; the bare take() calls before a step discard setup noise so each check
 * sees only that step's events. Time moves only when the tests call runUntilIdle or advance, which
 * lets them check state just before and just after a transition's duration. Later checks compare
 * views against the fixture's window, which showWindow sets up in most tests and which one test
 * assigns by hand.
 */
#include <gtest/gtest.h>

#include "ControllerTestSupport.h"
#include "foundation/Log.h"
#include "uikit/NavigationController.h"

using namespace ui;
using namespace uitest;
using Lines = std::vector<std::string>;

namespace {
class ViewControllerTest : public ControllerTest {};

// A custom animation that takes its duration on the clock.
class SlideAnimator : public ViewControllerAnimatedTransitioning {
  public:
    // Read by both transitionDuration and animateTransition, so the reported duration and the time
    // spent on the clock agree; the custom-animation test advances 0.4 and then 0.1 against this
    // 0.5.
    double duration = 0.5;
    // Set from animationEnded, so it turns true only once a completed transition reports back.
    bool ended = false;
    double transitionDuration(ViewControllerContextTransitioning*) override { return duration; }
    // The transition completes only from View::animate's completion, so the presenter's completion
    // waits the full duration; keep is captured so the completion can still reach the context
    // after this method returns.
    void animateTransition(ViewControllerContextTransitioning& ctx) override {
        auto keep = ns::self(&ctx);
        View::animate(
            duration, [] {}, [keep](bool) { keep->completeTransition(true); });
    }
    void animationEnded(bool completed) override { ended = completed; }
};

// Hands the same animator to presentation and dismissal, so one duration governs both directions.
class SlideDelegate : public ViewControllerTransitioningDelegate {
  public:
    ns::Ref<SlideAnimator> animator = ns::make<SlideAnimator>();
    ns::Ref<ViewControllerAnimatedTransitioning> animationControllerForPresentedController(ViewController&,
                                                                                           ViewController&,
                                                                                           ViewController&) override {
        return animator;
    }
    ns::Ref<ViewControllerAnimatedTransitioning> animationControllerForDismissedController(ViewController&) override {
        return animator;
    }
};
}  // namespace

// The view is made lazily: nothing is journaled before the first view() call, exactly one
// viewDidLoad after it, and a later call returns the same view.
TEST_F(ViewControllerTest, ViewLoadsOnceOnFirstUse) {
    auto vc = probe("A", journal);
    EXPECT_FALSE(vc->isViewLoaded());
    EXPECT_TRUE(take().empty());
    auto v = vc->view();
    EXPECT_TRUE(vc->isViewLoaded());
    EXPECT_EQ(v, vc->view());
    EXPECT_EQ(take(), Lines{"A.viewDidLoad"});
    EXPECT_EQ(v->frame(), Screen::mainScreen()->bounds());
    // The view's next responder is its controller, whose next is the view's superview.
    EXPECT_EQ(v->nextResponder(), vc);
}

// The subclass adds layout callbacks to the journal, showing that layout comes on a later run-loop
// turn and not during makeKeyAndVisible.
TEST_F(ViewControllerTest, RootAppearsWhenTheWindowIsShownAndLaysOutWithItsView) {
    struct Layouts : ProbeController {
        void viewWillLayoutSubviews() override { note("viewWillLayoutSubviews"); }
        void viewDidLayoutSubviews() override { note("viewDidLayoutSubviews"); }
    };
    auto vc = ViewController::make<Layouts>();
    vc->name = "A";
    vc->journal = journal;
    auto w = Window::create(Screen::mainScreen()->bounds());
    window = w;
    // Setting the root loads its view at once, but appearance waits until the window becomes
    // visible.
    w->setRootViewController(vc);
    EXPECT_EQ(take(), Lines{"A.viewDidLoad"});
    w->makeKeyAndVisible();
    EXPECT_EQ(take(), (Lines{"A.viewWillAppear", "A.viewDidAppear"}));
    // Layout is deferred to the run loop, so its callbacks appear only after this turn.
    ns::testing::runUntilIdle();
    EXPECT_EQ(take(), (Lines{"A.viewWillLayoutSubviews", "A.viewDidLayoutSubviews"}));
    EXPECT_EQ(vc->view()->window(), w);
}

TEST_F(ViewControllerTest, PresentAndDismissCallInThePlatformsOrder) {
    // Both passes must give the same order; the root is cleared at the end of each pass so the
    // second starts from a fresh root.
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "not animated");
        auto a = probe("A", journal);
        auto b = probe("B", journal);
        showWindow(a);
        take();
        int presented = 0, dismissed = 0;
        a->presentViewController(b, animated, [&] { ++presented; });
        // B loads before A hears it will disappear, and B's appearance carries the presented
        // marker.
        EXPECT_EQ(take(), (Lines{"B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear presented"}));
        EXPECT_EQ(a->presentedViewController(), b);
        EXPECT_EQ(b->presentingViewController(), a);
        if (animated) {
            // The default animated transition ends between 0.34 and 0.35 seconds: after 0.34 the
            // completion has not run, and 0.01 more runs it.
            ns::testing::advance(0.34);
            EXPECT_EQ(presented, 0);
            ns::testing::advance(0.01);
        } else {
            ns::testing::runUntilIdle();
        }
        EXPECT_EQ(take(), (Lines{"B.viewDidAppear presented", "A.viewDidDisappear"}));
        EXPECT_EQ(presented, 1);
        // The covered screen leaves the window.
        EXPECT_EQ(a->view()->window(), nullptr);
        EXPECT_EQ(b->view()->window(), window);

        // Dismissal is sent to the presented controller itself; the callbacks mirror presentation,
        // with B marked dismissed.
        b->dismissViewControllerAnimated(animated, [&] { ++dismissed; });
        EXPECT_EQ(take(), (Lines{"B.viewWillDisappear dismissed", "A.viewWillAppear"}));
        if (animated)
            ns::testing::advance(0.35);
        else
            ns::testing::runUntilIdle();
        EXPECT_EQ(take(), (Lines{"B.viewDidDisappear dismissed", "A.viewDidAppear"}));
        EXPECT_EQ(dismissed, 1);
        EXPECT_EQ(a->presentedViewController(), nullptr);
        EXPECT_EQ(b->presentingViewController(), nullptr);
        EXPECT_EQ(a->view()->window(), window);
        EXPECT_EQ(b->view()->window(), nullptr);
        window->setRootViewController(nullptr);
    }
}

// The first request comes before A is in a window and is refused; the second succeeds; the third,
// while B is shown, is refused too, so only one completion runs.
TEST_F(ViewControllerTest, APresentationOverAnotherOrOutsideAWindowIsRefused) {
    auto a = probe("A", journal);
    auto b = probe("B", journal);
    auto c = probe("C", journal);
    // Collects log output for the contains checks below.
    ns::LogCapture logs;
    int completions = 0;
    a->presentViewController(b, false, [&] { ++completions; });
    EXPECT_EQ(a->presentedViewController(), nullptr);
    showWindow(a);
    a->presentViewController(b, false, [&] { ++completions; });
    a->presentViewController(c, false, [&] { ++completions; });
    ns::testing::runUntilIdle();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(a->presentedViewController(), b);
    EXPECT_EQ(c->presentingViewController(), nullptr);
    EXPECT_TRUE(logs.contains("whose view is not in the window hierarchy"));
    EXPECT_TRUE(logs.contains("which is already presenting"));
    // Presenting from the presented controller stacks a third screen; dismissing from the bottom
    // takes both away, the middle one without a transition of its own.
    b->presentViewController(c, false);
    ns::testing::runUntilIdle();
    take();
    // Sent to A, the bottom presenter, yet the callbacks come from C, the top controller;
    // afterwards neither A nor B is presenting.
    a->dismissViewControllerAnimated(false);
    ns::testing::runUntilIdle();
    EXPECT_EQ(take(), (Lines{"C.viewWillDisappear dismissed", "A.viewWillAppear", "C.viewDidDisappear dismissed",
                             "A.viewDidAppear"}));
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(b->presentedViewController(), nullptr);
}

// Under OverFullScreen, A gets no disappearance callbacks and its view stays in the window, unlike
// the full-screen presentation above.
TEST_F(ViewControllerTest, OverFullScreenKeepsThePresenterOnScreen) {
    auto a = probe("A", journal);
    auto b = probe("B", journal);
    showWindow(a);
    take();
    b->setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    a->presentViewController(b, true);
    // One second is longer than the transition, so all of B's callbacks are in.
    ns::testing::advance(1);
    EXPECT_EQ(take(), (Lines{"B.viewDidLoad", "B.viewWillAppear presented", "B.viewDidAppear presented"}));
    EXPECT_EQ(a->view()->window(), window);
}

// The animator's 0.5 seconds replaces the default transition time: at 0.4 the completion has not
// run, at 0.5 it has and animationEnded received true.
TEST_F(ViewControllerTest, CustomAnimationEndsWhenItCompletesTheTransition) {
    auto a = probe("A", journal);
    auto b = probe("B", journal);
    auto delegate = ns::make<SlideDelegate>();
    b->setTransitioningDelegate(delegate);
    showWindow(a);
    bool done = false;
    a->presentViewController(b, true, [&] { done = true; });
    ns::testing::advance(0.4);
    EXPECT_FALSE(done);
    ns::testing::advance(0.1);
    EXPECT_TRUE(done);
    EXPECT_TRUE(delegate->animator->ended);
    done = false;
    // The dismissal uses the same animator, so it also completes at 0.5.
    a->dismissViewControllerAnimated(true, [&] { done = true; });
    ns::testing::advance(0.5);
    EXPECT_TRUE(done);
}

// Containment follows add, add the view, then didMove; the child's appearance callbacks fire when
// its view enters the on-screen parent and are marked moving.
TEST_F(ViewControllerTest, ChildContainmentAppearsWithTheViewAndSaysItIsMoving) {
    auto parent = probe("P", journal);
    auto child = probe("C", journal);
    showWindow(parent);
    take();
    parent->addChildViewController(child);
    parent->view()->addSubview(child->view());
    child->didMoveToParentViewController(parent.get());
    EXPECT_EQ(take(), (Lines{"C.willMoveToParent", "C.viewDidLoad", "C.viewWillAppear moving", "C.viewDidAppear moving",
                             "C.didMoveToParent"}));
    EXPECT_EQ(child->parentViewController(), parent);
    EXPECT_EQ(parent->childViewControllers().size(), 1u);

    // A parent's own appearance reaches the children whose views it holds.
    auto other = probe("B", journal);
    // Each of P's callbacks is followed at once by the same one for C, both in the will phase and
    // the did phase.
    parent->presentViewController(other, false);
    ns::testing::runUntilIdle();
    EXPECT_EQ(take(),
              (Lines{"B.viewDidLoad", "P.viewWillDisappear", "C.viewWillDisappear", "B.viewWillAppear presented",
                     "B.viewDidAppear presented", "P.viewDidDisappear", "C.viewDidDisappear"}));
    parent->dismissViewControllerAnimated(false);
    ns::testing::runUntilIdle();
    take();

    // Removal runs in reverse: willMove to nil, remove the view, then
    // removeFromParentViewController, which journals didMoveToNil.
    child->willMoveToParentViewController(nullptr);
    child->view()->removeFromSuperview();
    child->removeFromParentViewController();
    EXPECT_EQ(take(),
              (Lines{"C.willMoveToNil", "C.viewWillDisappear moving", "C.viewDidDisappear moving", "C.didMoveToNil"}));
    EXPECT_TRUE(parent->childViewControllers().empty());
}

// One device turn journals, for parent then child, the size change and will-rotate, then the
// animate callbacks for both; the did-rotate callbacks wait for kRotationDuration.
TEST_F(ViewControllerTest, TurningTheDeviceRotatesTheInterfaceInThePlatformsSequence) {
    auto a = probe("A", journal);
    auto child = probe("C", journal);
    showWindow(a);
    a->addChildViewController(child);
    a->view()->addSubview(child->view());
    child->didMoveToParentViewController(a.get());
    ns::testing::runUntilIdle();
    take();
    int notified = 0;
    // The counter is captured by reference, so the observer is removed at the end of the test
    // before the counter goes away.
    auto token = ns::NotificationCenter::defaultCenter().addObserverForName(
        "UIApplicationDidChangeStatusBarOrientationNotification", [&](const ns::Notification&) { ++notified; });

    Device::currentDevice()->setOrientation(DeviceOrientation::LandscapeLeft);
    // Landscape left of the device is landscape right of the interface.
    EXPECT_EQ(Application::sharedApplication()->statusBarOrientation(), InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(take(),
              (Lines{"A.viewWillTransitionToSize {568, 320}", "A.willRotate 3", "C.viewWillTransitionToSize {568, 320}",
                     "C.willRotate 3", "A.willAnimateRotation 3", "C.willAnimateRotation 3"}));
    // Window and root view take the turned 568 x 320 size, while the fixed coordinate space stays
    // 320 x 568.
    EXPECT_EQ(window->bounds().size, (cg::Size{568, 320}));
    EXPECT_EQ(a->view()->bounds().size, (cg::Size{568, 320}));
    EXPECT_EQ(Screen::mainScreen()->fixedCoordinateSpaceBounds().size, (cg::Size{320, 568}));
    EXPECT_EQ(notified, 1);
    ns::testing::advance(Application::kRotationDuration);
    EXPECT_EQ(take(), (Lines{"A.didRotate 1", "C.didRotate 1"}));

    // A screen that does not turn keeps the interface where it is.
    a->autorotates = false;
    Device::currentDevice()->setOrientation(DeviceOrientation::Portrait);
    EXPECT_EQ(Application::sharedApplication()->statusBarOrientation(), InterfaceOrientation::LandscapeRight);
    a->autorotates = true;
    // With turning back on but only landscape supported, the retry keeps landscape; after
    // supported is set to 0 the same retry follows the device back to portrait.
    a->supported = InterfaceOrientationMaskLandscape;
    ViewController::attemptRotationToDeviceOrientation();
    EXPECT_EQ(Application::sharedApplication()->statusBarOrientation(), InterfaceOrientation::LandscapeRight);
    a->supported = 0;
    ViewController::attemptRotationToDeviceOrientation();
    EXPECT_EQ(Application::sharedApplication()->statusBarOrientation(), InterfaceOrientation::Portrait);
    ns::NotificationCenter::defaultCenter().removeObserver(token);
}

// Presenting a controller that supports only landscape turns the interface although the device
// never moves; once dismissed and the time has passed, the interface is back in portrait.
TEST_F(ViewControllerTest, APresentedScreenThatOnlyWorksInLandscapeTurnsTheInterface) {
    auto a = probe("A", journal);
    auto player = probe("Player", journal);
    player->supported = InterfaceOrientationMaskLandscape;
    showWindow(a);
    a->presentViewController(player, false);
    ns::testing::runUntilIdle();
    EXPECT_TRUE(InterfaceOrientationIsLandscape(Application::sharedApplication()->statusBarOrientation()));
    a->dismissViewControllerAnimated(false);
    ns::testing::advance(1);
    EXPECT_EQ(Application::sharedApplication()->statusBarOrientation(), InterfaceOrientation::Portrait);
}

// Setting the title updates both items, and a navigation controller reports itself as its own
// navigationController.
TEST_F(ViewControllerTest, TitleFeedsTheNavigationAndTabBarItems) {
    auto vc = probe("A", journal);
    vc->setTitle("Shows");
    EXPECT_EQ(vc->navigationItem()->title(), "Shows");
    EXPECT_EQ(vc->tabBarItem()->title, "Shows");
    auto nav = NavigationController::create(vc);
    EXPECT_EQ(vc->navigationController(), nav);
    EXPECT_EQ(nav->navigationController(), nav);
}
