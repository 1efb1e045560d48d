// The partner's video list and schedule requests of VPPartnerService.
#include "foundation/Calendar.h"
#include "foundation/Format.h"
#include "foundation/TextNumbers.h"
#include "sdk/VPHelpers.h"
#include "sdk/VPOrvelVexloError.h"
#include "sdk/VPSettings.h"
#include "sdk/services/VPContentServiceHelpers.h"
#include "sdk/services/VPPartnerService.h"

namespace {

// "20150307" in the device's calendar and time zone; "-1" for no date.
std::string partnerDateText(const std::optional<ns::Date>& date) {
    // An absent date becomes "-1", the same value fillTemplate uses for a missing placeholder.
    if (!date) return "-1";
    auto parts = ns::Calendar::current().components(*date);
    // Month and day are zero-padded, so 7 March 2015 gives "20150307"; a missing component prints
    // as 0.
    return ns::format("%d%02d%02d", parts.year.value_or(0), parts.month.value_or(0), parts.day.value_or(0));
}

}  // namespace

void VPPartnerService::partnerVideosWithBrand(const std::optional<std::string>& brand,
                                              const std::optional<std::string>& partnerPubId,
                                              std::optional<ns::Date> availableStart,
                                              std::optional<ns::Date> availableOn,
                                              const std::optional<std::string>& apiKey, EpisodesSuccess success,
                                              Failure failure) {
    // VPListSuccess adapts the episode callback to the base class's value callback. Storing first
    // lets a failed check reach this call's failure callback.
    storeCallbacks(VPListSuccess<VPEpisode>(std::move(success)), std::move(failure));
    if (!checkPartnerValues(Kind::Video, brand, partnerPubId, apiKey)) return;
    // The partner id fills %DEVICE% as it is, without the device-code prefix the configuration
    // request adds.
    videoURL_ =
        VPFillEscaped(VPSettings::current().partnerVideosURL, {{"%BRAND%", *brand},
                                                               {"%DEVICE%", *partnerPubId},
                                                               {"%AVAILABLESTART%", partnerDateText(availableStart)},
                                                               {"%AVAILABLEON%", partnerDateText(availableOn)},
                                                               {"%APIKEY%", *apiKey}});
    if (!request_) request_ = VPHttpRequest::init();
    request_->url = videoURL_;
    // Clearing responseFormat keeps a format left by an earlier request on this object from
    // carrying over.
    request_->responseFormat.reset();
    // videoURL_ is set before sending, so a cached body parsed inside sendGET is routed to
    // parsePartnerVideoResponse.
    sendGET();
}

void VPPartnerService::partnerScheduleWithBrand(const std::optional<std::string>& brand,
                                                const std::optional<std::string>& partnerPubId,
                                                std::optional<ns::Date> dateFrom, std::optional<ns::Date> dateTo,
                                                int timezone, const std::optional<std::string>& apiKey,
                                                EpisodesSuccess success, Failure failure) {
    storeCallbacks(VPListSuccess<VPEpisode>(std::move(success)), std::move(failure));
    if (!checkPartnerValues(Kind::Schedule, brand, partnerPubId, apiKey)) return;
    // Same fields as the video request plus the time zone: timezone -5 fills %TZONE% with "-5".
    scheduleURL_ = VPFillEscaped(VPSettings::current().partnerScheduleURL, {{"%BRAND%", *brand},
                                                                            {"%DEVICE%", *partnerPubId},
                                                                            {"%DATEFROM%", partnerDateText(dateFrom)},
                                                                            {"%DATETO%", partnerDateText(dateTo)},
                                                                            {"%TZONE%", ns::format("%i", timezone)},
                                                                            {"%APIKEY%", *apiKey}});
    if (!request_) request_ = VPHttpRequest::init();
    request_->url = scheduleURL_;
    request_->responseFormat.reset();
    sendGET();
}

bool VPPartnerService::parsePartnerVideoResponse(const std::optional<ns::Data>& body) {
    if (!body || body->empty()) {
        // The schedule reports a missing body as the video error too.
        fail(VPOrvelVexloError::videoServiceFailed("data is empty or nil"), "data returned in the response is nil");
        return false;
    }
    // Invalid XML is not rejected here. The video elements that were read, possibly none, are
    // passed to success. Only the return value reflects validity, and it decides caching, so such
    // a reply reaches success but is not cached.
    auto xml = VPSimpleXML::initWithData(*body);
    std::vector<ns::Ref<VPEpisode>> episodes;
    for (VPXMLNode node : VPChildrenNamed(*xml, xml->root(), "video"))
        episodes.push_back(xmlNodeToVideo(*xml, node, *dateFormatter_));
    succeed(VPListValue(std::move(episodes)));
    return xml->valid();
}

ns::Ref<VPEpisode> VPPartnerService::xmlNodeToVideo(const VPSimpleXML& xml, VPXMLNode node,
                                                    const ns::DateFormatter& dates) {
    auto episode = ns::make<VPEpisode>();
    // The id comes from an attribute; the other fields come from the text of child elements.
    episode->episodeID = xml.attrOf(node, "id");
    episode->title = VPUnescapeHTML(VPChildText(xml, node, "title"));
    episode->desc = VPUnescapeHTML(VPChildText(xml, node, "desc"));
    episode->thumbURL = VPUnescapeHTML(VPChildText(xml, node, "thumb"));
    episode->season = VPUnescapeHTML(VPChildText(xml, node, "season"));
    episode->number = VPChildText(xml, node, "number");
    // The duration text is read as an integer and then converted to float; missing text is passed
    // as an empty string.
    episode->duration = float(ns::intValue(VPChildText(xml, node, "duration").value_or("")));
    // hasCCFeed is true only when a cc element sits inside a captions element.
    episode->hasCCFeed = xml.childOf(xml.childOf(node, "captions"), "cc") != nullptr;
    episode->tvRating = VPUnescapeHTML(VPChildText(xml, node, "tvrating"));
    // A date is set only when its element exists, so an absent date leaves the episode's default.
    // The text is read with the formatter set up in setUp.
    if (auto v = VPChildText(xml, node, "availdate")) episode->availDate = VPServiceDate(dates, *v);
    if (auto v = VPChildText(xml, node, "expiredate")) episode->expireDate = VPServiceDate(dates, *v);
    VPXMLNode show = xml.childOf(node, "show");
    // The id, description and name are read from show without checking that it exists, while the
    // thumbnail and network are read only when a show element is present.
    episode->showID = xml.attrOf(show, "id");
    episode->showDesc = VPUnescapeHTML(VPChildText(xml, show, "desc"));
    episode->showTitle = VPUnescapeHTML(VPChildText(xml, show, "name"));
    if (show) {
        episode->showThumbURL = VPUnescapeHTML(VPChildText(xml, show, "thumb"));
        episode->network = VPUnescapeHTML(VPChildText(xml, show, "network"));
    }
    return episode;
}
