/*
 * Builds and holds the process-wide manager that the application gets through getSDKManager.
 * `create` checks the arguments and then calls `initialize` on the single shared instance.
 * `initialize` stores the arguments under `mutex_` and builds the configuration without holding
 * the lock. It then hands the configuration to the process-wide settings and to the API facade,
 * and subscribes to "PlayerNotifications". `cleanUp` undoes these steps, and the authorisation
 * callbacks pass media events on to whatever delegate is set at that moment.
 */
#include "sdk/VPSDKManager.h"

#include "foundation/Crypto.h"
#include "foundation/Text.h"
#include "sdk/VPAPIManager.h"
#include "sdk/VPHelpers.h"
#include "sdk/VPLocalCache.h"
#include "sdk/VPUserAgent.h"

namespace {

// The preroll flag is process-wide and atomic rather than a member, so the static setter and
// getter work before any manager exists; it starts as true.
std::atomic<bool> gPrerollEnabled{true};

// Every call works on the same shared instance, so a later call re-initialises that object with
// the newest arguments. The network argument is not checked. Any ns::Exception or std::exception
// from initialize is re-thrown as VPSDKManagerCreationException carrying the same message.
ns::Ref<VPSDKManager> create(const std::optional<std::string>& partner, const std::optional<std::string>& network,
                             const std::optional<std::string>& configVersion, int environment, int admode,
                             bool checkAdmode, ns::Ref<VPSDKManagerDelegate> delegate) {
    auto manager = VPSDKManager::sharedInstance();
    if (VPIsEmpty(partner)) throw VPSDKManagerCreationException("Partner key supplied was invalid or nil");
    if (VPIsEmpty(configVersion)) throw VPSDKManagerCreationException("Version supplied was invalid or nil");
    // Only the admode form asks for this check, so an explicit ad mode of 0 is refused while the
    // plain form's fixed 2 always passes.
    if (checkAdmode && admode == 0) throw VPSDKManagerCreationException("Admode supplied was invalid or nil");
    if (!delegate) throw VPSDKManagerCreationException("Delegate supplied is nil");
    try {
        manager->initialize(partner, network, configVersion, environment, admode, std::move(delegate));
    } catch (const ns::Exception& e) {
        throw VPSDKManagerCreationException(e.reason());
    } catch (const std::exception& e) {
        throw VPSDKManagerCreationException(e.what());
    }
    return manager;
}

}  // namespace

ns::Ref<VPSDKManager> VPSDKManager::sharedInstance() {
    // A function-local static is built once even under concurrent first calls, so every
    // getSDKManager and sharedInstance caller receives this same object.
    static ns::Ref<VPSDKManager> instance = ns::make<VPSDKManager>();
    return instance;
}

ns::Ref<VPSDKManager> VPSDKManager::getSDKManager(const std::optional<std::string>& partner,
                                                  const std::optional<std::string>& network,
                                                  const std::optional<std::string>& configVersion, int environment,
                                                  ns::Ref<VPSDKManagerDelegate> delegate) {
    return create(partner, network, configVersion, environment, 2, false, std::move(delegate));
}

ns::Ref<VPSDKManager> VPSDKManager::getSDKManager(const std::optional<std::string>& partner,
                                                  const std::optional<std::string>& network,
                                                  const std::optional<std::string>& configVersion, int environment,
                                                  int admode, ns::Ref<VPSDKManagerDelegate> delegate) {
    return create(partner, network, configVersion, environment, admode, true, std::move(delegate));
}

std::string VPSDKManager::createPlayerUUID() { return ns::uuidString(); }
void VPSDKManager::setPrerollEnabled(bool enabled) { gPrerollEnabled = enabled; }
bool VPSDKManager::getPrerollEnabled() { return gPrerollEnabled; }

// Fields are stored under the lock, but the configuration is built with the lock released, so
// getters called from other threads are not blocked while it is made.
void VPSDKManager::initialize(const std::optional<std::string>& partner, const std::optional<std::string>& network,
                              const std::optional<std::string>& configVersion, int environment, int admode,
                              ns::Ref<VPSDKManagerDelegate> delegate) {
    {
        std::lock_guard lock(mutex_);
        delegate_ = delegate;
        partnerName_ = partner;
        version_ = configVersion;
        configEnvironment_ = environment;
        admode_ = admode;
    }
    auto configuration = VPConfiguration::initURLwithPartnerName(partner, network, configVersion, environment, admode);
    {
        std::lock_guard lock(mutex_);
        // The result is stored even when it is null. After a failed initialise, getConfiguration
        // and the version getters report nothing rather than an older configuration.
        configuration_ = configuration;
    }
    if (!configuration) throw VPSDKManagerCreationException("configuration did not initialize properly");

    VPApplyConfiguration(configuration);
    auto facade = VPAPIManager::sharedInstance();
    facade->setConfiguration(configuration);
    facade->setDelegate(delegate);

    auto& center = ns::NotificationCenter::defaultCenter();
    // Removing any earlier registration first means re-initialising the singleton leaves exactly
    // one observer.
    center.removeObserver(this);
    // The closure holds only a weak reference, so the notification centre does not keep the
    // manager alive; a notification that arrives after the manager is gone is dropped.
    ns::Weak<VPSDKManager> weak = ns::self(this);
    center.addObserver(ns::self(this), "PlayerNotifications", [weak](const ns::Notification& notification) {
        if (auto manager = weak.lock()) manager->receivePlayertNotifications(notification);
    });
}

ns::Ref<VPConfiguration> VPSDKManager::getConfiguration() const {
    std::lock_guard lock(mutex_);
    return configuration_;
}

// Each version getter takes the configuration once through the locked getter and returns nothing
// when no configuration exists.
std::optional<std::string> VPSDKManager::getVersion() const {
    auto c = getConfiguration();
    return c ? c->applicationVersion() : std::nullopt;
}
std::optional<std::string> VPSDKManager::getLatestVersion() const {
    auto c = getConfiguration();
    return c ? c->applicationLatestVersion() : std::nullopt;
}
std::optional<std::string> VPSDKManager::getRequiredVersion() const {
    auto c = getConfiguration();
    return c ? c->applicationRequiredVersion() : std::nullopt;
}

// Matching ignores case: "High" becomes "high" and sets "10". An unknown word such as "ultra", an
// empty value or a missing configuration changes nothing.
void VPSDKManager::setVideoQuality(const std::optional<std::string>& quality) {
    auto configuration = getConfiguration();
    if (!configuration || VPIsEmpty(quality)) return;
    std::string q = ns::lowercase(*quality);
    const char* code = q == "low" ? "1" : q == "medium" ? "5" : q == "high" ? "10" : q == "chromecast" ? "8" : nullptr;
    if (code) configuration->setQuality(std::string(code));
}

void VPSDKManager::clearLocalCache() { VPLocalCache::getLocalCache()->flush(); }

void VPSDKManager::setUserAgent(const std::optional<std::string>& userAgent) {
    // An absent or empty value is ignored, so this cannot clear a user agent that was set before.
    if (VPIsEmpty(userAgent)) return;
    VPUserAgent::getUserAgentInstance()->setAppUserAgent(userAgent);
}

// The delegate is cleared first, so authorisation callbacks arriving during teardown find no
// target. The lock is never held while calling the notification centre or the facade. version_,
// configEnvironment_ and admode_ keep their values.
void VPSDKManager::cleanUp() {
    {
        std::lock_guard lock(mutex_);
        delegate_ = nullptr;
    }
    ns::NotificationCenter::defaultCenter().removeObserver(this);
    {
        std::lock_guard lock(mutex_);
        partnerName_.reset();
    }
    VPAPIManager::sharedInstance()->cleanup();
    std::lock_guard lock(mutex_);
    configuration_ = nullptr;
}

VPSDKManager::~VPSDKManager() { ns::NotificationCenter::defaultCenter().removeObserver(this); }

// A copy of the reference is returned under the lock, so the caller can use it after the lock is
// released.
ns::Ref<VPSDKManagerDelegate> VPSDKManager::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_;
}
std::optional<std::string> VPSDKManager::partnerName() const {
    std::lock_guard lock(mutex_);
    return partnerName_;
}
std::optional<std::string> VPSDKManager::version() const {
    std::lock_guard lock(mutex_);
    return version_;
}
int VPSDKManager::configEnvironment() const {
    std::lock_guard lock(mutex_);
    return configEnvironment_;
}
int VPSDKManager::admode() const {
    std::lock_guard lock(mutex_);
    return admode_;
}

// The delegate is fetched under the lock and called after the lock is released, so a delegate that
// calls back into the manager's getters does not deadlock on the non-recursive mutex. Null media
// is dropped without a call.
void VPSDKManager::onAuthorizationSuccess(const ns::Ref<VPMedia>& media) {
    if (!media) return;
    if (auto target = delegate()) target->didReceiveAuthorizationSucceededForMedia(media);
}

void VPSDKManager::onAuthorizationFailure(const ns::Ref<VPMedia>& media, const std::string& message) {
    if (!media) return;
    if (auto target = delegate()) target->didReceiveAuthorizationFailureForMedia(media, message);
}

void VPSDKManager::onAuthorizationTokenRequest(const ns::Ref<VPMedia>& media) {
    if (!media) return;
    if (auto target = delegate()) target->didRequestTokenForMedia(media);
}
