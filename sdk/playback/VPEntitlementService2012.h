#pragma once

#include <functional>
#include <optional>
#include <string>

#include "sdk/model/VPEntitlement.h"
#include "sdk/playback/VPAuthToken.h"
#include "sdk/services/VPOrvelVexloService.h"

class VPSimpleXML;

// The entitlement web service: a form POST whose XML answer says whether the viewer may play and
// carries the stream-session token. This class holds the answer handling and the older form.
class VPEntitlementService2012 : public VPOrvelVexloService {
  public:
    using Text = std::optional<std::string>;
    using EntitlementSuccess = std::function<void(const ns::Ref<VPEntitlement>& entitlement)>;

    void getEntitlementWithBrand(const Text& brand, const Text& device, const Text& video, const Text& videoType,
                                 const ns::Ref<VPAuthToken>& authToken, const Text& affiliate, const Text& adId,
                                 const Text& adTracking, const Text& mvpd, EntitlementSuccess success, Failure failure);

    // Reads an answer and ends in one callback; subclasses read other answers.
    virtual bool parseEntitlementResponse(const std::optional<ns::Data>& body);

    // The "errors" element of an answer: code -> message; the shared text of every code.
    static ns::Dictionary readErrorCodes(const VPSimpleXML& xml);

  protected:
    ns::Error serviceError(std::string_view reason) const override;
    bool parseBody(const std::optional<ns::Data>& body) override { return parseEntitlementResponse(body); }
    std::pair<std::string, std::string> cancelledTexts() const override {
        return {"Entilement service request cancelled", "Entilement service request cancelled"};
    }
    bool usesCache() const override { return false; }

    // The form's first entries: the token's parameters (all of them, values unchanged).
    void startForm(const ns::Ref<VPAuthToken>& authToken);
    void setField(const char* key, const Text& value);
    // "tracking" and "adid" from the arguments or the device; `minusOneIsEmpty` sends "-1" as "".
    void setTrackingFields(const Text& adTracking, const Text& adId, bool minusOneIsEmpty);
    void send(const char* logName);
};
