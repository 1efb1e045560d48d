/*
 * Locates the viewer through the geolocation service and keeps the latest answer on the shared
 * manager. currentGeoForBrand either returns the cached VPGeo while its expiry lies ahead, or asks
 * a new VPGeoService and stores the stamped reply under mutex_. currentLocationForBrand goes
 * through a VPLocationRequestor instead. A second after it starts, the requestor asks the
 * application's VPLocationManagerDelegate for coordinates, while a low-priority queue waits up to
 * the configured timeout. The values gathered then go to the manager's requestGeoForBrand, which
 * records them and calls currentGeoForBrand. The success and failure callbacks are called with no
 * manager lock held.
 */
#include "sdk/VPLocationManager.h"

#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/RunLoop.h"
#include "sdk/VPHelpers.h"
#include "sdk/VPOrvelVexloError.h"
#include "sdk/VPSettings.h"
#include "sdk/services/VPGeoService.h"

namespace {

// Picks the first argument that VPIsEmpty does not reject; when both are rejected the result is an
// empty string, never an absent value, so callers always pass a present string on to the service.
std::optional<std::string> firstNonEmpty(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!VPIsEmpty(a)) return a;
    if (!VPIsEmpty(b)) return b;
    return std::string();
}

}  // namespace

// A function-local static, so every caller gets the same manager and its creation happens once
// even under concurrent first calls.
ns::Ref<VPLocationManager> VPLocationManager::GetLocationManager() {
    static ns::Ref<VPLocationManager> instance = ns::make<VPLocationManager>();
    return instance;
}

// Sets the coordinates to present but empty strings and leaves the cached geo and delegate as they
// are.
void VPLocationManager::setup() {
    std::lock_guard lock(mutex_);
    currentLatitude_ = currentLongitude_ = currentPostalCode_ = std::string();
}

// Unlike setup, this makes the coordinates absent and also drops the delegate and the cached geo,
// so the next lookup must ask the service.
void VPLocationManager::cleanup() {
    std::lock_guard lock(mutex_);
    currentLatitude_ = currentLongitude_ = currentPostalCode_ = std::nullopt;
    delegate_ = nullptr;
    currentGeo_ = nullptr;
    dateAtLastGeo_.reset();
}

ns::Ref<VPLocationManagerDelegate> VPLocationManager::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_;
}

// A null argument returns before locking, so the delegate can only be cleared by cleanup.
void VPLocationManager::delegate(ns::Ref<VPLocationManagerDelegate> delegate) {
    if (!delegate) return;
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

ns::Ref<VPGeo> VPLocationManager::currentGeo() const {
    std::lock_guard lock(mutex_);
    return currentGeo_;
}
std::optional<ns::Date> VPLocationManager::dateAtLastGeo() const {
    std::lock_guard lock(mutex_);
    return dateAtLastGeo_;
}
std::optional<std::string> VPLocationManager::currentLatitude() const {
    std::lock_guard lock(mutex_);
    return currentLatitude_;
}
std::optional<std::string> VPLocationManager::currentLongitude() const {
    std::lock_guard lock(mutex_);
    return currentLongitude_;
}
std::optional<std::string> VPLocationManager::currentPostalCode() const {
    std::lock_guard lock(mutex_);
    return currentPostalCode_;
}

// Zero when no geo answer has been stored yet.
double VPLocationManager::getTimeDelta() const {
    std::lock_guard lock(mutex_);
    return currentGeo_ ? double(currentGeo_->clockAdjust) : 0.0;
}

std::string VPLocationManager::getCurrentTimeZone() const {
    std::lock_guard lock(mutex_);
    return currentGeo_ ? currentGeo_->tz.value_or("") : "";
}

void VPLocationManager::currentGeoForBrand(const std::optional<std::string>& brand,
                                           const std::optional<std::string>& device, VPGeoSuccess success,
                                           VPGeoFailure failure) {
    // Empty strings make firstNonEmpty fall back to the coordinates last stored by
    // requestGeoForBrand.
    currentGeoForBrand(brand, device, std::string(), std::string(), std::string(), std::move(success),
                       std::move(failure));
}

void VPLocationManager::currentGeoForBrand(const std::optional<std::string>& brand,
                                           const std::optional<std::string>& device,
                                           const std::optional<std::string>& latitude,
                                           const std::optional<std::string>& longitude,
                                           const std::optional<std::string>& postalCode, VPGeoSuccess success,
                                           VPGeoFailure failure) {
    std::optional<std::string> lat, lon, zip;
    {
        std::unique_lock lock(mutex_);
        // Reuse needs no postal code in this call, a cached geo with status 1 and a stored expiry
        // still ahead. For example, a reply stored at time T sets the expiry to T+600, so a call
        // at T+599 reuses it and one at T+600 asks again. Latitude and longitude arguments are not
        // compared.
        if (VPIsEmpty(postalCode) && currentGeo_ && dateAtLastGeo_ && ns::Date::now() < *dateAtLastGeo_ &&
            currentGeo_->status == 1) {
            auto reused = currentGeo_;
            // Released before the callback, since std::mutex is not recursive and the callback may
            // call back into the manager.
            lock.unlock();
            if (success) success(reused);
            return;
        }
        // Read under the same lock as the reuse check, so the three values come from one
        // consistent snapshot.
        lat = firstNonEmpty(latitude, currentLatitude_);
        lon = firstNonEmpty(longitude, currentLongitude_);
        zip = firstNonEmpty(postalCode, currentPostalCode_);
    }

    VPSettings settings = VPSettings::current();
    // A new service is built for each lookup from the settings current at this moment.
    auto service =
        VPOrvelVexloService::initWithServicePath<VPGeoService>(settings.geolocationURL, settings.serviceTimeout);
    // Captured in the reply handler so the manager outlives the request.
    auto self = ns::self(this);
    service->getGeoWithBrand(
        brand, device, std::string("gt"), lat, lon, zip,
        [self, lat, lon, zip, success, failure](const ns::Ref<VPGeo>& geo) {
            // A missing geo is reported as a failure with code 5000, and nothing is cached.
            if (!geo) {
                if (failure) failure(VPOrvelVexloError::geoServiceFailed("invalid geo returned"), "geo cannot be nil");
                return;
            }
            {
                std::lock_guard lock(self->mutex_);
                // Stores an expiry rather than the fetch time, so the reuse check only compares
                // against now. This happens for every stored reply, whatever its status.
                self->dateAtLastGeo_ = ns::Date::now().addingTimeInterval(kGeoReuseSeconds);
                // The answer describes the place that was asked about.
                geo->lat = lat;
                geo->lon = lon;
                // The requested latitude and longitude always replace the geo's own, but the
                // requested postal code only fills a zip the service left empty.
                if (VPIsEmpty(geo->zip)) geo->zip = zip;
                self->currentGeo_ = geo;
            }
            if (success) success(geo);
        },
        [failure](const ns::Error& error, const std::string& message) {
            if (failure) failure(error, message);
        });
}

void VPLocationManager::currentLocationForBrand(const std::optional<std::string>& brand,
                                                const std::optional<std::string>& device, VPGeoSuccess success,
                                                VPGeoFailure failure) {
    // The requestor gets the current delegate as it is now and only a weak reference back to this
    // manager, so a requestor that outlives the manager does nothing with its result.
    auto requestor = VPLocationRequestor::create(delegate(), ns::Weak<VPLocationRequestorDelegate>(ns::self(this)));
    requestor->requestForBrand(brand, device, std::move(success), std::move(failure));
}

void VPLocationManager::requestGeoForBrand(const std::optional<std::string>& brand,
                                           const std::optional<std::string>& device,
                                           const std::optional<std::string>& latitude,
                                           const std::optional<std::string>& longitude,
                                           const std::optional<std::string>& postalCode, VPGeoSuccess success,
                                           VPGeoFailure failure) {
    {
        std::lock_guard lock(mutex_);
        // Stores the given values even when they are empty or absent, so later calls to the short
        // overload fall back to exactly these.
        currentLatitude_ = latitude;
        currentLongitude_ = longitude;
        currentPostalCode_ = postalCode;
    }
    currentGeoForBrand(brand, device, latitude, longitude, postalCode, std::move(success), std::move(failure));
}

ns::Ref<VPLocationRequestor> VPLocationRequestor::create(ns::Ref<VPLocationManagerDelegate> managerDelegate,
                                                         ns::Weak<VPLocationRequestorDelegate> delegate) {
    auto requestor = ns::make<VPLocationRequestor>();
    requestor->managerDelegate_ = std::move(managerDelegate);
    requestor->delegate_ = std::move(delegate);
    return requestor;
}

namespace {

// What the application's location callback and the waiting queue share.
struct LocationWait {
    std::mutex mutex;
    bool closed = false;
    std::string latitude, longitude, postalCode;
    ns::dispatch::Semaphore semaphore{0};
};

}  // namespace

void VPLocationRequestor::requestForBrand(const std::optional<std::string>& brand,
                                          const std::optional<std::string>& device, VPGeoSuccess success,
                                          VPGeoFailure failure) {
    // Shared by both closures below, so it stays alive for whichever of them finishes last.
    auto wait = std::make_shared<LocationWait>();
    auto self = ns::self(this);
    // The ask is made on the main queue when the request came from the main thread, otherwise on
    // the default global queue.
    ns::dispatch::QueueRef callingQueue =
        ns::RunLoop::onMainThread() ? ns::dispatch::main() : ns::dispatch::global(ns::dispatch::Priority::Default);

    ns::dispatch::after(kAskDelay, callingQueue, [self, wait] {
        ns::Ref<VPLocationManagerDelegate> managerDelegate;
        bool delegateGone;
        {
            std::lock_guard lock(self->mutex_);
            delegateGone = self->delegate_.expired();
            managerDelegate = self->managerDelegate_;
        }
        // With no one to receive the result, or no delegate to ask, the semaphore is signalled at
        // once so the wait ends early with empty values. This also covers an ask that fires after
        // the waiting side has already cleared managerDelegate_.
        if (delegateGone || !managerDelegate) {
            wait->semaphore.signal();
            return;
        }
        managerDelegate->requestLocationWithCallback([wait](const std::optional<std::string>& latitude,
                                                            const std::optional<std::string>& longitude,
                                                            const std::optional<std::string>& postalCode) {
            {
                std::lock_guard lock(wait->mutex);
                // An answer after the wait has ended changes nothing.
                if (wait->closed) return;
                // Only non-empty values overwrite, so a later call cannot blank out a value an
                // earlier call supplied.
                if (!VPIsEmpty(latitude)) wait->latitude = *latitude;
                if (!VPIsEmpty(longitude)) wait->longitude = *longitude;
                if (!VPIsEmpty(postalCode)) wait->postalCode = *postalCode;
            }
            wait->semaphore.signal();
        });
    });

    // The deadline is taken now, so the one-second ask delay counts against it. With a timeout of
    // 5, a delegate asked at +1 has about 4 seconds left, and a wait that only begins at +2 lasts
    // 3.
    const double deadline = ns::Clock::now() + double(VPSettings::current().lbsRequestTimeout);
    ns::dispatch::async(
        ns::dispatch::global(ns::dispatch::Priority::Low), [self, wait, deadline, brand, device, success, failure] {
            // The wait is measured from the start of the lookup, not from when this queue got to it.
            wait->semaphore.wait(std::max(0.0, deadline - ns::Clock::now()));
            std::string latitude, longitude, postalCode;
            {
                std::lock_guard lock(wait->mutex);
                // Marked closed before copying, so any answer arriving afterwards is dropped
                // instead of changing values already handed on. Values never supplied stay empty
                // strings.
                wait->closed = true;
                latitude = wait->latitude;
                longitude = wait->longitude;
                postalCode = wait->postalCode;
            }
            ns::Ref<VPLocationRequestorDelegate> delegate;
            {
                std::lock_guard lock(self->mutex_);
                // Both references are cleared here, so the requestor lets go of the manager and
                // its delegate once the request ends.
                delegate = self->delegate_.lock();
                self->delegate_.reset();
                self->managerDelegate_ = nullptr;
            }
            // If the manager is gone, neither success nor failure is ever called.
            if (delegate)
                delegate->requestGeoForBrand(brand, device, latitude, longitude, postalCode, success, failure);
        });
}
