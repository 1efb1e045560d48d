/*
 * Implements the older alert. Its buttons are plain titles whose index is their position, with the
 * cancel title added first when given. show tells the delegate it will present and then that it
 * did, around listing the view. A press or a dismissal with an index tells the delegate, unlists
 * the view, ends editing and posts the did-dismiss callback to the main run loop. The delegate is
 * weak, so each callback locks it and is skipped once it is gone.
 */
#include "uikit/AlertView.h"

#include "foundation/RunLoop.h"

namespace ui {

ns::Ref<AlertView> AlertView::create(std::optional<std::string> title, std::optional<std::string> message,
                                     ns::Weak<AlertViewDelegate> delegate, std::optional<std::string> cancelButtonTitle,
                                     const std::vector<std::string>& otherButtonTitles) {
    auto a = View::make<AlertView>({0, 0, 270, 150});
    a->title_ = std::move(title);
    a->message_ = std::move(message);
    a->delegate_ = std::move(delegate);
    // The cancel title becomes index 0; without one, cancelIndex_ stays -1 and the other buttons
    // start at 0.
    if (cancelButtonTitle) a->cancelIndex_ = a->addButtonWithTitle(*cancelButtonTitle);
    for (auto& t : otherButtonTitles) a->addButtonWithTitle(t);
    return a;
}

long AlertView::addButtonWithTitle(const std::string& title) {
    buttons_.push_back(title);
    // Returns the new button's index; with a cancel and two others, the next call returns 3.
    // Duplicate titles are kept.
    return static_cast<long>(buttons_.size()) - 1;
}

std::optional<std::string> AlertView::buttonTitleAtIndex(long index) const {
    if (index < 0 || index >= numberOfButtons()) return std::nullopt;
    return buttons_[static_cast<std::size_t>(index)];
}

// With a cancel at 0 and three buttons this returns 1; it returns -1 only when there are no
// buttons or the one button is the cancel.
long AlertView::firstOtherButtonIndex() const {
    for (long i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_) return i;
    return -1;
}

void AlertView::setAlertViewStyle(AlertViewStyle s) {
    style_ = s;
    // Changing the style discards the old fields and whatever was typed in them.
    fields_.clear();
    // Default has no fields, LoginAndPasswordInput has two, and the other styles have one.
    int count = s == AlertViewStyle::Default ? 0 : s == AlertViewStyle::LoginAndPasswordInput ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        auto field = TextField::create({0, 0, 240, 30});
        // Secure for SecureTextInput, and for LoginAndPasswordInput only the second (password)
        // field.
        bool secure = s == AlertViewStyle::SecureTextInput || (s == AlertViewStyle::LoginAndPasswordInput && i == 1);
        field->setSecureTextEntry(secure);
        fields_.push_back(field);
    }
}

ns::Ref<TextField> AlertView::textFieldAtIndex(long index) const {
    if (index < 0 || index >= static_cast<long>(fields_.size())) return nullptr;
    return fields_[static_cast<std::size_t>(index)];
}

void AlertView::show() {
    // Showing a visible alert again does nothing, and the delegate is not told twice.
    if (visible_) return;
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    auto d = delegate_.lock();
    if (d) d->willPresentAlertView(*this);
    // willPresent sees isVisible() false and didPresent sees it true.
    visible_ = true;
    alertDidShow(self);
    if (d) d->didPresentAlertView(*this);
}

bool AlertView::pressAlertButtonAtIndex(long index) {
    // A hidden alert ignores presses and returns false.
    if (!visible_ || index < 0 || index >= numberOfButtons()) return false;
    dismiss(index, true);
    return true;
}

void AlertView::dismissWithClickedButtonIndex(long index, bool) {
    // Only a visible alert dismisses; a hidden one ignores the call.
    if (visible_) dismiss(index, false);
}

void AlertView::dismiss(long index, bool clicked) {
    // This keeps the view alive after the list drops it, and into the posted closure.
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    auto d = delegate_.lock();
    // Order is clicked, then will-dismiss, then hidden and unlisted.
    if (clicked && d) d->alertViewClickedButtonAtIndex(*this, index);
    if (d) d->alertViewWillDismissWithButtonIndex(*this, index);
    visible_ = false;
    alertDidHide(this);
    endEditing(true);
    // Did-dismiss runs on a later turn; the delegate is locked again then because it may have gone
    // in between.
    ns::RunLoop::main().post([self, index] {
        if (auto d = self->delegate_.lock()) d->alertViewDidDismissWithButtonIndex(*self, index);
    });
}

std::string AlertView::describe() const {
    return "<AlertView title = '" + title_.value_or("") + "'; message = '" + message_.value_or("") + "'>";
}

}  // namespace ui
