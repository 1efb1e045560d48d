#pragma once

#include "sdk/playback/VPPlayer.h"
#include "sdk/playback/VPPlayerItem.h"

// A player for short-form clips beside the on-demand one (the factory plays clips with the
// on-demand player). Its progress is checked at every tracking ping.
class VPClipPlayer : public VPPlayer {
  public:
    void replaceCurrentItemWithPlayerItem(ns::Ref<av::PlayerItem> item) override;
    void play() override;
    void trackVideoPing() override;
    void trackClipProgress();
    void startProgressTimer() { stopProgressTimer(); }
    void stopProgressTimer();
    void sendTrackableWithParameters(const std::string& event, ns::Dictionary params) override;
    void cleanUp() override;

  private:
    ns::Ref<ns::Timer> progressTimer_;
};

// The clip player's item: no ad rules; programme boundaries from the stream's assets.
class VPClipPlayerItem : public VPPlayerItem {
  public:
    static ns::Ref<VPClipPlayerItem> playerItemWithAsset(const ns::Ref<av::URLAsset>& asset,
                                                         const ns::Ref<VPMedia>& media);
    bool initWithAssetAndMedia(const ns::Ref<av::URLAsset>& asset, const ns::Ref<VPMedia>& media) override;
};
