// Posting and running main-loop tasks, against the bare work underneath: a mutex-guarded deque
// of std::function that one thread fills and drains.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <mutex>

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"

namespace {

constexpr int kTasks = 1'000'000;

void BM_RunLoopPostAndRun(benchmark::State& state) {
    // The virtual clock and an emptied main run loop give each run the same starting state.
    ns::Clock::useVirtual();
    ns::RunLoop::main().resetForTesting();
    long counter = 0;
    for (auto _ : state) {
        // One million closures are posted before any runs; after runUntilIdle each iteration adds
        // 1,000,000 to counter.
        for (int i = 0; i < kTasks; ++i) ns::RunLoop::main().post([&counter] { ++counter; });
        ns::RunLoop::main().runUntilIdle();
    }
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations() * kTasks);
}

void BM_BaselineMutexDeque(benchmark::State& state) {
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    long counter = 0;
    for (auto _ : state) {
        for (int i = 0; i < kTasks; ++i) {
            std::lock_guard<std::mutex> lock(mutex);
            // A lock is taken for each push, as a producer on another thread would need.
            queue.emplace_back([&counter] { ++counter; });
        }
        // Each task is moved out under the lock and run after the lock is released, so a task that
        // posted to the queue would not deadlock.
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (queue.empty()) break;
                task = std::move(queue.front());
                queue.pop_front();
            }
            task();
        }
    }
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations() * kTasks);
}

// With a fixed iteration count the registered name becomes "BM_RunLoopPostAndRun/iterations:3",
// the key that main looks up.
BENCHMARK(BM_RunLoopPostAndRun)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BaselineMutexDeque)->Unit(benchmark::kMillisecond)->Iterations(3);

using bench::RatioReporter;

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // operator[] yields 0 for a missing name, and the base > 0 test below then skips printing.
    double ours = reporter.times["BM_RunLoopPostAndRun/iterations:3"];
    double base = reporter.times["BM_BaselineMutexDeque/iterations:3"];
    if (base > 0) std::printf("run loop post+run of %d tasks: %.2fx the mutex-guarded deque (target <= 3x)\n", kTasks, ours / base);
    return 0;
}
