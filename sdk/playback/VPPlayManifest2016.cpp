/*
 * Builds and sends the play-manifest entitlement request and turns its XML reply into a
 * VPPlayManifest. The raw subclass reuses the same form but asks for JSON and hands the body back
 * as text. Each public method stores its callbacks, fills `request_` through buildManifestForm and
 * then sends. On a reply, each parseEntitlementResponse ends the request with one succeed or one
 * fail call.
 */
#include "sdk/playback/VPPlayManifest2016.h"

#include <exception>

#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
#include "foundation/TextNumbers.h"
#include "sdk/VPHelpers.h"
#include "sdk/VPSimpleXML.h"
#include "sdk/playback/VPPlayManifestRaw.h"
#include "sdk/services/VPContentServiceHelpers.h"

namespace {

// Names match in any case, so "High" gives "10". Any other text is sent lowercased: in the plain
// form "720" stays "720", while in raw mode it becomes "8".
std::string mappedQuality(const std::string& quality, bool raw) {
    std::string q = ns::lowercase(quality);
    if (q == "low") return "1";
    if (q == "medium") return "5";
    if (q == "high") return "10";
    if (q == "chromecast") return "8";
    return raw ? "8" : q;
}

// A missing child reads as 0; child text is converted with ns::floatValue.
float floatOf(const VPSimpleXML& xml, VPXMLNode node, const char* child) {
    auto text = VPChildText(xml, node, child);
    return text ? ns::floatValue(*text) : 0.0f;
}

VPOrvelVexloService::Success manifestSuccess(VPPlayManifest2016::ManifestSuccess success) {
    return VPObjectSuccess<VPPlayManifest>(std::move(success));
}

}  // namespace

void VPPlayManifest2016::buildManifestForm(const Text& brand, const Text& device, const Text& video,
                                           const Text& videoType, const ns::Ref<VPAuthToken>& authToken,
                                           const Text& affiliate, const Text& adId, const Text& adTracking,
                                           const Text& mvpd, const Text& zipcode, const Text& latitude,
                                           const Text& longitude, const Text& quality, bool rawBitrate) {
    if (!request_) request_ = VPHttpRequest::init();
    // The form starts from an empty parameter set each time, since `request_` is reused.
    request_->method = VPHttpRequest::POST;
    request_->responseFormat = "xml";
    request_->params.clear();
    // Token parameters go in first, and only string values that are not empty. The named fields
    // below are set after them.
    if (authToken && authToken->tokenParams) {
        for (const auto& [key, value] : *authToken->tokenParams)
            if (value.isString() && !value.stringPtr()->empty()) request_->params.set(key, value);
    }
    // Brand and device are always set, even when empty; the fields in the table are set only when
    // not empty.
    setField("brand", brand);
    setField("device", device);
    const std::pair<const char*, const Text*> optional[] = {
        {"video_id", &video},  {"video_type", &videoType}, {"mvpd", &mvpd},          {"affiliate", &affiliate},
        {"zipcode", &zipcode}, {"latitude", &latitude},    {"longitude", &longitude}};
    for (const auto& [key, value] : optional)
        if (!VPIsEmpty(*value)) setField(key, *value);
    // The raw form always sends prefBitrate: with no quality it maps "" to "8". The plain form
    // sends it only when a quality is given.
    if (rawBitrate)
        setField("prefBitrate", mappedQuality(quality.value_or(""), true));
    else if (!VPIsEmpty(quality))
        setField("prefBitrate", mappedQuality(*quality, false));
    setTrackingFields(adTracking, adId, false);
}

void VPPlayManifest2016::getPlayManifestWithBrand(const Text& brand, const Text& device, const Text& video,
                                                  const Text& videoType, const ns::Ref<VPAuthToken>& authToken,
                                                  const Text& affiliate, const Text& adId, const Text& adTracking,
                                                  const Text& mvpd, const Text& zipcode, const Text& latitude,
                                                  const Text& longitude, const Text& quality, ManifestSuccess success,
                                                  Failure failure) {
    // Callbacks are stored before the form is built and sent.
    storeCallbacks(manifestSuccess(std::move(success)), std::move(failure));
    buildManifestForm(brand, device, video, videoType, authToken, affiliate, adId, adTracking, mvpd, zipcode, latitude,
                      longitude, quality, false);
    send("VPEntitlementService.getPlayManifestWithBrand()");
}

void VPPlayManifest2016::getEntitlementWithBrand(const Text& brand, const Text& device, const Text& video,
                                                 const Text& videoType, const Text& affiliate, const Text& city,
                                                 const Text& latitude, const Text& longitude, const Text& zipCode,
                                                 const ns::Ref<VPAuthToken>& authToken, const Text& quality,
                                                 const Text& adId, const Text& adTracking, const Text& mvpd,
                                                 ManifestSuccess success, Failure failure) {
    // The 2015 form is sent with the manifest callback, so success delivers a VPPlayManifest.
    sendForm2015(manifestSuccess(std::move(success)), std::move(failure), brand, device, video, videoType, affiliate,
                 city, latitude, longitude, zipCode, authToken, quality, adId, adTracking, mvpd);
}

bool VPPlayManifest2016::parseEntitlementResponse(const std::optional<ns::Data>& body) {
    ns::Ref<VPSimpleXML> xml;
    if (body && !body->empty()) xml = VPSimpleXML::initWithData(*body);
    // A body that is missing, empty, or not XML with a root fails the request.
    if (!xml || !xml->root()) {
        fail("data is empty or nil", "data returned in the response is nil");
        return false;
    }
    auto manifest = ns::make<VPPlayManifest>();
    VPXMLNode root = xml->root();
    // An <errors> element makes the reply a success, not a failure. The manifest has `hasError`
    // set and only its error codes filled, so callers must check `hasError`.
    if (xml->childOf(root, "errors")) {
        manifest->errorCodes = readErrorCodes(*xml);
        manifest->hasError = true;
        succeed(ns::Value(manifest));
        return true;
    }
    // Each section on its own: a broken one leaves only its own fields unset.
    auto guarded = [](auto&& read) {
        try {
            read();
        } catch (const std::exception&) {
        }
    };
    guarded([&] { manifest->userID = xml->attrOf(xml->childOf(root, "user"), "id"); });
    guarded([&] {
        VPXMLNode video = xml->childOf(root, "video");
        // Each "assets" child adds one VPAsset holding its "asset" text. When there are several
        // "tvrating" children, the last one wins.
        for (VPXMLNode child : VPElementChildren(*xml, video)) {
            auto name = VPSimpleXML::nameOf(child);
            if (name == "assets") {
                auto asset = ns::make<VPAsset>();
                asset->path = VPChildText(*xml, child, "asset");
                manifest->videoAssets.push_back(asset);
            } else if (name == "tvrating") {
                manifest->videoTVRating = VPChildText(*xml, child, "rating");
            }
        }
        manifest->videoTitle = VPChildText(*xml, video, "title");
    });
    guarded([&] {
        VPXMLNode channelNode = xml->childOf(root, "channel");
        // With no <channel> element, `liveChannel` stays unset.
        if (!channelNode) return;
        auto channel = ns::make<VPLiveChannel>();
        auto level = xml->attrOf(channelNode, "accesslevel");
        // A missing accesslevel attribute gives 0.
        channel->accessLevel = level ? ns::intValue(*level) : 0;
        channel->channelID = xml->attrOf(channelNode, "id");
        channel->workflowID = xml->attrOf(channelNode, "workflowid");
        // Each child of <assets> overwrites `playURL`, so with three assets the third one's text
        // is kept.
        for (VPXMLNode asset : VPElementChildren(*xml, xml->childOf(channelNode, "assets")))
            channel->playURL = xml->textOf(asset);
        channel->nielsenCType = xml->textOf(xml->nodeFromPath("trackcode/nielsen/ctype", channelNode));
        manifest->liveChannel = channel;
    });
    guarded([&] {
        VPXMLNode entitlement = xml->childOf(root, "entitlement");
        VPXMLNode pellix = xml->childOf(entitlement, "pellix");
        manifest->pellixSessionId = xml->attrOf(pellix, "sid");
        manifest->pellixHost = VPChildText(*xml, pellix, "host");
        manifest->sessionKey = VPChildText(*xml, pellix, "sessionKey");
        manifest->authorized = VPIsExactly(xml->textOf(xml->nodeFromPath("adobe/isauthorized", entitlement)), "true");
        manifest->systemIpaddress = xml->textOf(xml->nodeFromPath("system/ipaddress", entitlement));
        manifest->kalturaKs = xml->textOf(xml->nodeFromPath("kaltura/ks", entitlement));
    });
    // The ad list is not guarded. An exception anywhere in it fails the whole request with its
    // message, and no manifest is delivered.
    try {
        // Breaks hold groups and groups hold creatives, each kept in document order.
        for (VPXMLNode breakNode : VPChildrenNamed(*xml, xml->childOf(root, "adlist"), "adbreak")) {
            auto adBreak = ns::make<VPAdBreak>();
            adBreak->type = xml->attrOf(breakNode, "type");
            adBreak->index = ns::intValue(xml->attrOf(breakNode, "num").value_or(""));
            adBreak->start = floatOf(*xml, breakNode, "start");
            adBreak->end = floatOf(*xml, breakNode, "end");
            for (VPXMLNode groupNode : VPChildrenNamed(*xml, breakNode, "adgroup")) {
                auto group = ns::make<VPAdGroup>();
                group->type = xml->attrOf(groupNode, "type");
                for (VPXMLNode creative : VPChildrenNamed(*xml, groupNode, "creative")) {
                    auto ad = ns::make<VPAd>();
                    ad->creativeId = xml->attrOf(creative, "id");
                    ad->onPlayEndAutoContinue = VPIsExactly(xml->attrOf(creative, "onPlayEndAutoContinue"), "true");
                    ad->type = xml->attrOf(creative, "type");
                    ad->pellixId = xml->attrOf(creative, "pellixid");
                    ad->duration = floatOf(*xml, creative, "duration");
                    ad->start = floatOf(*xml, creative, "start");
                    ad->end = floatOf(*xml, creative, "end");
                    group->ads.push_back(ad);
                }
                adBreak->adgroups.push_back(group);
            }
            manifest->adbreaks.push_back(adBreak);
        }
    } catch (const std::exception& e) {
        fail("data is empty or nil", e.what());
        return false;
    }
    succeed(ns::Value(manifest));
    return true;
}

void VPPlayManifestRaw::getPlayManifestRawWithBrand(const Text& brand, const Text& device, const Text& video,
                                                    const Text& videoType, const ns::Ref<VPAuthToken>& authToken,
                                                    const Text& affiliate, const Text& adId, const Text& adTracking,
                                                    const Text& mvpd, const Text& zipcode, const Text& latitude,
                                                    const Text& longitude, const Text& quality, TextSuccess success,
                                                    Failure failure) {
    // The value is passed on as optString. The raw parser below hands over an empty Value for
    // bytes that are not valid UTF-8.
    storeCallbacks(
        [success = std::move(success)](const ns::Value& value) {
            if (success) success(value.optString());
        },
        std::move(failure));
    buildManifestForm(brand, device, video, videoType, authToken, affiliate, adId, adTracking, mvpd, zipcode, latitude,
                      longitude, quality, true);
    // The shared form asks for XML; this request switches to JSON after the form is built.
    request_->responseFormat = "json";
    // The JSON form lives under the same URL with "/json" added, e.g. ".../manifest" becomes
    // ".../manifest/json". With no URL set, nothing is added.
    if (!request_->url.empty()) {
        ns::log("VPEntitlementService.getPlayManifestRawWithBrand() url: %@", request_->url);
        request_->url = ns::format("%@/json", request_->url);
    }
    ns::log("VPEntitlementService.getPlayManifestRawWithBrand() params: %@", ns::Value(request_->params).describe());
    // Sent as a POST directly rather than through send().
    sendPOST();
}

bool VPPlayManifestRaw::parseEntitlementResponse(const std::optional<ns::Data>& body) {
    if (!body || body->empty()) {
        fail("data is empty or nil", "data returned in the response is nil");
        return false;
    }
    std::string text = body->toString();
    // The body is not checked as JSON. Text that is not valid UTF-8 still counts as success, with
    // an empty Value.
    succeed(ns::isValidUTF8(text) ? ns::Value(text) : ns::Value());
    return true;
}
