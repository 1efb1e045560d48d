#include "foundation/AppHome.h"

#include <cstdlib>
#include <mutex>

namespace ns {
namespace {
// Never destroyed: worker threads may ask for the home while the process exits.
std::mutex& gMutex = *new std::mutex;
std::string& gHome = *new std::string;
}  // namespace

std::string applicationHome() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gHome.empty()) return gHome;
    if (const char* env = std::getenv("QUORLO_HOME"); env && *env) return env;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share/quorlo";
}

void setApplicationHome(const std::string& path) {
    std::lock_guard<std::mutex> lock(gMutex);
    gHome = path;
}

}  // namespace ns
