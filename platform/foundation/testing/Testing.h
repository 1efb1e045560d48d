#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace ns::testing {

// Installs the virtual clock, a fresh main run loop bound to the test's thread and a fresh,
// empty application home; undoes it all afterwards.
class Environment {
public:
    Environment();
    ~Environment();
    const std::string& home() const { return home_; }

private:
    std::string home_;
    std::string previousHome_;
};

// Runs posted tasks and due timers until none are left.
void runUntilIdle();
// Turns the main loop until `done()` holds, waiting for real cross-thread posts (network replies)
// for at most `realLimit` real seconds. Returns done().
bool runUntil(const std::function<bool()>& done, double realLimit = 10.0);
// Moves virtual time forward, running every timer and delayed call that falls due, in time order.
void advance(double seconds);

// Whether the runtime has nothing left to do until the clock moves: no posted task or due timer on
// the main loop, and no block of a global or serial queue queued or running, except one parked in a
// semaphore or group wait that only the clock or another thread can end. `alsoQuiet` adds what the
// runtime cannot see (transfers, operation queues); the answer holds only if no work changed hands
// while it looked. Call it on the main thread.
bool isQuiet(const std::function<bool()>& alsoQuiet = {});
// Turns the main loop until isQuiet(alsoQuiet) holds, for at most `realLimit` real seconds.
// Returns whether it did.
bool runUntilQuiet(const std::function<bool()>& alsoQuiet = {}, double realLimit = 10.0);

// The base fixture of tests that use the runtime.
class Test : public ::testing::Test {
protected:
    const std::string& home() const { return env_->home(); }
    void SetUp() override { env_ = std::make_unique<Environment>(); }
    void TearDown() override { env_.reset(); }

private:
    std::unique_ptr<Environment> env_;
};

}  // namespace ns::testing
