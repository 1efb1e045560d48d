#pragma once

#include <functional>
#include <optional>
#include <string>

#include "sdk/VPSimpleXML.h"
#include "sdk/model/VPGeo.h"
#include "sdk/services/VPOrvelVexloService.h"

// The geolocation service: a form POST whose answer is the viewer's area, stations and the server's
// clock. Parsing it also sets the process's default time zone to the server's offset.
class VPGeoService : public VPOrvelVexloService {
  public:
    using GeoSuccess = std::function<void(const ns::Ref<VPGeo>& geo)>;

    void getGeoWithBrand(const std::optional<std::string>& brand, const std::optional<std::string>& device,
                         const std::optional<std::string>& type, const std::optional<std::string>& latitude,
                         const std::optional<std::string>& longitude, const std::optional<std::string>& zipcode,
                         GeoSuccess success, Failure failure);
    bool parseGeoResponse(const std::optional<ns::Data>& body);
    static ns::Ref<Affiliate> xmlNodeToAffiliate(const VPSimpleXML& xml, VPXMLNode node);
    static ns::Ref<Event> xmlNodeToEvent(const VPSimpleXML& xml, VPXMLNode node);

    // "+0530" -> 19800; none for a word that is not a "±HHMM" offset.
    static std::optional<int> secondsFromOffsetWord(std::string_view word);

    void requestResponseError(const ns::Ref<VPHttpResponse>& response) override;

  protected:
    ns::Error serviceError(std::string_view reason) const override;
    bool parseBody(const std::optional<ns::Data>& body) override { return parseGeoResponse(body); }
    std::pair<std::string, std::string> cancelledTexts() const override {
        return {"Geo service request cancelled", "Geo service request cancelled"};
    }
    bool usesCache() const override { return false; }
};
