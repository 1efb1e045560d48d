#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Format.h"

namespace ns {

// Free-form console lines, as the system logs them. Lines go to stderr unless a sink is installed.
void logLine(std::string_view line);

template <class... Args>
void log(std::string_view fmt, const Args&... args) {
    logLine(format(fmt, args...));
}

// Replaces the sink (nullptr restores stderr); returns the previous one.
using LogSink = std::function<void(std::string_view)>;
LogSink setLogSink(LogSink sink);

// Collects every logged line while it lives (tests).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::vector<std::string> lines() const;
    bool contains(std::string_view fragment) const;
    void clear();

private:
    struct State;
    std::shared_ptr<State> state_;
    LogSink previous_;
};

}  // namespace ns
