/*
 * Fetches a partner's episodes by brand and partner id and reads each "video" child of the XML
 * root as a VPEpisode. Both public entry points store list callbacks and then share send, which
 * fills the URL in request_ and sends a GET. The reply comes back through parseBody to
 * parseSyndicationResponse. Episode reading is handed to VPPartnerService with this service's
 * dateFormatter_, and failures use the video-service error.
 */
#include "sdk/services/VPSyndicationService.h"

#include "sdk/VPHelpers.h"
#include "sdk/VPOrvelVexloError.h"
#include "sdk/services/VPContentServiceHelpers.h"
#include "sdk/services/VPPartnerService.h"

ns::Error VPSyndicationService::serviceError(std::string_view reason) const {
    return VPOrvelVexloError::videoServiceFailed(reason);
}

void VPSyndicationService::syndicationVideosWithBrand(const std::optional<std::string>& brand,
                                                      const std::optional<std::string>& partnerPubId,
                                                      const std::optional<std::string>&,
                                                      const std::optional<std::string>&, EpisodesSuccess success,
                                                      Failure failure) {
    storeCallbacks(VPListSuccess<VPEpisode>(std::move(success)), std::move(failure));
    send(brand, partnerPubId);
}

void VPSyndicationService::syndicationScheduleWithBrand(const std::optional<std::string>& brand,
                                                        const std::optional<std::string>& partnerPubId,
                                                        std::optional<ns::Date>, std::optional<ns::Date>, int,
                                                        EpisodesSuccess success, Failure failure) {
    storeCallbacks(VPListSuccess<VPEpisode>(std::move(success)), std::move(failure));
    send(brand, partnerPubId);
}

void VPSyndicationService::send(const std::optional<std::string>& brand,
                                const std::optional<std::string>& partnerPubId) {
    if (!request_) request_ = VPHttpRequest::init();
    std::vector<std::pair<std::string, std::string>> values{{"%BRAND%", VPValueOr(brand, "-1")}};
    // The partner placeholder is filled only when an id is given; otherwise "%PARTNER%" stays in
    // the URL as it was.
    if (partnerPubId) values.emplace_back("%PARTNER%", *partnerPubId);
    request_->url = VPFillEscaped(request_->url, values);
    // No response format is set on this request.
    request_->responseFormat.reset();
    sendGET();
}

bool VPSyndicationService::parseSyndicationResponse(const std::optional<ns::Data>& body) {
    auto xml = readerOrFail(body, std::nullopt);
    if (!xml) return false;
    std::vector<ns::Ref<VPEpisode>> episodes;
    for (VPXMLNode node : VPChildrenNamed(*xml, xml->root(), "video")) episodes.push_back(xmlNodeToVideo(*xml, node));
    // The list is delivered even when the reader reports the XML invalid; the return value is then
    // false.
    succeed(VPListValue(std::move(episodes)));
    return xml->valid();
}

ns::Ref<VPEpisode> VPSyndicationService::xmlNodeToVideo(const VPSimpleXML& xml, VPXMLNode node) const {
    return VPPartnerService::xmlNodeToVideo(xml, node, *dateFormatter_);
}
