#pragma once

#include <functional>
#include <memory>

#include "foundation/RunLoop.h"

namespace ui {
class Animation;
}

namespace ui::detail {

// The one completion shared by the layer animations of one view animation: it runs once, with
// finished = true when its time is up, or at once with false when one of them is interrupted.
struct AnimationGroup {
    std::function<void(bool)> completion;
    bool done = false;
    ns::RunLoop::TimerId timer = 0;

    void animationStopped(bool finished, Animation*) {
        if (!finished) finish(false);
    }
    void finish(bool finished) {
        if (done) return;
        done = true;
        if (timer) ns::RunLoop::main().cancel(timer);
        timer = 0;
        auto fn = std::move(completion);
        completion = nullptr;
        if (fn) fn(finished);
    }
};

// The animations added during one layer transaction; its completion block runs when the last
// of them stops (or after the commit when there were none).
struct TransactionGroup {
    std::function<void()> completion;
    int pending = 0;
    bool committed = false;
    bool ran = false;

    void animationStopped() {
        if (--pending <= 0 && committed) run();
    }
    void run() {
        if (ran) return;
        ran = true;
        auto fn = std::move(completion);
        completion = nullptr;
        if (fn) fn();
    }
};

}  // namespace ui::detail
