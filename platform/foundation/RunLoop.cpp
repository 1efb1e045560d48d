/*
 * Implements a main-thread task loop whose state lives in one mutex-guarded Impl: a FIFO of posted
 * tasks and a map of timers ordered by due time, then id. Any thread may post or schedule, and
 * doing so notifies a condition variable. runOnce, called on the loop's thread, drains posted
 * tasks, then due timers, and otherwise waits. run, runFor, runUntil, runUntilIdle and advance are
 * loops over runOnce; advance drives a virtual clock by jumping it to each next timer time. Tasks
 * are moved out and run with the mutex released, so they may post, schedule or cancel.
 */
#include "foundation/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <unordered_map>

#include "foundation/Clock.h"

namespace ns {

struct RunLoop::Impl {
    mutable std::mutex mutex;
    std::condition_variable cv;
    std::deque<Task> posted;
    // Ordered by due time, then by scheduling order.
    std::map<std::pair<double, TimerId>, Task> timers;
    // Maps each pending id to its due time so that cancel can rebuild the timers key. Entries
    // leave both maps together.
    std::unordered_map<TimerId, double> timerTimes;
    TimerId nextId = 1;
    // Never reset, like nextId, so workStamp only ever grows.
    std::uint64_t posts = 0;
    std::thread::id mainThread = std::this_thread::get_id();
    // A count, not a flag: each stop ends exactly one run, so nested run calls each need their own
    // stop.
    int stopRequests = 0;
};

RunLoop::RunLoop() : impl_(std::make_unique<Impl>()) {}

RunLoop& RunLoop::main() {
    // Never destroyed: worker threads may still post while the process exits.
    static RunLoop* loop = new RunLoop();
    return *loop;
}

void RunLoop::bindToCurrentThread() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->mainThread = std::this_thread::get_id();
}

bool RunLoop::isMainThread() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->mainThread == std::this_thread::get_id();
}

void RunLoop::post(Task task) {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->posted.push_back(std::move(task));
        ++impl_->posts;
    }
    impl_->cv.notify_all();
}

void RunLoop::postAndWait(Task task) {
    // Running inline avoids waiting on a loop that only this thread would turn.
    if (isMainThread()) {
        task();
        return;
    }
    // The promise is move-only, so it sits in a shared_ptr to keep the lambda copyable for
    // std::function. An exception thrown by task is rethrown from future.get() on the waiting
    // thread.
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    post([task = std::move(task), done]() mutable {
        try {
            task();
        } catch (...) {
            done->set_exception(std::current_exception());
            return;
        }
        done->set_value();
    });
    future.get();
}

RunLoop::TimerId RunLoop::schedule(double delay, Task task) {
    // A negative delay is clamped to 0, so the timer is due on the next turn.
    return scheduleAt(Clock::now() + std::max(0.0, delay), std::move(task));
}

RunLoop::TimerId RunLoop::scheduleAt(double when, Task task) {
    TimerId id;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        id = impl_->nextId++;
        impl_->timers.emplace(std::make_pair(when, id), std::move(task));
        impl_->timerTimes.emplace(id, when);
    }
    impl_->cv.notify_all();
    return id;
}

bool RunLoop::cancel(TimerId id) {
    Task dropped;  // destroyed outside the lock: it may own objects whose destructors cancel timers
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        auto it = impl_->timerTimes.find(id);
        // Fired timers are already erased from timerTimes, so cancelling one answers false.
        if (it == impl_->timerTimes.end()) return false;
        auto t = impl_->timers.find({it->second, id});
        if (t != impl_->timers.end()) {
            dropped = std::move(t->second);
            impl_->timers.erase(t);
        }
        impl_->timerTimes.erase(it);
    }
    return true;
}

double RunLoop::nextTimerTime() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->timers.empty() ? Clock::kForever : impl_->timers.begin()->first.first;
}

bool RunLoop::runOnce(double maxWait) {
    bool ran = false;
    // Posted tasks first, in order; those posted meanwhile wait for the next turn.
    std::size_t budget;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        budget = impl_->posted.size();
    }
    while (budget-- > 0) {
        Task task;
        {
            std::lock_guard<std::mutex> lock(impl_->mutex);
            if (impl_->posted.empty()) break;
            task = std::move(impl_->posted.front());
            impl_->posted.pop_front();
        }
        task();
        ran = true;
    }
    // Then the timers that are due now, in time order. Timers added meanwhile run next turn.
    double now = Clock::now();
    // Ids at or above horizon belong to timers scheduled during this turn. The search skips them,
    // so a timer that reschedules itself with zero delay cannot keep this loop going.
    TimerId horizon;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        horizon = impl_->nextId;
    }
    for (;;) {
        Task task;
        {
            std::lock_guard<std::mutex> lock(impl_->mutex);
            auto it = std::find_if(impl_->timers.begin(), impl_->timers.end(), [&](const auto& entry) {
                return entry.first.first > now || entry.first.second < horizon;
            });
            if (it == impl_->timers.end() || it->first.first > now) break;
            task = std::move(it->second);
            impl_->timerTimes.erase(it->first.second);
            impl_->timers.erase(it);
        }
        task();
        ran = true;
    }
    // The loop waits only when nothing ran and a wait was asked for. A pending post or stop
    // request returns at once, without sleeping.
    if (ran || maxWait <= 0) return ran;

    std::unique_lock<std::mutex> lock(impl_->mutex);
    if (!impl_->posted.empty() || impl_->stopRequests > 0) return false;
    double wait = maxWait;
    // On the virtual clock, time does not move while waiting, so the wait is not cut short for a
    // timer; only a notify or maxWait ends it.
    if (!Clock::isVirtual() && !impl_->timers.empty()) {
        wait = std::min(wait, std::max(0.0, impl_->timers.begin()->first.first - Clock::now()));
    }
    if (wait > 0) impl_->cv.wait_for(lock, std::chrono::duration<double>(wait));
    return false;
}

void RunLoop::run() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(impl_->mutex);
            if (impl_->stopRequests > 0) {
                --impl_->stopRequests;
                return;
            }
        }
        runOnce(1.0);
    }
}

void RunLoop::stop() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        ++impl_->stopRequests;
    }
    impl_->cv.notify_all();
}

void RunLoop::runFor(double seconds) {
    if (Clock::isVirtual()) {
        advance(seconds);
        return;
    }
    double deadline = Clock::now() + seconds;
    // Each turn may wait up to the time remaining, so the loop ends close to the deadline.
    for (double now = Clock::now(); now < deadline; now = Clock::now()) runOnce(deadline - now);
}

bool RunLoop::runUntil(const std::function<bool()>& done, double limit) {
    using namespace std::chrono;
    auto realDeadline = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(limit));
    double clockDeadline = Clock::now() + limit;
    while (!done()) {
        // The virtual clock does not advance by itself here, so its timeout is measured in real
        // time. done() is asked once more before giving up.
        if (Clock::isVirtual() ? steady_clock::now() >= realDeadline : Clock::now() >= clockDeadline) return done();
        runOnce(0.01);
    }
    return true;
}

void RunLoop::runUntilIdle() {
    while (runOnce(0)) {
    }
}

void RunLoop::advance(double seconds) {
    // Starting at 0, advance(5) with timers due at 2 and 4 sets the clock to 2 and runs that
    // timer, then 4. A timer scheduled from the first one for 3 would run at 3 in between, since
    // nextTimerTime is read again each time. Finally next is kForever, past 5, so the clock is set
    // to 5 and due work is drained.
    double target = Clock::now() + std::max(0.0, seconds);
    for (;;) {
        runUntilIdle();
        double next = nextTimerTime();
        if (next > target) break;
        Clock::setVirtualNow(next);
        runOnce(0);
    }
    Clock::setVirtualNow(target);
    runUntilIdle();
}

std::size_t RunLoop::pendingTasks() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->posted.size();
}

std::size_t RunLoop::pendingTimers() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->timers.size();
}

std::uint64_t RunLoop::workStamp() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Both terms only grow, so the sum changes after any post or schedule.
    return impl_->posts + impl_->nextId;
}

void RunLoop::resetForTesting() {
    // Swapped out under the lock and destroyed on return, after the lock is released, so task
    // destructors may use the loop. nextId and posts are kept, so ids stay unique and workStamp
    // keeps growing.
    std::deque<Task> posted;
    std::map<std::pair<double, TimerId>, Task> timers;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        posted.swap(impl_->posted);
        timers.swap(impl_->timers);
        impl_->timerTimes.clear();
        impl_->stopRequests = 0;
        impl_->mainThread = std::this_thread::get_id();
    }
}

void RunLoop::wake() { impl_->cv.notify_all(); }

}  // namespace ns
