// The cost of saving the whole store on every change: a store holding 10,000 watch states, one
// progress update per iteration, against writing the same property list once with ns::PropertyList;
// and loading the store against reading the file with ns::PropertyList.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "foundation/AppHome.h"
#include "foundation/FileManager.h"
#include "foundation/PropertyList.h"
#include "storage/PERAccessBase.h"
#include "storage/PERLocalSerializer.h"
#include "storage/PERPersistentStorage.h"
#include "storage/PERPersistentStorageInternal.h"

namespace {

// Both the number of entries in the store and the modulus that cycles the progress updates over
// every video id.
constexpr int kVideos = 10000;

// Ids run from "video-100000" upward. fillStore and BM_StoreChange build them the same way, so
// every update hits an existing entry.
std::string videoId(int i) { return "video-" + std::to_string(100000 + i); }

// Builds one watch-state dictionary per video and hands the whole table to the store in a single
// call. main runs it before any benchmark, so every benchmark finds a filled store and an existing
// store file.
void fillStore() {
    ns::Dictionary table;
    for (int i = 0; i < kVideos; ++i) {
        table.set(videoId(i), ns::Dictionary{{"currentProgress", i % 3600},
                                             {"pointCount", 0},
                                             {"lastWatchedTimeStamp", ns::Date::fromUnix(1420488000.0 + i)},
                                             {"showId", "show-" + std::to_string(i / 20)},
                                             {"adIndexesWatched", ns::Array{0, 1}},
                                             {"adCuesWatched", ns::Array{}}});
    }
    auto error = PERVexloError::create();
    // The shared store is loaded before the table is set, so the table goes into a loaded
    // instance.
    PERPersistentStorage::sharedInstance()->load();
    if (!PERAccessBase::setVideoDataDictionary(table, &error)) {
        std::cerr << "could not fill the store: " << error->localizedDescription() << std::endl;
        std::exit(1);
    }
}

// Each iteration changes one video's progress, so the time per iteration is one change with its
// save. The index wraps: iteration 10,000 updates video-100000 again.
void BM_StoreChange(benchmark::State& state) {
    auto error = PERVexloError::create();
    int i = 0;
    for (auto _ : state) {
        if (!PERAccessBase::setProgressForVideo(videoId(i % kVideos), i, &error)) state.SkipWithError("save failed");
        ++i;
    }
}

void BM_PropertyListWriteOnce(benchmark::State& state) {
    // The baseline writes what the store holds plus the version key, in one call, to a sibling
    // ".baseline" path so the store's own file is left alone.
    ns::Dictionary root = PERPersistentStorageInternal::sharedInstance()->data();
    root.set("PERLocalSerializerVersion", 2);
    ns::Value value(root);
    std::string path = PERLocalSerializer::getStoragePath() + ".baseline";
    for (auto _ : state) {
        if (!ns::PropertyList::writeFile(value, path)) state.SkipWithError("write failed");
    }
}

void BM_StoreLoad(benchmark::State& state) {
    for (auto _ : state) {
        // Resetting before each load makes every iteration read the file again instead of finding
        // the store already loaded.
        PERPersistentStorage::sharedInstance()->resetForTesting();
        PERPersistentStorage::sharedInstance()->load();
    }
    // Checked once after the loop: the last load must still hold all 10,000 entries, or the run is
    // marked failed.
    if (PERAccessBase::getVideoDataDictionary().count() != kVideos) state.SkipWithError("load lost entries");
}

// Reads the store's own file raw, as the baseline for BM_StoreLoad.
void BM_PropertyListReadOnce(benchmark::State& state) {
    std::string path = PERLocalSerializer::getStoragePath();
    for (auto _ : state) {
        auto value = ns::PropertyList::readFile(path);
        if (!value) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(value);
    }
}

BENCHMARK(BM_StoreChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PropertyListWriteOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PropertyListReadOnce)->Unit(benchmark::kMillisecond);

using bench::RatioReporter;

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern is a mutable string passed by
    // data(). The app home then points at the new directory, and the store file is created there.
    std::string pattern = (std::filesystem::temp_directory_path() / "quorlo-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    ns::setApplicationHome(pattern);
    fillStore();
    // Read after fillStore, so the size is that of the file the benchmarks work on.
    auto size = ns::FileManager::defaultManager().attributesOfItem(PERLocalSerializer::getStoragePath())->size;
    std::cout << "store file with " << kVideos << " watch states: " << size << " bytes" << std::endl;

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* a, const char* b) {
        auto x = reporter.times.find(a), y = reporter.times.find(b);
        // A benchmark that did not run, or a zero baseline, gives 0 instead of a division.
        return x == reporter.times.end() || y == reporter.times.end() || y->second <= 0 ? 0.0 : x->second / y->second;
    };
    std::cout << "one change (whole file saved) / one property-list write: "
              << ratio("BM_StoreChange", "BM_PropertyListWriteOnce") << "x" << std::endl;
    std::cout << "store load / property-list read: " << ratio("BM_StoreLoad", "BM_PropertyListReadOnce") << "x"
              << std::endl;
    std::error_code ec;
    // The error-code overload keeps a failed removal from throwing at exit.
    std::filesystem::remove_all(pattern, ec);
    return 0;
}
