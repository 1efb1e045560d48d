#pragma once

#include <optional>
#include <string>

#include "foundation/Object.h"
#include "foundation/Value.h"

// The viewer's television-provider token as the application hands it to a media item. Its
// parameters go unchanged into the entitlement and play-manifest forms.
class VPAuthToken : public ns::Object {
  public:
    static ns::Ref<VPAuthToken> init() { return ns::make<VPAuthToken>(); }
    // Keeps the dictionary; type and provider come from "token_type" and "token_provider" when
    // those are non-empty texts.
    static ns::Ref<VPAuthToken> initAuthToken(const ns::Dictionary& params);

    void setAdobeToken(const std::optional<std::string>& requestorId, const std::optional<std::string>& resourceId,
                       const std::optional<std::string>& token);
    void setOffsiteToken(const std::optional<std::string>& type, const std::optional<std::string>& token);

    std::optional<std::string> tokenType;
    std::optional<std::string> tokenProvider;
    std::optional<ns::Dictionary> tokenParams;
};
