/*
 * Holds a provider token's parameters and keeps the type and provider fields in step with the
 * dictionary's token_type and token_provider entries.
 */
#include "sdk/playback/VPAuthToken.h"

namespace {
// A missing or empty text counts as absent, so it never overwrites a field or an entry.
bool nonEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }
}  // namespace

ns::Ref<VPAuthToken> VPAuthToken::initAuthToken(const ns::Dictionary& params) {
    auto token = init();
    token->tokenParams = params;
    if (auto provider = params["token_provider"].optString(); nonEmpty(provider)) token->tokenProvider = provider;
    if (auto type = params["token_type"].optString(); nonEmpty(type)) token->tokenType = type;
    return token;
}

// Forces type and provider to ap in both the fields and the dictionary, overwriting earlier
// values. Requestor, resource and token entries are set only when given; otherwise they keep what
// the dictionary held.
void VPAuthToken::setAdobeToken(const std::optional<std::string>& requestorId,
                                const std::optional<std::string>& resourceId, const std::optional<std::string>& token) {
    if (!tokenParams) tokenParams = ns::Dictionary();
    tokenType = "ap";
    tokenProvider = "ap";
    tokenParams->set("token_provider", "ap");
    tokenParams->set("token_type", "ap");
    if (nonEmpty(requestorId)) tokenParams->set("adobe_requestor_id", *requestorId);
    if (nonEmpty(resourceId)) tokenParams->set("adobe_resource_id", *resourceId);
    if (nonEmpty(token)) tokenParams->set("token", *token);
}

// Unlike the Adobe form, a missing type leaves the current type and provider untouched, so only
// the token entry may change.
void VPAuthToken::setOffsiteToken(const std::optional<std::string>& type, const std::optional<std::string>& token) {
    if (!tokenParams) tokenParams = ns::Dictionary();
    if (nonEmpty(type)) {
        tokenType = type;
        tokenProvider = type;
        tokenParams->set("token_provider", *type);
        tokenParams->set("token_type", *type);
    }
    if (nonEmpty(token)) tokenParams->set("token", *token);
}
