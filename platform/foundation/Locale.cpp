/*
 * Resolves the user's locale. An override set through setCurrent, kept under a mutex, wins;
 * otherwise the locale comes from the LANG environment variable, stripped of its encoding and
 * modifier, falling back to en_US.
 */
#include "foundation/Locale.h"

#include <cstdlib>
#include <mutex>

namespace ns {

namespace {

std::mutex& currentMutex() {
    static std::mutex m;
    return m;
}

std::optional<Locale>& currentOverride() {
    static std::optional<Locale> locale;
    return locale;
}

}  // namespace

Locale Locale::current() {
    {
        std::lock_guard lock(currentMutex());
        // The override is copied out while the lock is held; LANG is read after the lock is
        // released.
        if (currentOverride()) return *currentOverride();
    }
    const char* lang = std::getenv("LANG");
    std::string id = lang ? lang : "";
    // "fr_FR.UTF-8@euro" -> "fr_FR"
    id = id.substr(0, id.find_first_of(".@"));
    // For example, "C.UTF-8" is cut to "C" and gives en_US.
    if (id.empty() || id == "C" || id == "POSIX") return Locale("en_US");
    return Locale(id);
}

void Locale::setCurrent(std::optional<Locale> locale) {
    std::lock_guard lock(currentMutex());
    currentOverride() = std::move(locale);
}

}  // namespace ns
