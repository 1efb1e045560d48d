/*
 * Dispatch queues run on a shared thread pool that grows on demand, and a process-wide ledger
 * counts unfinished work for quiescence checks. The main queue hands its blocks to the main
 * RunLoop. Global queues send each block straight to the pool. A serial queue runs its blocks one
 * after another inside a single pool task, which it starts only when idle. Global and serial
 * blocks, plus work noted through workBegan, raise the ledger count when submitted and lower it
 * when finished. Semaphore and group waits on such threads register as parked, and activity()
 * subtracts those that cannot wake yet. Delays and timer sources go through the main RunLoop's
 * schedule and are then dispatched onto their queue.
 */
#include "foundation/Dispatch.h"

#include <algorithm>
#include <deque>
#include <future>
#include <thread>

#include "foundation/RunLoop.h"

namespace ns::dispatch {
namespace {

// This is the queue whose block the thread is running, set by CurrentQueueScope. isCurrent of
// global and serial queues compares against it, and waitParked reads it to decide whether to
// register.
thread_local const Queue* tCurrentQueue = nullptr;
thread_local bool tCountedWork = false;  // an operation's thread

// The previous value is restored on exit, so scopes can nest on one thread.
struct CurrentQueueScope {
    const Queue* previous;
    explicit CurrentQueueScope(const Queue* q) : previous(tCurrentQueue) { tCurrentQueue = q; }
    ~CurrentQueueScope() { tCurrentQueue = previous; }
};

// The unfinished blocks of the global and serial queues (with the operations and transfers noted
// as work), and those of them waiting on a semaphore or group. Tests read it to know when nothing
// is left to do but move the clock; the application only pays for the counting.
struct ParkedWait {
    // Both pointers refer to waitParked's lock and predicate, so an entry is valid only while that
    // call runs. Unpark removes it before they go out of scope.
    std::mutex* mutex;                   // the waited primitive's
    const std::function<bool()>* ready;  // read under *mutex
    double deadline;
};

// unfinished and parked change only under mutex. stamp is atomic because Semaphore::signal and
// Group::leave bump it while holding only their own mutex.
struct Ledger {
    std::mutex mutex;
    std::size_t unfinished = 0;
    std::vector<const ParkedWait*> parked;
    std::atomic<std::uint64_t> stamp{0};
};

Ledger& ledger() {
    static Ledger* l = new Ledger();  // never destroyed: pool threads finish blocks during exit
    return *l;
}

// Callers run this before the block can start, so the count cannot drop to zero between submission
// and execution.
void blockSubmitted() {
    auto& l = ledger();
    std::lock_guard<std::mutex> lock(l.mutex);
    ++l.unfinished;
    ++l.stamp;
}

void blockFinished() {
    auto& l = ledger();
    std::lock_guard<std::mutex> lock(l.mutex);
    --l.unfinished;
    ++l.stamp;
}

// Clock::waitUntil, with a block of a global or serial queue noted as parked while it waits.
bool waitParked(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, double deadline,
                const std::function<bool()>& ready) {
    // Threads outside a global or serial block and outside counted work were never added to
    // unfinished. They wait without registering, because subtracting them in activity() would
    // undercount.
    if (!tCurrentQueue && !tCountedWork) return Clock::waitUntil(lock, cv, deadline, ready);
    ParkedWait wait{lock.mutex(), &ready, deadline};
    auto& l = ledger();
    {
        std::lock_guard<std::mutex> guard(l.mutex);
        l.parked.push_back(&wait);
        ++l.stamp;
    }
    // The destructor unregisters the wait on every way out of waitUntil, exceptions included, and
    // bumps the stamp so a quiescence check notices the change.
    struct Unpark {
        Ledger& l;
        const ParkedWait* wait;
        ~Unpark() {
            std::lock_guard<std::mutex> guard(l.mutex);
            l.parked.erase(std::find(l.parked.begin(), l.parked.end(), wait));
            ++l.stamp;
        }
    } unpark{l, &wait};
    return Clock::waitUntil(lock, cv, deadline, ready);
}

// Worker threads shared by the global and serial queues. A block may wait on a semaphore, so the
// pool grows when every worker is busy rather than queueing behind a blocked one.
class ThreadPool {
public:
    // A new detached thread is started only when no worker is idle and fewer than kMaxThreads
    // exist. Otherwise one sleeping worker is woken and the task waits in tasks_ for it.
    void submit(Block block) {
        std::unique_lock<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(block));
        if (idle_ == 0 && threads_ < kMaxThreads) {
            ++threads_;
            std::thread([this] { work(); }).detach();
        } else {
            cv_.notify_one();
        }
    }

private:
    static constexpr int kMaxThreads = 256;
    // Workers loop for the life of the process. idle_ counts those sleeping in cv_.wait, and
    // submit reads it to decide whether to spawn.
    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ++idle_;
            cv_.wait(lock, [this] { return !tasks_.empty(); });
            --idle_;
            Block block = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            block();
            // This destroys the block's captures before the pool mutex is retaken. Otherwise they
            // would be destroyed at the end of the iteration with mutex_ held, and a destructor
            // that submits work would try to lock it again.
            block = nullptr;
            lock.lock();
        }
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Block> tasks_;
    int idle_ = 0;
    int threads_ = 0;
};

ThreadPool& pool() {
    static ThreadPool* p = new ThreadPool();  // never destroyed: its threads outlive static destruction
    return *p;
}

class MainQueue : public Queue {
public:
    // Main-queue blocks never enter the ledger; the RunLoop runs them.
    void async(Block block) override { RunLoop::main().post(std::move(block)); }
    void sync(Block block) override { RunLoop::main().postAndWait(std::move(block)); }
    const std::string& label() const override { return label_; }
    bool isMain() const override { return true; }
    bool isCurrent() const override { return RunLoop::onMainThread(); }

private:
    std::string label_ = "com.apple.main-thread";
};

class GlobalQueue : public Queue {
public:
    explicit GlobalQueue(std::string label) : label_(std::move(label)) {}
    void async(Block block) override {
        // The block is counted before the pool can see it, so activity() never reads zero for work
        // that is queued but not yet started.
        blockSubmitted();
        pool().submit([this, block = std::move(block)]() mutable {
            {
                CurrentQueueScope scope(this);
                Block run = std::move(block);
                run();
            }
            blockFinished();
        });
    }
    const std::string& label() const override { return label_; }
    bool isCurrent() const override { return tCurrentQueue == this; }

private:
    std::string label_;
};

class SerialQueue : public Queue {
public:
    explicit SerialQueue(std::string label) : label_(std::move(label)) {}
    void async(Block block) override {
        blockSubmitted();
        // start is true only for the call that finds the queue idle. Only that call submits a
        // drain, so at most one pool thread runs this queue's blocks at a time.
        bool start = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            blocks_.push_back(std::move(block));
            if (!running_) running_ = start = true;
        }
        if (start) {
            // The drain task holds a shared reference, which keeps the queue alive until its last
            // block has run even if every other reference is dropped.
            auto me = std::static_pointer_cast<SerialQueue>(shared_from_this());
            pool().submit([me] { me->drain(); });
        }
    }
    const std::string& label() const override { return label_; }
    bool isCurrent() const override { return tCurrentQueue == this; }

private:
    void drain() {
        CurrentQueueScope scope(this);
        for (;;) {
            Block block;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // running_ is cleared under the same mutex that async checks it with. A block
                // pushed concurrently is therefore either taken by this loop or starts a new
                // drain.
                if (blocks_.empty()) {
                    running_ = false;
                    return;
                }
                block = std::move(blocks_.front());
                blocks_.pop_front();
            }
            block();
            block = nullptr;  // what it held goes before it counts as finished
            blockFinished();
        }
    }
    std::string label_;
    std::mutex mutex_;
    std::deque<Block> blocks_;
    bool running_ = false;
};

}  // namespace

// A call from a block of this same queue runs inline at once. Otherwise the block is wrapped to
// fulfil a promise, and the caller blocks on the future until the queue has run it.
void Queue::sync(Block block) {
    if (isCurrent()) {
        block();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    async([block = std::move(block), done] {
        block();
        done->set_value();
    });
    future.get();
}

void Queue::after(double delay, Block block) {
    // The scheduled closure holds the queue, keeping it alive through the delay. On firing it only
    // passes the block to async, which does the counting.
    auto me = shared_from_this();
    RunLoop::main().schedule(delay, [me, block = std::move(block)]() mutable { me->async(std::move(block)); });
}

QueueRef main() {
    static QueueRef* q = new QueueRef(std::make_shared<MainQueue>());
    return *q;
}

QueueRef global(Priority priority) {
    // This array is allocated once and never freed, like the main queue above.
    static QueueRef* queues = new QueueRef[4]{
        std::make_shared<GlobalQueue>("com.apple.root.user-initiated-qos"),
        std::make_shared<GlobalQueue>("com.apple.root.default-qos"),
        std::make_shared<GlobalQueue>("com.apple.root.utility-qos"),
        std::make_shared<GlobalQueue>("com.apple.root.background-qos"),
    };
    // Priority's declared order (High, Default, Low, Background) indexes the array at 0 to 3.
    return queues[static_cast<int>(priority)];
}

QueueRef createSerial(const std::string& label) { return std::make_shared<SerialQueue>(label); }

void async(const QueueRef& queue, Block block) { queue->async(std::move(block)); }

void after(double delay, const QueueRef& queue, Block block) { queue->after(delay, std::move(block)); }

void workBegan() { blockSubmitted(); }
void workEnded() { blockFinished(); }

// The old flag is saved so scopes nest: ending an inner scope leaves an outer scope's true in
// place.
CountedWorkScope::CountedWorkScope() : previous_(tCountedWork) { tCountedWork = true; }
CountedWorkScope::~CountedWorkScope() { tCountedWork = previous_; }

// Only registered waits can be subtracted, and each belongs to a counted thread, so parked never
// exceeds unfinished. For example, five unfinished blocks with two of them stuck give busyBlocks
// 3.
Activity activity() {
    auto& l = ledger();
    std::lock_guard<std::mutex> lock(l.mutex);
    double now = Clock::now();
    std::size_t parked = 0;
    for (const ParkedWait* wait : l.parked) {
        if (wait->deadline <= now) continue;  // timed out: it is about to run on
        // A primitive in use by another thread is changing: count its waiter as busy.
        std::unique_lock<std::mutex> primitive(*wait->mutex, std::try_to_lock);
        // This uses try_to_lock, never a blocking lock, because waitParked holds the primitive's
        // mutex while taking the ledger's; locking in the opposite order here could deadlock. A
        // waiter counts as parked only if the lock was free and its predicate still says wait.
        if (primitive.owns_lock() && !(*wait->ready)()) ++parked;
    }
    return Activity{l.unfinished - parked, l.stamp.load()};
}

void Semaphore::signal() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++value_;
        // The stamp moves even when nobody waits, so looks taken before and after a hand-over
        // always differ.
        ++ledger().stamp;
    }
    cv_.notify_all();
}

bool Semaphore::wait(double timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A timeout of half kForever or more becomes kForever exactly, so now plus a huge timeout is
    // never used as a deadline.
    double deadline = timeout >= Clock::kForever / 2 ? Clock::kForever : Clock::now() + timeout;
    if (!waitParked(lock, cv_, deadline, [this] { return value_ > 0; })) return false;
    --value_;
    return true;
}

void Group::enter() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
}

void Group::leave() {
    std::vector<std::pair<QueueRef, Block>> ready;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // count_ stops at zero, so a surplus leave is absorbed. Pending notifications are taken
        // only when the count reaches zero.
        if (count_ > 0) --count_;
        if (count_ == 0) ready.swap(notifications_);
        ++ledger().stamp;
    }
    cv_.notify_all();
    // Notifications are handed to their queues after the group's mutex is released.
    for (auto& [q, b] : ready) q->async(std::move(b));
}

void Group::async(const QueueRef& queue, Block block) {
    enter();
    // enter runs before submission, so the group cannot look empty between this call and the
    // block's start.
    queue->async([this, block = std::move(block)] {
        block();
        leave();
    });
}

void Group::notify(const QueueRef& queue, Block block) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // This check happens under the same mutex leave swaps under. A notification is therefore
        // either stored before the count reaches zero or dispatched below at once, never dropped.
        if (count_ > 0) {
            notifications_.emplace_back(queue, std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}

bool Group::wait(double timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    double deadline = timeout >= Clock::kForever / 2 ? Clock::kForever : Clock::now() + timeout;
    return waitParked(lock, cv_, deadline, [this] { return count_ == 0; });
}

std::shared_ptr<TimerSource> TimerSource::create(const QueueRef& queue, double interval, Block handler,
                                                 double firstDelay) {
    auto source = std::shared_ptr<TimerSource>(new TimerSource());
    source->queue_ = queue;
    source->interval_ = interval;
    source->handler_ = std::move(handler);
    // The source arms once for firstDelay. Every later firing re-arms itself with interval_ from
    // inside the run-loop task.
    source->arm(firstDelay);
    return source;
}

void TimerSource::arm(double delay) {
    std::weak_ptr<std::atomic<bool>> weakCancelled = cancelled_;
    auto cancelled = cancelled_;
    auto queue = queue_;
    auto handler = handler_;
    // The pending firing does not keep the source alive; dropping the source cancels it.
    std::lock_guard<std::mutex> lock(mutex_);
    auto* self = this;
    pending_ = RunLoop::main().schedule(delay, [self, cancelled, queue, handler] {
        // Cancellation is checked twice: once on the run loop and again when the queued handler
        // runs. A cancel that lands between the two still stops that firing.
        if (cancelled->load()) return;
        queue->async([cancelled, handler] {
            if (!cancelled->load()) handler();
        });
        // The next firing is measured from this run-loop task, not from when the handler actually
        // runs on its queue.
        self->arm(self->interval_);
    });
}

void TimerSource::cancel() {
    // exchange makes cancel idempotent, so only the first call unschedules. A pending_ of 0 means
    // nothing is scheduled.
    if (cancelled_->exchange(true)) return;
    std::uint64_t id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = pending_;
        pending_ = 0;
    }
    if (id) RunLoop::main().cancel(id);
}

TimerSource::~TimerSource() { cancel(); }

}  // namespace ns::dispatch
