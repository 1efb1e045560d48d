#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Date.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Timer.h"
#include "foundation/Value.h"
#include "media/Player.h"
#include "sdk/model/VPAssetInfo.h"
#include "sdk/playback/VPMetadata.h"

class VPPlayerItem;
class VPMedia;
class VPVideo;
class VPChannel;
class VPEventMedia;
class VPPreviewEventMedia;

// Notifications of the playback road.
inline constexpr const char* kPlayerNotifications = "PlayerNotifications";
inline constexpr const char* kPlayerTrackingNotifications = "PlayerTrackingNotifications";
inline constexpr const char* kPlayerWillPlay = "PlayerWillPlay";
inline constexpr const char* kPlayerItemNotifications = "PlayerItemNotifications";
inline constexpr const char* kAdEventNotifications = "adEventNotifications";
inline constexpr const char* kServerAdEventNotifications = "serverAdEventNotifications";
inline constexpr const char* kAppGoingAwayNotification = "vp_player_app_going_away_event";

// The four player delegate interfaces declare nothing: they only mark the player item as the owner
// of the reporting players it creates.
class VPVideoPlayerDelegate {
  public:
    virtual ~VPVideoPlayerDelegate() = default;
};
class VPClipPlayerDelegate {
  public:
    virtual ~VPClipPlayerDelegate() = default;
};
class VPChannelPlayerDelegate {
  public:
    virtual ~VPChannelPlayerDelegate() = default;
};
class VPEventPlayerDelegate {
  public:
    virtual ~VPEventPlayerDelegate() = default;
};

// The library's player: plays one library item at a time, watches itself and its item, keeps a
// small numeric state, and reports state changes as "PlayerNotifications" and playback actions as
// "PlayerTrackingNotifications". Everything happens on the main thread except the reading of the
// stream's timed metadata.
class VPPlayer : public av::Player {
  public:
    enum State {
        kLoading = 0,
        kReady = 1,
        kPlaying = 2,
        kPaused = 3,
        kSeeking = 4,
        kBuffering = 5,
        kMediaEnded = 6,
        kFailed = 7,
        kUndetermined = 8
    };
    static constexpr int kTrackingPingInterval = 30;
    static constexpr double kInterruptResumeTimeLimit = 240.0;

    // A player of the class for `item` (observing from the start).
    template <class T>
    static ns::Ref<T> createWithPlayerItem(const ns::Ref<VPPlayerItem>& item) {
        auto player = ns::make<T>();
        player->initWithPlayerItem(item);
        return player;
    }
    // A player without an item and without observations (an item's reporting player).
    template <class T>
    static ns::Ref<T> createReporting() {
        auto player = ns::make<T>();
        player->init();
        return player;
    }

    ~VPPlayer() override;

    virtual void initWithPlayerItem(const ns::Ref<VPPlayerItem>& item);
    void replaceCurrentItemWithPlayerItem(ns::Ref<av::PlayerItem> item) override;
    void destroy();
    void reauthorizeCurrentItem();

    void play() override;
    void pause() override;
    void playWithTracking();
    void pauseWithTracking();
    virtual void stop();
    void playAtTime(cm::Time time, bool billBoard);

    void seekToTime(cm::Time time) override;
    void seekToTimeCompletionHandler(cm::Time time, av::SeekCompletion completionHandler) override;
    void seekToTimeToleranceBeforeToleranceAfter(cm::Time time, cm::Time before, cm::Time after) override;
    void seekToTimeToleranceBeforeToleranceAfterCompletionHandler(cm::Time time, cm::Time before, cm::Time after,
                                                                  av::SeekCompletion completionHandler) override;

    int playerState() const { return playerState_; }
    void setPlayerState(int state) { playerState_ = state; }
    ns::Dictionary currentPlayerMetadata() const;
    void sendPlayerNotification(const ns::Ref<VPMetadata>& metadata);
    // The same with the media named explicitly (an error stops the player, which drops its item).
    void sendPlayerNotificationForMedia(const ns::Ref<VPMetadata>& metadata, const ns::Ref<VPMedia>& media);

    void sendTrackable(const std::string& event);
    // Adds the player's tracking values and posts; the base sends nothing.
    virtual void sendTrackableWithParameters(const std::string& event, ns::Dictionary params);
    void sendTrackingWithParameters(const std::optional<std::string>& event,
                                    const std::optional<ns::Dictionary>& params);
    static int getNextSequenceIndex();
    static void resetSequenceIndex();

    void startPingTimer();
    void stopPingTimer();
    virtual void trackVideoPing();
    bool pingTimerRunning() const { return pingTimer_ && pingTimer_->isValid(); }

    virtual cm::Time getLocalStreamTime(cm::Time time);
    virtual cm::Time getServerStreamTime(cm::Time time);
    virtual std::optional<ns::Array> getServerAdCues();
    virtual void updateAdBreaks(cm::Time time);

    std::string getPreviewThumbnailAt(long long seconds) const;
    ns::Ref<VPAssetInfo> getCurrentAssetInfo() const;
    int getCurrentSegmentNumber() const;
    double buffer() const;

    // Observation hooks.
    virtual void playerItemStatusDidChange(const ns::Dictionary& change);
    virtual void playerRateDidChange(const ns::Dictionary& change);
    virtual void playerError(const ns::Dictionary& change);
    virtual void playerTimedMetadataDidChange(const ns::Dictionary& change);
    virtual void playerItemBufferEmptied(const ns::Dictionary& change);
    virtual void playerItemBufferFull(const ns::Dictionary& change);
    virtual void playerItemBufferLikelyToKeepUp(const ns::Dictionary& change);
    virtual void playerItemDidReachEnd(const ns::Notification& notification);
    virtual void playerItemDidJumpTime(const ns::Notification& notification) {}
    virtual void receivePlayerItemNotifications(const ns::Notification& notification);
    virtual void appGoingAway(const ns::Notification& notification);
    virtual void playerPeriodicTimeObserverAction() {}
    virtual void serverPlayerPeriodicTimeObserverAction() {}
    // The stream-session id "<32-character asset>_<ray letter>_<8-digit slice>" names an asset.
    void handlePellixMetadata(const std::vector<std::string>& parts);

    virtual void observePlayer();
    virtual void observePlayerItem(const ns::Ref<VPPlayerItem>& item);
    virtual void stopObservingPlayer();
    virtual void stopObservingPlayerItem(const ns::Ref<VPPlayerItem>& item);
    virtual void cleanUp();

    // Whether this player is buffering (each player keeps its own flag).
    bool isBuffering() const { return buffering_; }

    std::optional<std::string> guid;
    ns::Ref<VPPlayerItem> mediaPlayerItem;
    bool holdPlayback = false;
    bool pingTimerStopped = false;
    std::optional<ns::Date> dateAtLastRateInterruption;
    ns::Ref<VPVideo> currentVideo;
    ns::Ref<VPChannel> currentChannel;
    ns::Ref<VPEventMedia> currentEvent;
    ns::Ref<VPPreviewEventMedia> currentPreviewEvent;
    ns::Ref<VPMetadata> currentMetadata;
    bool sendPlayNotification = true;
    // Never messaged; the owner of a reporting player.
    ns::Weak<ns::Object> delegate;

  protected:
    // The values every column ends with: "seq" to "assetUrl".
    void addCommonTrackingValues(ns::Dictionary& map, const std::optional<std::string>& affiliate,
                                 const std::optional<std::string>& assetUrl);
    // "none" for an absent or empty value.
    static std::string orNone(const std::optional<std::string>& text);
    static std::string formattedDate(const std::optional<ns::Date>& date);
    // Runs on the main queue (at once when already there).
    void onMain(std::function<void()> block) { onMainStatic(std::move(block)); }
    static void onMainStatic(std::function<void()> block);
    static ns::Dictionary errorParameters(const ns::Error& error);

    int playerState_ = kLoading;
    ns::Ref<ns::Timer> pingTimer_;
    bool buffering_ = false;

  private:
    void dispatchItemChange(const std::string& keyPath, const ns::Dictionary& change);
    void processTimedMetadata(const av::MetadataItems& items);

    std::vector<av::KeyValueObserving::Token> playerTokens_;
    std::vector<av::KeyValueObserving::Token> itemTokens_;
    ns::Weak<VPPlayerItem> observedItem_;
    ns::Ref<av::TimeObserver> playerPeriodicTimeObserver_;
    bool observingPlayer_ = false;
    // This player is a playback session of its own (not an item's reporting player).
    bool countsSession_ = false;
};
