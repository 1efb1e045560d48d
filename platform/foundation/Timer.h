#pragma once

#include <functional>

#include "foundation/Object.h"
#include "foundation/RunLoop.h"

namespace ns {

// A one-shot or repeating timer on the main run loop. The run loop keeps a scheduled timer alive
// until it is invalidated (or has fired, for a one-shot timer), as the platform does.
class Timer : public Object {
public:
    using Block = std::function<void(Timer&)>;

    static Ref<Timer> scheduledTimer(double interval, bool repeats, Block block);
    // A timer that is not yet scheduled; schedule() adds it to the main run loop.
    static Ref<Timer> create(double interval, bool repeats, Block block);
    void schedule();

    void invalidate();
    bool isValid() const { return valid_; }
    // Runs the block now; a one-shot timer is then invalidated.
    void fire();
    double timeInterval() const { return interval_; }
    bool repeats() const { return repeats_; }
    // Clock time of the next firing.
    double fireTime() const { return fireTime_; }
    void setFireTime(double clockTime);

private:
    void arm(double when);

    double interval_ = 0;
    bool repeats_ = false;
    bool valid_ = true;
    bool scheduled_ = false;
    double fireTime_ = 0;
    Block block_;
    RunLoop::TimerId pending_ = 0;
};

// Delayed calls keyed by a target and an action key: the performSelector:afterDelay: family.
// A pending call keeps nothing alive by itself; the caller decides what the block captures.
void performAfter(const void* target, const std::string& key, double delay, std::function<void()> fn);
// Cancels the pending calls of `target` with `key`; harmless when there are none.
void cancelPerforms(const void* target, const std::string& key);
void cancelAllPerforms(const void* target);
std::size_t pendingPerforms(const void* target);

}  // namespace ns
