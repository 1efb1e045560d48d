/*
 * Implements run-loop timers and keyed delayed calls on the main run loop. A Timer gets its first
 * fire time (now plus the interval) when it is created, and only schedule() hands it to the run
 * loop, through arm(), which keeps one pending task at a time and stores its id in pending_. Each
 * firing of a repeating timer re-arms before its block runs. The second half keeps a mutex-guarded
 * registry from (target, key) to run-loop task ids, so delayed calls can be counted and cancelled
 * by target and key; each call removes its own id when it runs.
 */
#include "foundation/Timer.h"

#include <map>
#include <mutex>
#include <vector>

#include "foundation/Clock.h"

namespace ns {

Ref<Timer> Timer::create(double interval, bool repeats, Block block) {
    auto timer = make<Timer>();
    timer->interval_ = interval;
    timer->repeats_ = repeats;
    timer->block_ = std::move(block);
    // The first fire time is measured from creation, not from schedule(), so scheduling later does
    // not push it back.
    timer->fireTime_ = Clock::now() + interval;
    return timer;
}

Ref<Timer> Timer::scheduledTimer(double interval, bool repeats, Block block) {
    auto timer = create(interval, repeats, std::move(block));
    timer->schedule();
    return timer;
}

void Timer::schedule() {
    // A second schedule(), or one after invalidate(), does nothing, so this path arms at most one
    // task per timer.
    if (!valid_ || scheduled_) return;
    scheduled_ = true;
    arm(fireTime_);
}

void Timer::arm(double when) {
    fireTime_ = when;
    // The pending task holds the timer: the run loop keeps a scheduled timer alive.
    auto me = self(this);
    // pending_ is cleared first so that invalidate() or setFireTime() called from the block does
    // not cancel a task that has already run.
    pending_ = RunLoop::main().scheduleAt(when, [me] {
        me->pending_ = 0;
        if (!me->valid_) return;
        // A repeating timer is re-armed before its block runs, so the block can invalidate it and
        // cancel the new task; a one-shot timer turns invalid first, so isValid() reads false
        // inside its block.
        if (me->repeats_) {
            // The next time counts from the planned time, so delays do not add up, and the 0.0001
            // floor stops a zero interval from re-arming at the same instant. Example: interval 1,
            // fireTime 10, woken at 12.5: next would be 11, which has passed, so it becomes 13.5
            // and the missed firings are skipped.
            double next = me->fireTime_ + std::max(me->interval_, 0.0001);
            double now = Clock::now();
            if (next <= now) next = now + std::max(me->interval_, 0.0001);
            me->arm(next);
        } else {
            me->valid_ = false;
        }
        if (me->block_) me->block_(*me);
    });
}

void Timer::invalidate() {
    // pending_ is zeroed before the cancel, so the same id is never cancelled twice; clearing
    // block_ releases whatever the block captured.
    valid_ = false;
    if (pending_) {
        RunLoop::TimerId id = pending_;
        pending_ = 0;
        RunLoop::main().cancel(id);
    }
    block_ = nullptr;
}

// Runs outside the run loop and leaves a repeating timer's schedule as it was. keep holds a
// reference to the timer, and the block is copied first because invalidate() clears block_ before
// it is called.
void Timer::fire() {
    if (!valid_) return;
    auto keep = self(this);
    auto block = block_;
    if (!repeats_) invalidate();
    if (block) block(*this);
}

void Timer::setFireTime(double clockTime) {
    fireTime_ = clockTime;
    // An unscheduled timer only records the new time, which a later schedule() uses; a scheduled
    // one cancels its task and re-arms at clockTime.
    if (pending_) {
        RunLoop::main().cancel(pending_);
        pending_ = 0;
        arm(clockTime);
    }
}

namespace {

// Each (target, key) pair maps to the run-loop ids of its calls not yet run or cancelled, in the
// order they were made.
struct Performs {
    std::mutex mutex;
    std::map<std::pair<const void*, std::string>, std::vector<RunLoop::TimerId>> pending;
};

Performs& performs() {
    // Allocated once and never destroyed, so calls made during static destruction still find it.
    static Performs* p = new Performs();
    return *p;
}

// Called from a call's own task: drops that id and erases the key once its list is empty, so
// pendingPerforms counts only calls still waiting.
void forget(const void* target, const std::string& key, RunLoop::TimerId id) {
    auto& p = performs();
    std::lock_guard<std::mutex> lock(p.mutex);
    auto it = p.pending.find({target, key});
    if (it == p.pending.end()) return;
    std::erase(it->second, id);
    if (it->second.empty()) p.pending.erase(it);
}

}  // namespace

void performAfter(const void* target, const std::string& key, double delay, std::function<void()> fn) {
    auto& p = performs();
    std::lock_guard<std::mutex> lock(p.mutex);
    // The id is known only after schedule returns, so the task reads it through a shared holder
    // instead of capturing it by value.
    auto idHolder = std::make_shared<RunLoop::TimerId>(0);
    RunLoop::TimerId id = RunLoop::main().schedule(delay, [target, key, idHolder, fn = std::move(fn)] {
        forget(target, key, *idHolder);
        fn();
    });
    *idHolder = id;
    p.pending[{target, key}].push_back(id);
}

void cancelPerforms(const void* target, const std::string& key) {
    std::vector<RunLoop::TimerId> ids;
    {
        auto& p = performs();
        std::lock_guard<std::mutex> lock(p.mutex);
        auto it = p.pending.find({target, key});
        if (it == p.pending.end()) return;
        // Ids are moved out under the lock and cancelled after it is released, so the run loop is
        // not called while the registry mutex is held.
        ids = std::move(it->second);
        p.pending.erase(it);
    }
    for (auto id : ids) RunLoop::main().cancel(id);
}

void cancelAllPerforms(const void* target) {
    std::vector<RunLoop::TimerId> ids;
    {
        auto& p = performs();
        std::lock_guard<std::mutex> lock(p.mutex);
        // Walks the whole registry and removes every key of this target; erase returns the next
        // iterator, so the walk stays valid.
        for (auto it = p.pending.begin(); it != p.pending.end();) {
            if (it->first.first == target) {
                ids.insert(ids.end(), it->second.begin(), it->second.end());
                it = p.pending.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto id : ids) RunLoop::main().cancel(id);
}

std::size_t pendingPerforms(const void* target) {
    auto& p = performs();
    std::lock_guard<std::mutex> lock(p.mutex);
    std::size_t n = 0;
    for (const auto& [k, ids] : p.pending) {
        // Counts ids across all keys of the target, so two pending calls with one key count as 2.
        if (k.first == target) n += ids.size();
    }
    return n;
}

}  // namespace ns
