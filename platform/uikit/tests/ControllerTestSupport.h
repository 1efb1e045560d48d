/*
 * Shared fixture for controller tests. ProbeController overrides the lifecycle, rotation,
 * size-transition and containment callbacks to append "name.event" entries, with their moving,
 * presented and dismissed flags, to a Journal shared by every probe of a test, so a test can check
 * the exact order in which controllers were called. probe creates one through ViewController::make
 * and attaches it to a journal. ControllerTest finishes pending transitions and resets the
 * application, screen and device before each test, gives it a fresh journal, and take drains that
 * journal so each assertion sees only entries since the previous take.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/NotificationCenter.h"
#include "foundation/testing/Testing.h"
#include "uikit/Application.h"
#include "uikit/Device.h"
#include "uikit/Screen.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

namespace uitest {

// One journal of callbacks shared by every probe of a test.
using Journal = std::shared_ptr<std::vector<std::string>>;

// A controller that writes its lifecycle callbacks (with the flags that matter) to a journal.
class ProbeController : public ui::ViewController {
  public:
    std::string name;
    Journal journal;
    unsigned supported = 0;  // 0: the default
    bool autorotates = true;

    void note(const std::string& what) {
        // A probe without a journal records nothing.
        if (journal) journal->push_back(name + "." + what);
    }
    void viewDidLoad() override { note("viewDidLoad"); }
    void viewWillAppear(bool animated) override {
        // Flags follow the event name, as in "a.viewWillAppear moving presented" when both hold.
        note(std::string("viewWillAppear") + (isMovingToParentViewController() ? " moving" : "") +
             (isBeingPresented() ? " presented" : ""));
    }
    void viewDidAppear(bool) override {
        note(std::string("viewDidAppear") + (isMovingToParentViewController() ? " moving" : "") +
             (isBeingPresented() ? " presented" : ""));
    }
    void viewWillDisappear(bool) override {
        // Disappearance uses the matching from-parent and dismissed flags.
        note(std::string("viewWillDisappear") + (isMovingFromParentViewController() ? " moving" : "") +
             (isBeingDismissed() ? " dismissed" : ""));
    }
    void viewDidDisappear(bool) override {
        note(std::string("viewDidDisappear") + (isMovingFromParentViewController() ? " moving" : "") +
             (isBeingDismissed() ? " dismissed" : ""));
    }
    unsigned supportedInterfaceOrientations() const override {
        // Zero falls through to the base class's answer, so a probe only restricts orientations
        // when a test sets this.
        return supported ? supported : ViewController::supportedInterfaceOrientations();
    }
    bool shouldAutorotate() const override { return autorotates; }
    void willRotateToInterfaceOrientation(ui::InterfaceOrientation to, double) override {
        // Orientations are logged as their integer values.
        note("willRotate " + std::to_string(static_cast<int>(to)));
    }
    void willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation to, double) override {
        note("willAnimateRotation " + std::to_string(static_cast<int>(to)));
    }
    void didRotateFromInterfaceOrientation(ui::InterfaceOrientation from) override {
        note("didRotate " + std::to_string(static_cast<int>(from)));
    }
    void viewWillTransitionToSize(cg::Size size, const ns::Ref<ui::TransitionCoordinator>& c) override {
        note("viewWillTransitionToSize " + cg::StringFromSize(size));
        // Notes first and then calls the base, so the default transition handling still runs.
        ui::ViewController::viewWillTransitionToSize(size, c);
    }
    void willMoveToParentViewController(ui::ViewController* parent) override {
        note(parent ? "willMoveToParent" : "willMoveToNil");
        // The entry is written before forwarding, so it precedes anything the base call triggers.
        ui::ViewController::willMoveToParentViewController(parent);
    }
    void didMoveToParentViewController(ui::ViewController* parent) override {
        note(parent ? "didMoveToParent" : "didMoveToNil");
        ui::ViewController::didMoveToParentViewController(parent);
    }
    // Messages that describe a controller name the probe.
    std::string describe() const override { return "<" + name + ">"; }
};

inline ns::Ref<ProbeController> probe(const std::string& name, const Journal& journal) {
    auto vc = ui::ViewController::make<ProbeController>();
    vc->name = name;
    vc->journal = journal;
    return vc;
}

// The runtime plus a fresh application, screen and device for every test.
class ControllerTest : public ns::testing::Test {
  protected:
    void SetUp() override {
        ns::testing::Test::SetUp();
        // Transitions left from a previous test are finished before the singletons are reset.
        ui::ViewController::finishPendingTransitions();
        ui::Application::resetForTesting();
        ui::Screen::resetForTesting();
        ui::Device::resetForTesting();
        journal = std::make_shared<std::vector<std::string>>();
    }
    void TearDown() override {
        // Pending transitions are finished and the root detached before the window reference is
        // dropped.
        ui::ViewController::finishPendingTransitions();
        if (window) window->setRootViewController(nullptr);
        window.reset();
        ns::testing::Test::TearDown();
    }
    // A visible key window of the screen's size with `root` in it.
    ns::Ref<ui::Window> showWindow(const ns::Ref<ui::ViewController>& root) {
        // Sized to the main screen, which SetUp reset.
        window = ui::Window::create(ui::Screen::mainScreen()->bounds());
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        return window;
    }
    std::vector<std::string> take() {
        // Copies out and clears, so each call returns only the entries since the last one.
        auto out = *journal;
        journal->clear();
        return out;
    }

    Journal journal;
    ns::Ref<ui::Window> window;
};

}  // namespace uitest
