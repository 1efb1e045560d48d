/*
 * Keeps the facade's shared state (configuration, delegate and location manager) behind one mutex
 * and implements setup, teardown, brand translation and the geo and location calls.
 * setConfiguration and initWithPartnerName each fetch a location manager, store it under the lock,
 * and then set it up with a facade as its delegate outside the lock. stringParam and namedParams
 * read and build the dictionaries that every service step shares. Each geo call runs from a named
 * form, through a dictionary form that drops null results and empty callbacks, to a step that
 * checks brand, configuration and location manager before asking the location manager.
 */
#include "sdk/VPAPIManager.h"

#include "foundation/Text.h"
#include "sdk/VPOrvelVexloError.h"

// A function-local static, so the instance is built once on first call with thread-safe
// initialization. Every call returns a reference to that same object; initWithPartnerName makes
// separate instances instead.
ns::Ref<VPAPIManager> VPAPIManager::sharedInstance() {
    static ns::Ref<VPAPIManager> instance = ns::make<VPAPIManager>();
    return instance;
}

void VPAPIManager::setConfiguration(ns::Ref<VPConfiguration> configuration) {
    // Fetched before the lock is taken, and setup and delegate run after it is released. Any call
    // they make back into this object's lock-taking accessors therefore does not wait on mutex_,
    // which is not recursive.
    auto location = VPLocationManager::GetLocationManager();
    {
        // Swapped as a whole, so a call on another thread sees the old configuration or the new one.
        std::lock_guard lock(mutex_);
        configuration_ = std::move(configuration);
        locationManager_ = location;
    }
    location->setup();
    // The location manager is given this object as delegate every time, including when the
    // configuration is set to none.
    location->delegate(ns::self(this));
}

ns::Ref<VPConfiguration> VPAPIManager::configuration() const {
    std::lock_guard lock(mutex_);
    return configuration_;
}

ns::Ref<VPSDKManagerDelegate> VPAPIManager::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_;
}

void VPAPIManager::setDelegate(ns::Ref<VPSDKManagerDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

void VPAPIManager::delegate(ns::Ref<VPSDKManagerDelegate> delegate) {
    // Only a non-null delegate is stored. Clearing goes through setDelegate(nullptr), as cleanup
    // does.
    if (delegate) setDelegate(std::move(delegate));
}

ns::Ref<VPLocationManager> VPAPIManager::locationManager() const {
    std::lock_guard lock(mutex_);
    return locationManager_;
}

ns::Ref<VPAPIManager> VPAPIManager::initWithPartnerName(const std::optional<std::string>& partner,
                                                        const std::optional<std::string>& network,
                                                        const std::optional<std::string>& version, int environment,
                                                        int admode) {
    // Refused before any instance is made, so a partner that VPIsEmpty rejects leaves no
    // half-built manager behind.
    if (VPIsEmpty(partner)) throw VPAPIManagerCreationException("Partner key supplied was invalid or nil");
    auto manager = ns::make<VPAPIManager>();
    // An ns::Exception from building the configuration is re-raised as
    // VPAPIManagerCreationException with the same reason text.
    try {
        manager->setConfiguration(
            VPConfiguration::initURLwithPartnerName(partner, network, version, environment, admode));
    } catch (const ns::Exception& e) {
        throw VPAPIManagerCreationException(e.reason());
    }
    // setConfiguration above has already stored and set up a location manager. This block fetches
    // one again, stores it under the new manager's lock and registers that manager as its
    // delegate.
    auto location = VPLocationManager::GetLocationManager();
    {
        std::lock_guard lock(manager->mutex_);
        manager->locationManager_ = location;
    }
    location->setup();
    location->delegate(manager);
    return manager;
}

ns::Ref<VPConfiguration> VPAPIManager::changeCurrentConfigurationPartner(const std::optional<std::string>& partner,
                                                                         const std::optional<std::string>& network,
                                                                         const std::optional<std::string>& version,
                                                                         int environment, int admode) {
    auto current = configuration();
    // Returns the installed configuration when a network is given and matches its networkName
    // ignoring case, e.g. current "Net" and network "NET". Otherwise a new configuration is built
    // and returned without being installed; to use it, the caller passes it to setConfiguration.
    if (current && network && ns::equalsIgnoringCase(current->networkName, *network)) return current;
    return VPConfiguration::initURLwithPartnerName(partner, network, version, environment, admode);
}

std::optional<std::string> VPAPIManager::translateBrand(const std::optional<std::string>& name) const {
    if (!name) return std::nullopt;
    auto config = configuration();
    if (!config || !config->brands) return std::nullopt;
    // The name is lowercased once and matched first as a brand key, then against each entry's
    // value. A key match wins, and among value matches the first in the map's iteration order is
    // returned.
    std::string lowered = ns::lowercase(*name);
    if (config->brands->contains(lowered)) return lowered;
    for (const auto& [id, code] : *config->brands)
        if (code.stringValue() == lowered) return id;
    return std::nullopt;
}

// The location manager is taken out under the lock and cleaned up after the lock is released. The
// delegate is cleared before the configuration. The closing setConfiguration(nullptr) runs its
// full path, so a location manager is fetched, stored and set up again with this object as
// delegate.
void VPAPIManager::cleanup() {
    ns::Ref<VPLocationManager> location;
    {
        std::lock_guard lock(mutex_);
        location.swap(locationManager_);
    }
    if (location) location->cleanup();
    setDelegate(nullptr);
    setConfiguration(nullptr);
}

std::optional<std::string> VPAPIManager::stringParam(const ns::Dictionary& params, std::string_view key) {
    // Anything isNothing reports becomes nullopt. A stored string is copied out through stringPtr,
    // and any other value falls back to stringValue().
    const ns::Value& value = params[key];
    if (value.isNothing()) return std::nullopt;
    if (const std::string* s = value.stringPtr()) return *s;
    return value.stringValue();
}

ns::Dictionary VPAPIManager::namedParams(
    std::initializer_list<std::pair<const char*, std::optional<std::string>>> values) {
    ns::Dictionary params;
    // nullopt is stored as ns::Value::null(), so every listed key is present in the dictionary
    // even when its value was not given.
    for (const auto& [key, value] : values) params.set(key, value ? ns::Value(*value) : ns::Value::null());
    return params;
}

// --- Geo and location ---

void VPAPIManager::getCurrentGeoWithBrand(const std::optional<std::string>& brand,
                                          const std::optional<std::string>& device, VPGeoSuccess success,
                                          Failure failure) {
    // The short form passes empty strings, not nullopt, for latitude, longitude and postal code,
    // so those three keys hold text rather than the null marker.
    getCurrentGeoWithBrand(brand, device, std::string(), std::string(), std::string(), std::move(success),
                           std::move(failure));
}

void VPAPIManager::getCurrentGeoWithBrand(const std::optional<std::string>& brand,
                                          const std::optional<std::string>& device,
                                          const std::optional<std::string>& latitude,
                                          const std::optional<std::string>& longitude,
                                          const std::optional<std::string>& postalCode, VPGeoSuccess success,
                                          Failure failure) {
    getCurrentGeoWithParams(namedParams({{"brand", brand},
                                         {"device", device},
                                         {"latitude", latitude},
                                         {"longitude", longitude},
                                         {"postalCode", postalCode}}),
                            std::move(success), std::move(failure));
}

void VPAPIManager::getCurrentGeoWithParams(const ns::Dictionary& params, VPGeoSuccess success, Failure failure) {
    currentGeoAPIWithParams(
        params,
        [success](const ns::Ref<VPGeo>& geo) {
            // An empty success or failure callback is never invoked. A null geo from the location
            // manager never gets this far, because geoResult turns it into a failure first.
            if (geo && success) success(geo);
        },
        [failure](const ns::Error& error, const std::string& message) {
            if (failure) failure(error, message);
        });
}

namespace {

// The geo calls' own checks; the location manager they will use, or none after the failure callback.
ns::Ref<VPLocationManager> geoCallTarget(const VPAPIManager& facade, const ns::Dictionary& params,
                                         const VPAPIManager::Failure& failure) {
    // The brand is checked before the configuration, so a missing brand reports the brand message
    // even when no configuration is installed.
    if (VPIsEmpty(VPAPIManager::stringParam(params, "brand"))) {
        failure(VPOrvelVexloError::geoAPICreationFailed("brand parameter was nil or invalid"),
                "valid brand id is required");
        return nullptr;
    }
    // Without a configuration there is no location manager to ask; say so rather than fall silent.
    auto location = facade.locationManager();
    if (!facade.configuration() || !location) {
        failure(VPOrvelVexloError::geoAPICreationFailed("service could not be initialized"),
                "geo service could not derive proper path");
        return nullptr;
    }
    return location;
}

// Invokes success and failure unconditionally, so callers of the API-step forms must pass
// non-empty callbacks; an empty std::function throws std::bad_function_call when called.
VPGeoSuccess geoResult(VPGeoSuccess success, VPAPIManager::Failure failure) {
    return [success, failure](const ns::Ref<VPGeo>& geo) {
        if (geo)
            success(geo);
        else
            failure(VPOrvelVexloError::geoAPICreationFailed("geo service returned nil"), "geo service returned nil");
    };
}

}  // namespace

void VPAPIManager::currentGeoAPIWithParams(const ns::Dictionary& params, VPGeoSuccess success, Failure failure) {
    auto location = geoCallTarget(*this, params, failure);
    if (!location) return;
    // Errors from the location manager reach the caller's failure as they are, not re-made with a
    // factory as in the service steps. Only a null result is turned into geoAPICreationFailed, by
    // geoResult.
    location->currentGeoForBrand(stringParam(params, "brand"), stringParam(params, "device"),
                                 stringParam(params, "latitude"), stringParam(params, "longitude"),
                                 stringParam(params, "postalCode"), geoResult(success, failure), failure);
}

void VPAPIManager::getCurrentLocationWithBrand(const std::optional<std::string>& brand,
                                               const std::optional<std::string>& device, VPGeoSuccess success,
                                               Failure failure) {
    getCurrentLocationWithParams(namedParams({{"brand", brand}, {"device", device}}), std::move(success),
                                 std::move(failure));
}

void VPAPIManager::getCurrentLocationWithParams(const ns::Dictionary& params, VPGeoSuccess success, Failure failure) {
    currentLocationAPIWithParams(
        params,
        [success](const ns::Ref<VPGeo>& geo) {
            if (geo && success) success(geo);
        },
        [failure](const ns::Error& error, const std::string& message) {
            if (failure) failure(error, message);
        });
}

void VPAPIManager::currentLocationAPIWithParams(const ns::Dictionary& params, VPGeoSuccess success, Failure failure) {
    auto location = geoCallTarget(*this, params, failure);
    if (!location) return;
    // Latitude, longitude and postal code are not read here; this call sends only brand and
    // device.
    location->currentLocationForBrand(stringParam(params, "brand"), stringParam(params, "device"),
                                      geoResult(success, failure), failure);
}

void VPAPIManager::requestLocationWithCallback(VPLocationCallback callback) {
    // Without a delegate the callback is dropped and never invoked, so the location manager gets
    // no answer.
    if (auto target = delegate()) target->didRequestLocationWithCallback(std::move(callback));
}
