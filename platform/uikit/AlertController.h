/*
 * Declares the newer alert controller, which is both a view controller and an alert presentation,
 * so the shared list of showing alerts can read it and press it. Its style decides the kind it
 * reports and whether text fields may be added. Actions keep the order they were added in, and
 * that order is the button index used by pressAlertButtonAtIndex.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "uikit/AlertAction.h"
#include "uikit/AlertPresentation.h"
#include "uikit/TextField.h"
#include "uikit/ViewController.h"

namespace ui {

// Alert allows text fields and reports Kind::AlertController; ActionSheet reports
// Kind::ActionSheet.
enum class AlertControllerStyle { ActionSheet = 0, Alert = 1 };

// The newer alert or action sheet: a controller presented over the screen with actions. It is
// listed among the showing alerts from its appearance until it is dismissed; pressing an action
// dismisses it and then runs the action's handler.
class AlertController : public ViewController, public AlertPresentation {
  public:
    // Title and message may each be nullopt; the result is presented over the full screen.
    static ns::Ref<AlertController> alertControllerWithTitle(std::optional<std::string> title,
                                                             std::optional<std::string> message,
                                                             AlertControllerStyle style);

    AlertControllerStyle preferredStyle() const { return style_; }
    const std::optional<std::string>& message() const { return message_; }
    void setMessage(std::optional<std::string> m) { message_ = std::move(m); }
    // Keeps at most one Cancel action; null actions are ignored.
    void addAction(const ns::Ref<AlertAction>& action);
    const std::vector<ns::Ref<AlertAction>>& actions() const { return actions_; }
    // Null until set; it is only stored and returned.
    const ns::Ref<AlertAction>& preferredAction() const { return preferredAction_; }
    void setPreferredAction(ns::Ref<AlertAction> a) { preferredAction_ = std::move(a); }
    // Only for Alert style; otherwise the call logs and returns.
    void addTextFieldWithConfigurationHandler(const std::function<void(TextField&)>& configure);
    const std::vector<ns::Ref<TextField>>& textFields() const { return textFields_; }

    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    Kind alertKind() const override {
        return style_ == AlertControllerStyle::Alert ? Kind::AlertController : Kind::ActionSheet;
    }
    std::optional<std::string> alertTitle() const override;
    std::optional<std::string> alertMessage() const override { return message_; }
    // One title per action in add order, so an index here is the same index into actions().
    std::vector<std::string> alertButtonTitles() const override;
    // False when already pressed, out of range, or the action is disabled.
    bool pressAlertButtonAtIndex(long index) override;
    std::string describe() const override;

  private:
    // A nullopt title or message stays nullopt and is reported as such, distinct from an empty
    // string.
    std::optional<std::string> title_, message_;
    AlertControllerStyle style_ = AlertControllerStyle::Alert;
    std::vector<ns::Ref<AlertAction>> actions_;
    ns::Ref<AlertAction> preferredAction_;
    std::vector<ns::Ref<TextField>> textFields_;
    // Set by a successful press and cleared in viewWillAppear; it blocks a second press.
    bool pressed_ = false;
};

}  // namespace ui
