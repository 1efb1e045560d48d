/*
 * Declares the show list service: a GET by brand, device and optional show id whose XML reply
 * becomes a VPShows, with its own error and cancel texts.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sdk/VPSimpleXML.h"
#include "sdk/model/VPShow.h"
#include "sdk/services/VPOrvelVexloService.h"

// The network's shows, or one show.
class VPShowlistService : public VPOrvelVexloService {
  public:
    using ShowsSuccess = std::function<void(const ns::Ref<VPShows>& shows)>;

    void showsWithBrand(const std::optional<std::string>& brand, const std::optional<std::string>& device,
                        const std::optional<std::string>& showID, ShowsSuccess success, Failure failure);
    bool parseShowListResponse(const std::optional<ns::Data>& body);
    // The "show" children of the node; empty for none.
    static std::vector<ns::Ref<VPShow>> xmlNodeToShows(const VPSimpleXML& xml, VPXMLNode node);

  protected:
    ns::Error serviceError(std::string_view reason) const override;
    // Every response body goes to parseShowListResponse, whose validity result is returned.
    bool parseBody(const std::optional<ns::Data>& body) override { return parseShowListResponse(body); }
    std::pair<std::string, std::string> cancelledTexts() const override {
        return {"showlist service request cancelled", "showlist service request cancelled"};
    }
};
