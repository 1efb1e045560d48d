/*
 * Keeps a stack of transaction frames: begin() pushes a frame that copies the enclosing frame's
 * settings but gets a new group of its own, the setters change only the innermost frame, and the
 * getters read that frame or, when none is open, a freshly reset default frame. commit() pops the
 * innermost frame, marks its group committed, and may post the group's completion.
 */
#include "uikit/Transaction.h"

#include <vector>

#include "uikit/AnimationGroup.h"
#include "uikit/LayoutPass.h"

namespace ui {

namespace {
// One open transaction; the defaults here are what the getters report outside begin/commit.
struct Frame {
    double duration = 0.25;
    std::optional<MediaTimingFunction> timing;
    bool disableActions = false;
    std::shared_ptr<detail::TransactionGroup> group;
};
std::vector<Frame>& frames() {
    static std::vector<Frame> stack;
    return stack;
}
// The implicit frame is reset on every call, so a change made through a returned reference never
// lasts past that call.
Frame& current() {
    static Frame implicit;
    auto& s = frames();
    if (s.empty()) {
        implicit = Frame{};
        return implicit;
    }
    return s.back();
}
}  // namespace

void Transaction::begin() {
    // A nested transaction starts with the outer one's duration, timing and action setting, but
    // never shares the outer group.
    Frame f = frames().empty() ? Frame{} : frames().back();
    f.group = std::make_shared<detail::TransactionGroup>();
    frames().push_back(f);
}

void Transaction::commit() {
    auto& s = frames();
    // A commit without a matching begin does nothing.
    if (s.empty()) return;
    auto group = s.back().group;
    s.pop_back();
    group->committed = true;
    // Only a group with no pending count and a completion block is posted here; otherwise the
    // block stays with the group.
    if (group->pending <= 0 && group->completion) {
        // Nothing to wait for: the block runs on the next turn of the main loop.
        ns::RunLoop::main().post([group] { group->run(); });
    }
}

void Transaction::flush() { detail::LayoutPass::flush(); }

double Transaction::animationDuration() { return current().duration; }
void Transaction::setAnimationDuration(double seconds) {
    // Outside begin/commit the setters change nothing, so the defaults cannot be overwritten.
    if (!frames().empty()) frames().back().duration = seconds;
}
std::optional<MediaTimingFunction> Transaction::animationTimingFunction() { return current().timing; }
void Transaction::setAnimationTimingFunction(std::optional<MediaTimingFunction> f) {
    if (!frames().empty()) frames().back().timing = f;
}
bool Transaction::disableActions() { return current().disableActions; }
void Transaction::setDisableActions(bool disable) {
    if (!frames().empty()) frames().back().disableActions = disable;
}
void Transaction::setCompletionBlock(std::function<void()> block) {
    if (!frames().empty()) frames().back().group->completion = std::move(block);
}

std::shared_ptr<detail::TransactionGroup> Transaction::currentGroup() {
    return frames().empty() ? nullptr : frames().back().group;
}

}  // namespace ui
