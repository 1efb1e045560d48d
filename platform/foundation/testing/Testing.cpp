#include "foundation/testing/Testing.h"

#include <cstdlib>
#include <filesystem>

#include "foundation/AppHome.h"
#include "foundation/Bundle.h"
#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/Locale.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/TimeZone.h"
#include "foundation/UserDefaults.h"

namespace ns::testing {

Environment::Environment() {
    Clock::useVirtual();
    RunLoop::main().resetForTesting();
    NotificationCenter::defaultCenter().resetForTesting();
    std::string pattern = (std::filesystem::temp_directory_path() / "quorlo-test-XXXXXX").string();
    if (char* made = ::mkdtemp(pattern.data())) home_ = made;
    previousHome_ = applicationHome();
    setApplicationHome(home_);
    UserDefaults::standardUserDefaults().resetForTesting();
    Bundle::mainBundle().resetForTesting();
}

Environment::~Environment() {
    RunLoop::main().resetForTesting();
    NotificationCenter::defaultCenter().resetForTesting();
    setApplicationHome(previousHome_);
    // The geolocation answer sets the process's default zone; a test must not leak it.
    TimeZone::resetDefaultTimeZone();
    Locale::setCurrent(std::nullopt);
    std::error_code ec;
    if (!home_.empty()) std::filesystem::remove_all(home_, ec);
    Clock::useReal();
}

void runUntilIdle() { RunLoop::main().runUntilIdle(); }

bool runUntil(const std::function<bool()>& done, double realLimit) { return RunLoop::main().runUntil(done, realLimit); }

void advance(double seconds) { RunLoop::main().advance(seconds); }

bool isQuiet(const std::function<bool()>& alsoQuiet) {
    auto& loop = RunLoop::main();
    // Work hands itself on by starting the next step before it ends; comparing the stamps taken
    // around all the looks catches a hand-over from a part not yet looked at to one already seen.
    std::uint64_t loopStamp = loop.workStamp();
    dispatch::Activity before = dispatch::activity();
    if (before.busyBlocks != 0) return false;
    if (loop.pendingTasks() != 0 || loop.nextTimerTime() <= Clock::now()) return false;
    if (alsoQuiet && !alsoQuiet()) return false;
    dispatch::Activity after = dispatch::activity();
    return after.busyBlocks == 0 && after.stamp == before.stamp && loop.workStamp() == loopStamp;
}

bool runUntilQuiet(const std::function<bool()>& alsoQuiet, double realLimit) {
    return runUntil([&] { return isQuiet(alsoQuiet); }, realLimit);
}

}  // namespace ns::testing
