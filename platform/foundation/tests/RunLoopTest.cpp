/*
 * Tests the main RunLoop under the test clock. Posted tasks run in posting order, but only when
 * the test turns the loop. Timers and delayed performs fire only when advance moves the clock up
 * to them. Other threads can post or postAndWait. runUntil turns the loop until a predicate holds
 * or its limit passes, and it still works when nested inside a task.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Timer.h"
#include "foundation/testing/Testing.h"

using ns::RunLoop;

class RunLoopTest : public ns::testing::Test {};

// post only enqueues; nothing runs until runUntilIdle turns the loop.
TEST_F(RunLoopTest, PostedTasksRunInOrderOnTheMainThread) {
    std::vector<int> order;
    for (int i = 0; i < 5; ++i) RunLoop::main().post([&order, i] { order.push_back(i); });
    EXPECT_TRUE(order.empty());
    ns::testing::runUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

// Timers due at the same time fire in the order they were scheduled, and cancel returns true only
// while the timer is still pending.
TEST_F(RunLoopTest, TimersFireInTimeOrderOnlyWhenTheClockReachesThem) {
    std::vector<std::string> fired;
    RunLoop::main().schedule(5, [&] { fired.push_back("5s"); });
    RunLoop::main().schedule(1, [&] { fired.push_back("1s-a"); });
    RunLoop::main().schedule(1, [&] { fired.push_back("1s-b"); });
    auto cancelled = RunLoop::main().schedule(2, [&] { fired.push_back("cancelled"); });
    EXPECT_TRUE(RunLoop::main().cancel(cancelled));
    EXPECT_FALSE(RunLoop::main().cancel(cancelled));
    ns::testing::advance(0.999);
    EXPECT_TRUE(fired.empty());
    ns::testing::advance(0.001);
    EXPECT_EQ(fired, (std::vector<std::string>{"1s-a", "1s-b"}));
    ns::testing::advance(10);
    EXPECT_EQ(fired.back(), "5s");
    // 0.999 + 0.001 + 10 = 11, so advance moves the clock by exactly the amount asked, not to the
    // last timer's time.
    EXPECT_DOUBLE_EQ(ns::Clock::now(), 11.0);
}

// The inner timer is scheduled at time 1 and so is due at 2; advance(3) fires it with now()
// reading 2.0.
TEST_F(RunLoopTest, AdvanceRunsTimersScheduledByTimersAtTheirOwnTime) {
    std::vector<double> times;
    RunLoop::main().schedule(1, [&] {
        times.push_back(ns::Clock::now());
        RunLoop::main().schedule(1, [&] { times.push_back(ns::Clock::now()); });
    });
    ns::testing::advance(3);
    EXPECT_EQ(times, (std::vector<double>{1.0, 2.0}));
}

TEST_F(RunLoopTest, RunUntilWaitsForPostsFromWorkers) {
    std::atomic<bool> done{false};
    std::thread worker([&] { RunLoop::main().post([&] { done = true; }); });
    EXPECT_TRUE(ns::testing::runUntil([&] { return done.load(); }));
    worker.join();
}

// A predicate that never holds makes runUntil return false after 0.05 instead of looping forever.
TEST_F(RunLoopTest, RunUntilGivesUpAfterItsSafetyLimit) {
    EXPECT_FALSE(RunLoop::main().runUntil([] { return false; }, 0.05));
}

// postAndWait blocks the worker until the main thread has run the block. runUntil must therefore
// turn the loop, or join would hang, and once returned is set, value is already 42.
TEST_F(RunLoopTest, PostAndWaitBlocksTheWorkerUntilTheMainThreadRanIt) {
    int value = 0;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        RunLoop::main().postAndWait([&] {
            EXPECT_TRUE(RunLoop::onMainThread());
            value = 42;
        });
        returned = true;
    });
    EXPECT_TRUE(ns::testing::runUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(value, 42);
}

// The nested runUntil must keep running posted tasks. Otherwise inner stays false and the outer
// task waits out its 1.0 limit.
TEST_F(RunLoopTest, ReentrantRunUntilKeepsTheLoopTurning) {
    bool inner = false, outer = false;
    RunLoop::main().post([&] {
        RunLoop::main().post([&] { inner = true; });
        RunLoop::main().runUntil([&] { return inner; }, 1.0);
        outer = true;
    });
    ns::testing::runUntilIdle();
    EXPECT_TRUE(inner);
    EXPECT_TRUE(outer);
}

// 8 × 5000 = 40000 tasks. Each bumps its own slot, so a lost or duplicated task shows as a count
// other than 1, and lastSeen checks that each thread's posts run in that thread's order.
TEST_F(RunLoopTest, StressPostsFromManyThreadsRunEachTaskExactlyOnce) {
    constexpr int kThreads = 8, kPerThread = 5000;
    std::vector<int> counts(kThreads * kPerThread, 0);
    std::vector<int> lastSeen(kThreads, -1);
    bool inOrder = true;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                RunLoop::main().post([&, t, i] {
                    ++counts[t * kPerThread + i];
                    if (lastSeen[t] >= i) inOrder = false;
                    lastSeen[t] = i;
                });
            }
        });
    }
    for (auto& th : threads) th.join();
    ns::testing::runUntilIdle();
    EXPECT_TRUE(std::all_of(counts.begin(), counts.end(), [](int c) { return c == 1; }));
    EXPECT_TRUE(inOrder);
}

// Fires land at 2, 4 and 6, and the third invalidates the timer, so advancing 20 gives exactly 3
// fires and leaves no timer pending.
TEST_F(RunLoopTest, RepeatingTimerFiresUntilInvalidated) {
    int fires = 0;
    auto timer = ns::Timer::scheduledTimer(2, true, [&](ns::Timer& t) {
        if (++fires == 3) t.invalidate();
    });
    timer.reset();  // the run loop keeps a scheduled timer alive
    ns::testing::advance(20);
    EXPECT_EQ(fires, 3);
    EXPECT_EQ(RunLoop::main().pendingTimers(), 0u);
}

// fire() runs the one-shot timer now and invalidates it, so it skips its due time of 5. b is
// invalidated, so fires ends at 1, not 2 or 101.
TEST_F(RunLoopTest, OneShotTimerCanBeFiredEarlyOrInvalidated) {
    int fires = 0;
    auto a = ns::Timer::scheduledTimer(5, false, [&](ns::Timer&) { ++fires; });
    auto b = ns::Timer::scheduledTimer(5, false, [&](ns::Timer&) { fires += 100; });
    a->fire();
    EXPECT_FALSE(a->isValid());
    b->invalidate();
    ns::testing::advance(10);
    EXPECT_EQ(fires, 1);
}

// Cancelling matches target and key together, so &other's "hide" still runs and an unknown key
// changes nothing. cancelAllPerforms drops every key of one target.
TEST_F(RunLoopTest, DelayedPerformsAreCancelledByTargetAndKey) {
    int target = 0, other = 0;
    std::vector<std::string> ran;
    ns::performAfter(&target, "hide", 3, [&] { ran.push_back("hide"); });
    ns::performAfter(&target, "show", 3, [&] { ran.push_back("show"); });
    ns::performAfter(&other, "hide", 3, [&] { ran.push_back("other"); });
    EXPECT_EQ(ns::pendingPerforms(&target), 2u);
    ns::cancelPerforms(&target, "hide");
    ns::cancelPerforms(&target, "never-scheduled");
    ns::testing::advance(3);
    EXPECT_EQ(ran, (std::vector<std::string>{"show", "other"}));
    ns::performAfter(&target, "a", 1, [&] { ran.push_back("a"); });
    ns::performAfter(&target, "b", 1, [&] { ran.push_back("b"); });
    ns::cancelAllPerforms(&target);
    ns::testing::advance(2);
    EXPECT_EQ(ran.size(), 2u);
    EXPECT_EQ(ns::pendingPerforms(&target), 0u);
}

TEST_F(RunLoopTest, LogLinesCanBeCaptured) {
    ns::LogCapture capture;
    ns::log("loaded %d items from %@", 3, std::string("cache"));
    EXPECT_TRUE(capture.contains("loaded 3 items from cache"));
}
