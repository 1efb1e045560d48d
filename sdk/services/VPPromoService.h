/*
 * Declares the promo service. Its request takes brand, device, video, playlist and access level,
 * and its XML reply becomes one VPPromo, with promo-specific error and cancel texts.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "sdk/VPSimpleXML.h"
#include "sdk/model/VPPromo.h"
#include "sdk/services/VPOrvelVexloService.h"

// The end card of a video and the tune-in entry.
class VPPromoService : public VPOrvelVexloService {
  public:
    using PromoSuccess = std::function<void(const ns::Ref<VPPromo>& promo)>;
    using Text = std::optional<std::string>;

    void promoWithBrand(const Text& brand, const Text& device, const Text& videoID, const Text& playlistID,
                        const Text& accessLevel, PromoSuccess success, Failure failure);
    bool parsePromoResponse(const std::optional<ns::Data>& body);
    ns::Ref<VPPromo> xmlNodeToPromo(const VPSimpleXML& xml, VPXMLNode node) const;

  protected:
    ns::Error serviceError(std::string_view reason) const override;
    // Every response body the base service hands over is parsed as a promo reply, and that result
    // is returned unchanged.
    bool parseBody(const std::optional<ns::Data>& body) override { return parsePromoResponse(body); }
    std::pair<std::string, std::string> cancelledTexts() const override {
        return {"promo service request cancelled", "promo service request cancelled"};
    }

  private:
    void readEndCard(const VPSimpleXML& xml, VPXMLNode node, VPPromo& promo) const;
};
