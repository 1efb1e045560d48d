#pragma once

#include <vector>

#include "sdk/playback/VPChannelPlayer.h"

class VPEventPlayerItem;

// The player of live events and their previews. It behaves as the live-channel player, and also
// hands a pre-roll to its item before the first play, announces play with "PlayerWillPlay" (unless
// switched off for preview players) and describes the event in its tracking values.
//
// It is not a channel player for callers: the factory tells the two apart by class.
class VPEventPlayer : public VPPlayer {
  public:
    void initWithPlayerItem(const ns::Ref<VPPlayerItem>& item) override;
    void replaceCurrentItemWithPlayerItem(ns::Ref<av::PlayerItem> item) override;
    void observePlayerItem(const ns::Ref<VPPlayerItem>& item) override;
    void stopObservingPlayerItem(const ns::Ref<VPPlayerItem>& item) override;

    void play() override;
    void pause() override;
    void stop() override { pauseWithTracking(); }
    void nativePlay() { av::Player::play(); }
    void nativePause() { av::Player::pause(); }
    void playerItemDidReachEnd(const ns::Notification& notification) override;
    void receivePlayerItemNotifications(const ns::Notification& notification) override;
    void sendTrackableWithParameters(const std::string& event, ns::Dictionary params) override;
    void cleanUp() override;

    // An item's reporting player reports for the item's media, whatever its kind.
    void setReportedMedia(const ns::Ref<VPMedia>& media) { reportedMedia_ = media; }

    // The manager's list of the event items the factory made, in creation order.
    static std::vector<ns::Ref<VPEventPlayerItem>> managerEventItems();
    static void addManagerEventItem(const ns::Ref<VPEventPlayerItem>& item);
    static void resetManagerEventItemsForTesting();

    std::optional<ns::Date> dateAtLastAuthorization;

  private:
    void startItemAuthTimer();

    ns::Ref<VPMedia> reportedMedia_;
    // The items this player has played: its clean-up cleans and forgets only these.
    std::vector<ns::Weak<VPEventPlayerItem>> ownItems_;
    av::KeyValueObserving::Token authToken_ = 0;
    ns::Weak<VPEventPlayerItem> authObservedItem_;
};
