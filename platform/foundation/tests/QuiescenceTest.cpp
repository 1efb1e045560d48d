#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/OperationQueue.h"
#include "foundation/RunLoop.h"
#include "foundation/testing/Testing.h"

namespace dispatch = ns::dispatch;

class QuiescenceTest : public ns::testing::Test {};

TEST_F(QuiescenceTest, WorkHandedOnFromQueueToQueueIsWaitedForToTheEnd) {
    EXPECT_TRUE(ns::testing::isQuiet());
    // A block held by real work (not a wait the runtime knows), then a serial queue, a global
    // queue and the main loop, each started by the step before it.
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    auto serial = dispatch::createSerial("com.quorlo.test.quiet");
    std::atomic<bool> reachedMain{false};
    dispatch::global()->async([opened, serial, &reachedMain] {
        opened.wait();
        serial->async([&reachedMain] {
            dispatch::global()->async([&reachedMain] { dispatch::main()->async([&] { reachedMain = true; }); });
        });
    });
    EXPECT_FALSE(ns::testing::isQuiet());
    EXPECT_FALSE(ns::testing::runUntilQuiet({}, 0.05));
    gate.set_value();
    ASSERT_TRUE(ns::testing::runUntilQuiet());
    EXPECT_TRUE(reachedMain);
    EXPECT_EQ(ns::RunLoop::main().pendingTasks(), 0u);
}

TEST_F(QuiescenceTest, ABlockWaitingForTheClockOrASignalIsQuietUntilItCanGoOn) {
    struct Case {
        const char* name;
        double timeout;  // of the wait, on the clock
        bool signalled;  // the main thread signals instead of the clock running out
    };
    for (const Case& c : std::vector<Case>{{"time-out", 5, false}, {"signal", ns::Clock::kForever, true}}) {
        SCOPED_TRACE(c.name);
        auto semaphore = std::make_shared<dispatch::Semaphore>(0);
        std::atomic<int> outcome{-1};
        dispatch::global()->async([semaphore, timeout = c.timeout, &outcome] {
            bool got = semaphore->wait(timeout);
            dispatch::main()->async([got, &outcome] { outcome = got ? 1 : 0; });
        });
        ASSERT_TRUE(ns::testing::runUntilQuiet());
        EXPECT_EQ(outcome, -1);  // parked, not finished
        if (c.signalled)
            semaphore->signal();
        else
            ns::testing::advance(c.timeout);
        ASSERT_TRUE(ns::testing::runUntilQuiet());
        EXPECT_EQ(outcome, c.signalled ? 1 : 0);
    }

    dispatch::Group group;
    group.enter();
    std::atomic<bool> emptied{false};
    dispatch::global()->async([&] {
        group.wait();
        dispatch::main()->async([&] { emptied = true; });
    });
    ASSERT_TRUE(ns::testing::runUntilQuiet());
    EXPECT_FALSE(emptied);
    group.leave();
    ASSERT_TRUE(ns::testing::runUntilQuiet());
    EXPECT_TRUE(emptied);
}

TEST_F(QuiescenceTest, DueMainLoopWorkAndTheCallersOwnCheckKeepItBusy) {
    bool ran = false;
    ns::RunLoop::main().schedule(0, [&] { ran = true; });
    EXPECT_FALSE(ns::testing::isQuiet());
    ns::RunLoop::main().schedule(10, [] {});  // not due: does not count
    ASSERT_TRUE(ns::testing::runUntilQuiet());
    EXPECT_TRUE(ran);

    EXPECT_FALSE(ns::testing::runUntilQuiet([] { return false; }, 0.05));
    EXPECT_TRUE(ns::testing::isQuiet([] { return true; }));
}

TEST_F(QuiescenceTest, OperationsQueuedOrRunningKeepItBusy) {
    std::atomic<int> outcome{-1};
    std::atomic<bool> secondRan{false};
    std::atomic<bool> handedOn{false};
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    auto semaphore = std::make_shared<dispatch::Semaphore>(0);
    ns::OperationQueue queue(1);

    // One at a time: the first waits for the clock, which leaves nothing to do but the one behind it.
    queue.addOperation([semaphore, &outcome] {
        bool got = semaphore->wait(5);
        dispatch::main()->async([got, &outcome] { outcome = got ? 1 : 0; });
    });
    ASSERT_TRUE(ns::testing::runUntilQuiet());
    EXPECT_EQ(outcome, -1);  // parked, not finished
    queue.addOperation([&secondRan] { dispatch::main()->async([&secondRan] { secondRan = true; }); });
    EXPECT_FALSE(ns::testing::runUntilQuiet({}, 0.05));
    ns::testing::advance(5);
    ASSERT_TRUE(ns::testing::runUntilQuiet());
    EXPECT_EQ(outcome, 0);
    EXPECT_TRUE(secondRan);

    // Held by real work, then handing on from its completion block through a global queue.
    auto held = ns::make<ns::BlockOperation>([opened] { opened.wait(); });
    held->completionBlock = [&handedOn] {
        dispatch::global()->async([&handedOn] { dispatch::main()->async([&handedOn] { handedOn = true; }); });
    };
    queue.addOperation(held);
    EXPECT_FALSE(ns::testing::isQuiet());
    EXPECT_FALSE(ns::testing::runUntilQuiet({}, 0.05));
    gate.set_value();
    ASSERT_TRUE(ns::testing::runUntilQuiet());
    EXPECT_TRUE(handedOn);
    EXPECT_EQ(queue.operationCount(), 0u);
}
