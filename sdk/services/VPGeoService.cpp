/*
 * Asks the geolocation service by form POST where the viewer is and which stations serve them, and
 * turns the XML reply into a VPGeo. getGeoWithBrand stores the callbacks and posts six fields; the
 * reply reaches parseGeoResponse through parseBody. Parsing reads the affiliates, the user's
 * location and access flag, the server clock as an offset from the local one, and any error
 * element. It also changes the process's default time zone when the server time ends in a numeric
 * offset. Transport errors fail with one fixed message.
 */
#include "sdk/services/VPGeoService.h"

#include "foundation/Log.h"
#include "foundation/Text.h"
#include "foundation/TextNumbers.h"
#include "foundation/TimeZone.h"
#include "sdk/VPHelpers.h"
#include "sdk/VPOrvelVexloError.h"

ns::Error VPGeoService::serviceError(std::string_view reason) const {
    return VPOrvelVexloError::geoServiceFailed(reason);
}

void VPGeoService::getGeoWithBrand(const std::optional<std::string>& brand, const std::optional<std::string>& device,
                                   const std::optional<std::string>& type, const std::optional<std::string>& latitude,
                                   const std::optional<std::string>& longitude,
                                   const std::optional<std::string>& zipcode, GeoSuccess success, Failure failure) {
    storeCallbacks(
        [success](const ns::Value& result) {
            if (success) success(result.objectAs<VPGeo>());
        },
        std::move(failure));
    if (!request_) request_ = VPHttpRequest::init();
    request_->method = VPHttpRequest::POST;
    const std::pair<const char*, const std::optional<std::string>*> fields[] = {
        {"brand", &brand},       {"device", &device},       {"type", &type},
        {"latitude", &latitude}, {"longitude", &longitude}, {"zipcode", &zipcode}};
    // All six keys are always sent; an absent or empty value goes out as an empty string and is
    // not left out.
    for (const auto& [key, value] : fields) request_->setParamWithKey(key, VPIsEmpty(*value) ? "" : **value);
    for (const auto& [key, value] : request_->params) ns::log("%@ => %@", key, value);
    sendPOST();
}

std::optional<int> VPGeoService::secondsFromOffsetWord(std::string_view word) {
    // Exactly a sign and four digits: "-0400" gives -14400, while "+2400", "+0460" or "EDT" give
    // none.
    if (word.size() != 5 || (word[0] != '+' && word[0] != '-')) return std::nullopt;
    for (std::size_t i = 1; i < 5; ++i)
        if (word[i] < '0' || word[i] > '9') return std::nullopt;
    int hours = (word[1] - '0') * 10 + (word[2] - '0');
    int minutes = (word[3] - '0') * 10 + (word[4] - '0');
    if (hours > 23 || minutes > 59) return std::nullopt;
    int seconds = hours * 3600 + minutes * 60;
    return word[0] == '-' ? -seconds : seconds;
}

ns::Ref<Event> VPGeoService::xmlNodeToEvent(const VPSimpleXML& xml, VPXMLNode node) {
    // A null node or one with another name gives null, which the caller stores as no event.
    if (!VPSimpleXML::isNamed(node, "event")) return nullptr;
    auto event = ns::make<Event>();
    event->url = xml.textOf(xml.childOf(node, "url"));
    VPXMLNode refresh = xml.childOf(node, "refresh");
    event->refreshInterval = ns::intValue(xml.textOf(refresh).value_or(""));
    event->refreshUnit = xml.attrOf(refresh, "unit");
    return event;
}

ns::Ref<Affiliate> VPGeoService::xmlNodeToAffiliate(const VPSimpleXML& xml, VPXMLNode node) {
    if (!VPSimpleXML::isNamed(node, "affiliate")) return nullptr;
    auto affiliate = ns::make<Affiliate>();
    affiliate->affiliateID = xml.attrOf(node, "id");
    affiliate->name = xml.attrOf(node, "name");
    affiliate->dma = xml.textOf(xml.childOf(node, "dma"));
    affiliate->logoURL = xml.textOf(xml.childOf(node, "logo"));
    affiliate->watermarkURL = xml.textOf(xml.childOf(node, "watermark"));
    affiliate->adsURL = xml.textOf(xml.childOf(node, "ads"));
    affiliate->rank = ns::intValue(xml.textOf(xml.childOf(node, "rank")).value_or(""));
    affiliate->event = xmlNodeToEvent(xml, xml.childOf(node, "event"));
    return affiliate;
}

bool VPGeoService::parseGeoResponse(const std::optional<ns::Data>& body) {
    // The raw body is logged only when it is valid UTF-8.
    if (body) ns::log("%@", ns::isValidUTF8(body->view()) ? body->toString() : std::string("(null)"));
    auto xml = readerOrFail(body, std::string("Parse failure of Geo response"));
    if (!xml) return false;

    auto geo = ns::make<VPGeo>();
    VPXMLNode root = xml->root();
    // Children that are not affiliates give null and are skipped. When several affiliates carry an
    // event, the last one wins.
    auto addAffiliate = [&](VPXMLNode node) {
        if (auto affiliate = xmlNodeToAffiliate(*xml, node)) {
            geo->affiliates.push_back(affiliate);
            if (affiliate->event) geo->event = affiliate->event;
        }
    };
    // The reply holds either a wrapping "affiliates" list or a single "affiliate" directly under
    // the root.
    if (VPXMLNode list = xml->childOf(root, "affiliates")) {
        for (VPXMLNode node : xml->childrenOf(list)) addAffiliate(node);
    } else {
        addAffiliate(xml->childOf(root, "affiliate"));
    }

    VPXMLNode user = xml->childOf(root, "user");
    // Only the exact attribute "true" allows access; status mirrors it as 1 or 0.
    bool allowed = xml->attrOf(user, "allowed") == std::optional<std::string>("true");
    geo->status = allowed ? 1 : 0;
    geo->allowed = allowed;
    auto text = [&](const char* name) { return xml->textOf(xml->childOf(user, name)); };
    geo->bandwidth = text("bandwidth");
    geo->city = text("city");
    geo->state = text("state");
    geo->country = text("country");
    geo->zip = text("zipcode");
    geo->ip = text("ip");
    geo->proxy = text("proxy");
    geo->userAgent = text("useragent");
    geo->xff = xml->textOf(xml->childOf(xml->childOf(user, "xff"), "ip"));
    geo->swid = xml->attrOf(user, "id");

    if (VPXMLNode time = xml->childOf(user, "time")) {
        geo->datetime = xml->textOf(time);
        std::string datetime = geo->datetime.value_or("");
        // Seconds the local clock is ahead of the server's, negative when it is behind; not set
        // when the time does not parse.
        if (auto serverDate = dateFormatter_->dateFromString(datetime))
            geo->clockAdjust = float(ns::Date::now().timeIntervalSinceDate(*serverDate));
        // The zone is the last space-separated word: "Tue, 10 Mar 2015 21:00:00 -0400" gives tz
        // "-0400" and a default zone of -14400 seconds from GMT.
        auto parts = ns::split(datetime, " ");
        if (parts.size() > 1) {
            geo->tz = parts.back();
            // Only a real offset moves the process's zone; any other word leaves it as it was.
            if (auto seconds = secondsFromOffsetWord(parts.back()))
                ns::TimeZone::setDefaultTimeZone(ns::TimeZone::forSecondsFromGMT(*seconds));
        }
    }
    if (VPXMLNode error = xml->childOf(user, "error")) {
        geo->errorCode = ns::intValue(xml->textOf(xml->childOf(error, "code")).value_or(""));
        geo->errorMessage = xml->textOf(xml->childOf(error, "message"));
    }
    // Success is reported even when the reply carries an error element; errorCode and errorMessage
    // then hold its details.
    succeed(geo);
    return true;
}

// Every transport error gets the same text, whatever the response holds.
void VPGeoService::requestResponseError(const ns::Ref<VPHttpResponse>&) {
    fail("Geo service failed", "Geo service failed");
}
