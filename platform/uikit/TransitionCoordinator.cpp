/*
 * Collects the blocks that controllers hand in during a size change and runs them on request:
 * runAnimations() runs the animation blocks, then runCompletions() runs the completion blocks,
 * each in the order they were added.
 */
#include "uikit/TransitionCoordinator.h"

namespace ui {

bool TransitionCoordinator::animateAlongsideTransition(Block animation, Block completion) {
    if (animation) animations_.push_back(std::move(animation));
    if (completion) completions_.push_back(std::move(completion));
    return true;
}

void TransitionCoordinator::runAnimations() {
    // A block may add more blocks.
    for (std::size_t i = 0; i < animations_.size(); ++i) {
        // The block is copied before the call, so growing the vector cannot leave a dangling
        // reference to it.
        auto block = animations_[i];
        block(*this);
    }
}

void TransitionCoordinator::runCompletions() {
    // Indexed like runAnimations, so blocks added during the loop run too.
    for (std::size_t i = 0; i < completions_.size(); ++i) {
        auto block = completions_[i];
        block(*this);
    }
}

}  // namespace ui
