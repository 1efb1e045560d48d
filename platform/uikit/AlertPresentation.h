#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// Something on screen that asks the person to press one of its buttons: an alert view, an alert
// controller, a share sheet or a system prompt. Every one that is showing is listed here, so that
// tests, the driver and the simulator can read it and press a button as a person would.
class AlertPresentation {
  public:
    enum class Kind { AlertView, AlertController, ActionSheet, ActivitySheet, SystemPrompt };
    virtual ~AlertPresentation() = default;

    virtual Kind alertKind() const = 0;
    virtual std::optional<std::string> alertTitle() const = 0;
    virtual std::optional<std::string> alertMessage() const = 0;
    virtual std::vector<std::string> alertButtonTitles() const = 0;
    // Presses a button as a person would (false for an index out of range).
    virtual bool pressAlertButtonAtIndex(long index) = 0;
    // Presses the first button with the title.
    bool pressAlertButtonWithTitle(const std::string& title);

    // Showing alerts, oldest first (the last one is on top).
    static std::vector<std::shared_ptr<AlertPresentation>> visibleAlerts();
    static std::shared_ptr<AlertPresentation> topAlert();
    static void resetForTesting();

  protected:
    // The registry keeps a showing alert alive until it goes.
    static void alertDidShow(const std::shared_ptr<AlertPresentation>& alert);
    static void alertDidHide(const AlertPresentation* alert);
};

}  // namespace ui
