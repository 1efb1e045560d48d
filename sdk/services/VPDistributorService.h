/*
 * Declares the provider-list service: a templated XML GET whose reply becomes one VPDistributors,
 * with failures mapped to distributor-service errors and parseBody routed to
 * parseDistributorResponse.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "sdk/VPSimpleXML.h"
#include "sdk/model/VPDistributor.h"
#include "sdk/services/VPOrvelVexloService.h"

// The television providers the viewer can sign in with, for a brand, device, tier and station.
class VPDistributorService : public VPOrvelVexloService {
  public:
    using DistributorsSuccess = std::function<void(const ns::Ref<VPDistributors>& distributors)>;
    using Text = std::optional<std::string>;

    void distributorsWithBrand(const Text& brand, const Text& device, const Text& tier, const Text& affiliate,
                               DistributorsSuccess success, Failure failure);
    bool parseDistributorResponse(const std::optional<ns::Data>& body);
    // Static, so it reads one distributor element without a service instance; the name and link
    // text come back HTML-unescaped.
    static ns::Ref<VPDistributor> xmlNodeToDistributor(const VPSimpleXML& xml, VPXMLNode node);

  protected:
    ns::Error serviceError(std::string_view reason) const override;
    bool parseBody(const std::optional<ns::Data>& body) override { return parseDistributorResponse(body); }
    std::pair<std::string, std::string> cancelledTexts() const override {
        return {"distributor service request cancelled", "distributor service request cancelled"};
    }
};
