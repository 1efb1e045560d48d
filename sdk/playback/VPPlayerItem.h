#pragma once

#include <functional>
#include <optional>
#include <string>

#include "foundation/Error.h"
#include "foundation/Value.h"
#include "media/PlayerItem.h"
#include "media/URLAsset.h"
#include "sdk/model/VPAssetInfo.h"
#include "sdk/playback/VPMetadata.h"
#include "sdk/playback/VPPlayer.h"

class VPMedia;
class VPVideoPlayer;
class VPClipPlayer;
class VPChannelPlayer;
class VPEventPlayer;

// The base of the library's player items: one playable asset bound to the media authorised for
// it. It fetches the information of every stream asset the stream's timed metadata names, turns
// changes of asset into programme and ad boundaries posted to its player as
// "PlayerItemNotifications", and sends its own tracking events through a reporting player of its
// media's family. Its state changes and posts happen on the main queue.
class VPPlayerItem : public av::PlayerItem,
                     public VPVideoPlayerDelegate,
                     public VPClipPlayerDelegate,
                     public VPChannelPlayerDelegate,
                     public VPEventPlayerDelegate {
  public:
    using AssetInfoSuccess = std::function<void(const ns::Ref<VPAssetInfo>& info)>;
    using Failure = std::function<void(const ns::Error& error, const std::string& message)>;

    ~VPPlayerItem() override;

    // False when the platform item cannot be made from the asset.
    virtual bool initWithAssetAndMedia(const ns::Ref<av::URLAsset>& asset, const ns::Ref<VPMedia>& media);

    ns::Ref<VPMedia> mediaItem;
    ns::Ref<VPAssetInfo> assetInfo;

    virtual void processAssetSliceRay(const std::string& assetID, const std::string& slice, int ray);
    void loadAssetTask(const std::string& assetID, AssetInfoSuccess success, Failure failure);
    ns::Ref<VPMetadata> createBoundaryMetadata(const ns::Ref<VPAssetInfo>& info, const std::string& slice, int ray,
                                               int state);
    void handleBoundaryEvent(const ns::Ref<VPMetadata>& metadata);
    void sendPlayerItemNotification(const ns::Ref<VPMetadata>& metadata);
    void sendProgramStartNotification();
    ns::Dictionary getCurrentAssetProperties() const;
    void seekingAllowable(bool allowed) { canSeek = allowed; }
    // With override the platform item's own seek of the same shape runs, past every rule of the
    // subclass; without it the item's own seek (its rules) runs.
    void seekToTimeWithOverride(cm::Time time, bool override);
    void seekToTimeWithOverrideCompletionHandler(cm::Time time, bool override, av::SeekCompletion completionHandler);
    void seekToTimeToleranceBeforeToleranceAfterWithOverride(cm::Time time, cm::Time before, cm::Time after,
                                                             bool override);
    void seekToTimeToleranceBeforeToleranceAfterWithOverrideCompletionHandler(cm::Time time, cm::Time before,
                                                                              cm::Time after, bool override,
                                                                              av::SeekCompletion completionHandler);
    virtual void cleanUp();

    // The subclasses' hooks, with the base behaviour.
    virtual void reauthorization() {}
    virtual void seekToVideoProgressWithBillBoard(cm::Time time, bool billBoard) {}
    virtual cm::Time convertToLocalStreamTime(cm::Time time);
    virtual cm::Time convertToServerStreamTime(cm::Time time);
    virtual std::optional<ns::Array> getServerAdCues() { return std::nullopt; }
    virtual void checkAdBreak(long long seconds) {}
    virtual void setSeeked() {}
    virtual void resume(cm::Time time) {}
    virtual void updateAdBreaks(cm::Time time) {}
    virtual int getCurrentSegmentNumber() { return 0; }
    virtual void sendPreRollAdEvent() {}

    // The reporting player of the media's family, or none.
    ns::Ref<VPPlayer> reportingPlayer() const;
    void sendItemTrackable(const std::string& event, ns::Dictionary params = {});
    // "video_error_code"/"trackCode" (non-zero codes) and "video_error_message"/"error".
    static ns::Dictionary errorParameters(const ns::Error& error);

    std::string curAssetID;
    std::string curProgramID;
    std::string newProgramID;
    std::string curProgramRating;
    bool curProgramIsMovie = false;
    bool loadingAssetInfo = false;
    bool forceAuthZ = false;
    ns::Ref<VPVideoPlayer> vpVideoPlayer;
    ns::Ref<VPClipPlayer> vpClipPlayer;
    ns::Ref<VPChannelPlayer> vpChannelPlayer;
    ns::Ref<VPEventPlayer> vpEventPlayer;
    bool isFirstStartFlag = true;
    bool canSeek = false;

  protected:
    // Reads an asset-information reply into a record; JSON errors are reported.
    ns::Ref<VPAssetInfo> assetInfoFromData(const std::optional<ns::Data>& data);
    // Builds and posts a boundary from `info`.
    void postBoundary(const ns::Ref<VPAssetInfo>& info, int state);
    static void onMain(std::function<void()> block);

    // The asset whose information is being fetched: a second report of it waits for the answer.
    std::string pendingAssetID_;
    std::string currentSlice_;
    int currentRay_ = -1;
};
