/*
 * Serves time to the runtime from either the system clocks or a virtual clock that only a test
 * moves forward. All of it is process-wide state: an atomic flag chooses the source, and a mutex
 * guards the virtual values. Blocking waits go through waitUntil, so they follow whichever source
 * is active.
 */
#include "foundation/Clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "foundation/RunLoop.h"

namespace ns {
namespace {

struct ClockState {
    std::atomic<bool> isVirtual{false};
    std::mutex mutex;
    double virtualNow = 0;
    double virtualWallStart = 0;
};

ClockState& state() {
    static ClockState* s = new ClockState();  // never destroyed: worker threads may read it at exit
    return *s;
}

double realMonotonic() {
    using namespace std::chrono;
    // The start is fixed at the first call, so monotonic time counts from then.
    static const auto start = steady_clock::now();
    return duration<double>(steady_clock::now() - start).count();
}

double realWall() {
    using namespace std::chrono;
    double unix = duration<double>(system_clock::now().time_since_epoch()).count();
    // Rebases Unix seconds onto the 2001-01-01 UTC epoch that the header names.
    return unix - 978307200.0;
}

}  // namespace

double Clock::now() {
    auto& s = state();
    // The acquire load pairs with the release store in useVirtual, so a reader that sees the flag
    // also sees the reset virtual values.
    if (s.isVirtual.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(s.mutex);
        return s.virtualNow;
    }
    return realMonotonic();
}

double Clock::wallNow() {
    auto& s = state();
    if (s.isVirtual.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(s.mutex);
        return s.virtualWallStart + s.virtualNow;
    }
    return realWall();
}

bool Clock::isVirtual() { return state().isVirtual.load(std::memory_order_acquire); }

void Clock::useVirtual(double wallStart) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.virtualNow = 0;
    s.virtualWallStart = wallStart;
    s.isVirtual.store(true, std::memory_order_release);
}

// The virtual values are left in place; the next useVirtual resets them.
void Clock::useReal() { state().isVirtual.store(false, std::memory_order_release); }

void Clock::setVirtualNow(double monotonic) {
    auto& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.virtualNow = std::max(s.virtualNow, monotonic);
    }
    // The main run loop is woken so that timers due at the new time are checked.
    RunLoop::main().wake();
}

bool Clock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, double deadline,
                      const std::function<bool()>& ready) {
    using namespace std::chrono;
    while (!ready()) {
        double now = Clock::now();
        // Reaching the deadline still reports ready(), so a state change that lands exactly at the
        // time-out is not lost.
        if (now >= deadline) return ready();
        // Deadlines near kForever wait only for a notification, so no arithmetic is done with huge
        // durations.
        if (deadline >= kForever / 2) {
            cv.wait(lock);
        } else if (isVirtual()) {
            // Virtual time moves under a test's control; look again shortly so that an advance
            // past the deadline ends the wait.
            cv.wait_for(lock, milliseconds(1));
        } else {
            // A real wait lasts at most an hour before the loop checks the clock and the condition
            // again.
            double remaining = std::min(deadline - now, 3600.0);
            cv.wait_for(lock, duration<double>(remaining));
        }
    }
    return true;
}

}  // namespace ns
