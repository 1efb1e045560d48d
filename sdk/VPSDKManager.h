#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/Error.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Object.h"
#include "foundation/Value.h"
#include "sdk/VPConfiguration.h"
#include "sdk/VPSDKManagerDelegate.h"

class VPSDKManagerCreationException : public ns::Exception {
  public:
    explicit VPSDKManagerCreationException(std::string reason)
        : ns::Exception("VPSDKManagerCreationException", std::move(reason)) {}
};

// The library's entry point: created once by the application with a partner, a network, a
// configuration version, an environment and a delegate. Creation builds the configuration (waiting
// for the remote one), fills the process-wide settings and hands the configuration to the facade.
class VPSDKManager : public ns::Object, public VPAuthDelegate {
  public:
    static ns::Ref<VPSDKManager> sharedInstance();
    static ns::Ref<VPSDKManager> getSDKManagerInstance() { return sharedInstance(); }
    // Raise VPSDKManagerCreationException; the first form uses ad mode 2.
    static ns::Ref<VPSDKManager> getSDKManager(const std::optional<std::string>& partner,
                                               const std::optional<std::string>& network,
                                               const std::optional<std::string>& configVersion, int environment,
                                               ns::Ref<VPSDKManagerDelegate> delegate);
    static ns::Ref<VPSDKManager> getSDKManager(const std::optional<std::string>& partner,
                                               const std::optional<std::string>& network,
                                               const std::optional<std::string>& configVersion, int environment,
                                               int admode, ns::Ref<VPSDKManagerDelegate> delegate);
    static std::string createPlayerUUID();
    static void setPrerollEnabled(bool enabled);
    static bool getPrerollEnabled();

    void initialize(const std::optional<std::string>& partner, const std::optional<std::string>& network,
                    const std::optional<std::string>& configVersion, int environment, int admode,
                    ns::Ref<VPSDKManagerDelegate> delegate);

    ns::Ref<VPConfiguration> getConfiguration() const;
    std::optional<std::string> getVersion() const;
    std::optional<std::string> getLatestVersion() const;
    std::optional<std::string> getRequiredVersion() const;
    void setVideoQuality(const std::optional<std::string>& quality);
    void clearLocalCache();
    void setUserAgent(const std::optional<std::string>& userAgent);
    void cleanUp();

    ns::Ref<VPSDKManagerDelegate> delegate() const;
    std::optional<std::string> partnerName() const;
    std::optional<std::string> version() const;
    int configEnvironment() const;
    int admode() const;

    // Player events arrive here as "PlayerNotifications"; the relay to the delegate belongs to the
    // playback road.
    virtual void receivePlayertNotifications(const ns::Notification& notification);

    void onAuthorizationSuccess(const ns::Ref<VPMedia>& media) override;
    void onAuthorizationFailure(const ns::Ref<VPMedia>& media, const std::string& message) override;
    void onAuthorizationTokenRequest(const ns::Ref<VPMedia>& media) override;

    VPSDKManager() = default;
    ~VPSDKManager() override;

  private:
    mutable std::mutex mutex_;
    std::optional<std::string> partnerName_;
    std::optional<std::string> version_;
    int configEnvironment_ = 0;
    int admode_ = 2;
    ns::Ref<VPConfiguration> configuration_;
    ns::Ref<VPSDKManagerDelegate> delegate_;
};
