#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "foundation/Object.h"

namespace ns {

// One unit of work for an OperationQueue. Subclasses override main().
class Operation : public Object {
public:
    virtual void main() {}
    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }
    bool isExecuting() const { return executing_; }
    bool isFinished() const { return finished_; }
    // Runs on the operation's thread after main() returned.
    std::function<void()> completionBlock;

private:
    friend class OperationQueue;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
};

class BlockOperation : public Operation {
public:
    explicit BlockOperation(std::function<void()> block) : block_(std::move(block)) {}
    void main() override {
        if (block_) block_();
    }

private:
    std::function<void()> block_;
};

// Runs operations, at most `maxConcurrentOperationCount` at once, each on a thread of its own,
// in the order they were added.
class OperationQueue : public Object {
public:
    explicit OperationQueue(int maxConcurrent = -1, std::string name = {});
    ~OperationQueue() override;

    void addOperation(Ref<Operation> op);
    void addOperation(std::function<void()> block);
    void setMaxConcurrentOperationCount(int count);
    int maxConcurrentOperationCount() const;
    std::size_t operationCount() const;
    void cancelAllOperations();
    // Blocks until every added operation has finished (not to be called from the main thread
    // while operations wait for it).
    void waitUntilAllOperationsAreFinished();
    const std::string& name() const { return name_; }

private:
    void startMore();
    void startMoreLocked();
    std::string name_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Ref<Operation>> waiting_;
    int running_ = 0;
    int max_;
};

}  // namespace ns
