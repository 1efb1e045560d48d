/*
 * Checks the dispatch queues, groups, semaphores, once flags, timer sources and the operation
 * queue under the test environment, so delays and timeouts follow the virtual clock. Blocks on the
 * main queue run only while the test turns the main run loop, through runUntilIdle, advance or
 * runUntil. Work on other queues is awaited with a group, a join, a semaphore or runUntil before
 * its effects are checked.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/OperationQueue.h"
#include "foundation/RunLoop.h"
#include "foundation/testing/Testing.h"

namespace dispatch = ns::dispatch;

class DispatchTest : public ns::testing::Test {};

TEST_F(DispatchTest, SerialQueueRunsBlocksOneAtATimeInOrder) {
    auto queue = dispatch::createSerial("com.quorlo.test");
    std::mutex m;
    std::vector<int> order;
    std::atomic<int> running{0};
    bool overlapped = false;
    dispatch::Group group;
    for (int i = 0; i < 200; ++i) {
        group.async(queue, [&, i] {
            // On a serial queue running only goes from 0 to 1; any other earlier value means two
            // blocks ran at once.
            if (running.fetch_add(1) != 0) overlapped = true;
            EXPECT_TRUE(queue->isCurrent());
            {
                std::lock_guard<std::mutex> lock(m);
                order.push_back(i);
            }
            running.fetch_sub(1);
        });
    }
    // group.async counts each block into the group, so the wait returns once all 200 have run.
    ASSERT_TRUE(group.wait(ns::Clock::kForever));
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
}

TEST_F(DispatchTest, MainQueueDeliversOnTheMainThread) {
    std::atomic<bool> onMain{false}, done{false};
    dispatch::global()->async([&] {
        EXPECT_FALSE(dispatch::main()->isCurrent());
        dispatch::main()->async([&] {
            onMain = ns::RunLoop::onMainThread();
            done = true;
        });
    });
    // The inner block is queued from another thread and runs only once runUntil turns the main
    // loop, which may wait in real time for the post to arrive.
    ASSERT_TRUE(ns::testing::runUntil([&] { return done.load(); }));
    EXPECT_TRUE(onMain);
}

TEST_F(DispatchTest, AfterRunsOnTheVirtualClock) {
    std::atomic<bool> ran{false};
    dispatch::after(300, dispatch::global(), [&] { ran = true; });
    // At 299 of 300 virtual seconds nothing has run; after the last second the block is due but
    // runs on a global queue, so runUntil waits for it.
    ns::testing::advance(299);
    EXPECT_FALSE(ran);
    ns::testing::advance(1);
    EXPECT_TRUE(ns::testing::runUntil([&] { return ran.load(); }));
}

TEST_F(DispatchTest, SemaphoreWaitTimesOutOnTheClock) {
    dispatch::Semaphore sem(0);
    std::atomic<int> result{-1};
    std::atomic<double> waited{-1};
    std::thread waiter([&] {
        double start = ns::Clock::now();
        result = sem.wait(10) ? 1 : 0;
        waited = ns::Clock::now() - start;
    });
    // Step the clock until the waiter gives up; it must not give up before 10 virtual seconds.
    for (int i = 0; i < 100 && result.load() == -1; ++i) {
        // Each round moves virtual time half a second, then turns the main loop for at most 5 ms
        // of real time; 100 rounds cover up to 50 virtual seconds.
        ns::testing::advance(0.5);
        ns::RunLoop::main().runUntil([&] { return result.load() != -1; }, 0.005);
    }
    waiter.join();
    EXPECT_EQ(result.load(), 0);
    // The waiter sees the clock move in half-second steps, so it may wake a little past 10
    // seconds; up to 11 is allowed.
    EXPECT_GE(waited.load(), 10.0);
    EXPECT_LE(waited.load(), 11.0);

    dispatch::Semaphore signalled(0);
    // Whether the wait starts before or after the signal, it must return true.
    std::thread late([&] { result = signalled.wait(10) ? 1 : 0; });
    signalled.signal();
    late.join();
    EXPECT_EQ(result.load(), 1);
}

TEST_F(DispatchTest, GroupNotifiesOnceEmpty) {
    dispatch::Group group;
    bool notified = false;
    // enter() without leave() keeps the group non-empty, so the notify block stays pending through
    // the first runUntilIdle.
    group.enter();
    group.notify(dispatch::main(), [&] { notified = true; });
    ns::testing::runUntilIdle();
    EXPECT_FALSE(notified);
    group.leave();
    ns::testing::runUntilIdle();
    EXPECT_TRUE(notified);
}

TEST_F(DispatchTest, OnceRunsExactlyOnceAcrossThreads) {
    static dispatch::OnceFlag flag;
    std::atomic<int> runs{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([&] { dispatch::once(flag, [&] { ++runs; }); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(runs.load(), 1);
}

TEST_F(DispatchTest, TimerSourceFiresAtOnceThenEveryIntervalUntilCancelled) {
    int fires = 0;
    // With a 30-second interval on the main queue, one fire comes at once when the loop turns, and
    // 60 virtual seconds add two more.
    auto source = dispatch::TimerSource::create(dispatch::main(), 30, [&] { ++fires; });
    ns::testing::runUntilIdle();
    EXPECT_EQ(fires, 1);
    ns::testing::advance(60);
    EXPECT_EQ(fires, 3);
    // After cancel, moving time on fires nothing further.
    source->cancel();
    ns::testing::advance(60);
    EXPECT_EQ(fires, 3);
}

TEST_F(DispatchTest, OperationQueueRunsAtMostItsWidthAtOnce) {
    ns::OperationQueue queue(3);
    std::atomic<int> running{0}, peak{0}, finished{0};
    dispatch::Semaphore gate(0);
    for (int i = 0; i < 9; ++i) {
        queue.addOperation([&] {
            int now = ++running;
            int p = peak.load();
            // Raises peak to now only if now is larger; a failed exchange reloads p and the loop
            // tries again.
            while (now > p && !peak.compare_exchange_weak(p, now)) {
            }
            gate.wait();
            --running;
            ++finished;
        });
    }
    // One signal per operation; all nine are expected to finish whether a wait starts before or
    // after its signal.
    for (int i = 0; i < 9; ++i) gate.signal();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(finished.load(), 9);
    EXPECT_LE(peak.load(), 3);
    // The width bounds peak from above; the lower bound only requires that one ran, as timing may
    // keep the operations from overlapping.
    EXPECT_GE(peak.load(), 1);
}

TEST_F(DispatchTest, CancelledOperationsDoNotRunTheirMain) {
    ns::OperationQueue queue(1);
    dispatch::Semaphore gate(0);
    std::atomic<int> ran{0};
    // With width 1 and this operation held at the gate, op is still queued when everything is
    // cancelled.
    queue.addOperation([&] { gate.wait(); });
    auto op = ns::make<ns::BlockOperation>([&] { ++ran; });
    queue.addOperation(op);
    queue.cancelAllOperations();
    gate.signal();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran.load(), 0);
    // A cancelled operation still ends finished, without its block having run.
    EXPECT_TRUE(op->isFinished());
}
