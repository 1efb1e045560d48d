/*
 * Tests the navigation controller's child containment and appearance calls. The children are probe
 * controllers whose lifecycle calls show up in the shared journal as lines such as
 * "A.viewDidLoad". Results are compared step by step through take(). Push and pop are run without
 * animation, finishing once the run loop is idle, and with animation, finishing after
 * kTransitionDuration on the test clock. Other tests cover pop-to-root, a repeated push, the back
 * button with a custom bar class, and changes made while off screen.
 */
#include <gtest/gtest.h>

#include "ControllerTestSupport.h"
#include "foundation/Log.h"
#include "uikit/NavigationController.h"

using namespace ui;
using namespace uitest;
using Lines = std::vector<std::string>;

namespace {
class NavigationControllerTest : public ControllerTest {};

// Writes will-show and did-show into the same journal as the probes, so the delegate's calls land
// in order among the children's.
class NavDelegate : public NavigationControllerDelegate {
  public:
    Journal journal;
    void navigationControllerWillShowViewControllerAnimated(NavigationController&, ViewController& vc, bool) override {
        journal->push_back("willShow " + vc.describe());
    }
    void navigationControllerDidShowViewControllerAnimated(NavigationController&, ViewController& vc, bool) override {
        journal->push_back("didShow " + vc.describe());
    }
};

class MyBar : public NavigationBar {};
}  // namespace

TEST_F(NavigationControllerTest, PushAndPopCallInThePlatformsOrder) {
    // Run both ways: the calls and their order must match, and only when the second half happens
    // differs.
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "not animated");
        auto a = probe("A", journal);
        auto b = probe("B", journal);
        auto nav = NavigationController::create(a);
        showWindow(nav);
        EXPECT_EQ(take(), (Lines{"A.willMoveToParent", "A.didMoveToParent", "A.viewDidLoad", "A.viewWillAppear",
                                 "A.viewDidAppear"}));
        // The first half of a push runs at once. B learns of its new parent, A will disappear, B
        // loads and will appear; the did-calls wait for the transition to finish.
        nav->pushViewController(b, animated);
        EXPECT_EQ(take(),
                  (Lines{"B.willMoveToParent", "A.viewWillDisappear", "B.viewDidLoad", "B.viewWillAppear moving"}));
        EXPECT_EQ(nav->topViewController(), b);
        EXPECT_EQ(nav->navigationBar()->topItem(), b->navigationItem());
        if (animated) {
            // Nothing more is logged just before the duration ends, and the last 0.01 s finishes
            // the transition.
            ns::testing::advance(NavigationController::kTransitionDuration - 0.01);
            EXPECT_TRUE(take().empty());
            ns::testing::advance(0.01);
        } else {
            ns::testing::runUntilIdle();
        }
        EXPECT_EQ(take(), (Lines{"A.viewDidDisappear", "B.viewDidAppear moving", "B.didMoveToParent"}));
        // Once done, A's view is taken out, and B's view sits in the container.
        EXPECT_EQ(a->view()->superview(), nullptr);
        EXPECT_EQ(b->view()->superview(), nav->containerView());

        // Pop returns the popped controller. Only B's calls carry "moving", since A stays in the
        // stack.
        EXPECT_EQ(nav->popViewControllerAnimated(animated), b);
        EXPECT_EQ(take(), (Lines{"B.willMoveToNil", "B.viewWillDisappear moving", "A.viewWillAppear"}));
        if (animated)
            ns::testing::advance(NavigationController::kTransitionDuration);
        else
            ns::testing::runUntilIdle();
        EXPECT_EQ(take(), (Lines{"B.viewDidDisappear moving", "A.viewDidAppear", "B.didMoveToNil"}));
        EXPECT_EQ(nav->viewControllers(), std::vector<ns::Ref<ViewController>>{a});
        EXPECT_EQ(b->parentViewController(), nullptr);
        // Popping when only the root is left returns null.
        EXPECT_EQ(nav->popViewControllerAnimated(animated), nullptr);
        // Clears the window so the next pass starts fresh. take() drops the removal calls.
        window->setRootViewController(nullptr);
        take();
    }
}

TEST_F(NavigationControllerTest, PopToRootTakesTheMiddleWithoutAppearanceAndTellsTheDelegate) {
    auto a = probe("A", journal), b = probe("B", journal), c = probe("C", journal);
    auto nav = NavigationController::create(a);
    auto delegate = ns::make<NavDelegate>();
    delegate->journal = journal;
    nav->setDelegate(delegate);
    showWindow(nav);
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);  // finishes the first push at once
    ns::testing::runUntilIdle();
    take();
    // Pop to root returns the removed controllers in stack order. B was never visible, so it gets
    // only the two containment calls and no appearance calls.
    auto popped = nav->popToRootViewControllerAnimated(true);
    EXPECT_EQ(popped, (std::vector<ns::Ref<ViewController>>{b, c}));
    ns::testing::advance(1);
    // The delegate's willShow follows both willMoveToNil calls, and its didShow comes last.
    EXPECT_EQ(take(), (Lines{"B.willMoveToNil", "C.willMoveToNil", "willShow <A>", "C.viewWillDisappear moving",
                             "A.viewWillAppear", "C.viewDidDisappear moving", "A.viewDidAppear", "B.didMoveToNil",
                             "C.didMoveToNil", "didShow <A>"}));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(nav->navigationBar()->items().size(), 1u);
}

TEST_F(NavigationControllerTest, TheSameControllerCannotBePushedTwice) {
    auto a = probe("A", journal);
    auto nav = NavigationController::create(a);
    ns::LogCapture logs;
    // Pushing a controller already in the stack is refused: the count stays 1 and a log message
    // mentions "more than once".
    nav->pushViewController(a, false);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_TRUE(logs.contains("more than once"));
}

TEST_F(NavigationControllerTest, BackButtonPopsAndACustomBarClassIsUsed) {
    auto a = probe("A", journal), b = probe("B", journal);
    // The factory builds the bar, so the controller uses MyBar in place of the default class.
    auto nav = NavigationController::createWithNavigationBarClass([] { return View::make<MyBar>(cg::RectZero); }, a);
    EXPECT_NE(std::dynamic_pointer_cast<MyBar>(nav->navigationBar()), nullptr);
    showWindow(nav);
    nav->pushViewController(b, false);
    ns::testing::runUntilIdle();
    nav->view()->layoutIfNeeded();
    // After layout the bar spans the 320-point width, 44 high, starting at y = 20.
    EXPECT_EQ(nav->navigationBar()->frame(), (cg::Rect{0, 20, 320, 44}));
    auto back = nav->navigationBar()->backButton();
    ASSERT_NE(back, nullptr);
    // Tapping back pops B, and one second on the clock finishes the animation.
    back->simulateTap();
    ns::testing::advance(1);
    EXPECT_EQ(nav->topViewController(), a);
    EXPECT_EQ(nav->navigationBar()->items().size(), 1u);
}

TEST_F(NavigationControllerTest, OffScreenChangesSwapViewsWithoutAppearance) {
    auto a = probe("A", journal), b = probe("B", journal);
    auto nav = NavigationController::create(a);
    // Loading the view without showing a window leaves the controller off screen.
    nav->view();
    take();
    // Although animated is true, an off-screen controller installs B's view at once and sends only
    // containment and load calls.
    nav->setViewControllers({a, b}, true);
    EXPECT_EQ(take(), (Lines{"B.willMoveToParent", "B.viewDidLoad", "B.didMoveToParent"}));
    EXPECT_EQ(b->view()->superview(), nav->containerView());
    EXPECT_EQ(nav->visibleViewController(), b);
    nav->setNavigationBarHidden(true);
    EXPECT_TRUE(nav->navigationBar()->isHidden());
}
