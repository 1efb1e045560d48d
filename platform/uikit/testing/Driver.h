#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/URL.h"
#include "uikit/AlertPresentation.h"
#include "uikit/InterfaceOrientation.h"
#include "uikit/ScrollView.h"
#include "uikit/View.h"
#include "uikit/Window.h"

namespace ui::testing {

// What to look for in the view tree. Empty fields match anything.
struct ViewQuery {
    std::string className;  // the view's own class, without the "ui::" namespace ("Button", "MyCell")
    std::optional<std::string> text;
    std::optional<int> tag;
    std::string accessibilityIdentifier;
    bool visibleOnly = true;
};

// Uses the application as a person would, for tests and the simulator console: finds views,
// taps (through hit-testing, gesture recognisers, controls, table and collection selection),
// swipes and drags scroll views, types, answers alerts and system prompts, turns the device,
// sends the application away and back, opens URLs, prints the screen as text and takes
// screenshots. Waiting goes through the run loop (virtual time in tests).
class Driver {
  public:
    // Works on the key window unless given one.
    explicit Driver(ns::Ref<Window> window = nullptr);
    ns::Ref<Window> window() const;

    // ---- Finding ----------------------------------------------------------------------------
    std::vector<ns::Ref<View>> findViews(const ViewQuery& query) const;
    ns::Ref<View> findView(const ViewQuery& query) const;
    ns::Ref<View> viewWithText(const std::string& text) const { return findView({.text = text}); }
    ns::Ref<View> viewWithIdentifier(const std::string& id) const { return findView({.accessibilityIdentifier = id}); }
    template <class T>
    std::vector<ns::Ref<T>> findViewsOfType(bool visibleOnly = true) const {
        std::vector<ns::Ref<T>> out;
        for (auto& v : findViews({.visibleOnly = visibleOnly}))
            if (auto t = std::dynamic_pointer_cast<T>(v)) out.push_back(t);
        return out;
    }
    // The text a person reads on the view (label, button title, field text, cell label).
    static std::optional<std::string> textOf(const View& view);
    static std::string classNameOf(const View& view);
    // On screen: in the window, not hidden (nor any ancestor), not transparent, and inside the
    // window's bounds.
    bool isVisible(const View& view) const;

    // ---- Touch ------------------------------------------------------------------------------
    // A tap in the middle of the view (false when nothing took it or interaction is ignored).
    bool tap(const ns::Ref<View>& view);
    bool tapText(const std::string& text);
    bool tapIdentifier(const std::string& id);
    // A tap at a point of the window.
    bool tapAt(cg::Point windowPoint);
    // Fires the swipe recognisers of the view (and its ancestors) for the direction.
    bool swipe(const ns::Ref<View>& view, unsigned swipeDirection);
    // Drags the pan recognisers of the view (and its ancestors): began, changed, ended.
    bool pan(const ns::Ref<View>& view, cg::Point translation, cg::Point velocity = {});
    bool longPress(const ns::Ref<View>& view);
    // Drags the content by `translation` (finger movement) in `steps` moves, then lifts the finger
    // with `velocity` (points per second; zero for no deceleration) and waits until it settles.
    void drag(const ns::Ref<ScrollView>& scrollView, cg::Point translation, cg::Point velocity = {}, int steps = 4);
    // A flick of one screen's height (or width) in the direction, with deceleration.
    void flick(const ns::Ref<ScrollView>& scrollView, unsigned swipeDirection);

    // ---- Typing -----------------------------------------------------------------------------
    // Taps the field (or text view) to edit it and types; false when it would not edit.
    bool typeText(const ns::Ref<View>& field, const std::string& text);
    // Types into the current first responder.
    bool typeText(const std::string& text);
    bool pressReturn();

    // ---- Alerts -----------------------------------------------------------------------------
    std::vector<std::shared_ptr<AlertPresentation>> alerts() const { return AlertPresentation::visibleAlerts(); }
    bool pressAlertButton(const std::string& title);
    bool answerSystemPrompt(const std::string& buttonTitle);

    // ---- The device and the system ----------------------------------------------------------
    void rotate(DeviceOrientation orientation);
    void sendToBackground();
    void bringToForeground();
    bool openURL(const ns::URL& url, const std::string& sourceApplication = {});

    // ---- Waiting ----------------------------------------------------------------------------
    // Lets `seconds` pass on the run loop (virtual time in tests), then runs what is due.
    void wait(double seconds);
    // Runs posted work and animations until nothing is moving (or `limit` seconds passed).
    void settle(double limit = 10);

    // ---- Looking ----------------------------------------------------------------------------
    // The window's tree, one view a line, indented by depth: class, frame, text, state.
    std::string describeTree(bool visibleOnly = true) const;
    bool screenshot(const std::string& pngPath) const;

  private:
    void collect(const ns::Ref<View>& view, const ViewQuery& q, std::vector<ns::Ref<View>>& out) const;
    void describe(const ns::Ref<View>& view, int depth, bool visibleOnly, std::string& out) const;
    ns::Ref<Window> window_;
};

}  // namespace ui::testing
