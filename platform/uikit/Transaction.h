#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "uikit/MediaTimingFunction.h"

namespace ui {
namespace detail {
struct TransactionGroup;
}

// Groups layer changes: the duration and timing of the implicit animations of free layers,
// whether actions run at all, and a block that runs when the group's animations are done.
// Outside an explicit begin/commit, the defaults hold (0.25 s, default timing, actions on).
// Main thread only.
class Transaction {
  public:
    static void begin();
    static void commit();
    // Lays out and displays what is pending now (the run loop does this once per turn).
    static void flush();

    static double animationDuration();
    static void setAnimationDuration(double seconds);
    static std::optional<MediaTimingFunction> animationTimingFunction();
    static void setAnimationTimingFunction(std::optional<MediaTimingFunction> f);
    static bool disableActions();
    static void setDisableActions(bool disable);
    static void setCompletionBlock(std::function<void()> block);

    // Runtime bookkeeping: the group of the innermost explicit transaction, if any.
    static std::shared_ptr<detail::TransactionGroup> currentGroup();
};

}  // namespace ui
