/*
 * Builds and drives the newer alert controller. The factory fills in the title, message and style
 * and sets an over-full-screen presentation, and actions and text fields are collected before it
 * is shown. viewWillAppear clears the pressed flag and adds the controller to the list of showing
 * alerts, and viewDidDisappear takes it off. A press takes it off the list at once, then either
 * dismisses it and runs the action's handler when dismissal completes, or runs the handler
 * straight away when nothing presented it.
 */
#include "uikit/AlertController.h"

#include "foundation/Log.h"

namespace ui {

ns::Ref<AlertController> AlertController::alertControllerWithTitle(std::optional<std::string> title,
                                                                   std::optional<std::string> message,
                                                                   AlertControllerStyle style) {
    auto a = make<AlertController>();
    a->title_ = std::move(title);
    a->message_ = std::move(message);
    a->style_ = style;
    // The view controller's own title is set only when a title was given; a nullopt title leaves
    // it as it was.
    if (a->title_) a->setTitle(*a->title_);
    a->setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    return a;
}

void AlertController::addAction(const ns::Ref<AlertAction>& action) {
    // A null action is dropped without a log.
    if (!action) return;
    // A second Cancel action is logged and dropped, and the first one stays; actions of other
    // styles are appended with no check at all.
    if (action->style() == AlertActionStyle::Cancel)
        for (auto& a : actions_)
            if (a->style() == AlertActionStyle::Cancel) {
                // The platform allows one cancel action only.
                ns::log("UIAlertController can only have one action with a style of UIAlertActionStyleCancel");
                return;
            }
    actions_.push_back(action);
}

void AlertController::addTextFieldWithConfigurationHandler(const std::function<void(TextField&)>& configure) {
    // On an action sheet the configure handler is never called and no field is added.
    if (style_ != AlertControllerStyle::Alert) {
        ns::log("Text fields can only be added to an alert controller of style UIAlertControllerStyleAlert");
        return;
    }
    // Each field starts at 240 by 30, and configure runs before the field is stored.
    auto field = TextField::create({0, 0, 240, 30});
    if (configure) configure(*field);
    textFields_.push_back(field);
}

std::optional<std::string> AlertController::alertTitle() const { return title_; }

std::vector<std::string> AlertController::alertButtonTitles() const {
    std::vector<std::string> out;
    for (auto& a : actions_) out.push_back(a->title());
    return out;
}

void AlertController::viewWillAppear(bool animated) {
    // Clearing the flag lets a controller that is shown again be pressed again.
    pressed_ = false;
    alertDidShow(std::static_pointer_cast<AlertController>(shared_from_this()));
}

void AlertController::viewDidDisappear(bool animated) { alertDidHide(this); }

bool AlertController::pressAlertButtonAtIndex(long index) {
    // After one successful press, further presses return false until the controller appears again.
    if (pressed_ || index < 0 || index >= static_cast<long>(actions_.size())) return false;
    auto action = actions_[static_cast<std::size_t>(index)];
    // A disabled action returns false and leaves the alert showing and listed.
    if (!action->isEnabled()) return false;
    pressed_ = true;
    // The controller leaves the list before dismissal, so topAlert no longer returns it while it
    // animates away; the later viewDidDisappear erase then finds nothing.
    alertDidHide(this);
    // The closure holds a strong reference because the list has just dropped its own.
    auto keep = std::static_pointer_cast<AlertController>(shared_from_this());
    auto run = [keep, action] {
        if (action->handler()) action->handler()(*action);
    };
    // With a presenter, the handler runs as the dismissal's completion; without one it runs before
    // this returns.
    if (presentingViewController())
        dismissViewControllerAnimated(true, run);
    else
        run();
    return true;
}

std::string AlertController::describe() const {
    // A missing title or message prints as an empty string between the quotes.
    return "<AlertController title = '" + title_.value_or("") + "'; message = '" + message_.value_or("") + "'>";
}

}  // namespace ui
