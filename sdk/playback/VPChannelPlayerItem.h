#pragma once

#include "sdk/model/VPSchedule.h"
#include "sdk/playback/VPLivePlayerItem.h"

// The live channel's item. Programme changes come from the stream's asset changes and the
// station's schedule for the next six hours; at a change it posts programme end and start,
// updates the media's title, description and rating, and re-authorises the viewer.
class VPChannelPlayerItem : public VPLivePlayerItem {
  public:
    static constexpr double kScheduleRetrySeconds = 3600;
    static constexpr double kClockAdjustmentThreshold = 120;

    static ns::Ref<VPChannelPlayerItem> playerItemWithAsset(const ns::Ref<av::URLAsset>& asset,
                                                            const ns::Ref<VPMedia>& media);
    bool initWithAssetAndMedia(const ns::Ref<av::URLAsset>& asset, const ns::Ref<VPMedia>& media) override;

    void getSchedule();
    ns::Ref<VPEpisode> getCurrentVideo() const;
    void processAssetSliceRay(const std::string& assetID, const std::string& slice, int ray) override;
    void cleanUp() override;

    // "Now" as the server sees it: the clock adjustment (device minus server) is taken off when
    // it exceeds the threshold either way.
    static ns::Date serverNow();
    bool scheduleRetryPending() const { return retryTimer_ && retryTimer_->isValid(); }

    ns::Ref<VPSchedule> schedule;
    ns::Ref<VPEpisode> currentEpisode;
    int currentSliceNumber = 0;
    bool currentProgramAssetIdChanged = false;
    bool firstProgramBoundary = true;

  protected:
    void reauthorized() override { getSchedule(); }

  private:
    void scheduleRetry();
    void handleContentAsset(const ns::Ref<VPAssetInfo>& info, const ns::Ref<VPEpisode>& onAir, bool scheduleChanged);

    ns::Ref<ns::Timer> retryTimer_;
    bool cleanedUp_ = false;
};
