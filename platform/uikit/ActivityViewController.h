#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Value.h"
#include "uikit/AlertPresentation.h"
#include "uikit/ViewController.h"

namespace ui {

// The platform's activity types.
namespace activity {
inline constexpr const char* PostToFacebook = "com.apple.UIKit.activity.PostToFacebook";
inline constexpr const char* PostToTwitter = "com.apple.UIKit.activity.PostToTwitter";
inline constexpr const char* Message = "com.apple.UIKit.activity.Message";
inline constexpr const char* Mail = "com.apple.UIKit.activity.Mail";
inline constexpr const char* Print = "com.apple.UIKit.activity.Print";
inline constexpr const char* CopyToPasteboard = "com.apple.UIKit.activity.CopyToPasteboard";
inline constexpr const char* AssignToContact = "com.apple.UIKit.activity.AssignToContact";
inline constexpr const char* SaveToCameraRoll = "com.apple.UIKit.activity.SaveToCameraRoll";
inline constexpr const char* AddToReadingList = "com.apple.UIKit.activity.AddToReadingList";
inline constexpr const char* AirDrop = "com.apple.UIKit.activity.AirDrop";
}  // namespace activity

// The share sheet: the items to share and the activities that can take them (all of the
// platform's less the excluded ones). Presented like any controller; the person picks an
// activity (its type is the button title) or "Cancel", and the completion hears which.
class ActivityViewController : public ViewController, public AlertPresentation {
  public:
    using Completion = std::function<void(const std::optional<std::string>& activityType, bool completed)>;

    static ns::Ref<ActivityViewController> create(ns::Array activityItems);

    const ns::Array& activityItems() const { return items_; }
    const std::vector<std::string>& excludedActivityTypes() const { return excluded_; }
    void setExcludedActivityTypes(std::vector<std::string> types) { excluded_ = std::move(types); }
    std::vector<std::string> availableActivityTypes() const;
    void setCompletionHandler(Completion c) { completion_ = std::move(c); }

    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    Kind alertKind() const override { return Kind::ActivitySheet; }
    std::optional<std::string> alertTitle() const override { return std::nullopt; }
    std::optional<std::string> alertMessage() const override { return std::nullopt; }
    // The available activity types, then "Cancel".
    std::vector<std::string> alertButtonTitles() const override;
    bool pressAlertButtonAtIndex(long index) override;

  private:
    ns::Array items_;
    std::vector<std::string> excluded_;
    Completion completion_;
    bool chosen_ = false;
};

}  // namespace ui
