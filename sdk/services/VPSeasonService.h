/*
 * Declares the season service: one GET per show whose XML reply becomes a VPSeasons, with
 * season-specific error and cancel texts. xmlNodeToSeason is static and reads one season node.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "sdk/VPSimpleXML.h"
#include "sdk/model/VPShow.h"
#include "sdk/services/VPOrvelVexloService.h"

// The seasons of a show with their episode counts by access level.
class VPSeasonService : public VPOrvelVexloService {
  public:
    using SeasonsSuccess = std::function<void(const ns::Ref<VPSeasons>& seasons)>;

    void seasonsWithBrand(const std::optional<std::string>& brand, const std::optional<std::string>& device,
                          const std::optional<std::string>& show, SeasonsSuccess success, Failure failure);
    bool parseSeasonsResponse(const std::optional<ns::Data>& body);
    static ns::Ref<VPSeason> xmlNodeToSeason(const VPSimpleXML& xml, VPXMLNode node);

  protected:
    ns::Error serviceError(std::string_view reason) const override;
    // Routes each response body to parseSeasonsResponse and returns its validity result.
    bool parseBody(const std::optional<ns::Data>& body) override { return parseSeasonsResponse(body); }
    std::pair<std::string, std::string> cancelledTexts() const override {
        // The two cancel texts differ: "season" in the first, "seasons" in the second.
        return {"season service request cancelled", "seasons service request cancelled"};
    }
};
