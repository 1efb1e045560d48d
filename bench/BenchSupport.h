#pragma once

// What every benchmark program shares: a console reporter that also keeps each run's results,
// so that main() can print the ratio of our layer against the bare work underneath.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Mean real time in the run's display unit, by full benchmark name and by function name.
    std::map<std::string, double> times;
    // Mean real time in seconds, by function name.
    std::map<std::string, double> seconds;
    // Items per second, by function name.
    std::map<std::string, double> itemsPerSecond;
    // "<function>.<counter>" for every counter, "<function>.real" for the display-unit time.
    std::map<std::string, double> values;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            std::string full = run.benchmark_name();
            std::string name = full.substr(0, full.find('/'));
            double real = run.GetAdjustedRealTime();
            times[full] = real;
            times[name] = real;
            seconds[name] = real / benchmark::GetTimeUnitMultiplier(run.time_unit);
            values[name + ".real"] = real;
            for (const auto& [key, counter] : run.counters) values[name + "." + key] = counter.value;
            values.try_emplace(name + ".bytes_per_second", 0.0);
            if (auto it = run.counters.find("items_per_second"); it != run.counters.end()) {
                itemsPerSecond[name] = it->second;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // ours / base, or 0 when either is missing.
    double ratio(const std::string& ours, const std::string& base) const {
        auto a = times.find(ours), b = times.find(base);
        if (a == times.end() || b == times.end() || b->second <= 0) return 0;
        return a->second / b->second;
    }
};

}  // namespace bench
