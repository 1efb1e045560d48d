// ns::DateFormatter parsing 100,000 dates, against one reused ICU SimpleDateFormat parsing the same
// texts (the work underneath our formatter). Both start from the UTF-8 texts the system reads.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "foundation/DateFormatter.h"

namespace {

// Both parsers use this one pattern; the trailing z field is a time-zone name, so each text
// carries its own zone.
constexpr const char* kPattern = "EEE, dd MMM yyyy HH:mm:ss z";
constexpr int kCount = 100000;

// Built once, on the first call, and shared by both benchmarks; main calls it before running them,
// so building the 100,000 texts is never inside a timed loop.
const std::vector<std::string>& texts() {
    static const std::vector<std::string> all = [] {
        ns::DateFormatter f(kPattern);
        f.setLocale(ns::Locale::enUSPOSIX());
        f.setTimeZone(ns::TimeZone::named("America/New_York"));
        std::vector<std::string> out;
        out.reserve(kCount);
        // A date every 97 minutes from early 2015: both EST and EDT texts.
        for (int i = 0; i < kCount; ++i) out.push_back(f.stringFromDate(ns::Date::fromUnix(1420070400.0 + i * 5820.0)));
        // 100,000 steps of 5820 s span 582,000,000 s, about 18 years of dates.
        return out;
    }();
    return all;
}

void BM_DateFormatterParse(benchmark::State& state) {
    ns::DateFormatter f(kPattern);
    f.setLocale(ns::Locale::enUSPOSIX());
    // UTC here matches the zone given to the raw ICU parser, so both parsers are set up alike.
    f.setTimeZone(ns::TimeZone::utc());
    for (auto _ : state) {
        double sum = 0;
        for (const auto& text : texts()) {
            auto date = f.dateFromString(text);
            // A single failed parse ends the benchmark with an error instead of reporting the time
            // of a partial pass.
            if (!date) {
                state.SkipWithError("parse failed");
                return;
            }
            // The sum, passed to DoNotOptimize below, makes every parse result used so the
            // compiler keeps the work.
            sum += date->referenceSeconds;
        }
        benchmark::DoNotOptimize(sum);
    }
    // Items are dates, so items_per_second reads as dates parsed per second: 100,000 per
    // iteration.
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kCount);
}

void BM_RawIcuParse(benchmark::State& state) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat f(icu::UnicodeString(kPattern), icu::Locale("en_US_POSIX"), status);
    // adoptTimeZone takes ownership of the zone created here, so nothing frees it in this
    // function.
    f.setLenient(false);
    f.adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
    for (auto _ : state) {
        double sum = 0;
        for (const auto& text : texts()) {
            // The UTF-8 to UTF-16 conversion is done for every text inside the timed loop.
            icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
            icu::ParsePosition pos(0);
            UDate d = f.parse(input, pos);
            // A parse counts only if no error index is set and the whole input was consumed; text
            // left over after the date fails the run.
            if (pos.getErrorIndex() >= 0 || pos.getIndex() != input.length()) {
                state.SkipWithError("parse failed");
                return;
            }
            sum += d;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kCount);
}

BENCHMARK(BM_DateFormatterParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawIcuParse)->Unit(benchmark::kMillisecond);

using bench::RatioReporter;

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::cout << "dates per iteration: " << texts().size() << " (e.g. \"" << texts().front() << "\")" << std::endl;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names carry no argument suffix, so the bare function names are the keys; a ratio of 1.5
    // means our formatter took half as long again, e.g. 120 ms against 80 ms.
    auto ours = reporter.times.find("BM_DateFormatterParse"), raw = reporter.times.find("BM_RawIcuParse");
    if (ours != reporter.times.end() && raw != reporter.times.end() && raw->second > 0) {
        std::cout << "ratio: " << ours->second / raw->second << " (DateFormatter / reused ICU SimpleDateFormat)"
                  << std::endl;
    }
    return 0;
}
