/*
 * Builds the share sheet's button titles from a fixed list of activity types minus the excluded
 * ones, followed by "Cancel", and routes one press to the completion. Appearing resets chosen_ and
 * registers the sheet through alertDidShow. Disappearing or the first accepted press calls
 * alertDidHide.
 */
#include "uikit/ActivityViewController.h"

#include <algorithm>

namespace ui {

ns::Ref<ActivityViewController> ActivityViewController::create(ns::Array activityItems) {
    auto vc = make<ActivityViewController>();
    vc->items_ = std::move(activityItems);
    vc->setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    return vc;
}

std::vector<std::string> ActivityViewController::availableActivityTypes() const {
    std::vector<std::string> out;
    for (const char* t : {activity::PostToFacebook, activity::PostToTwitter, activity::Message, activity::Mail,
                          activity::Print, activity::CopyToPasteboard, activity::AssignToContact,
                          activity::SaveToCameraRoll, activity::AddToReadingList, activity::AirDrop})
        if (std::find(excluded_.begin(), excluded_.end(), t) == excluded_.end()) out.push_back(t);
    return out;
}

std::vector<std::string> ActivityViewController::alertButtonTitles() const {
    auto out = availableActivityTypes();
    out.push_back("Cancel");
    return out;
}

void ActivityViewController::viewWillAppear(bool) {
    chosen_ = false;
    alertDidShow(std::static_pointer_cast<ActivityViewController>(shared_from_this()));
}

void ActivityViewController::viewDidDisappear(bool) { alertDidHide(this); }

bool ActivityViewController::pressAlertButtonAtIndex(long index) {
    auto titles = alertButtonTitles();
    // After one accepted press, later presses return false, as do indices outside the title list.
    if (chosen_ || index < 0 || index >= static_cast<long>(titles.size())) return false;
    chosen_ = true;
    alertDidHide(this);
    std::optional<std::string> type;
    // The last index is "Cancel", which leaves type empty and completed false. With all ten types
    // available, index 10 gives nullopt.
    if (index + 1 < static_cast<long>(titles.size())) type = titles[static_cast<std::size_t>(index)];
    // A strong reference keeps the controller alive through the dismissal until the completion has
    // run.
    auto keep = std::static_pointer_cast<ActivityViewController>(shared_from_this());
    auto done = [keep, type] {
        if (keep->completion_) keep->completion_(type, type.has_value());
    };
    // When presented, the completion waits for the dismissal to finish; otherwise it runs at once.
    if (presentingViewController())
        dismissViewControllerAnimated(true, done);
    else
        done();
    return true;
}

}  // namespace ui
