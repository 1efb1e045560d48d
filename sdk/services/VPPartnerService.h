/*
 * Declares the partner service, in which one object runs the configuration, video list or schedule
 * request. Each request is started by its own entry method and told apart by the URL that method
 * built. The three URL fields serve callers as a record and also serve kindOfCurrentRequest as its
 * key, so each entry method must set its field before sending. Errors come from the family of the
 * current kind, and the delegate overrides drop replies whose URL matches none of the fields.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "foundation/Date.h"
#include "sdk/VPSimpleXML.h"
#include "sdk/model/VPEpisode.h"
#include "sdk/services/VPOrvelVexloService.h"

// The network's partner web services for a syndication partner; every request carries the
// partner's API key in "ak". The partner configuration takes the place of the remote one.
class VPPartnerService : public VPOrvelVexloService {
  public:
    using ConfigSuccess = std::function<void(const ns::Dictionary& config)>;

    // Fails without sending when the brand, partner id or key is missing; success receives the
    // parsed configuration dictionary.
    void partnerConfigWithBrand(const std::optional<std::string>& brand, const std::optional<std::string>& partnerPubId,
                                const std::optional<std::string>& apiKey, ConfigSuccess success, Failure failure);
    bool parsePartnerConfigResponse(const std::optional<ns::Data>& body);

    // The partner's video list and schedule (VPPartnerServiceVideos.cpp).
    using EpisodesSuccess = std::function<void(const std::vector<ns::Ref<VPEpisode>>& episodes)>;
    // Either date may be absent; an absent date is sent as "-1".
    void partnerVideosWithBrand(const std::optional<std::string>& brand, const std::optional<std::string>& partnerPubId,
                                std::optional<ns::Date> availableStart, std::optional<ns::Date> availableOn,
                                const std::optional<std::string>& apiKey, EpisodesSuccess success, Failure failure);
    // timezone is sent as a decimal integer, sign included.
    void partnerScheduleWithBrand(const std::optional<std::string>& brand,
                                  const std::optional<std::string>& partnerPubId, std::optional<ns::Date> dateFrom,
                                  std::optional<ns::Date> dateTo, int timezone, const std::optional<std::string>& apiKey,
                                  EpisodesSuccess success, Failure failure);
    // Parses both video and schedule replies, since they share one format.
    bool parsePartnerVideoResponse(const std::optional<ns::Data>& body);
    static ns::Ref<VPEpisode> xmlNodeToVideo(const VPSimpleXML& xml, VPXMLNode node, const ns::DateFormatter& dates);

    const std::string& configURL() const { return configURL_; }
    const std::string& videoURL() const { return videoURL_; }
    const std::string& scheduleURL() const { return scheduleURL_; }

    void requestResponseRecieved(const ns::Ref<VPHttpResponse>& response) override;
    void requestResponseError(const ns::Ref<VPHttpResponse>& response) override;
    void requestFailed(const ns::Error& error) override;
    void requestAndOpCancelled(const ns::Ref<VPHttpRequest>& request,
                               const ns::Ref<VPHttpOperation>& operation) override;

  protected:
    // None means request_ is unset or its URL matches none of the recorded ones.
    enum class Kind { None, Config, Video, Schedule };
    Kind kindOfCurrentRequest() const;
    ns::Error errorFor(Kind kind, std::string_view reason) const;
    // The checks the partner requests share; false (after the failure callback) when one fails.
    bool checkPartnerValues(Kind kind, const std::optional<std::string>& brand,
                            const std::optional<std::string>& partnerPubId, const std::optional<std::string>& apiKey);

    // The error depends on the current URL, so a failure reported after another entry method
    // changed request_->url gets the newer request's error type.
    ns::Error serviceError(std::string_view reason) const override { return errorFor(kindOfCurrentRequest(), reason); }
    bool parseBody(const std::optional<ns::Data>& body) override;
    std::pair<std::string, std::string> cancelledTexts() const override {
        return {"partner service request cancelled", "partner service request cancelled"};
    }

    // The last URL each entry method built; each stays empty until its method gets past the value
    // checks.
    std::string configURL_;
    std::string videoURL_;
    std::string scheduleURL_;
};
