/*
 * Keeps one immutable settings record behind a shared pointer guarded by a single mutex. Readers
 * take the pointer or a copy of the record. Writers build a new record and swap the pointer, so a
 * record already handed out never changes underneath its reader.
 */
#include "sdk/VPSettings.h"

#include <mutex>

#include "sdk/VPBuiltInConfiguration.h"

namespace {

std::mutex& settingsMutex() {
    static std::mutex m;
    return m;
}

// A function-local static is built on first use, which avoids depending on static initialisation
// order; the first access fills it from initial().
std::shared_ptr<const VPSettings>& settingsSlot() {
    static std::shared_ptr<const VPSettings> slot = std::make_shared<const VPSettings>(VPSettings::initial());
    return slot;
}

}  // namespace

VPSettings VPSettings::initial() {
    const std::string base = VPBuiltInConfiguration::baseURL();
    VPSettings s;
    // Percent-delimited tokens stay in the text, and nothing here substitutes them.
    // entitlementManifestURL is left empty.
    s.configServiceURL = base + "/vp2/ws/s/config/%VERSION%/%BRAND%/%DEVICE%/?v1";
    s.partnerConfigURL = base + "/vp2/orvel/v4/config/%BRAND%/%DEVICE%";
    s.partnerScheduleURL = base + "/vp2/orvel/v2/schedule/%BRAND%/%DEVICE%/%DATEFROM%/%DATETO%/%TZONE%/?ak=%APIKEY%";
    s.partnerVideosURL = base + "/vp2/orvel/v2/videos/%BRAND%/%DEVICE%/%AVAILABLESTART%/%AVAILABLEON%/?ak=%APIKEY%";
    s.geolocationURL = base + "/vp2/ws/utils/2015/geo/video/geolocation";
    s.entitlementAuthURL = VPBuiltInConfiguration::secureBaseURL() + "/vp2/ws-secure/entitlement/2016/authorize";
    s.pellixAssetURL = base + "/player/assetinfo/%@.json";
    s.adsURL = base + "/vp2/ws/ads/2014/lf";
    return s;
}

std::shared_ptr<const VPSettings> VPSettings::shared() {
    std::lock_guard lock(settingsMutex());
    return settingsSlot();
}

VPSettings VPSettings::current() { return *shared(); }

void VPSettings::replace(VPSettings settings) {
    // The new record is allocated before the lock is taken, so the lock covers only the swap.
    auto next = std::make_shared<const VPSettings>(std::move(settings));
    std::lock_guard lock(settingsMutex());
    settingsSlot() = std::move(next);
}

// The change runs while the lock is held, so concurrent updates cannot overwrite each other. The
// change must not call back into VPSettings, because the mutex is not recursive.
void VPSettings::update(const std::function<void(VPSettings&)>& change) {
    std::lock_guard lock(settingsMutex());
    VPSettings copy = *settingsSlot();
    change(copy);
    settingsSlot() = std::make_shared<const VPSettings>(std::move(copy));
}

void VPSettings::resetForTesting() { replace(initial()); }
