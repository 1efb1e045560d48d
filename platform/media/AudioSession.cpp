/*
 * Implements a process-wide audio session whose state is held only in memory. Category, active
 * flag, route and output volume are read and written under a per-instance mutex. The shared
 * instance is created lazily under its own mutex and can be dropped for tests.
 * changeRouteForTesting swaps the route under the lock and then posts a route-change notification
 * carrying the reason and the previous route.
 */
#include "media/AudioSession.h"

#include <algorithm>

#include "foundation/NotificationCenter.h"

namespace av {

namespace {

// The domain and code that setCategory reports when it rejects a category name.
constexpr const char* kOSStatusErrorDomain = "NSOSStatusErrorDomain";
constexpr long long kParamError = -50;

// Function-local statics are initialised on first use, so the mutex and the slot exist before any
// caller locks them, whatever the static initialisation order.
std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}
ns::Ref<AudioSession>& sharedSlot() {
    static ns::Ref<AudioSession> s;
    return s;
}

}  // namespace

bool AudioSessionRouteDescription::hasOutputOfType(const std::string& portType) const {
    return std::any_of(outputs.begin(), outputs.end(), [&](const auto& p) { return p.portType == portType; });
}

ns::Ref<AudioSessionRouteDescription> AudioSessionRouteDescription::speaker() {
    return withOutput(kAudioSessionPortBuiltInSpeaker, "Speaker");
}

ns::Ref<AudioSessionRouteDescription> AudioSessionRouteDescription::withOutput(const std::string& portType,
                                                                               const std::string& portName) {
    auto route = ns::make<AudioSessionRouteDescription>();
    // The third field joins type and name with a colon, so speaker() gets "<speaker
    // type>:Speaker".
    route->outputs.push_back({portType, portName, portType + ":" + portName});
    return route;
}

std::string AudioSessionRouteDescription::describe() const {
    std::string out = "<AudioSessionRouteDescription outputs:";
    for (const auto& p : outputs) out += " " + p.portType + " \"" + p.portName + "\"";
    return out + ">";
}

ns::Ref<AudioSession> AudioSession::sharedInstance() {
    std::lock_guard<std::mutex> lock(sharedMutex());
    auto& s = sharedSlot();
    // Creating the instance inside the lock stops two threads from each making one.
    if (!s) s = ns::make<AudioSession>();
    return s;
}

// The next sharedInstance call then creates a fresh session.
void AudioSession::resetForTesting() {
    std::lock_guard<std::mutex> lock(sharedMutex());
    sharedSlot().reset();
}

bool AudioSession::setCategory(const std::string& category, ns::Error* error) {
    static const char* known[] = {kAudioSessionCategoryAmbient, kAudioSessionCategorySoloAmbient,
                                  kAudioSessionCategoryPlayback, kAudioSessionCategoryRecord,
                                  kAudioSessionCategoryPlayAndRecord};
    // Validation happens before the lock is taken. An unknown name leaves the category unchanged
    // and fills error only when a pointer is passed.
    if (std::none_of(std::begin(known), std::end(known), [&](const char* k) { return category == k; })) {
        if (error)
            *error = ns::Error::withDescription(kOSStatusErrorDomain, kParamError, "unknown audio session category");
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    category_ = category;
    return true;
}

std::string AudioSession::category() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return category_;
}

// The error argument is ignored and the call returns true.
bool AudioSession::setActive(bool active, ns::Error*) {
    std::lock_guard<std::mutex> lock(mutex_);
    active_ = active;
    return true;
}

bool AudioSession::isActive() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return active_;
}

ns::Ref<AudioSessionRouteDescription> AudioSession::currentRoute() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return route_;
}

float AudioSession::outputVolume() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outputVolume_;
}

void AudioSession::changeRouteForTesting(ns::Ref<AudioSessionRouteDescription> route,
                                         AudioSessionRouteChangeReason reason) {
    // The old route is captured under the same lock as the swap, so the notification's previous
    // route is exactly the one replaced.
    ns::Ref<AudioSessionRouteDescription> previous;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        previous = route_;
        // A null route is replaced by an empty description, so currentRoute does not return null
        // after this call.
        route_ = route ? std::move(route) : ns::make<AudioSessionRouteDescription>();
    }
    // Posted after the lock is released, so observers can call the locked getters without
    // deadlocking on the non-recursive mutex_.
    ns::NotificationCenter::defaultCenter().post(
        kAudioSessionRouteChangeNotification, ns::Value(ns::Ref<ns::Object>(ns::self(this))),
        ns::Dictionary{{kAudioSessionRouteChangeReasonKey, int(reason)},
                       {kAudioSessionRouteChangePreviousRouteKey, ns::Value(ns::Ref<ns::Object>(previous))}});
}

void AudioSession::setOutputVolumeForTesting(float volume) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The volume is clamped to the range 0 to 1, so 1.5 is stored as 1 and -0.2 as 0.
    outputVolume_ = std::clamp(volume, 0.0f, 1.0f);
}

}  // namespace av
