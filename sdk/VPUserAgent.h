#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "foundation/Object.h"

// The user-agent text every request carries, set once by the application.
class VPUserAgent : public ns::Object {
  public:
    static ns::Ref<VPUserAgent> getUserAgentInstance();
    static ns::Ref<VPUserAgent> sharedInstance() { return getUserAgentInstance(); }

    std::optional<std::string> appUserAgent() const;
    void setAppUserAgent(std::optional<std::string> userAgent);

  private:
    mutable std::mutex mutex_;
    std::optional<std::string> appUserAgent_;
};
