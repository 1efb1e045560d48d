/*
 * Keeps one lazily created shared now-playing center, plus that center's optional info dictionary.
 * Each is guarded by its own mutex.
 */
#include "media/NowPlayingInfoCenter.h"

namespace mp {

namespace {
std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}
ns::Ref<NowPlayingInfoCenter>& sharedSlot() {
    static ns::Ref<NowPlayingInfoCenter> c;
    return c;
}
}  // namespace

ns::Ref<NowPlayingInfoCenter> NowPlayingInfoCenter::defaultCenter() {
    std::lock_guard<std::mutex> lock(sharedMutex());
    auto& c = sharedSlot();
    // Created on the first call, and again on the first call after resetForTesting.
    if (!c) c = ns::make<NowPlayingInfoCenter>();
    return c;
}

void NowPlayingInfoCenter::resetForTesting() {
    std::lock_guard<std::mutex> lock(sharedMutex());
    sharedSlot().reset();
}

std::optional<ns::Dictionary> NowPlayingInfoCenter::nowPlayingInfo() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return info_;
}

void NowPlayingInfoCenter::setNowPlayingInfo(std::optional<ns::Dictionary> info) {
    std::lock_guard<std::mutex> lock(mutex_);
    // nullopt clears the info.
    info_ = std::move(info);
}

}  // namespace mp
