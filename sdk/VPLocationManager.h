#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/Date.h"
#include "foundation/Error.h"
#include "foundation/Object.h"
#include "sdk/model/VPGeo.h"

using VPLocationCallback =
    std::function<void(const std::optional<std::string>& latitude, const std::optional<std::string>& longitude,
                       const std::optional<std::string>& postalCode)>;
using VPGeoSuccess = std::function<void(const ns::Ref<VPGeo>& geo)>;
using VPGeoFailure = std::function<void(const ns::Error& error, const std::string& message)>;

// Supplies the device's location when the library asks for it.
class VPLocationManagerDelegate {
  public:
    virtual ~VPLocationManagerDelegate() = default;
    virtual void requestLocationWithCallback(VPLocationCallback callback) = 0;
};

// Receives a location request's outcome: the values to ask the geo service with.
class VPLocationRequestorDelegate {
  public:
    virtual ~VPLocationRequestorDelegate() = default;
    virtual void requestGeoForBrand(const std::optional<std::string>& brand, const std::optional<std::string>& device,
                                    const std::optional<std::string>& latitude,
                                    const std::optional<std::string>& longitude,
                                    const std::optional<std::string>& postalCode, VPGeoSuccess success,
                                    VPGeoFailure failure) = 0;
};

// The library's one place that knows where the viewer is: it asks the geolocation service, keeps the
// last answer (reused for 600 seconds while the area is allowed), and gives the clock adjustment and
// time-zone word of that answer.
class VPLocationManager : public ns::Object, public VPLocationRequestorDelegate {
  public:
    static constexpr double kGeoReuseSeconds = 600;

    static ns::Ref<VPLocationManager> GetLocationManager();

    void setup();
    void cleanup();
    ns::Ref<VPLocationManagerDelegate> delegate() const;
    // An absent delegate is ignored.
    void delegate(ns::Ref<VPLocationManagerDelegate> delegate);

    void currentGeoForBrand(const std::optional<std::string>& brand, const std::optional<std::string>& device,
                            VPGeoSuccess success, VPGeoFailure failure);
    void currentGeoForBrand(const std::optional<std::string>& brand, const std::optional<std::string>& device,
                            const std::optional<std::string>& latitude, const std::optional<std::string>& longitude,
                            const std::optional<std::string>& postalCode, VPGeoSuccess success, VPGeoFailure failure);
    // Asks the delegate for the location first (bounded wait), then for the geo answer.
    void currentLocationForBrand(const std::optional<std::string>& brand, const std::optional<std::string>& device,
                                 VPGeoSuccess success, VPGeoFailure failure);
    void requestGeoForBrand(const std::optional<std::string>& brand, const std::optional<std::string>& device,
                            const std::optional<std::string>& latitude, const std::optional<std::string>& longitude,
                            const std::optional<std::string>& postalCode, VPGeoSuccess success,
                            VPGeoFailure failure) override;

    double getTimeDelta() const;
    std::string getCurrentTimeZone() const;

    ns::Ref<VPGeo> currentGeo() const;
    std::optional<ns::Date> dateAtLastGeo() const;
    std::optional<std::string> currentLatitude() const;
    std::optional<std::string> currentLongitude() const;
    std::optional<std::string> currentPostalCode() const;

  private:
    mutable std::mutex mutex_;
    ns::Ref<VPLocationManagerDelegate> delegate_;
    ns::Ref<VPGeo> currentGeo_;
    std::optional<ns::Date> dateAtLastGeo_;
    std::optional<std::string> currentLatitude_, currentLongitude_, currentPostalCode_;
};

// One location request: asks the manager's delegate for the location a second after it starts and
// waits at most the configured time for it, then hands the values to its delegate.
class VPLocationRequestor : public ns::Object {
  public:
    static ns::Ref<VPLocationRequestor> create(ns::Ref<VPLocationManagerDelegate> managerDelegate,
                                               ns::Weak<VPLocationRequestorDelegate> delegate);
    void requestForBrand(const std::optional<std::string>& brand, const std::optional<std::string>& device,
                         VPGeoSuccess success, VPGeoFailure failure);

    static constexpr double kAskDelay = 1.0;

  private:
    std::mutex mutex_;
    ns::Ref<VPLocationManagerDelegate> managerDelegate_;
    ns::Weak<VPLocationRequestorDelegate> delegate_;
};
