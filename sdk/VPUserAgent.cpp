/*
 * A lazily built process-wide holder of the application's user-agent text, read and written under
 * its own mutex.
 */
#include "sdk/VPUserAgent.h"

#include "foundation/Log.h"

ns::Ref<VPUserAgent> VPUserAgent::getUserAgentInstance() {
    // The lambda runs once, so the creation message is logged only once.
    static ns::Ref<VPUserAgent> instance = [] {
        ns::log("generating single instance of VPUserAgent");
        return ns::make<VPUserAgent>();
    }();
    return instance;
}

std::optional<std::string> VPUserAgent::appUserAgent() const {
    std::lock_guard lock(mutex_);
    return appUserAgent_;
}

void VPUserAgent::setAppUserAgent(std::optional<std::string> userAgent) {
    std::lock_guard lock(mutex_);
    appUserAgent_ = std::move(userAgent);
}
