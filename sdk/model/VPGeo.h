#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Object.h"

// A station's live-event refresh record.
struct Event : ns::Object {
    std::optional<std::string> url;
    int refreshInterval = 0;
    std::optional<std::string> refreshUnit;
};

// One local station of a geo answer.
struct Affiliate : ns::Object {
    std::optional<std::string> affiliateID;
    std::optional<std::string> name;
    std::optional<std::string> dma;
    std::optional<std::string> logoURL;
    std::optional<std::string> watermarkURL;
    std::optional<std::string> adsURL;
    int rank = 0;
    ns::Ref<Event> event;
};

// The geolocation answer: whether playback is allowed where the viewer is, the local stations,
// what the server saw of the viewer, and the server's clock.
class VPGeo : public ns::Object {
  public:
    std::vector<ns::Ref<Affiliate>> affiliates;
    std::atomic<int> status{0};
    bool allowed = false;
    std::optional<std::string> bandwidth, city, state, country, ip, proxy;
    std::optional<std::string> zip;
    std::optional<std::string> userAgent;
    std::optional<std::string> xff;
    std::optional<std::string> swid;
    std::optional<std::string> datetime;
    std::optional<std::string> tz;
    float clockAdjust = 0;
    std::optional<std::string> lat, lon;
    ns::Ref<Event> event;
    int errorCode = 0;
    std::optional<std::string> errorMessage;

    // The current station, chosen by the select operations.
    const ns::Ref<Affiliate>& affiliate() const { return affiliate_; }
    bool selectAffiliateWithID(const std::optional<std::string>& affiliateID);
    bool selectAffiliateWithIndex(long index);

  private:
    ns::Ref<Affiliate> affiliate_;
};
