#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace ns {

// The main thread's run loop: posted tasks (FIFO, from any thread), timers and delayed calls on
// the runtime's clock. run(), runFor() and runUntil() are re-entrant, so code on the main thread
// can wait for a reply while the loop keeps turning.
class RunLoop {
public:
    using Task = std::function<void()>;
    using TimerId = std::uint64_t;

    static RunLoop& main();
    // Makes the calling thread the main thread (the first caller of main() is it by default).
    void bindToCurrentThread();
    bool isMainThread() const;
    static bool onMainThread() { return main().isMainThread(); }

    void post(Task task);
    // From a worker: runs `task` on the main thread and returns when it has run. On the main
    // thread it runs at once.
    void postAndWait(Task task);

    // Runs `task` on the main thread when the clock reaches now + delay (seconds). Timers due at
    // the same time run in the order they were scheduled.
    TimerId schedule(double delay, Task task);
    TimerId scheduleAt(double when, Task task);
    // Harmless for an unknown, fired or cancelled id. Returns whether it was pending.
    bool cancel(TimerId id);
    // The clock time of the next pending timer, or Clock::kForever.
    double nextTimerTime() const;

    // One turn: runs posted tasks, then due timers. Waits at most `maxWait` real seconds for work
    // when there is none (0 = do not wait). Returns whether anything ran.
    bool runOnce(double maxWait = 0);
    // Turns until stop() is called.
    void run();
    void stop();
    // Real clock: turns for `seconds`. Virtual clock: advances virtual time by `seconds`,
    // running every timer that falls due, in time order.
    void runFor(double seconds);
    // Turns until `done()` holds; gives up after `limit` seconds (real clock) or, on the virtual
    // clock, after `limit` real seconds as a safety stop. Returns done().
    bool runUntil(const std::function<bool()>& done, double limit = 10.0);
    // Runs posted tasks and timers already due until there are none left.
    void runUntilIdle();
    // Virtual clock only: moves time forward by `seconds`, running due work in time order.
    void advance(double seconds);

    // Number of posted tasks not yet run and of pending timers.
    std::size_t pendingTasks() const;
    std::size_t pendingTimers() const;
    // Moves whenever a task is posted or a timer scheduled, from any thread: a quiescence check
    // compares it before and after looking at the other threads' work, to see a hand-over between.
    std::uint64_t workStamp() const;

    // Drops every posted task and timer, clears the stop flag and rebinds to the calling thread.
    void resetForTesting();

    // Cross-thread wake-up hook: called after every post (the clock uses it, too).
    void wake();

private:
    RunLoop();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ns
