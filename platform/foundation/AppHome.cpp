#include "foundation/AppHome.h"

#include <cstdlib>
#include <mutex>

namespace ns {
namespace {
std::mutex gMutex;
std::string gHome;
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
