#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/Value.h"
#include "graphics/Geometry.h"
#include "net/URL.h"
#include "uikit/Event.h"
#include "uikit/InterfaceOrientation.h"
#include "uikit/Responder.h"

namespace ui {

class Application;
class Window;

// The platform's values.
enum class ApplicationState { Active = 0, Inactive = 1, Background = 2, NotRunning = 3 };
enum class StatusBarStyle { Default = 0, LightContent = 1, BlackOpaque = 2 };
enum class StatusBarAnimation { None = 0, Fade = 1, Slide = 2 };

// The application's delegate: told about every step of the lifecycle and asked to open URLs.
class ApplicationDelegate {
  public:
    virtual ~ApplicationDelegate() = default;
    virtual bool applicationWillFinishLaunchingWithOptions(Application& app, const ns::Dictionary& options) {
        return true;
    }
    virtual bool applicationDidFinishLaunchingWithOptions(Application& app, const ns::Dictionary& options) {
        return true;
    }
    virtual void applicationDidBecomeActive(Application& app) {}
    virtual void applicationWillResignActive(Application& app) {}
    virtual void applicationDidEnterBackground(Application& app) {}
    virtual void applicationWillEnterForeground(Application& app) {}
    virtual void applicationWillTerminate(Application& app) {}
    virtual void applicationDidReceiveMemoryWarning(Application& app) {}
    // A URL of the application's own scheme opened by another application; the answer says
    // whether it was handled. Unanswered: not handled.
    virtual bool applicationOpenURLSourceApplicationAnnotation(Application& app, const ns::URL& url,
                                                               const std::string& sourceApplication,
                                                               const ns::Value& annotation) {
        return false;
    }
    // The orientations the window may take (all unless the delegate narrows them).
    virtual unsigned applicationSupportedInterfaceOrientationsForWindow(Application& app, Window* window) {
        return InterfaceOrientationMaskAll;
    }
    // The delegate's window, when it keeps one.
    virtual ns::Ref<Window> window() const { return nullptr; }
};

// The shared application: the lifecycle as a state machine (not running, inactive, active,
// background) whose steps reach the delegate and then the notification centre, in the
// platform's order; the windows; the status bar; URLs opened in and out; interaction and
// remote-control events. The system's side (launch, going to the background, turning the
// device, opening a URL) is driven by the test driver or the simulator.
class Application : public Responder {
  public:
    static ns::Ref<Application> sharedApplication();
    // A fresh application that has not been launched.
    static void resetForTesting();

    // ---- Lifecycle --------------------------------------------------------------------------
    // The platform's application main: keeps the delegate, finishes launching (the options may
    // carry "UIApplicationLaunchOptionsURLKey"), and becomes active on the next turn of the
    // main loop.
    void launch(ns::Ref<ApplicationDelegate> delegate, const ns::Dictionary& options = {});
    const ns::Ref<ApplicationDelegate>& delegate() const { return delegate_; }
    void setDelegate(ns::Ref<ApplicationDelegate> d) { delegate_ = std::move(d); }
    ApplicationState applicationState() const { return state_; }
    // The system's steps. Each moves along the cycle through the states in between (entering the
    // background from active resigns first); a step to the state the application is in does
    // nothing.
    void becomeActive();
    void resignActive();
    void enterBackground();
    void enterForeground();
    void terminate();
    void receiveMemoryWarning();

    // ---- URLs -------------------------------------------------------------------------------
    // A URL opened by another application (or the system): the delegate decides.
    bool openURLFromSourceApplication(const ns::URL& url, const std::string& sourceApplication = {},
                                      const ns::Value& annotation = {});
    // Opening a URL outside the application: recorded, answered by whether the system can open it.
    bool openURL(const ns::URL& url);
    bool canOpenURL(const ns::URL& url) const;
    const std::vector<ns::URL>& openedURLs() const { return openedURLs_; }
    void clearOpenedURLs() { openedURLs_.clear(); }
    // Schemes the system can open (http, https, mailto, tel, sms, itms, itms-apps and the
    // application's own until changed).
    void setCanOpenScheme(const std::string& scheme, bool can);

    // ---- Windows ----------------------------------------------------------------------------
    ns::Ref<Window> keyWindow() const;
    // Every window alive, in the order they were made.
    std::vector<ns::Ref<Window>> windows() const;

    // ---- Status bar -------------------------------------------------------------------------
    StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(StatusBarStyle style, bool animated = false);
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden, StatusBarAnimation animation = StatusBarAnimation::None);
    InterfaceOrientation statusBarOrientation() const { return statusBarOrientation_; }
    // Turns the interface without asking the controllers (they are told about the new size).
    void setStatusBarOrientation(InterfaceOrientation orientation, bool animated = false);
    // 20 points along the top edge of the interface; zero while hidden.
    cg::Rect statusBarFrame() const;
    // Whether the status bar's look follows the controllers on screen (the information property
    // list's choice); true unless set otherwise.
    bool viewControllerBasedStatusBarAppearance() const { return vcBasedStatusBar_; }
    void setViewControllerBasedStatusBarAppearance(bool on) { vcBasedStatusBar_ = on; }
    // Takes the style and visibility from the controller on top (when controller-based).
    void updateStatusBarAppearance();
    bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
    void setNetworkActivityIndicatorVisible(bool on) { networkActivity_ = on; }
    long applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(long n) { badge_ = n; }
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool on) { idleTimerDisabled_ = on; }

    // ---- Events -----------------------------------------------------------------------------
    // Nested: interaction stays ignored until every begin has its end.
    void beginIgnoringInteractionEvents() { ++ignoring_; }
    void endIgnoringInteractionEvents() {
        if (ignoring_ > 0) --ignoring_;
    }
    bool isIgnoringInteractionEvents() const { return ignoring_ > 0; }
    void beginReceivingRemoteControlEvents() { receivingRemote_ = true; }
    void endReceivingRemoteControlEvents() { receivingRemote_ = false; }
    bool isReceivingRemoteControlEvents() const { return receivingRemote_; }
    // A remote-control command (headset, lock screen): delivered to the first responder (else
    // the key window's root controller), which passes what it does not take up the chain.
    // Nothing is delivered unless the application receives remote-control events.
    bool sendRemoteControlEvent(EventSubtype subtype);

    // ---- Orientation ------------------------------------------------------------------------
    // The device turned: the interface follows when the controller on top allows it.
    void deviceOrientationDidChange(DeviceOrientation orientation);
    // Turns the interface to the device's orientation if the controllers allow it now.
    void attemptRotationToDeviceOrientation();
    unsigned supportedInterfaceOrientationsForWindow(Window* window);
    // Seconds the interface takes to turn.
    static constexpr double kRotationDuration = 0.4;

    std::string describe() const override { return "<UIApplication>"; }

  private:
    void moveTo(ApplicationState target);
    void step(ApplicationState next);
    void rotateTo(InterfaceOrientation to, bool animated);

    ns::Ref<ApplicationDelegate> delegate_;
    ApplicationState state_ = ApplicationState::NotRunning;
    std::vector<ns::URL> openedURLs_;
    std::set<std::string> openableSchemes_;
    StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
    bool statusBarHidden_ = false;
    InterfaceOrientation statusBarOrientation_ = InterfaceOrientation::Portrait;
    bool vcBasedStatusBar_ = true;
    bool networkActivity_ = false;
    long badge_ = 0;
    bool idleTimerDisabled_ = false;
    int ignoring_ = 0;
    bool receivingRemote_ = false;
};

}  // namespace ui
