/*
 * Creates prompts that are shown at once through alertDidShow and answered once through
 * pressAlertButtonAtIndex, which hides the prompt and passes the index to the answer.
 */
#include "uikit/SystemPrompt.h"

namespace ui {

ns::Ref<SystemPrompt> SystemPrompt::show(std::optional<std::string> title, std::optional<std::string> message,
                                         std::vector<std::string> buttons, Answer answer) {
    auto p = ns::make<SystemPrompt>();
    p->title_ = std::move(title);
    p->message_ = std::move(message);
    p->buttons_ = std::move(buttons);
    p->answer_ = std::move(answer);
    p->visible_ = true;
    alertDidShow(p);
    return p;
}

bool SystemPrompt::pressAlertButtonAtIndex(long index) {
    if (!visible_ || index < 0 || index >= static_cast<long>(buttons_.size())) return false;
    // Cleared before the callbacks, so a repeated press returns false.
    visible_ = false;
    // Keeps the prompt alive through alertDidHide and the answer, even if they drop other
    // references.
    auto keep = std::static_pointer_cast<SystemPrompt>(shared_from_this());
    alertDidHide(this);
    if (answer_) answer_(index);
    return true;
}

}  // namespace ui
