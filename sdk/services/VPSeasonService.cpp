/*
 * Fetches a show's seasons and reads each "season" child of the XML root into a VPSeasons list.
 * seasonsWithBrand fills brand, device and show into request_'s URL, each defaulting to "-1", and
 * sends a GET for XML. The reply comes back through parseBody.
 */
#include "sdk/services/VPSeasonService.h"

#include "foundation/TextNumbers.h"
#include "sdk/VPHelpers.h"
#include "sdk/VPOrvelVexloError.h"
#include "sdk/services/VPContentServiceHelpers.h"

ns::Error VPSeasonService::serviceError(std::string_view reason) const {
    return VPOrvelVexloError::seasonServiceFailed(reason);
}

void VPSeasonService::seasonsWithBrand(const std::optional<std::string>& brand,
                                       const std::optional<std::string>& device, const std::optional<std::string>& show,
                                       SeasonsSuccess success, Failure failure) {
    storeCallbacks(VPObjectSuccess<VPSeasons>(std::move(success)), std::move(failure));
    if (!request_) request_ = VPHttpRequest::init();
    request_->url = VPFillEscaped(request_->url, {{"%BRAND%", VPValueOr(brand, "-1")},
                                                  {"%DEVICE%", VPValueOr(device, "-1")},
                                                  {"%SHOW%", VPValueOr(show, "-1")}});
    request_->responseFormat = "xml";
    sendGET();
}

// succeed runs before validity is checked, so a reply the reader reports invalid still delivers
// its seasons while the method returns false.
bool VPSeasonService::parseSeasonsResponse(const std::optional<ns::Data>& body) {
    auto xml = readerOrFail(body, std::nullopt);
    if (!xml) return false;
    auto seasons = ns::make<VPSeasons>();
    for (VPXMLNode node : VPChildrenNamed(*xml, xml->root(), "season"))
        seasons->seasons.push_back(xmlNodeToSeason(*xml, node));
    succeed(ns::Value(seasons));
    return xml->valid();
}

ns::Ref<VPSeason> VPSeasonService::xmlNodeToSeason(const VPSimpleXML& xml, VPXMLNode node) {
    auto season = ns::make<VPSeason>();
    season->seasonID = xml.attrOf(node, "id");
    season->number = xml.attrOf(node, "num");
    VPXMLNode count = xml.childOf(xml.childOf(node, "fullepisodes"), "count");
    // Without a "fullepisodes/count" element the season keeps only its id and number.
    if (!count) return season;
    season->episodes = ns::intValue(xml.attrOf(count, "total").value_or(""));
    // Each element child of count whose accesslevel is set maps that level to the integer of its
    // text.
    for (VPXMLNode child : VPElementChildren(xml, count)) {
        // A count without an access level has no key to go under.
        auto level = xml.attrOf(child, "accesslevel");
        if (!level) continue;
        season->episodesForAccessLevels.set(*level, ns::intValue(xml.textOf(child).value_or("")));
    }
    return season;
}
