#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "uikit/AlertPresentation.h"

namespace ui {

// A question the system itself puts to the person (the location permission): shown among the
// alerts until a button is pressed, which hands its index to the asker.
class SystemPrompt : public ns::Object, public AlertPresentation {
  public:
    using Answer = std::function<void(long buttonIndex)>;
    static ns::Ref<SystemPrompt> show(std::optional<std::string> title, std::optional<std::string> message,
                                      std::vector<std::string> buttons, Answer answer);

    Kind alertKind() const override { return Kind::SystemPrompt; }
    std::optional<std::string> alertTitle() const override { return title_; }
    std::optional<std::string> alertMessage() const override { return message_; }
    std::vector<std::string> alertButtonTitles() const override { return buttons_; }
    bool pressAlertButtonAtIndex(long index) override;
    bool isVisible() const { return visible_; }

  private:
    std::optional<std::string> title_, message_;
    std::vector<std::string> buttons_;
    Answer answer_;
    bool visible_ = false;
};

}  // namespace ui
