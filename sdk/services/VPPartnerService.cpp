/*
 * Runs the partner configuration request and the routing it shares with the partner video and
 * schedule requests. Each entry method records the URL it built in its own field.
 * kindOfCurrentRequest compares request_->url with those fields to pick the parser and the error
 * family. The delegate overrides drop replies whose URL matches none of them. The configuration
 * reply is read with the remote configuration's parser and accepted only when it yields features.
 */
#include "sdk/services/VPPartnerService.h"

#include "foundation/Format.h"
#include "sdk/VPHelpers.h"
#include "sdk/VPOrvelVexloError.h"
#include "sdk/VPSettings.h"
#include "sdk/VPSimpleXML.h"
#include "sdk/services/VPConfigService.h"

VPPartnerService::Kind VPPartnerService::kindOfCurrentRequest() const {
    if (!request_) return Kind::None;
    // Empty fields are skipped, so an unset URL never matches. If two recorded URLs are equal,
    // configuration wins, then video, then schedule.
    if (!configURL_.empty() && request_->url == configURL_) return Kind::Config;
    if (!videoURL_.empty() && request_->url == videoURL_) return Kind::Video;
    if (!scheduleURL_.empty() && request_->url == scheduleURL_) return Kind::Schedule;
    return Kind::None;
}

ns::Error VPPartnerService::errorFor(Kind kind, std::string_view reason) const {
    switch (kind) {
        case Kind::Video:
            return VPOrvelVexloError::videoServiceFailed(reason);
        case Kind::Schedule:
            return VPOrvelVexloError::scheduleServiceFailed(reason);
        // Kind::None and Kind::Config both produce the configuration error.
        default:
            return VPOrvelVexloError::partnerConfigFailed(reason);
    }
}

bool VPPartnerService::checkPartnerValues(Kind kind, const std::optional<std::string>& brand,
                                          const std::optional<std::string>& partnerPubId,
                                          const std::optional<std::string>& apiKey) {
    const char* text = nullptr;
    // Checked in the order brand, partner id, API key, and only the first missing one is reported:
    // an empty brand and an empty key give "network id is required".
    if (VPIsEmpty(brand))
        text = "network id is required";
    else if (VPIsEmpty(partnerPubId))
        text = "partner id is required";
    else if (VPIsEmpty(apiKey))
        text = "api key is required";
    if (!text) return true;
    // The kind is passed explicitly because request_->url does not yet hold this call's URL, so
    // kindOfCurrentRequest could name an earlier request's kind.
    fail(errorFor(kind, text), text);
    return false;
}

void VPPartnerService::partnerConfigWithBrand(const std::optional<std::string>& brand,
                                              const std::optional<std::string>& partnerPubId,
                                              const std::optional<std::string>& apiKey, ConfigSuccess success,
                                              Failure failure) {
    // The callbacks are stored before validation, so a failed check reaches this call's failure
    // callback. A result that is not a dictionary reaches success as an empty dictionary.
    storeCallbacks(
        [success](const ns::Value& result) {
            if (success) success(result.dictionaryPtr() ? *result.dictionaryPtr() : ns::Dictionary());
        },
        std::move(failure));
    if (!checkPartnerValues(Kind::Config, brand, partnerPubId, apiKey)) return;

    // Device code, underscore, partner id: a device code "X" with id "42" gives "X_42".
    std::string device = ns::format("%@%@%@", VPDeviceCode(), "_", *partnerPubId);
    ns::Dictionary values{{"%BRAND%", *brand}, {"%DEVICE%", device}};
    // The template the configuration chose for its environment (QA or production) when there is one.
    std::string path = !VPIsEmpty(servicePath_) ? *servicePath_ : VPSettings::current().partnerConfigURL;
    // "ak" is appended after placeholder filling, so the key goes into the URL as given. A filled
    // path ending in "/b1/X_42" with key "k" gives ".../b1/X_42/?ak=k".
    configURL_ = ns::format("%@%@%@", VPReplacePlaceholders(path, values), "/?ak=", *apiKey);
    // Created here because a service made without a template gets no request from setUp.
    if (!request_) request_ = VPHttpRequest::init();
    request_->url = configURL_;
    // configURL_ must be assigned before sending, because a cached body is parsed inside sendGET
    // and parseBody chooses the parser by matching request_->url to it.
    sendGET();
}

bool VPPartnerService::parseBody(const std::optional<ns::Data>& body) {
    switch (kindOfCurrentRequest()) {
        case Kind::Config:
            return parsePartnerConfigResponse(body);
        case Kind::Video:
        case Kind::Schedule:
            return parsePartnerVideoResponse(body);
        default:
            // When the URL matches no recorded one, nothing parses and no callback fires.
            return false;
    }
}

bool VPPartnerService::parsePartnerConfigResponse(const std::optional<ns::Data>& body) {
    if (!body || body->empty()) {
        fail(VPOrvelVexloError::partnerConfigFailed("data is empty or nil"), "data returned in the response is nil");
        return false;
    }
    auto xml = VPSimpleXML::initWithData(*body);
    // A body that is not XML has no features; saying so plainly helps more than the features text.
    if (!xml->valid()) {
        fail(VPOrvelVexloError::partnerConfigFailed("data is invalid"),
             "data returned in the response is invalid or malformed");
        return false;
    }
    // Reuses the remote configuration's document parser, so the partner result has the same shape
    // as the remote one.
    ns::Dictionary result = VPConfigService::parseConfigDocument(*xml, false);
    if (result["features"].count() == 0) {
        fail(VPOrvelVexloError::partnerConfigFailed("invalid config downloaded an parsed"),
             "invalid config downloaded and parsed");
        return false;
    }
    succeed(result);
    return true;
}

void VPPartnerService::requestResponseRecieved(const ns::Ref<VPHttpResponse>& response) {
    // A reply for a URL none of this object's requests built is ignored, with no callback and no
    // caching.
    if (kindOfCurrentRequest() == Kind::None) return;
    VPOrvelVexloService::requestResponseRecieved(response);
}

void VPPartnerService::requestResponseError(const ns::Ref<VPHttpResponse>& response) {
    if (kindOfCurrentRequest() == Kind::None) return;
    VPOrvelVexloService::requestResponseError(response);
}

void VPPartnerService::requestFailed(const ns::Error& error) {
    if (kindOfCurrentRequest() == Kind::None) return;
    VPOrvelVexloService::requestFailed(error);
}

void VPPartnerService::requestAndOpCancelled(const ns::Ref<VPHttpRequest>& request,
                                             const ns::Ref<VPHttpOperation>& operation) {
    if (kindOfCurrentRequest() == Kind::None) return;
    VPOrvelVexloService::requestAndOpCancelled(request, operation);
}
