/*
 * Builds the entitlement form POST and turns its XML answer into a VPEntitlement. Both forms
 * follow the same order: store the callbacks, reset the request and seed it with the token's
 * parameters, set each field, add the tracking fields, then post. The request object stays on the
 * instance and is reused across calls. parseBody forwards the answer to parseEntitlementResponse,
 * and each of its paths ends in one call to fail or succeed.
 */
#include "sdk/playback/VPEntitlementService2012.h"

#include "foundation/Format.h"
#include "foundation/Log.h"
#include "sdk/VPHelpers.h"
#include "sdk/VPHttpOperation.h"
#include "sdk/VPHttpSync.h"
#include "sdk/VPOrvelVexloError.h"
#include "sdk/VPSimpleXML.h"
#include "sdk/playback/VPEntitlementService2015.h"
#include "sdk/services/VPContentServiceHelpers.h"

// Every failure reason is wrapped as an entitlementServiceFailed error, so failures from this
// service are all reported with that one kind.
ns::Error VPEntitlementService2012::serviceError(std::string_view reason) const {
    return VPOrvelVexloError::entitlementServiceFailed(reason);
}

// The request is created on first use and then reused. Clearing params matters because a reused
// request would otherwise still carry the previous call's fields. The token's parameters are added
// first and the form fields are set after them.
void VPEntitlementService2012::startForm(const ns::Ref<VPAuthToken>& authToken) {
    if (!request_) request_ = VPHttpRequest::init();
    request_->method = VPHttpRequest::POST;
    request_->responseFormat = "xml";
    request_->params.clear();
    // A null token, a token without tokenParams, or an empty map all leave the form empty at this
    // point.
    if (authToken && authToken->tokenParams && !authToken->tokenParams->empty()) {
        for (const auto& [key, value] : *authToken->tokenParams) request_->params.set(key, value);
    }
}

// Every named field is always sent. A nullopt or empty value goes out as an empty string, so the
// key is present either way.
void VPEntitlementService2012::setField(const char* key, const Text& value) {
    request_->setParamWithKey(std::string(key), ns::Value(VPIsEmpty(value) ? std::string() : *value));
}

void VPEntitlementService2012::setTrackingFields(const Text& adTracking, const Text& adId, bool minusOneIsEmpty) {
    // When the caller gives no tracking value, the device decides: limited ad tracking sends "0",
    // otherwise "1".
    setField("tracking", !VPIsEmpty(adTracking) ? adTracking : Text(VPIsAdTrackingLimited() ? "0" : "1"));
    // A given adId is sent unchanged, except that with minusOneIsEmpty an id of exactly "-1" is
    // sent as "". Without an id, the device's advertising identifier is used.
    if (!VPIsEmpty(adId))
        setField("adid", minusOneIsEmpty && *adId == "-1" ? Text("") : adId);
    else
        setField("adid", VPAdvertisingIdentifier());
}

// The URL and the params are each logged only when non-empty, with logName as the prefix, and then
// the form is posted.
void VPEntitlementService2012::send(const char* logName) {
    if (!request_->url.empty()) ns::log("%@ url: %@", std::string(logName), request_->url);
    if (!request_->params.empty())
        ns::log("%@ params: %@", std::string(logName), ns::Value(request_->params).describe());
    sendPOST();
}

// The older form. Success is wrapped so that the stored generic callback hands over the parsed
// VPEntitlement. This form posts with sendPOST directly, so unlike the 2015 form nothing is
// logged.
void VPEntitlementService2012::getEntitlementWithBrand(const Text& brand, const Text& device, const Text& video,
                                                       const Text& videoType, const ns::Ref<VPAuthToken>& authToken,
                                                       const Text& affiliate, const Text& adId, const Text& adTracking,
                                                       const Text& mvpd, EntitlementSuccess success, Failure failure) {
    storeCallbacks(VPObjectSuccess<VPEntitlement>(std::move(success)), std::move(failure));
    startForm(authToken);
    setField("brand", brand);
    setField("device", device);
    setField("video_id", video);
    setField("video_type", videoType);
    setField("affiliate", affiliate);
    setField("mvpd", mvpd);
    // minusOneIsEmpty is false, so an adId of "-1" is sent as "-1" here.
    setTrackingFields(adTracking, adId, false);
    sendPOST();
}

// Maps each child of the root's "errors" element that has a "code" attribute to a message.
// Children without a code are skipped, so the result can be empty. If errors/errorlist/message has
// text, every code gets that same text. Otherwise each code gets the generic message: code "202"
// gives "...Error Code: 202".
ns::Dictionary VPEntitlementService2012::readErrorCodes(const VPSimpleXML& xml) {
    ns::Dictionary codes;
    VPXMLNode errors = xml.childOf(xml.root(), "errors");
    auto shared = xml.textForPath("errors/errorlist/message");
    for (VPXMLNode child : VPElementChildren(xml, errors)) {
        auto code = xml.attrOf(child, "code");
        if (VPIsEmpty(code)) continue;
        std::string message =
            !VPIsEmpty(shared)
                ? *shared
                : ns::format(
                      "Unable to retrieve required files for playback. Please try again in a few minutes. "
                      "Error Code: %@",
                      *code);
        codes.set(*code, message);
    }
    return codes;
}

// Returns false only after calling fail, and true only after calling succeed.
bool VPEntitlementService2012::parseEntitlementResponse(const std::optional<ns::Data>& body) {
    if (!body || body->empty()) {
        fail("data is empty or nil", "data returned in the response is nil");
        return false;
    }
    auto xml = VPSimpleXML::initWithData(*body);
    // Only a successful parse is checked: the root element's name is not compared with anything.
    if (!xml->root()) {
        fail(serviceError("xml parsing error in service response"), "xml root does not match 'entitlement'");
        return false;
    }
    auto entitlement = ns::make<VPEntitlement>();
    // An answer with "errors" still goes to success, with hasError set and no token or
    // authorization read, so callers must check hasError and errorCodes.
    if (xml->childOf(xml->root(), "errors")) {
        entitlement->errorCodes = readErrorCodes(*xml);
        entitlement->hasError = true;
        succeed(ns::Value(entitlement));
        return true;
    }
    entitlement->pellixToken = xml->textForPath("pellix/sessionKey");
    // Only the exact text "true" authorizes; "True", "1" or a missing node all give false.
    entitlement->authorized = VPIsExactly(xml->textForPath("adobe/isauthorized"), "true");
    succeed(ns::Value(entitlement));
    return true;
}

// Forwards all its arguments, in order, to sendForm2015. Success is wrapped so that it receives
// the parsed VPEntitlement.
void VPEntitlementService2015::getEntitlementWithBrand(const Text& brand, const Text& device, const Text& video,
                                                       const Text& videoType, const Text& affiliate, const Text& city,
                                                       const Text& latitude, const Text& longitude, const Text& zipCode,
                                                       const ns::Ref<VPAuthToken>& authToken, const Text& quality,
                                                       const Text& adId, const Text& adTracking, const Text& mvpd,
                                                       EntitlementSuccess success, Failure failure) {
    sendForm2015(VPObjectSuccess<VPEntitlement>(std::move(success)), std::move(failure), brand, device, video,
                 videoType, affiliate, city, latitude, longitude, zipCode, authToken, quality, adId, adTracking, mvpd);
}

// Uses the same steps as the older form and adds city, latitude, longitude, zipcode and
// prefBitrate (taken from quality). The form is logged under the public method's name before it is
// posted.
void VPEntitlementService2015::sendForm2015(Success success, Failure failure, const Text& brand, const Text& device,
                                            const Text& video, const Text& videoType, const Text& affiliate,
                                            const Text& city, const Text& latitude, const Text& longitude,
                                            const Text& zipCode, const ns::Ref<VPAuthToken>& authToken,
                                            const Text& quality, const Text& adId, const Text& adTracking,
                                            const Text& mvpd) {
    storeCallbacks(std::move(success), std::move(failure));
    startForm(authToken);
    setField("brand", brand);
    setField("device", device);
    setField("video_id", video);
    setField("video_type", videoType);
    setField("city", city);
    setField("affiliate", affiliate);
    setField("latitude", latitude);
    setField("longitude", longitude);
    setField("zipcode", zipCode);
    setField("prefBitrate", quality);
    setField("mvpd", mvpd);
    // For this form an adId of "-1" is sent as an empty string.
    setTrackingFields(adTracking, adId, true);
    send("VPEntitlementService.getEntitlementWithBrand()");
}
