#pragma once

#include <optional>
#include <vector>

#include "sdk/model/VPAdList.h"
#include "sdk/model/VPEntitlement.h"
#include "sdk/model/VPEpisode.h"
#include "sdk/playback/VPPlayerItem.h"

// The player item of on-demand media. It owns the media's ad breaks: in server ad mode (1) the
// breaks stitched into the stream, from the play manifest; in local ad mode (2) the ads service's
// breaks paired with the episode's cue points. It announces a break with "adEventNotifications",
// reports stitched breaks with "serverAdEventNotifications", keeps seeks from skipping a break not
// yet watched, and converts between stream time and content time.
class VPVideoPlayerItem : public VPPlayerItem {
  public:
    static ns::Ref<VPVideoPlayerItem> playerItemWithAsset(const ns::Ref<av::URLAsset>& asset,
                                                          const ns::Ref<VPMedia>& media, int admode);
    bool initWithAssetAndMediaAndAdMode(const ns::Ref<av::URLAsset>& asset, const ns::Ref<VPMedia>& media, int admode);

    // Seek rules (every completion handler runs, with finished = false when the seek is refused).
    void seekToTime(cm::Time time) override;
    void seekToTimeCompletionHandler(cm::Time time, av::SeekCompletion completionHandler) override;
    void seekToTimeToleranceBeforeToleranceAfter(cm::Time time, cm::Time before, cm::Time after) override;
    void seekToTimeToleranceBeforeToleranceAfterCompletionHandler(cm::Time time, cm::Time before, cm::Time after,
                                                                  av::SeekCompletion completionHandler) override;
    void seekToVideoProgressWithBillBoard(cm::Time time, bool billBoard) override;

    void processAssetSliceRay(const std::string& assetID, const std::string& slice, int ray) override;
    cm::Time convertToLocalStreamTime(cm::Time time) override;
    cm::Time convertToServerStreamTime(cm::Time time) override;
    void resume(cm::Time time) override;
    void checkAdBreak(long long seconds) override;
    void setSeeked() override;
    void updateAdBreaks(cm::Time time) override;
    int getCurrentSegmentNumber() override;
    void sendPreRollAdEvent() override;
    std::optional<ns::Array> getServerAdCues() override;
    void reauthorization() override {}

    void preloadServerAds(const ns::Ref<VPMedia>& media);
    void preloadLocalAds(const ns::Ref<VPMedia>& media);
    static bool hasAds(const ns::Ref<VPPlayManifest>& manifest) { return manifest && !manifest->adbreaks.empty(); }
    ns::Ref<VPAdBreak> getBillBoardAdBreak() const;
    ns::Ref<VPAdBreak> getAdBreakBefore(double seconds) const;
    // The start of the boundary the time falls in; none when it falls in none.
    std::optional<double> getCurrentCue(double seconds) const;
    void adEvent(const ns::Ref<VPAdBreak>& adBreak);
    bool isCurrentTimeInAdBreak(double seconds);

    // The userInfo of "adEventNotifications": the break, its groups and creatives with their
    // beacons. "cpos" and "liveStreamName" when given.
    static ns::Dictionary adBreakDictionary(const VPAdBreak& adBreak, std::optional<float> cpos,
                                            const std::optional<std::string>& liveStreamName);
    // "2-3-1": the group count of each break.
    static std::string adFormatText(const std::vector<ns::Ref<VPAdBreak>>& breaks);

    ns::Ref<VPPlayManifest> playerManifest;
    std::vector<double> currentSeekBoundaries;
    std::vector<ns::Ref<VPCue>> cues;
    ns::Ref<VPAdBreak> currentAdBreak;
    bool didSeek = false;
    bool calledSeek = false;
    bool contentStarted = false;
    bool inServerAd = false;
    int currentServerAdIndex = 0;
    int currentServerAdTotal = 0;
    std::optional<double> lastTimePlaying;
    int admode = 0;
    std::vector<ns::Ref<VPAdBreak>> currentAdBreaks;

  private:
    void seekWithRules(double target, const std::function<void(av::SeekCompletion)>& platformSeek,
                       av::SeekCompletion handler);
    // Walks the boundaries; the index of the break found, or -1.
    int boundaryIndexAt(double time, bool logged = false) const;
    ns::Ref<VPAdBreak> breakAt(int index) const;
    void sendContentStart();
    void postServerAdReport(const ns::Dictionary& report);
    float contentTimeOf(double streamSeconds) const;
    double convertToLocalStreamTimeSeconds(double streamSeconds) const;
};
