#pragma once

#include <functional>
#include <memory>
#include <string>

// The process-wide settings that code without the configuration reads: device code, partner id,
// time-outs and the templates of the playback, location, configuration and partner services.
// The record is swapped as a whole under a lock, so a reader always sees one creation's values.
struct VPSettings {
    std::string deviceCode = "002";
    std::string partnerPubId;
    int serviceTimeout = 10;
    int authZTimeout = 10;
    int liveStreamReauthInterval = 21600;
    int lbsRequestTimeout = 30;
    std::string configServiceURL;
    std::string partnerConfigURL;
    std::string partnerScheduleURL;
    std::string partnerVideosURL;
    std::string geolocationURL;
    std::string entitlementAuthURL;
    std::string entitlementManifestURL;
    std::string pellixAssetURL;
    std::string adsURL;

    // The values a process starts with (templates on the built-in configuration's back end).
    static VPSettings initial();
    // A consistent copy of the current record.
    static VPSettings current();
    static std::shared_ptr<const VPSettings> shared();
    static void replace(VPSettings settings);
    // Read-modify-write of the whole record under the lock.
    static void update(const std::function<void(VPSettings&)>& change);
    static void resetForTesting();
};
