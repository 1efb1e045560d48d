#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Date.h"
#include "sdk/VPSimpleXML.h"
#include "sdk/model/VPEpisode.h"
#include "sdk/services/VPOrvelVexloService.h"

// A second form of the partner's video list and schedule, keyed by brand and partner, without an
// API key. Its creator passes a template carrying "%BRAND%" and "%PARTNER%".
class VPSyndicationService : public VPOrvelVexloService {
  public:
    using EpisodesSuccess = std::function<void(const std::vector<ns::Ref<VPEpisode>>& episodes)>;

    // The availability values and the dates are accepted and not sent.
    void syndicationVideosWithBrand(const std::optional<std::string>& brand,
                                    const std::optional<std::string>& partnerPubId,
                                    const std::optional<std::string>& availableState,
                                    const std::optional<std::string>& availableOn, EpisodesSuccess success,
                                    Failure failure);
    void syndicationScheduleWithBrand(const std::optional<std::string>& brand,
                                      const std::optional<std::string>& partnerPubId, std::optional<ns::Date> dateFrom,
                                      std::optional<ns::Date> dateTo, int timezone, EpisodesSuccess success,
                                      Failure failure);
    bool parseSyndicationResponse(const std::optional<ns::Data>& body);
    ns::Ref<VPEpisode> xmlNodeToVideo(const VPSimpleXML& xml, VPXMLNode node) const;

  protected:
    ns::Error serviceError(std::string_view reason) const override;
    bool parseBody(const std::optional<ns::Data>& body) override { return parseSyndicationResponse(body); }
    std::pair<std::string, std::string> cancelledTexts() const override {
        return {"syndication service request cancelled", "syndication service request cancelled"};
    }

  private:
    void send(const std::optional<std::string>& brand, const std::optional<std::string>& partnerPubId);
};
