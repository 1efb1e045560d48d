#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/Object.h"

namespace ns::dispatch {

using Block = std::function<void()>;

enum class Priority { High, Default, Low, Background };

// A dispatch queue: the main queue, a global (concurrent) queue, or a named serial queue.
class Queue : public std::enable_shared_from_this<Queue> {
public:
    virtual ~Queue() = default;
    virtual void async(Block block) = 0;
    // Runs `block` on the queue and waits for it (a serial queue called from its own thread
    // would deadlock, as on the platform: don't).
    virtual void sync(Block block);
    // Runs `block` on the queue after `delay` seconds of the runtime's clock.
    void after(double delay, Block block);
    virtual const std::string& label() const = 0;
    virtual bool isMain() const { return false; }
    // Whether the calling thread is running a block of this queue.
    virtual bool isCurrent() const = 0;
};
using QueueRef = std::shared_ptr<Queue>;

QueueRef main();
QueueRef global(Priority priority = Priority::Default);
QueueRef createSerial(const std::string& label);

void async(const QueueRef& queue, Block block);
void after(double delay, const QueueRef& queue, Block block);

// The global and serial queues' work, and the work noted below, as a quiescence check sees it
// (ns::testing::runUntilQuiet).
struct Activity {
    // Blocks submitted and not yet finished, and work begun and not yet ended, leaving out those
    // parked in a semaphore or group wait that cannot end before the clock moves or another thread
    // signals.
    std::size_t busyBlocks = 0;
    // Moves whenever a block is submitted or finishes, parks or unparks, and at every signal, so a
    // hand-over between two looks is seen.
    std::uint64_t stamp = 0;
};
Activity activity();

// Work the runtime runs outside its queues (an operation, a URL transfer) counts like a block from
// workBegan() to the matching workEnded(). End it only after the work has handed on what it
// started (a block queued, a task posted), so that no look sees a gap between the two.
void workBegan();
void workEnded();
// For its lifetime, the calling thread runs counted work: its semaphore and group waits park as a
// queue's block's do.
class CountedWorkScope {
public:
    CountedWorkScope();
    ~CountedWorkScope();
    CountedWorkScope(const CountedWorkScope&) = delete;
    CountedWorkScope& operator=(const CountedWorkScope&) = delete;

private:
    bool previous_;
};

// dispatch_once.
struct OnceFlag {
    std::once_flag flag;
};
inline void once(OnceFlag& flag, const Block& block) { std::call_once(flag.flag, block); }

// A counting semaphore whose time-outs run on the runtime's clock.
class Semaphore {
public:
    explicit Semaphore(long value = 0) : value_(value) {}
    void signal();
    // Waits at most `timeout` seconds (Clock::kForever: no limit). Returns false on time-out.
    bool wait(double timeout = Clock::kForever);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    long value_;
};

// A group of blocks with a completion.
class Group {
public:
    void enter();
    void leave();
    void async(const QueueRef& queue, Block block);
    // Runs `block` on `queue` once the group is empty (at once if it is empty now).
    void notify(const QueueRef& queue, Block block);
    // Returns false on time-out (seconds on the runtime's clock).
    bool wait(double timeout = Clock::kForever);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    long count_ = 0;
    std::vector<std::pair<QueueRef, Block>> notifications_;
};

// A repeating timer source on a queue: fires at once, then every `interval` seconds, until cancelled.
class TimerSource {
public:
    static std::shared_ptr<TimerSource> create(const QueueRef& queue, double interval, Block handler,
                                               double firstDelay = 0);
    void cancel();
    bool isCancelled() const { return cancelled_->load(); }
    ~TimerSource();

private:
    void arm(double delay);
    QueueRef queue_;
    double interval_ = 0;
    Block handler_;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    std::mutex mutex_;
    std::uint64_t pending_ = 0;
};

}  // namespace ns::dispatch
