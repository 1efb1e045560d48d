#pragma once

#include <optional>
#include <string>
#include <vector>

#include "uikit/AlertPresentation.h"
#include "uikit/TextField.h"
#include "uikit/View.h"

namespace ui {

class AlertView;

enum class AlertViewStyle { Default = 0, SecureTextInput = 1, PlainTextInput = 2, LoginAndPasswordInput = 3 };

// Told about the alert's buttons and its coming and going.
class AlertViewDelegate {
  public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView& alertView, long buttonIndex) {}
    virtual void alertViewCancel(AlertView& alertView) {}
    virtual void willPresentAlertView(AlertView& alertView) {}
    virtual void didPresentAlertView(AlertView& alertView) {}
    virtual void alertViewWillDismissWithButtonIndex(AlertView& alertView, long buttonIndex) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView& alertView, long buttonIndex) {}
    virtual bool alertViewShouldEnableFirstOtherButton(AlertView& alertView) { return true; }
};

// The older alert: a title, a message and buttons (the cancel button first), shown over
// everything with show(); pressing a button tells the delegate it was clicked, then that the
// alert will dismiss, and on a later turn of the main loop that it did. A showing alert keeps
// itself alive.
class AlertView : public View, public AlertPresentation {
  public:
    static ns::Ref<AlertView> create(std::optional<std::string> title, std::optional<std::string> message,
                                     ns::Weak<AlertViewDelegate> delegate, std::optional<std::string> cancelButtonTitle,
                                     const std::vector<std::string>& otherButtonTitles = {});

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> t) { title_ = std::move(t); }
    const std::optional<std::string>& message() const { return message_; }
    void setMessage(std::optional<std::string> m) { message_ = std::move(m); }
    ns::Weak<AlertViewDelegate> delegate() const { return delegate_; }
    void setDelegate(ns::Weak<AlertViewDelegate> d) { delegate_ = std::move(d); }
    long addButtonWithTitle(const std::string& title);
    std::optional<std::string> buttonTitleAtIndex(long index) const;
    long numberOfButtons() const { return static_cast<long>(buttons_.size()); }
    // -1 when there is none.
    long cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(long index) { cancelIndex_ = index; }
    long firstOtherButtonIndex() const;
    AlertViewStyle alertViewStyle() const { return style_; }
    void setAlertViewStyle(AlertViewStyle s);
    // The style's text fields (nullptr for an index it has not).
    ns::Ref<TextField> textFieldAtIndex(long index) const;
    const ns::Ref<View>& accessoryView() const { return accessoryView_; }
    void setAccessoryView(ns::Ref<View> v) { accessoryView_ = std::move(v); }

    void show();
    bool isVisible() const { return visible_; }
    // Goes away as if the button was pressed, without telling the delegate it was clicked.
    void dismissWithClickedButtonIndex(long index, bool animated);

    Kind alertKind() const override { return Kind::AlertView; }
    std::optional<std::string> alertTitle() const override { return title_; }
    std::optional<std::string> alertMessage() const override { return message_; }
    std::vector<std::string> alertButtonTitles() const override { return buttons_; }
    bool pressAlertButtonAtIndex(long index) override;
    std::string describe() const override;

  private:
    void dismiss(long index, bool clicked);

    std::optional<std::string> title_, message_;
    ns::Weak<AlertViewDelegate> delegate_;
    std::vector<std::string> buttons_;
    long cancelIndex_ = -1;
    AlertViewStyle style_ = AlertViewStyle::Default;
    std::vector<ns::Ref<TextField>> fields_;
    ns::Ref<View> accessoryView_;
    bool visible_ = false;
};

}  // namespace ui
