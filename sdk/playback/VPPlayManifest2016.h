#pragma once

#include "sdk/playback/VPEntitlementService2015.h"

// The entitlement service of server-side ad mode: the answer is a play manifest with the stream
// URLs and the stitched ad breaks.
class VPPlayManifest2016 : public VPEntitlementService2015 {
  public:
    using ManifestSuccess = std::function<void(const ns::Ref<VPPlayManifest>& manifest)>;

    void getPlayManifestWithBrand(const Text& brand, const Text& device, const Text& video, const Text& videoType,
                                  const ns::Ref<VPAuthToken>& authToken, const Text& affiliate, const Text& adId,
                                  const Text& adTracking, const Text& mvpd, const Text& zipcode, const Text& latitude,
                                  const Text& longitude, const Text& quality, ManifestSuccess success, Failure failure);
    // The 2015 entitlement form, answered with a play manifest (the media's server-side road).
    using VPEntitlementService2015::getEntitlementWithBrand;
    void getEntitlementWithBrand(const Text& brand, const Text& device, const Text& video, const Text& videoType,
                                 const Text& affiliate, const Text& city, const Text& latitude, const Text& longitude,
                                 const Text& zipCode, const ns::Ref<VPAuthToken>& authToken, const Text& quality,
                                 const Text& adId, const Text& adTracking, const Text& mvpd, ManifestSuccess success,
                                 Failure failure);

    bool parseEntitlementResponse(const std::optional<ns::Data>& body) override;

  protected:
    // The play-manifest form's fields (shared with the raw form); `rawBitrate` picks the raw rule.
    void buildManifestForm(const Text& brand, const Text& device, const Text& video, const Text& videoType,
                           const ns::Ref<VPAuthToken>& authToken, const Text& affiliate, const Text& adId,
                           const Text& adTracking, const Text& mvpd, const Text& zipcode, const Text& latitude,
                           const Text& longitude, const Text& quality, bool rawBitrate);
};
