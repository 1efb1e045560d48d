#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Object.h"
#include "foundation/Value.h"
#include "media/Time.h"
#include "sdk/VPConfiguration.h"
#include "sdk/VPSDKManagerDelegate.h"

class VPPlayer;
class VPEventPlayerItem;
class VPAuthToken;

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

    // --- Player factory (sdk/playback/VPSDKManager+Players.cpp) ---
    // Every request answers once, on the main queue, with the transaction id it returned.
    using Text = std::optional<std::string>;
    using PlayerSuccess = std::function<void(const ns::Ref<VPPlayer>& player)>;
    using PlayerFailure =
        std::function<void(const std::string& transactionId, const ns::Error& error, const std::string& message)>;
    std::string playerForNetworkForVideoForAdIdForAdTrackingForAffiliateForMVPDForSection(
        const ns::Ref<VPPlayer>& player, const Text& network, const Text& video, const Text& adId,
        const Text& adTracking, const Text& affiliate, const Text& mvpd, const Text& section, PlayerSuccess success,
        PlayerFailure failure);
    std::string playerForNetworkForVideoForAdIdForAdTrackingForAdModeForAffiliateForMVPDForSection(
        const ns::Ref<VPPlayer>& player, const Text& network, const Text& video, const Text& adId,
        const Text& adTracking, int adMode, const Text& affiliate, const Text& mvpd, const Text& section,
        PlayerSuccess success, PlayerFailure failure);
    std::string eventPlayer(const ns::Ref<VPPlayer>& player, const Text& network, const Text& video, const Text& adId,
                            const Text& adTracking, const Text& affiliate, const Text& mvpd, bool isSponsored,
                            const Text& zipcode, PlayerSuccess success, PlayerFailure failure);
    std::string previewEventPlayer(const ns::Ref<VPPlayer>& player, const Text& network, const Text& video,
                                   const Text& affiliate, bool isSponsored, const Text& zipcode, PlayerSuccess success,
                                   PlayerFailure failure);
    std::string playerForLiveStreamForAdIdForAdTrackingForAffiliateForMVPD(
        const ns::Ref<VPPlayer>& player, const Text& network, const Text& adId, const Text& adTracking,
        const Text& affiliate, const Text& mvpd, PlayerSuccess success, PlayerFailure failure);
    std::string playerForLiveStreamForAdIdForAdTrackingForAdModeForAffiliateForMVPD(
        const ns::Ref<VPPlayer>& player, const Text& network, const Text& adId, const Text& adTracking, int adMode,
        const Text& affiliate, const Text& mvpd, PlayerSuccess success, PlayerFailure failure);
    std::string playerForNetworkForClip(const ns::Ref<VPPlayer>& player, const Text& network, const Text& clip,
                                        PlayerSuccess success, PlayerFailure failure);
    // A media rebuilt from its JSON form; answers through the handlers and returns "".
    std::string playerForVideoString(const ns::Ref<VPPlayer>& player, const std::string& text, PlayerSuccess success,
                                     PlayerFailure failure);
    // Starts an on-demand player with tracking; the time is not used, and other players are left alone.
    void playerPlayAtTime(const ns::Ref<VPPlayer>& player, cm::Time time);
    std::string playerForMedia(const ns::Ref<VPPlayer>& player, const ns::Ref<VPMedia>& media, PlayerSuccess success,
                               PlayerFailure failure);
    void preparePlayer(const ns::Ref<VPPlayer>& player, const ns::Ref<VPMedia>& media, const std::string& transactionID,
                       PlayerSuccess success, PlayerFailure failure);
    // A fresh lookup of the media, blocking a background thread (never the main one).
    ns::Ref<VPMedia> getMediaInfo(const ns::Ref<VPMedia>& media);
    void cleanPlayer(const ns::Ref<ns::Object>& player);
    void mediaWithAuthToken(const ns::Ref<VPMedia>&, const ns::Ref<VPAuthToken>&) {}
    // The event player items the factory made for new event players, in creation order.
    std::vector<ns::Ref<VPEventPlayerItem>> eventPlayers() const;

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
