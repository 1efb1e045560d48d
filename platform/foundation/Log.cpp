/*
 * Sends each log line to one process-wide sink, swapped under a mutex, or to stderr when none is
 * set. LogCapture installs a sink that collects lines and puts back the previous sink when it is
 * destroyed.
 */
#include "foundation/Log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace ns {
namespace {
std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}
LogSink& sink() {
    static LogSink s;
    return s;
}
}  // namespace

void logLine(std::string_view line) {
    // The sink is copied under the lock and called outside it. A sink that logs, or that calls
    // setLogSink, therefore does not deadlock.
    LogSink current;
    {
        std::lock_guard<std::mutex> lock(sinkMutex());
        current = sink();
    }
    if (current) {
        current(line);
        return;
    }
    std::string out(line);
    out.push_back('\n');
    std::fwrite(out.data(), 1, out.size(), stderr);
}

LogSink setLogSink(LogSink s) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    LogSink previous = std::move(sink());
    sink() = std::move(s);
    return previous;
}

struct LogCapture::State {
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

// The sink captures the shared_ptr to State, so a copy that logLine took just before destruction
// still writes into live memory.
LogCapture::LogCapture() : state_(std::make_shared<State>()) {
    auto state = state_;
    previous_ = setLogSink([state](std::string_view line) {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->lines.emplace_back(line);
    });
}

// Nested captures must be destroyed in reverse order of creation. Otherwise the later destructor
// reinstalls a sink that belongs to a capture already gone.
LogCapture::~LogCapture() { setLogSink(std::move(previous_)); }

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->lines;
}

bool LogCapture::contains(std::string_view fragment) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return std::any_of(state_->lines.begin(), state_->lines.end(),
                       [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->lines.clear();
}

}  // namespace ns
