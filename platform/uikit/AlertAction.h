/*
 * Defines an alert button. actionWithTitle fixes the title, style and handler at creation; only
 * the enabled flag, which starts true, can change later.
 */
#pragma once

#include <functional>
#include <string>

#include "foundation/Object.h"

namespace ui {

enum class AlertActionStyle { Default = 0, Cancel = 1, Destructive = 2 };

// A button of an alert controller with the block it runs.
class AlertAction : public ns::Object {
  public:
    using Handler = std::function<void(AlertAction& action)>;
    // The handler defaults to null, so handler() can return an empty function that callers must
    // check before invoking.
    static ns::Ref<AlertAction> actionWithTitle(const std::string& title, AlertActionStyle style,
                                                Handler handler = nullptr) {
        auto a = ns::make<AlertAction>();
        a->title_ = title;
        a->style_ = style;
        a->handler_ = std::move(handler);
        return a;
    }
    const std::string& title() const { return title_; }
    AlertActionStyle style() const { return style_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }
    const Handler& handler() const { return handler_; }

  private:
    std::string title_;
    AlertActionStyle style_ = AlertActionStyle::Default;
    Handler handler_;
    bool enabled_ = true;
};

}  // namespace ui
