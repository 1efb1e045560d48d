/*
 * Builds the ads request form, sends it as a POST, caches the raw answer under the MD5 of the
 * request URL, and turns the XML reply into an ad list for the stored success callback.
 * adsWithBrand must run first: it stores the callbacks and fills request_, which
 * requestResponseRecieved later reads to make the cache key. Parsing walks the root's element
 * children. Each adbreak becomes a break made of groups of creatives plus the break's own
 * trackers, and each ads element adds its creatives to a flat list. An empty body or XML that
 * cannot be parsed goes to the failure path instead.
 */
#include "sdk/playback/VPAdsService.h"

#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
#include "foundation/TextNumbers.h"
#include "sdk/VPHelpers.h"
#include "sdk/VPHttpResponse.h"
#include "sdk/VPOrvelVexloError.h"
#include "sdk/services/VPContentServiceHelpers.h"

namespace {

// Missing child text yields 0, so an ad without a duration, start or end reads as zero rather than
// failing.
float floatChild(const VPSimpleXML& xml, VPXMLNode node, const char* name) {
    auto text = VPChildText(xml, node, name);
    return text ? ns::floatValue(*text) : 0.0f;
}

// Sorts the tracker's children by element name into the click list and the beacon lists. Names
// other than the six handled are skipped, and a repeated name appends another entry rather than
// replacing one. Only clicks keep a type attribute.
ns::Ref<VPTracker> trackerFromNode(const VPSimpleXML& xml, VPXMLNode node) {
    auto tracker = ns::make<VPTracker>();
    tracker->vendor = xml.attrOf(node, "vendor");
    for (VPXMLNode child : VPElementChildren(xml, node)) {
        auto name = VPSimpleXML::nameOf(child);
        auto path = xml.textOf(child);
        if (name == "click") {
            auto click = ns::make<VPClick>();
            click->path = path;
            click->type = xml.attrOf(child, "type");
            tracker->clicks.push_back(click);
        } else if (name == "start") {
            auto beacon = ns::make<VPStart>();
            beacon->path = path;
            tracker->starts.push_back(beacon);
        } else if (name == "end") {
            auto beacon = ns::make<VPEnd>();
            beacon->path = path;
            tracker->ends.push_back(beacon);
        } else if (name == "firstquartile") {
            auto beacon = ns::make<VPFirstQuartile>();
            beacon->path = path;
            tracker->firsts.push_back(beacon);
        } else if (name == "mid") {
            auto beacon = ns::make<VPMid>();
            beacon->path = path;
            tracker->mids.push_back(beacon);
        } else if (name == "thirdquartile") {
            auto beacon = ns::make<VPThirdQuartile>();
            beacon->path = path;
            tracker->thirds.push_back(beacon);
        }
    }
    return tracker;
}

// Returns an empty list when the node has no analytics child; only tracker elements directly under
// that child are read.
std::vector<ns::Ref<VPTracker>> trackersOf(const VPSimpleXML& xml, VPXMLNode node) {
    std::vector<ns::Ref<VPTracker>> trackers;
    if (VPXMLNode analytics = xml.childOf(node, "analytics"))
        for (VPXMLNode tracker : VPChildrenNamed(xml, analytics, "tracker"))
            trackers.push_back(trackerFromNode(xml, tracker));
    return trackers;
}

// Both boolean flags are true only for the exact text true, so True or 1 read as false.
ns::Ref<VPAd> creativeFromNode(const VPSimpleXML& xml, VPXMLNode node) {
    auto ad = ns::make<VPAd>();
    ad->creativeId = xml.attrOf(node, "id");
    ad->onPlayEndAutoContinue = VPIsExactly(xml.attrOf(node, "onPlayEndAutoContinue"), "true");
    ad->type = xml.attrOf(node, "type");
    ad->pellixId = xml.attrOf(node, "pellixid");
    ad->renditionId = xml.attrOf(node, "renditionid");
    ad->duration = floatChild(xml, node, "duration");
    ad->start = floatChild(xml, node, "start");
    ad->end = floatChild(xml, node, "end");
    ad->trackers = trackersOf(xml, node);
    // A fresh asset is always made, so ad->asset is non-null even when there is no asset child;
    // only its path is then unset.
    ad->asset = ns::make<VPAsset>();
    ad->asset->path = VPChildText(xml, node, "asset");
    ad->format = VPChildText(xml, node, "format");
    ad->height = VPChildText(xml, node, "height");
    ad->width = VPChildText(xml, node, "width");
    ad->affiliate = VPIsExactly(VPChildText(xml, node, "affiliate"), "true");
    VPXMLNode info = xml.childOf(node, "info");
    ad->advertiser = VPChildText(xml, info, "advertiser");
    ad->category = VPChildText(xml, info, "category");
    return ad;
}

// Maps named quality levels to preference codes, ignoring case: High gives 10 and chromecast gives
// 8. Any other text is passed on lowercased, so 5 stays 5 and Max becomes max.
std::string mappedQuality(const std::string& quality) {
    std::string q = ns::lowercase(quality);
    if (q == "low") return "1";
    if (q == "medium") return "5";
    if (q == "high") return "10";
    if (q == "chromecast") return "8";
    return q;
}

}  // namespace

ns::Error VPAdsService::serviceError(std::string_view reason) const {
    return VPOrvelVexloError::adsServiceFailed(reason);
}

void VPAdsService::adsWithBrand(const Text& brand, const Text& device, const Text& videoID, const Text& key,
                                const Text& adId, const Text& adTracking, const Text& affiliate, const Text& mvpd,
                                const Text& clipChannel, const Text& type, const Text& show, const Text& event,
                                const Text& quality, const Text& section, AdListSuccess success, Failure failure) {
    // Callbacks are stored before the request is built so the later response or failure reaches
    // this call's handlers. The request object is reused across calls, and its params are cleared
    // so no key from an earlier call is sent again.
    storeCallbacks(VPObjectSuccess<VPAdList>(std::move(success)), std::move(failure));
    if (!request_) request_ = VPHttpRequest::init();
    request_->method = VPHttpRequest::POST;
    request_->responseFormat = "xml";
    request_->params.clear();
    // Every key set through this is sent even when its value is missing or empty, as an empty
    // string, so the form always carries the same fields.
    auto set = [this](const char* k, const Text& v) {
        request_->setParamWithKey(std::string(k), ns::Value(VPIsEmpty(v) ? std::string() : *v));
    };
    set("brand", brand);
    set("device", device);
    set("video", videoID);
    set("key", key);
    set("mvpd", mvpd);
    set("affiliate", affiliate);
    set("clipchannel", clipChannel);
    set("type", type);
    set("show", show);
    set("event", event);
    set("section", section);
    // prefBitrate is the one field left out entirely when no quality is given. Next, tracking
    // takes the caller's value, or 0 when ad tracking is limited and 1 otherwise.
    if (!VPIsEmpty(quality)) set("prefBitrate", mappedQuality(*quality));
    set("tracking", !VPIsEmpty(adTracking) ? adTracking : Text(VPIsAdTrackingLimited() ? "0" : "1"));
    // An adId of exactly -1 sends an empty adid. Any other non-empty value is sent as given, and a
    // missing or empty one falls back to the device advertising identifier.
    if (!VPIsEmpty(adId))
        set("adid", *adId == "-1" ? Text("") : adId);
    else
        set("adid", VPAdvertisingIdentifier());
    ns::log("VPAdsService.adsWithBrand() url: %@", request_->url);
    ns::log("VPAdsService.adsWithBrand() params: %@", ns::Value(request_->params).describe());
    sendPOST();
}

void VPAdsService::requestResponseRecieved(const ns::Ref<VPHttpResponse>& response) {
    // The cache key comes from request_, set by adsWithBrand, and the cache is written here even
    // though usesCache reports false.
    cache_->store(response->rawResponse(), response->responseHeaders(), VPMD5Hash(request_->url));
    parseAdsResponse(response->rawResponse());
}

// Returns false after reporting a failure when the body is missing or empty, or when the XML is
// invalid or has no root. Otherwise it delivers the list and returns true. A root with no adbreak
// or ads children still succeeds, with empty lists.
bool VPAdsService::parseAdsResponse(const std::optional<ns::Data>& body) {
    if (!body || body->empty()) {
        fail("data is empty or nil", "data returned in the response is nil");
        return false;
    }
    auto xml = VPSimpleXML::initWithData(*body);
    if (!xml->valid() || !xml->root()) {
        fail(VPOrvelVexloError::playbackInvalidAdService("Parse failure of Ads response"),
             "Parse failure of Ads response");
        return false;
    }
    succeed(ns::Value(xmlNodeToAdList(*xml, xml->root())));
    return true;
}

// Only direct children named adbreak or ads are read. Breaks and creatives keep document order,
// and several ads elements all add to the same flat list.
ns::Ref<VPAdList> VPAdsService::xmlNodeToAdList(const VPSimpleXML& xml, VPXMLNode node) {
    auto list = ns::make<VPAdList>();
    // A null node gives an empty list, not a failure.
    if (!node) return list;
    for (VPXMLNode child : VPElementChildren(xml, node)) {
        auto name = VPSimpleXML::nameOf(child);
        if (name == "adbreak") {
            auto adBreak = ns::make<VPAdBreak>();
            adBreak->type = xml.attrOf(child, "type");
            adBreak->index = ns::intValue(xml.attrOf(child, "num").value_or(""));
            for (VPXMLNode groupNode : VPChildrenNamed(xml, child, "adgroup")) {
                auto group = ns::make<VPAdGroup>();
                group->type = xml.attrOf(groupNode, "type");
                group->label = xml.attrOf(groupNode, "label");
                for (VPXMLNode creative : VPChildrenNamed(xml, groupNode, "creative"))
                    group->ads.push_back(creativeFromNode(xml, creative));
                adBreak->adgroups.push_back(group);
            }
            adBreak->trackers = trackersOf(xml, child);
            list->adbreaks.push_back(adBreak);
        } else if (name == "ads") {
            for (VPXMLNode creative : VPChildrenNamed(xml, child, "creative"))
                list->ads.push_back(creativeFromNode(xml, creative));
        }
    }
    return list;
}
