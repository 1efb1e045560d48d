#pragma once

#include "sdk/playback/VPPlayer.h"

class VPLivePlayerItem;

// The live-channel player: pause ends the programme (live streams cannot pause), playback is
// held while the item's re-authorisation has failed and a held play re-authorises, the item's
// authorisation results are relayed, and a live re-authorisation swaps in a fresh item.
class VPChannelPlayer : public VPPlayer {
  public:
    static constexpr double kReauthorizeHoldSeconds = 3.0;

    void initWithPlayerItem(const ns::Ref<VPPlayerItem>& item) override;
    void replaceCurrentItemWithPlayerItem(ns::Ref<av::PlayerItem> item) override;
    void observePlayerItem(const ns::Ref<VPPlayerItem>& item) override;
    void stopObservingPlayerItem(const ns::Ref<VPPlayerItem>& item) override;

    void play() override;
    void pause() override;
    void stop() override { pauseWithTracking(); }
    void playerItemDidReachEnd(const ns::Notification& notification) override;
    void receivePlayerItemNotifications(const ns::Notification& notification) override;
    void sendTrackableWithParameters(const std::string& event, ns::Dictionary params) override;
    void cleanUp() override;

    std::optional<ns::Date> dateAtLastAuthorization;

  private:
    void startItemAuthTimer();

    av::KeyValueObserving::Token authToken_ = 0;
    ns::Weak<VPLivePlayerItem> authObservedItem_;
};
