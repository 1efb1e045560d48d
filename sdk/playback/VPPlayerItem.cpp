/*
 * Attaches a reporting player to a library item based on its media type. When the stream names a
 * new asset, it fetches that asset's details from the asset service and turns each change of asset
 * into program or ad boundary notifications, posted on the main thread. The path is
 * processAssetSliceRay, then loadAssetTask, then assetInfoFromData back on the main thread, and
 * finally the success closure, which updates curAssetID, curProgramID and assetInfo.
 * initWithAssetAndMedia must run first because it resets that shared state and sets
 * isFirstStartFlag. Tracking events go to whichever reporting player reportingPlayer finds.
 */
#include "sdk/playback/VPPlayerItem.h"

#include <algorithm>
#include <climits>

#include "foundation/Dispatch.h"
#include "foundation/Format.h"
#include "foundation/JSON.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "sdk/VPSettings.h"
#include "sdk/playback/VPChannel.h"
#include "sdk/playback/VPChannelPlayer.h"
#include "sdk/playback/VPClipPlayer.h"
#include "sdk/playback/VPEventMedia.h"
#include "sdk/playback/VPEventPlayer.h"
#include "sdk/playback/VPMedia.h"
#include "sdk/playback/VPPellixAssetService.h"
#include "sdk/playback/VPVideo.h"
#include "sdk/playback/VPVideoPlayer.h"

namespace {

// Indexed by boundary state 0–3 (program start, program end, ad start, ad end); both tables must
// stay in step with each other and with the 0–3 range checks below.
const char* kBoundaryNames[] = {kEventProgramStart, kEventProgramEnd, kEventAdStart, kEventAdEnd};
const char* kBoundaryTypes[] = {"PROGRAM", "PROGRAM", "AD", "AD"};

// Numbers of a reply are kept within what the records hold.
int clampedInt(const ns::Value& value) {
    double d = value.doubleValue();
    // d == d is false only for NaN, which becomes 0; clamping keeps a value like 3e10 at INT_MAX
    // so the int cast cannot overflow.
    if (!(d == d)) return 0;
    return int(std::clamp(d, double(INT_MIN), double(INT_MAX)));
}

// Read as float, then NaN and negatives become 0 and values are capped at 1e9; for example -5
// gives 0.
double clampedSeconds(const ns::Value& value) {
    double d = double(value.floatValue());
    if (!(d == d)) return 0;
    return std::clamp(d, 0.0, 1e9);
}

}  // namespace

VPPlayerItem::~VPPlayerItem() = default;

// On the main thread the block runs before this returns; elsewhere it is queued asynchronously on
// the main queue.
void VPPlayerItem::onMain(std::function<void()> block) {
    if (ns::RunLoop::onMainThread())
        block();
    else
        ns::dispatch::async(ns::dispatch::main(), std::move(block));
}

// The media type picks the reporting player: "lf" or "sf" gives video, "lv" gives channel, and
// "previewEventMedia" or "eventMedia" gives event. Null media or any other type sets none of them,
// so later tracking calls do nothing.
bool VPPlayerItem::initWithAssetAndMedia(const ns::Ref<av::URLAsset>& asset, const ns::Ref<VPMedia>& media) {
    std::string type = media && media->mediaType ? *media->mediaType : "";
    if (type == "lf" || type == "sf") {
        vpVideoPlayer = VPPlayer::createReporting<VPVideoPlayer>();
        vpVideoPlayer->delegate = ns::Weak<ns::Object>(ns::self(this));
        // dynamic_pointer_cast yields null when the media is not actually a VPVideo; the same
        // holds for the channel and event casts.
        vpVideoPlayer->currentVideo = std::dynamic_pointer_cast<VPVideo>(media);
    } else if (type == "lv") {
        vpChannelPlayer = VPPlayer::createReporting<VPChannelPlayer>();
        vpChannelPlayer->delegate = ns::Weak<ns::Object>(ns::self(this));
        vpChannelPlayer->currentChannel = std::dynamic_pointer_cast<VPChannel>(media);
    } else if (type == "previewEventMedia" || type == "eventMedia") {
        vpEventPlayer = VPPlayer::createReporting<VPEventPlayer>();
        vpEventPlayer->delegate = ns::Weak<ns::Object>(ns::self(this));
        vpEventPlayer->currentEvent = std::dynamic_pointer_cast<VPEventMedia>(media);
        vpEventPlayer->setReportedMedia(media);
    }
    // The reporting player is already set when initWithAsset is tried. After it succeeds, the
    // asset state is reset so the first lookup counts as a first start, with the rating at "TV-Y"
    // until a program's details arrive.
    if (!initWithAsset(asset)) return false;
    assetInfo = ns::make<VPAssetInfo>();
    curAssetID.clear();
    curProgramID.clear();
    curProgramRating = "TV-Y";
    loadingAssetInfo = false;
    isFirstStartFlag = true;
    mediaItem = media;
    // Only video and channel items report AUTHORIZATION_START; event items send nothing here.
    if (vpVideoPlayer)
        sendItemTrackable("AUTHORIZATION_START");
    else if (vpChannelPlayer)
        sendItemTrackable("AUTHORIZATION_START");
    return true;
}

// Checked in this order; initWithAssetAndMedia sets at most one of the first three.
ns::Ref<VPPlayer> VPPlayerItem::reportingPlayer() const {
    if (vpVideoPlayer) return vpVideoPlayer;
    if (vpChannelPlayer) return vpChannelPlayer;
    if (vpEventPlayer) return vpEventPlayer;
    if (vpClipPlayer) return vpClipPlayer;
    return nullptr;
}

// With no reporting player the event is dropped.
void VPPlayerItem::sendItemTrackable(const std::string& event, ns::Dictionary params) {
    if (auto player = reportingPlayer()) player->sendTrackableWithParameters(event, std::move(params));
}

// A zero code or an empty description is left out. For example, code -1009 sets both
// "video_error_code" and "trackCode" to "-1009".
ns::Dictionary VPPlayerItem::errorParameters(const ns::Error& error) {
    ns::Dictionary params;
    if (error.code != 0) {
        std::string code = ns::format("%d", int(error.code));
        params.set("video_error_code", code);
        params.set("trackCode", code);
    }
    std::string description = error.localizedDescription();
    if (!description.empty()) {
        params.set("video_error_message", description);
        params.set("error", description);
    }
    return params;
}

// --- Asset information ---

ns::Ref<VPAssetInfo> VPPlayerItem::assetInfoFromData(const std::optional<ns::Data>& data) {
    // Missing or empty data, unparsable JSON and a non-dictionary reply all yield error=true, but
    // only the parse failure case sends VIDEO_ERROR.
    auto info = ns::make<VPAssetInfo>();
    if (!data || data->empty()) {
        info->error = true;
        return info;
    }
    ns::Error error;
    auto value = ns::JSON::parse(data->view(), &error);
    if (!value || !value->isDictionary()) {
        info->error = true;
        sendItemTrackable("VIDEO_ERROR", errorParameters(error));
        return info;
    }
    const ns::Value& reply = *value;
    // When the reply flags an error, only msg is kept and the other fields keep their defaults.
    info->error = reply["error"].boolValue();
    if (info->error) {
        info->msg = reply["msg"].optString();
        return info;
    }
    info->assetID = reply["asset"].optString();
    info->owner = reply["owner"].optString();
    info->duration = clampedSeconds(reply["duration"]);
    info->sliceCount = clampedInt(reply["max_slice"]);
    info->sliceDuration = clampedSeconds(reply["slice_dur"]);
    info->thumbnailPrefix = reply["thumb_prefix"].optString();
    info->isAd = reply["is_ad"].boolValue();
    info->desc = reply["desc"].optString();
    if (const ns::Array* rates = reply["rates"].arrayPtr()) info->rates = *rates;
    info->tvRating = clampedInt(reply["tv_rating"]);
    info->movieRating = clampedInt(reply["movie_rating"]);
    info->ratingFlags = clampedInt(reply["rating_flags"]);
    return info;
}

// If the service cannot be built, this returns without calling either callback and leaves
// loadingAssetInfo as it was.
void VPPlayerItem::loadAssetTask(const std::string& assetID, AssetInfoSuccess success, Failure failure) {
    VPSettings settings = VPSettings::current();
    auto service = VPOrvelVexloService::initWithServicePath<VPPellixAssetService>(settings.pellixAssetURL,
                                                                                  settings.serviceTimeout);
    if (!service) return;
    loadingAssetInfo = true;
    // Records the id in flight so processAssetSliceRay skips repeat requests for it; both
    // callbacks clear it.
    pendingAssetID_ = assetID;
    ns::Weak<VPPlayerItem> weak = ns::self(this);
    service->getPellixAsset(
        assetID,
        [weak, success](const ns::Data& data) {
            // The state change and the parsing happen on the main thread; an item already
            // destroyed gets no callback.
            onMain([weak, success, data] {
                auto item = weak.lock();
                if (!item) return;
                item->loadingAssetInfo = false;
                item->pendingAssetID_.clear();
                auto info = item->assetInfoFromData(data);
                if (success) success(info);
            });
        },
        [weak, failure](const ns::Error& error, const std::string& message) {
            onMain([weak, failure, error, message] {
                auto item = weak.lock();
                if (!item) return;
                item->loadingAssetInfo = false;
                item->pendingAssetID_.clear();
                if (failure) failure(error, message);
                // Reported here once: the callers only log.
                item->sendItemTrackable("VIDEO_ERROR", errorParameters(error));
            });
        });
}

void VPPlayerItem::processAssetSliceRay(const std::string& assetID, const std::string& slice, int ray) {
    // Skips the asset already current, unless no lookup has succeeded since init. It also skips
    // the asset now loading, so the same id reported on every slice triggers only one request.
    if (assetID == curAssetID && !isFirstStartFlag) return;
    if (assetID == pendingAssetID_) return;
    ns::Weak<VPPlayerItem> weak = ns::self(this);
    loadAssetTask(
        assetID,
        [weak, ray](const ns::Ref<VPAssetInfo>& info) {
            auto item = weak.lock();
            if (!item || !info) return;
            // A reply with an error and no asset id changes nothing, so the next report of that
            // asset tries again.
            if (info->hasError() && !info->assetID) return;
            item->curAssetID = info->assetID.value_or("");
            if (info->isAd) {
                // Both ad boundaries carry the previous assetInfo's properties, because assetInfo
                // is only replaced at the end. Going from ad to ad posts an ad end before the ad
                // start.
                if (item->assetInfo && item->assetInfo->isAd) item->postBoundary(item->assetInfo, 3);
                item->postBoundary(item->assetInfo, 2);
            } else {
                // A new program posts program end for the old one (except on first start), then
                // program start. Going from program A to ad X and back to A posts no program
                // boundary, since curProgramID is still A.
                item->canSeek = true;
                if (item->curAssetID != item->curProgramID) {
                    if (!item->isFirstStartFlag) item->postBoundary(item->assetInfo, 1);
                    item->postBoundary(item->assetInfo, 0);
                    item->curProgramID = item->curAssetID;
                    item->curProgramIsMovie = info->assetIsMovie();
                    item->curProgramRating = info->ratingFromInfo();
                }
            }
            info->curRay = ray;
            // Any lookup that gets this far ends the first-start phase.
            item->isFirstStartFlag = false;
            item->assetInfo = info;
        },
        [](const ns::Error& error, const std::string& message) {
            ns::log("Receiving Error From Player Item -- %@", error.localizedDescription());
            ns::log("Error -- %@", error.describe());
            ns::log("failureMessage -- %@\n", message);
        });
}

// --- Boundaries ---

ns::Ref<VPMetadata> VPPlayerItem::createBoundaryMetadata(const ns::Ref<VPAssetInfo>& info, const std::string&, int,
                                                         int state) {
    // States outside 0–3 give null, which handleBoundaryEvent ignores; the slice and ray arguments
    // are unused.
    if (state < 0 || state > 3) return nullptr;
    ns::Dictionary properties = info ? info->assetProperties() : ns::Dictionary();
    auto metadata = VPMetadata::PlayerBoundaryUpdate(
        std::string(kBoundaryNames[state]), std::string(kBoundaryTypes[state]), std::nullopt, properties, std::nullopt);
    metadata->boundaryState = state;
    return metadata;
}

void VPPlayerItem::handleBoundaryEvent(const ns::Ref<VPMetadata>& metadata) {
    if (!metadata || metadata->boundaryState < 0 || metadata->boundaryState > 3) return;
    // A program start also ends the first-start phase, so a later program change will post a
    // program end.
    if (metadata->boundaryState == 0) isFirstStartFlag = false;
    sendPlayerItemNotification(metadata);
}

void VPPlayerItem::postBoundary(const ns::Ref<VPAssetInfo>& info, int state) {
    // The ray comes from info when present, else currentRay_.
    handleBoundaryEvent(createBoundaryMetadata(info, currentSlice_, info ? info->curRay : currentRay_, state));
}

void VPPlayerItem::sendPlayerItemNotification(const ns::Ref<VPMetadata>& metadata) {
    // "playerItemMetadata" holds the metadata, then mediaItem when set, so observers see one or
    // two entries; the posting object is this item.
    ns::Array pair{ns::Value(metadata)};
    if (mediaItem) pair.push_back(ns::Value(mediaItem));
    auto self = ns::self(this);
    onMain([self, pair] {
        ns::NotificationCenter::defaultCenter().post(kPlayerItemNotifications, ns::Value(ns::Ref<ns::Object>(self)),
                                                     ns::Dictionary{{"playerItemMetadata", pair}});
    });
}

void VPPlayerItem::sendProgramStartNotification() { postBoundary(assetInfo, 0); }

ns::Dictionary VPPlayerItem::getCurrentAssetProperties() const {
    // Without asset info the result is empty; media fields are added under item_ names only when
    // present.
    if (!assetInfo) return {};
    ns::Dictionary properties = assetInfo->assetProperties();
    if (mediaItem) {
        if (mediaItem->assetUrl) properties.set("item_url", *mediaItem->assetUrl);
        if (mediaItem->mediaId) properties.set("item_id", *mediaItem->mediaId);
        if (mediaItem->mediaType) properties.set("item_type", *mediaItem->mediaType);
        if (mediaItem->affiliate) properties.set("item_affiliate", *mediaItem->affiliate);
    }
    return properties;
}

void VPPlayerItem::seekToTimeWithOverride(cm::Time time, bool override) {
    // override=true calls the av::PlayerItem implementation directly, bypassing this class's
    // override; false dispatches virtually. The three variants below follow the same rule.
    if (override)
        av::PlayerItem::seekToTime(time);
    else
        seekToTime(time);
}

void VPPlayerItem::seekToTimeWithOverrideCompletionHandler(cm::Time time, bool override,
                                                           av::SeekCompletion completionHandler) {
    if (override)
        av::PlayerItem::seekToTimeCompletionHandler(time, std::move(completionHandler));
    else
        seekToTimeCompletionHandler(time, std::move(completionHandler));
}

void VPPlayerItem::seekToTimeToleranceBeforeToleranceAfterWithOverride(cm::Time time, cm::Time before, cm::Time after,
                                                                       bool override) {
    if (override)
        av::PlayerItem::seekToTimeToleranceBeforeToleranceAfter(time, before, after);
    else
        seekToTimeToleranceBeforeToleranceAfter(time, before, after);
}

void VPPlayerItem::seekToTimeToleranceBeforeToleranceAfterWithOverrideCompletionHandler(
    cm::Time time, cm::Time before, cm::Time after, bool override, av::SeekCompletion completionHandler) {
    if (override)
        av::PlayerItem::seekToTimeToleranceBeforeToleranceAfterCompletionHandler(time, before, after,
                                                                                 std::move(completionHandler));
    else
        seekToTimeToleranceBeforeToleranceAfterCompletionHandler(time, before, after, std::move(completionHandler));
}

// Both conversions ignore their input and always return zero seconds.
cm::Time VPPlayerItem::convertToLocalStreamTime(cm::Time) { return cm::Time::make(0, 1000000000); }
cm::Time VPPlayerItem::convertToServerStreamTime(cm::Time) { return cm::Time::make(0, 1000000000); }

// Reporting players, pendingAssetID_, loadingAssetInfo and isFirstStartFlag are left untouched;
// the rating becomes empty rather than "TV-Y".
void VPPlayerItem::cleanUp() {
    mediaItem.reset();
    curAssetID.clear();
    curProgramID.clear();
    curProgramRating.clear();
    assetInfo.reset();
}
