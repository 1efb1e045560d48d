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
