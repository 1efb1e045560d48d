#pragma once

#include "sdk/playback/VPPlayManifest2016.h"

// The play manifest's JSON form, handed back as text (the application gives it to a cast receiver).
class VPPlayManifestRaw : public VPPlayManifest2016 {
  public:
    using TextSuccess = std::function<void(const std::optional<std::string>& manifest)>;

    void getPlayManifestRawWithBrand(const Text& brand, const Text& device, const Text& video, const Text& videoType,
                                     const ns::Ref<VPAuthToken>& authToken, const Text& affiliate, const Text& adId,
                                     const Text& adTracking, const Text& mvpd, const Text& zipcode,
                                     const Text& latitude, const Text& longitude, const Text& quality,
                                     TextSuccess success, Failure failure);

    bool parseEntitlementResponse(const std::optional<ns::Data>& body) override;
};
