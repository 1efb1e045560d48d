#pragma once

#include "sdk/playback/VPEntitlementService2012.h"

// The entitlement form in use: every field present, empty when the argument is.
class VPEntitlementService2015 : public VPEntitlementService2012 {
  public:
    using VPEntitlementService2012::getEntitlementWithBrand;
    void getEntitlementWithBrand(const Text& brand, const Text& device, const Text& video, const Text& videoType,
                                 const Text& affiliate, const Text& city, const Text& latitude, const Text& longitude,
                                 const Text& zipCode, const ns::Ref<VPAuthToken>& authToken, const Text& quality,
                                 const Text& adId, const Text& adTracking, const Text& mvpd, EntitlementSuccess success,
                                 Failure failure);

  protected:
    // Builds and sends the 2015 form; `success` receives whatever the answer step makes.
    void sendForm2015(Success success, Failure failure, const Text& brand, const Text& device, const Text& video,
                      const Text& videoType, const Text& affiliate, const Text& city, const Text& latitude,
                      const Text& longitude, const Text& zipCode, const ns::Ref<VPAuthToken>& authToken,
                      const Text& quality, const Text& adId, const Text& adTracking, const Text& mvpd);
};
