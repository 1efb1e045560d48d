#pragma once

#include <functional>
#include <optional>
#include <string>

#include "sdk/VPSimpleXML.h"
#include "sdk/model/VPAdList.h"
#include "sdk/services/VPOrvelVexloService.h"

// The ads web service: a form POST whose XML answer lists the client-side ad breaks of a video or
// event (groups, creatives, tracking beacons) and stand-alone sponsor creatives.
class VPAdsService : public VPOrvelVexloService {
  public:
    using Text = std::optional<std::string>;
    using AdListSuccess = std::function<void(const ns::Ref<VPAdList>& adList)>;

    void adsWithBrand(const Text& brand, const Text& device, const Text& videoID, const Text& key, const Text& adId,
                      const Text& adTracking, const Text& affiliate, const Text& mvpd, const Text& clipChannel,
                      const Text& type, const Text& show, const Text& event, const Text& quality, const Text& section,
                      AdListSuccess success, Failure failure);

    // The answer is stored in the response cache (never read back here), then read.
    void requestResponseRecieved(const ns::Ref<VPHttpResponse>& response) override;
    bool parseAdsResponse(const std::optional<ns::Data>& body);
    static ns::Ref<VPAdList> xmlNodeToAdList(const VPSimpleXML& xml, VPXMLNode node);

  protected:
    ns::Error serviceError(std::string_view reason) const override;
    bool parseBody(const std::optional<ns::Data>& body) override { return parseAdsResponse(body); }
    std::pair<std::string, std::string> cancelledTexts() const override {
        return {"ads service request cancelled", "ads service request cancelled"};
    }
    bool usesCache() const override { return false; }
};
