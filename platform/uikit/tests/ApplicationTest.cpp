/*
 * Tests the shared application object. It checks lifecycle states and the order of delegate
 * callbacks against the matching notifications, and URLs opened into and out of the application.
 * It also checks the status-bar frame, nested ignoring of interaction events, remote-control
 * events travelling up the responder chain, and keyboard show and hide notifications driven by
 * text-field editing. The watch helper appends each observed notification name to the same journal
 * the delegate writes to, so one list shows the combined order.
 */
#include <gtest/gtest.h>

#include "ControllerTestSupport.h"
#include "uikit/GeometryValue.h"
#include "uikit/Keyboard.h"
#include "uikit/TextField.h"

using namespace ui;
using namespace uitest;
using Lines = std::vector<std::string>;

namespace {
class ApplicationTest : public ControllerTest {
  protected:
    // Journals the lifecycle notifications next to the delegate's callbacks.
    void watch(std::initializer_list<const char*> names) {
        // Each name is copied into its closure, so the callback can still record it after the
        // initializer list is gone.
        for (const char* n : names) {
            std::string name = n;
            tokens.push_back(ns::NotificationCenter::defaultCenter().addObserverForName(
                name, [this, name](const ns::Notification&) { journal->push_back(name); }));
        }
    }
    void TearDown() override {
        // The observers capture this, so they are removed before the base teardown and before the
        // fixture is destroyed.
        for (auto t : tokens) ns::NotificationCenter::defaultCenter().removeObserver(t);
        ControllerTest::TearDown();
    }
    std::vector<ns::NotificationCenter::Token> tokens;
};

// Records each application callback in a journal that the test points at the fixture's journal
// after construction.
class Delegate : public ApplicationDelegate {
  public:
    Journal journal;
    std::string opened;
    bool applicationDidFinishLaunchingWithOptions(Application&, const ns::Dictionary&) override {
        journal->push_back("didFinishLaunching");
        return true;
    }
    void applicationDidBecomeActive(Application&) override { journal->push_back("didBecomeActive"); }
    void applicationWillResignActive(Application&) override { journal->push_back("willResignActive"); }
    void applicationDidEnterBackground(Application&) override { journal->push_back("didEnterBackground"); }
    void applicationWillEnterForeground(Application&) override { journal->push_back("willEnterForeground"); }
    void applicationWillTerminate(Application&) override { journal->push_back("willTerminate"); }
    bool applicationOpenURLSourceApplicationAnnotation(Application&, const ns::URL& url, const std::string& source,
                                                       const ns::Value&) override {
        // resourceSpecifier is the URL without its scheme, so the expected string begins with
        // "//".
        opened = url.resourceSpecifier() + " from " + source;
        return true;
    }
};

// Accepts first responder so it can receive remote-control events, and keeps their subtypes in
// order of arrival.
class Player : public ViewController {
  public:
    std::vector<EventSubtype> commands;
    bool canBecomeFirstResponder() const override { return true; }
    void remoteControlReceivedWithEvent(Event* event) override { commands.push_back(event->subtype()); }
};
}  // namespace

TEST_F(ApplicationTest, LifecycleReachesTheDelegateThenTheObserversInOrder) {
    watch({"UIApplicationDidFinishLaunchingNotification", "UIApplicationDidBecomeActiveNotification",
           "UIApplicationWillResignActiveNotification", "UIApplicationDidEnterBackgroundNotification",
           "UIApplicationWillEnterForegroundNotification", "UIApplicationWillTerminateNotification"});
    auto app = Application::sharedApplication();
    auto delegate = ns::make<Delegate>();
    delegate->journal = journal;
    EXPECT_EQ(app->applicationState(), ApplicationState::NotRunning);
    // Launch calls the delegate first and then posts the notification, leaving the application
    // Inactive until the run loop turns.
    app->launch(delegate);
    EXPECT_EQ(take(), (Lines{"didFinishLaunching", "UIApplicationDidFinishLaunchingNotification"}));
    EXPECT_EQ(app->applicationState(), ApplicationState::Inactive);
    // Becoming active is deferred to the run loop, so it is only seen after runUntilIdle.
    ns::testing::runUntilIdle();
    EXPECT_EQ(take(), (Lines{"didBecomeActive", "UIApplicationDidBecomeActiveNotification"}));
    EXPECT_EQ(app->applicationState(), ApplicationState::Active);

    struct Case {
        const char* name;
        std::function<void()> step;
        ApplicationState after;
        Lines expected;
    };
    // The cases run in turn on the same application, so each one starts in the state the previous
    // case left.
    std::vector<Case> cases = {
        {"background from active resigns first",
         [&] { app->enterBackground(); },
         ApplicationState::Background,
         {"willResignActive", "UIApplicationWillResignActiveNotification", "didEnterBackground",
          "UIApplicationDidEnterBackgroundNotification"}},
        {"background again does nothing", [&] { app->enterBackground(); }, ApplicationState::Background, {}},
        {"active from background enters the foreground first",
         [&] { app->becomeActive(); },
         ApplicationState::Active,
         {"willEnterForeground", "UIApplicationWillEnterForegroundNotification", "didBecomeActive",
          "UIApplicationDidBecomeActiveNotification"}},
        {"an interruption resigns and comes back",
         [&] {
             app->resignActive();
             app->becomeActive();
         },
         ApplicationState::Active,
         {"willResignActive", "UIApplicationWillResignActiveNotification", "didBecomeActive",
          "UIApplicationDidBecomeActiveNotification"}},
        {"foreground while active does nothing", [&] { app->enterForeground(); }, ApplicationState::Active, {}},
        {"termination",
         [&] { app->terminate(); },
         ApplicationState::NotRunning,
         {"willTerminate", "UIApplicationWillTerminateNotification"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.step();
        EXPECT_EQ(app->applicationState(), c.after);
        EXPECT_EQ(take(), c.expected);
    }
}

TEST_F(ApplicationTest, URLsInAndOut) {
    auto app = Application::sharedApplication();
    auto delegate = ns::make<Delegate>();
    delegate->journal = journal;
    app->launch(delegate);
    EXPECT_TRUE(app->openURLFromSourceApplication(*ns::URL::URLWithString("quorlo://show/42"), "ParentExit"));
    EXPECT_EQ(delegate->opened, "//show/42 from ParentExit");

    auto web = *ns::URL::URLWithString("https://example.org/help");
    auto store = *ns::URL::URLWithString("itms-apps://itunes.apple.com/app/id1");
    auto other = *ns::URL::URLWithString("otherapp://go");
    // The web URL can be opened while the unregistered scheme cannot, until setCanOpenScheme
    // allows it.
    EXPECT_TRUE(app->canOpenURL(web));
    EXPECT_FALSE(app->canOpenURL(other));
    EXPECT_TRUE(app->openURL(web));
    EXPECT_TRUE(app->openURL(store));
    EXPECT_FALSE(app->openURL(other));
    app->setCanOpenScheme("otherapp", true);
    EXPECT_TRUE(app->openURL(other));
    // Only successful opens are recorded, in order; the refused first attempt at the other scheme
    // is not listed.
    EXPECT_EQ(app->openedURLs(), (std::vector<ns::URL>{web, store, other}));
}

TEST_F(ApplicationTest, StatusBarInteractionAndRemoteControl) {
    auto app = Application::sharedApplication();
    // The status bar spans the 320-point width and is 20 points high; hiding it collapses the
    // frame to zero.
    EXPECT_EQ(app->statusBarFrame(), (cg::Rect{0, 0, 320, 20}));
    app->setStatusBarHidden(true, StatusBarAnimation::Fade);
    EXPECT_EQ(app->statusBarFrame(), cg::RectZero);
    // Ignoring nests: after two begins, one end still leaves it on. The second end turns it off,
    // and a third end leaves it off.
    app->beginIgnoringInteractionEvents();
    app->beginIgnoringInteractionEvents();
    app->endIgnoringInteractionEvents();
    EXPECT_TRUE(app->isIgnoringInteractionEvents());
    app->endIgnoringInteractionEvents();
    app->endIgnoringInteractionEvents();
    EXPECT_FALSE(app->isIgnoringInteractionEvents());

    auto player = ViewController::make<Player>();
    showWindow(player);
    // Remote-control events are refused until the application begins receiving them.
    EXPECT_FALSE(app->sendRemoteControlEvent(EventSubtype::RemoteControlPause));
    app->beginReceivingRemoteControlEvents();
    EXPECT_TRUE(app->sendRemoteControlEvent(EventSubtype::RemoteControlPause));
    // A first responder deep in the view passes the command up to the controller.
    auto field = TextField::create({0, 0, 100, 30});
    player->view()->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    // The event starts at the text field and travels up to the controller, which records it.
    EXPECT_TRUE(app->sendRemoteControlEvent(EventSubtype::RemoteControlTogglePlayPause));
    EXPECT_EQ(player->commands, (std::vector<EventSubtype>{EventSubtype::RemoteControlPause,
                                                           EventSubtype::RemoteControlTogglePlayPause}));
    field->resignFirstResponder();
}

TEST_F(ApplicationTest, KeyboardFollowsEditingWithItsFrames) {
    Application::sharedApplication();
    auto root = ViewController::create();
    showWindow(root);
    auto first = TextField::create({0, 0, 100, 30});
    auto second = TextField::create({0, 40, 100, 30});
    root->view()->addSubview(first);
    root->view()->addSubview(second);
    watch({"UIKeyboardWillShowNotification", "UIKeyboardDidShowNotification", "UIKeyboardWillHideNotification",
           "UIKeyboardDidHideNotification"});
    cg::Rect endFrame;
    auto token = ns::NotificationCenter::defaultCenter().addObserverForName(
        "UIKeyboardWillShowNotification", [&](const ns::Notification& n) {
            // The end frame and the animation duration are read from the notification's user info.
            endFrame = GeometryValue::rectValue(n.userInfo["UIKeyboardFrameEndUserInfoKey"]);
            EXPECT_DOUBLE_EQ(n.userInfo["UIKeyboardAnimationDurationUserInfoKey"].doubleValue(), 0.25);
        });
    first->becomeFirstResponder();
    EXPECT_EQ(take(), Lines{"UIKeyboardWillShowNotification"});
    // A keyboard 216 high whose top is at 352 ends at 352 + 216 = 568.
    EXPECT_EQ(endFrame, (cg::Rect{0, 352, 320, 216}));
    ns::testing::advance(0.25);
    EXPECT_EQ(take(), Lines{"UIKeyboardDidShowNotification"});
    // Moving to the next field keeps the keyboard up.
    second->becomeFirstResponder();
    ns::testing::advance(1);
    EXPECT_EQ(take(), (Lines{"UIKeyboardWillShowNotification", "UIKeyboardDidShowNotification"}));
    second->resignFirstResponder();
    // Will-hide arrives on a later turn, and did-hide 0.25 s after that.
    ns::testing::runUntilIdle();
    EXPECT_EQ(take(), Lines{"UIKeyboardWillHideNotification"});
    ns::testing::advance(0.25);
    EXPECT_EQ(take(), Lines{"UIKeyboardDidHideNotification"});
    ns::NotificationCenter::defaultCenter().removeObserver(token);
}
