/*
 * Declares the service that fetches a station's live channels: channelsWithBrand keeps the
 * affiliate in affiliate_, and the parseBody hook later passes it with the reply body to
 * parseChannelResponse.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sdk/VPSimpleXML.h"
#include "sdk/model/VPLiveChannel.h"
#include "sdk/services/VPOrvelVexloService.h"

// The live channels a local station offers.
class VPChannelService : public VPOrvelVexloService {
  public:
    using ChannelsSuccess = std::function<void(const std::vector<ns::Ref<VPLiveChannel>>& channels)>;

    void channelsWithBrand(const std::optional<std::string>& brand, const std::optional<std::string>& device,
                           const std::optional<std::string>& affiliate, ChannelsSuccess success, Failure failure);
    bool parseChannelResponse(const std::optional<ns::Data>& body, const std::optional<std::string>& affiliate);
    // The affiliate has no effect on the record.
    ns::Ref<VPLiveChannel> xmlNodeToVideo(const VPSimpleXML& xml, VPXMLNode node,
                                          const std::optional<std::string>& affiliate) const;

    // The status is not reported: "channel service request failed".
    void requestResponseError(const ns::Ref<VPHttpResponse>& response) override;

  protected:
    ns::Error serviceError(std::string_view reason) const override;
    bool parseBody(const std::optional<ns::Data>& body) override { return parseChannelResponse(body, affiliate_); }
    // The short and the long cancellation texts are the same.
    std::pair<std::string, std::string> cancelledTexts() const override {
        return {"channel service request cancelled", "channel service request cancelled"};
    }

  private:
    // Set by each channelsWithBrand call and read when its reply is parsed; a newer call replaces
    // it.
    std::optional<std::string> affiliate_;
};
