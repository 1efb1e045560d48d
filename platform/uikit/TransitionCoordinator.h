#pragma once

#include <functional>
#include <vector>

#include "foundation/Object.h"
#include "graphics/AffineTransform.h"

namespace ui {

// Handed to the controllers while their size changes (a rotation): blocks to run inside the
// change's animation and blocks to run once it is over, on the clock.
class TransitionCoordinator : public ns::Object {
  public:
    using Block = std::function<void(const TransitionCoordinator& context)>;

    TransitionCoordinator(double duration, cg::AffineTransform targetTransform)
        : duration_(duration), targetTransform_(targetTransform) {}

    // Always accepted here (the platform refuses only for an interactive transition).
    bool animateAlongsideTransition(Block animation, Block completion);
    double transitionDuration() const { return duration_; }
    bool isAnimated() const { return duration_ > 0; }
    bool isInteractive() const { return false; }
    bool isCancelled() const { return false; }
    cg::AffineTransform targetTransform() const { return targetTransform_; }

    // The one who runs the change: the animations inside it, then the completions.
    void runAnimations();
    void runCompletions();

  private:
    double duration_;
    cg::AffineTransform targetTransform_;
    std::vector<Block> animations_;
    std::vector<Block> completions_;
};

}  // namespace ui
