#pragma once

#include <optional>
#include <vector>

#include "sdk/model/VPAdList.h"
#include "sdk/playback/VPLivePlayerItem.h"

// The item of live events and their previews: no seeks, the sponsored event's breaks (the first
// announced as a pre-roll), the asset now playing for metadata and thumbnails, and re-authorisation.
class VPEventPlayerItem : public VPLivePlayerItem {
  public:
    static ns::Ref<VPEventPlayerItem> playerItemWithAsset(const ns::Ref<av::URLAsset>& asset,
                                                          const ns::Ref<VPMedia>& media);
    bool initWithAssetAndMedia(const ns::Ref<av::URLAsset>& asset, const ns::Ref<VPMedia>& media) override;

    void preloadLocalAds(const ns::Ref<VPMedia>& media);
    ns::Ref<VPAdBreak> getFirstAdBreak() const;
    void sendPreRollAdEvent() override;
    void adEvent(const ns::Ref<VPAdBreak>& adBreak);
    void processAssetSliceRay(const std::string& assetID, const std::string& slice, int ray) override;

    ns::Ref<VPAdBreak> currentAdBreak;
    std::optional<std::vector<ns::Ref<VPAdBreak>>> eventAds;
};
