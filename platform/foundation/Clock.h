#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace ns {

// The runtime's clock. Real in the application; virtual in tests, where it moves only when a
// test advances it. Every timer, delayed call, time-out and "now" of the system reads it.
class Clock {
public:
    // Seconds on a monotonic scale (virtual: moves with advance()).
    static double now();
    // Wall-clock seconds since 2001-01-01 UTC (virtual: a fixed start plus the virtual time).
    static double wallNow();
    static bool isVirtual();

    // Switches to virtual time starting at the given wall time (seconds since 2001-01-01 UTC).
    static void useVirtual(double wallStart = 786240000.0 /* 2025-12-01 */);
    static void useReal();
    // Moves virtual time forward to `monotonic` (never backwards) and wakes clock waiters.
    static void setVirtualNow(double monotonic);

    // Blocks the calling thread until `ready()` holds or the clock reaches `deadline` (seconds on
    // the now() scale). `ready` is evaluated under `lock`, whose mutex the notifier must hold
    // while changing the state and then call `notify` on `cv`. Returns ready().
    static bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, double deadline,
                          const std::function<bool()>& ready);

    static constexpr double kForever = 1e300;
};

}  // namespace ns
