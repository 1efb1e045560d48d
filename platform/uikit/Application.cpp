/*
 * Runs the shared application's lifecycle as a state machine. Launching sets Inactive and
 * schedules activation on the main run loop, and each public step goes through moveTo, which walks
 * one state at a time via step so that every crossing tells the delegate first and then posts the
 * matching notification. URL opening checks a scheme set that falls back to a fixed default list.
 * Status-bar appearance and remote-control delivery are resolved from the key window's topmost
 * presented controller. Rotation posts will/did notifications around resizing the main screen and
 * every window, going through the key window when there is one.
 */
#include "uikit/Application.h"

#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "uikit/Device.h"
#include "uikit/Keyboard.h"
#include "uikit/Screen.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

namespace ui {

namespace {

// The shared instance lives in a function-local static reached by reference, so resetForTesting
// can replace it by assignment and later sharedApplication calls return the new one.
ns::Ref<Application>& appRef() {
    static ns::Ref<Application> app = ns::make<Application>();
    return app;
}

// Every notification carries the application as its object; the user info is empty unless given.
void post(const char* name, const ns::Ref<Application>& app, const ns::Dictionary& info = {}) {
    ns::NotificationCenter::defaultCenter().post(name, ns::Value(app), info);
}

// Schemes canOpenURL accepts while openableSchemes_ is still empty; setCanOpenScheme copies them
// as its starting set.
const std::set<std::string>& defaultSchemes() {
    static const std::set<std::string> schemes{"http", "https", "mailto", "tel", "sms", "itms", "itms-apps"};
    return schemes;
}

}  // namespace

ns::Ref<Application> Application::sharedApplication() {
    // Keyboard::install is called on every request, before the shared instance is returned.
    Keyboard::install();
    return appRef();
}

void Application::resetForTesting() { appRef() = ns::make<Application>(); }

// ---- Lifecycle ------------------------------------------------------------------------------

void Application::launch(ns::Ref<ApplicationDelegate> delegate, const ns::Dictionary& options) {
    // A second launch while running returns at once, so the delegate is not replaced and the
    // launching callbacks do not repeat.
    if (state_ != ApplicationState::NotRunning) return;
    auto self = ns::self(this);
    delegate_ = std::move(delegate);
    // The state is already Inactive when both launching callbacks run.
    state_ = ApplicationState::Inactive;
    if (delegate_) delegate_->applicationWillFinishLaunchingWithOptions(*this, options);
    if (delegate_) delegate_->applicationDidFinishLaunchingWithOptions(*this, options);
    post("UIApplicationDidFinishLaunchingNotification", self, options);
    // Activation waits for a later turn of the main loop; if the application was terminated or
    // sent to the background in between, the state is no longer Inactive and the block does
    // nothing.
    ns::RunLoop::main().post([self] {
        if (self->state_ == ApplicationState::Inactive) self->becomeActive();
    });
}

void Application::becomeActive() { moveTo(ApplicationState::Active); }
void Application::resignActive() {
    // Without this guard, moveTo(Inactive) from Background would step to Inactive and fire
    // willEnterForeground.
    if (state_ == ApplicationState::Active) moveTo(ApplicationState::Inactive);
}
void Application::enterBackground() { moveTo(ApplicationState::Background); }
void Application::enterForeground() {
    // Only from Background, so calling this while Active does not resign.
    if (state_ == ApplicationState::Background) moveTo(ApplicationState::Inactive);
}

// Terminating skips the resign and background steps: the delegate is told, the notification
// posted, then the state becomes NotRunning, after which moveTo refuses every step.
void Application::terminate() {
    if (state_ == ApplicationState::NotRunning) return;
    auto self = ns::self(this);
    if (delegate_) delegate_->applicationWillTerminate(*this);
    post("UIApplicationWillTerminateNotification", self);
    state_ = ApplicationState::NotRunning;
}

// Delivered in every state, including NotRunning.
void Application::receiveMemoryWarning() {
    auto self = ns::self(this);
    if (delegate_) delegate_->applicationDidReceiveMemoryWarning(*this);
    post("UIApplicationDidReceiveMemoryWarningNotification", self);
}

// Worked example: from Active to Background, step(Inactive) fires willResignActive, then
// step(Background) fires didEnterBackground; from Background to Active, step(Inactive) fires
// willEnterForeground, then step(Active) fires didBecomeActive.
void Application::moveTo(ApplicationState target) {
    if (state_ == ApplicationState::NotRunning) return;
    // The cycle: active <-> inactive <-> background.
    while (state_ != target) {
        if (state_ == ApplicationState::Active)
            step(ApplicationState::Inactive);
        else if (state_ == ApplicationState::Background)
            step(ApplicationState::Inactive);
        else
            step(target);
    }
}

void Application::step(ApplicationState next) {
    auto self = ns::self(this);
    ApplicationState from = state_;
    // The state changes before the delegate is called, so callbacks that read applicationState see
    // the new state; pairs not listed below change the state without any callback.
    state_ = next;
    if (from == ApplicationState::Active && next == ApplicationState::Inactive) {
        if (delegate_) delegate_->applicationWillResignActive(*this);
        post("UIApplicationWillResignActiveNotification", self);
    } else if (from == ApplicationState::Inactive && next == ApplicationState::Active) {
        if (delegate_) delegate_->applicationDidBecomeActive(*this);
        post("UIApplicationDidBecomeActiveNotification", self);
    } else if (from == ApplicationState::Inactive && next == ApplicationState::Background) {
        if (delegate_) delegate_->applicationDidEnterBackground(*this);
        post("UIApplicationDidEnterBackgroundNotification", self);
    } else if (from == ApplicationState::Background && next == ApplicationState::Inactive) {
        if (delegate_) delegate_->applicationWillEnterForeground(*this);
        post("UIApplicationWillEnterForegroundNotification", self);
    }
}

// ---- URLs -----------------------------------------------------------------------------------

bool Application::openURLFromSourceApplication(const ns::URL& url, const std::string& sourceApplication,
                                               const ns::Value& annotation) {
    // With no delegate the URL counts as not handled.
    if (!delegate_) return false;
    auto self = ns::self(this);
    return delegate_->applicationOpenURLSourceApplicationAnnotation(*this, url, sourceApplication, annotation);
}

bool Application::openURL(const ns::URL& url) {
    // Only URLs canOpenURL accepts are recorded in openedURLs_.
    if (!canOpenURL(url)) return false;
    openedURLs_.push_back(url);
    return true;
}

bool Application::canOpenURL(const ns::URL& url) const {
    // A URL with an empty scheme is refused here, so the "" placeholder setCanOpenScheme may
    // insert never matches anything.
    if (!url.isValid() || url.scheme().empty()) return false;
    if (openableSchemes_.empty()) return defaultSchemes().contains(url.scheme());
    return openableSchemes_.contains(url.scheme());
}

void Application::setCanOpenScheme(const std::string& scheme, bool can) {
    // The first change starts from the defaults; for example, setCanOpenScheme("tel", false)
    // leaves http, https, mailto, sms, itms and itms-apps openable.
    if (openableSchemes_.empty()) openableSchemes_ = defaultSchemes();
    if (can)
        openableSchemes_.insert(scheme);
    else
        openableSchemes_.erase(scheme);
    // Keep the set non-empty so that an explicit "nothing opens" stays meaningful.
    if (openableSchemes_.empty()) openableSchemes_.insert("");
}

// ---- Windows --------------------------------------------------------------------------------

ns::Ref<Window> Application::keyWindow() const { return Window::keyWindow(); }

std::vector<ns::Ref<Window>> Application::windows() const { return Window::allWindows(); }

// ---- Status bar -----------------------------------------------------------------------------

void Application::setStatusBarStyle(StatusBarStyle style, bool) { statusBarStyle_ = style; }

// The animation argument is ignored; an unchanged value posts nothing, and the user info carries
// the frame from before the change (RectZero when the bar was hidden).
void Application::setStatusBarHidden(bool hidden, StatusBarAnimation) {
    if (hidden == statusBarHidden_) return;
    cg::Rect old = statusBarFrame();
    statusBarHidden_ = hidden;
    post("UIApplicationDidChangeStatusBarFrameNotification", ns::self(this),
         {{"UIApplicationStatusBarFrameUserInfoKey", cg::StringFromRect(old)}});
}

cg::Rect Application::statusBarFrame() const {
    if (statusBarHidden_) return cg::RectZero;
    // The width follows the main screen's bounds, which rotateTo resizes: with fixed bounds 320 by
    // 480 in landscape the frame is {0, 0, 480, 20}.
    cg::Rect b = Screen::mainScreen()->bounds();
    return {0, 0, b.size.width, 20};
}

void Application::updateStatusBarAppearance() {
    // When appearance is not controller-based, style and visibility change only through their
    // setters.
    if (!vcBasedStatusBar_) return;
    auto window = keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    if (!root) return;
    // Each chain starts at the topmost presented controller and follows the child overrides until
    // one returns null; the style is assigned directly with no notification, while visibility goes
    // through setStatusBarHidden and posts only when it changes.
    auto top = root->topPresentedViewController();
    auto styleVC = top;
    while (auto child = styleVC->childViewControllerForStatusBarStyle()) styleVC = child;
    auto hiddenVC = top;
    while (auto child = hiddenVC->childViewControllerForStatusBarHidden()) hiddenVC = child;
    statusBarStyle_ = styleVC->preferredStatusBarStyle();
    setStatusBarHidden(hiddenVC->prefersStatusBarHidden());
}

// ---- Events ---------------------------------------------------------------------------------

bool Application::sendRemoteControlEvent(EventSubtype subtype) {
    if (!receivingRemote_) return false;
    auto event = ns::make<Event>(Event::Type::RemoteControl, 0, subtype);
    // Target order: the first responder, else the key window's topmost presented controller, else
    // the key window itself when it has no root; false when none exists.
    ns::Ref<Responder> target = Responder::currentFirstResponder();
    if (!target)
        if (auto window = keyWindow()) {
            auto root = window->rootViewController();
            target = root ? ns::Ref<Responder>(root->topPresentedViewController()) : ns::Ref<Responder>(window);
        }
    if (!target) return false;
    target->remoteControlReceivedWithEvent(event.get());
    return true;
}

// ---- Orientation ----------------------------------------------------------------------------

unsigned Application::supportedInterfaceOrientationsForWindow(Window* window) {
    // The delegate's answer, or every orientation when there is no delegate.
    unsigned mask = delegate_ ? delegate_->applicationSupportedInterfaceOrientationsForWindow(*this, window)
                              : InterfaceOrientationMaskAll;
    return mask;
}

void Application::deviceOrientationDidChange(DeviceOrientation orientation) {
    auto to = InterfaceOrientationForDeviceOrientation(orientation);
    // Device orientations that map to Unknown leave the interface as it is.
    if (to == InterfaceOrientation::Unknown) return;
    auto window = keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    if (root) {
        auto top = root->topPresentedViewController();
        // Both the top controller and the delegate must allow the orientation; without a root
        // controller the rotation proceeds unasked, and it is always animated.
        unsigned mask = top->supportedInterfaceOrientations() & supportedInterfaceOrientationsForWindow(window.get());
        if (!top->shouldAutorotate() || !(mask & InterfaceOrientationMaskFor(to))) return;
    }
    rotateTo(to, true);
}

void Application::attemptRotationToDeviceOrientation() {
    deviceOrientationDidChange(Device::currentDevice()->orientation());
}

void Application::setStatusBarOrientation(InterfaceOrientation orientation, bool animated) {
    rotateTo(orientation, animated);
}

void Application::rotateTo(InterfaceOrientation to, bool animated) {
    // Turning to the current orientation or to Unknown posts nothing.
    if (to == statusBarOrientation_ || to == InterfaceOrientation::Unknown) return;
    auto self = ns::self(this);
    InterfaceOrientation from = statusBarOrientation_;
    auto screen = Screen::mainScreen();
    cg::Rect fixed = screen->fixedCoordinateSpaceBounds();
    // Landscape swaps the fixed-space sides: 320 by 480 becomes 480 by 320.
    cg::Size size = InterfaceOrientationIsLandscape(to) ? cg::Size{fixed.size.height, fixed.size.width} : fixed.size;
    // The will notification carries the new orientation; the did notification below carries the
    // old one.
    post("UIApplicationWillChangeStatusBarOrientationNotification", self,
         {{"UIApplicationStatusBarOrientationUserInfoKey", static_cast<int>(to)}});
    // apply records the orientation, then sizes the main screen and every window, not only the key
    // one.
    auto apply = [this, screen, size, to] {
        statusBarOrientation_ = to;
        screen->setBounds({0, 0, size.width, size.height});
        for (auto& w : Window::allWindows()) w->setFrame({0, 0, size.width, size.height});
    };
    auto window = keyWindow();
    // With a key window, apply is handed to rotateWindow with a duration of 0 when not animated;
    // without one it runs immediately.
    if (window)
        ViewController::rotateWindow(*window, from, to, size, animated ? kRotationDuration : 0, apply);
    else
        apply();
    post("UIApplicationDidChangeStatusBarOrientationNotification", self,
         {{"UIApplicationStatusBarOrientationUserInfoKey", static_cast<int>(from)}});
}

}  // namespace ui
