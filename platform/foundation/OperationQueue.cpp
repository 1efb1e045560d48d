#include "foundation/OperationQueue.h"

#include <thread>

#include "foundation/Dispatch.h"

namespace ns {

OperationQueue::OperationQueue(int maxConcurrent, std::string name) : name_(std::move(name)), max_(maxConcurrent) {}

OperationQueue::~OperationQueue() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (auto& op : waiting_) {
        op->cancel();
        dispatch::workEnded();
    }
    waiting_.clear();
    cv_.wait(lock, [this] { return running_ == 0; });
}

void OperationQueue::addOperation(Ref<Operation> op) {
    // Counted for a quiescence check from here until its thread is done with it.
    dispatch::workBegan();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.push_back(std::move(op));
    }
    startMore();
}

void OperationQueue::addOperation(std::function<void()> block) { addOperation(make<BlockOperation>(std::move(block))); }

void OperationQueue::setMaxConcurrentOperationCount(int count) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        max_ = count;
    }
    startMore();
}

int OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return max_;
}

std::size_t OperationQueue::operationCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_.size() + static_cast<std::size_t>(running_);
}

void OperationQueue::cancelAllOperations() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& op : waiting_) op->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return running_ == 0 && waiting_.empty(); });
}

void OperationQueue::startMore() {
    std::lock_guard<std::mutex> lock(mutex_);
    startMoreLocked();
}

void OperationQueue::startMoreLocked() {
    while (!waiting_.empty() && (max_ < 0 || running_ < max_)) {
        Ref<Operation> op = std::move(waiting_.front());
        waiting_.pop_front();
        ++running_;
        // Each operation runs on a thread of its own, as the HTTP layer expects. The thread's last
        // touch of the queue happens under its lock, so the destructor, which waits for running_
        // to reach zero under the same lock, never frees the queue under a running thread.
        std::thread([this, op]() mutable {
            dispatch::CountedWorkScope counted;
            op->executing_ = true;
            if (!op->isCancelled()) op->main();
            op->executing_ = false;
            op->finished_ = true;
            if (op->completionBlock) op->completionBlock();
            {
                std::lock_guard<std::mutex> lock(mutex_);
                --running_;
                startMoreLocked();
                cv_.notify_all();
            }
            // Past this point the queue may be gone. What the operation held goes before it counts
            // as ended for a quiescence check.
            op = nullptr;
            dispatch::workEnded();
        }).detach();
    }
}

}  // namespace ns
