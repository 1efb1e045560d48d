/*
 * Tracks which programme a live channel is airing by matching stream asset changes against the
 * station's schedule. The schedule is fetched from server time and retried hourly on failure or an
 * empty reply. processAssetSliceRay handles each stream marker. An unchanged asset only updates
 * the slice number. A new asset is looked up and, for content, passed to handleContentAsset. That
 * method decides between resuming after an ad, an asset change within the same episode, and a real
 * programme change with boundaries, metadata and re-authorisation. Callbacks hold the item weakly,
 * and cleanUp stops further schedule fetches and retries.
 */
#include "sdk/playback/VPChannelPlayerItem.h"

#include <cmath>

#include "foundation/Log.h"
#include "foundation/Text.h"
#include "sdk/VPAPIManager.h"
#include "sdk/VPLocationManager.h"
#include "sdk/playback/VPMedia.h"
#include "sdk/playback/VPVideo.h"

ns::Ref<VPChannelPlayerItem> VPChannelPlayerItem::playerItemWithAsset(const ns::Ref<av::URLAsset>& asset,
                                                                      const ns::Ref<VPMedia>& media) {
    auto item = ns::make<VPChannelPlayerItem>();
    // Returns null when base initialisation fails, so callers never get a half-built item.
    if (!item->initWithAssetAndMedia(asset, media)) return nullptr;
    return item;
}

bool VPChannelPlayerItem::initWithAssetAndMedia(const ns::Ref<av::URLAsset>& asset, const ns::Ref<VPMedia>& media) {
    // Live items cannot seek and start with authorisation not marked failed. Success is reported
    // at once, carrying the Nielsen content type when the manifest's live channel has a non-empty
    // one.
    if (!VPPlayerItem::initWithAssetAndMedia(asset, media)) return false;
    mediaItem = media;
    canSeek = false;
    setAuthZFailed(false);
    ns::Dictionary params;
    if (media && media->mediaPlayManifest && media->mediaPlayManifest->liveChannel) {
        auto type = media->mediaPlayManifest->liveChannel->nielsenCType;
        if (type && !type->empty()) params.set("nielsenCType", *type);
    }
    sendItemTrackable("AUTHORIZATION_SUCCESS", params);
    // Cleared so no earlier episode is compared against the first one the schedule yields.
    currentEpisode.reset();
    currentProgramAssetIdChanged = false;
    getSchedule();
    // While this is true, a programme change does not re-authorise on a rating change.
    firstProgramBoundary = true;
    return true;
}

// Example: a device 300 s ahead of the server gives delta 300 and moves now back 300 s. A delta of
// 90 s is under the 120 s threshold and is ignored.
ns::Date VPChannelPlayerItem::serverNow() {
    ns::Date now = ns::Date::now();
    auto location = VPLocationManager::GetLocationManager();
    double delta = location ? location->getTimeDelta() : 0;
    // The adjustment is the device's time minus the server's: the server's now is the device's
    // minus it.
    if (std::fabs(delta) > kClockAdjustmentThreshold) now = now.addingTimeInterval(-delta);
    return now;
}

void VPChannelPlayerItem::getSchedule() {
    // After cleanUp no fetch starts, which also ends the retry chain.
    if (cleanedUp_) return;
    auto location = VPLocationManager::GetLocationManager();
    std::string timezone = location ? location->getCurrentTimeZone() : "";
    std::string affiliate = mediaItem && mediaItem->affiliate ? *mediaItem->affiliate : "";
    auto api = VPAPIManager::sharedInstance();
    auto configuration = api ? api->configuration() : nullptr;
    // Without an API manager nothing is fetched and no retry is scheduled.
    if (!api) return;
    ns::Date start = serverNow();
    // The window starts at server time, the same base getCurrentVideo compares against, and ends
    // 21600 s later.
    ns::Date end = start.addingTimeInterval(21600);
    ns::Weak<VPChannelPlayerItem> weak = ns::self(this);
    api->scheduleAPIWithBrand(
        configuration ? std::optional<std::string>(configuration->networkName) : std::nullopt,
        configuration ? std::optional<std::string>(configuration->partnerKey()) : std::nullopt, start, end, timezone,
        affiliate,
        [weak](const ns::Ref<VPSchedule>& schedule) {
            // Results are applied on the main thread. A null schedule is treated like a failure:
            // the previous schedule stays while a retry is set.
            onMain([weak, schedule] {
                auto item = weak.lock();
                if (!item) return;
                if (schedule)
                    item->schedule = schedule;
                else
                    item->scheduleRetry();
            });
        },
        [weak](const ns::Error&, const std::string&) {
            onMain([weak] {
                if (auto item = weak.lock()) item->scheduleRetry();
            });
        });
}

// Replaces any pending retry, so only one timer is live. It fires once after kScheduleRetrySeconds
// and calls getSchedule, which may set the next retry.
void VPChannelPlayerItem::scheduleRetry() {
    if (cleanedUp_) return;
    if (retryTimer_) retryTimer_->invalidate();
    ns::Weak<VPChannelPlayerItem> weak = ns::self(this);
    retryTimer_ = ns::Timer::scheduledTimer(kScheduleRetrySeconds, false, [weak](ns::Timer&) {
        if (auto item = weak.lock()) item->getSchedule();
    });
}

// Picks the entry whose air date is at or before server now and before the next entry's air date,
// so entries are expected in air order. Pairs where either date is missing are skipped. Example:
// entries at 10:00, 10:30 and 11:00 with now at 10:45 give the 10:30 episode; now at 11:15 falls
// through to the last entry.
ns::Ref<VPEpisode> VPChannelPlayerItem::getCurrentVideo() const {
    if (!schedule) return nullptr;
    ns::Date now = serverNow();
    const auto& videos = schedule->videos;
    auto airOf = [](const ns::Ref<VPVideo>& video) -> std::optional<ns::Date> {
        if (!video || !video->episode) return std::nullopt;
        return video->episode->airDate;
    };
    for (std::size_t i = 0; i + 1 < videos.size(); ++i) {
        auto air = airOf(videos[i]);
        auto next = airOf(videos[i + 1]);
        if (!air || !next) continue;
        if (*air <= now && now < *next) return videos[i]->episode;
    }
    // The last programme has no successor: it is on air from its air date.
    if (!videos.empty()) {
        auto air = airOf(videos.back());
        if (air && *air <= now) return videos.back()->episode;
    }
    return nullptr;
}

void VPChannelPlayerItem::processAssetSliceRay(const std::string& assetID, const std::string& slice, int ray) {
    std::uint32_t sliceNumber = 0;
    // The slice text is read as hexadecimal, so 1A gives slice 26.
    ns::scanHexInt(slice, sliceNumber);
    int n = int(sliceNumber);
    auto onAir = getCurrentVideo();
    bool changed = false;
    // A schedule change is seen only when both the on-air and the remembered episode have tmsids
    // and they differ; the slice count then restarts.
    if (onAir && currentEpisode && onAir->tmsid && currentEpisode->tmsid && *onAir->tmsid != *currentEpisode->tmsid) {
        ns::log("<!~~~Scheduled Programming Has Changed!");
        currentSliceNumber = 0;
        changed = true;
    }
    // No lookup starts while one is in flight, or when the asset is the same and the schedule has
    // not moved. For content, only the slice number changes. After an asset change within the same
    // episode it counts up locally; otherwise the stream's slice is used.
    if (loadingAssetInfo || (!changed && assetID == curAssetID)) {
        if (assetInfo && !assetInfo->isAd) {
            if (currentProgramAssetIdChanged) {
                ++currentSliceNumber;
                assetInfo->sliceNumber = currentSliceNumber;
                ns::log("<!~~~Slice Number For Continuation Program: %d Current Program ID: %@, Current Asset ID: %@",
                        currentSliceNumber, curProgramID, curAssetID);
            } else {
                currentSliceNumber = n;
                assetInfo->sliceNumber = n;
                ns::log("<!~~~Slice Number For Original Program: %d Current Program ID: %@, Current Asset ID: %@", n,
                        curProgramID, curAssetID);
            }
        }
        return;
    }
    ns::Weak<VPChannelPlayerItem> weak = ns::self(this);
    // The callback captures onAir and changed as they were when the marker arrived, not when the
    // lookup ends.
    loadAssetTask(
        assetID,
        [weak, onAir, n, ray, changed, assetID](const ns::Ref<VPAssetInfo>& info) {
            auto item = weak.lock();
            if (!item || !info) return;
            // A record that reports an error names no asset: nothing to follow.
            if (info->hasError()) {
                item->curAssetID.clear();
                return;
            }
            item->curAssetID = info->assetID.value_or("");
            // An ad that follows an ad first posts boundary 3 for the previous ad. Every ad then
            // posts boundary 2 with the previous record, before assetInfo is replaced below.
            if (info->isAd) {
                if (item->assetInfo && item->assetInfo->isAd) item->postBoundary(item->assetInfo, 3);
                item->postBoundary(item->assetInfo, 2);
            } else {
                ns::log("<!~~~Slice Number: %d Current Program ID: %@, Current Asset ID: %@", n, item->curProgramID,
                        assetID);
                item->newProgramID = item->curAssetID;
                item->handleContentAsset(info, onAir, changed);
            }
            // The new record becomes assetInfo only after handleContentAsset has run, so that
            // method still sees the previous asset's isAd.
            info->curRay = ray;
            info->sliceNumber = n;
            item->isFirstStartFlag = false;
            item->assetInfo = info;
        },
        [weak](const ns::Error&, const std::string&) {
            // Clearing the id means the next marker with the same asset starts a new lookup.
            if (auto item = weak.lock()) item->curAssetID.clear();
        });
}

void VPChannelPlayerItem::handleContentAsset(const ns::Ref<VPAssetInfo>& info, const ns::Ref<VPEpisode>& onAir,
                                             bool changed) {
    // The same programme id with no schedule change means content has resumed after an ad, so only
    // content start is sent.
    if (newProgramID == curProgramID && !changed) {
        ns::log("Resume Live from Ad");
        sendItemTrackable("VIDEO_CONTENT_START");
        return;
    }
    // The on-air episode is read again at current server time. If its tmsid matches the remembered
    // episode, the new asset belongs to the same programme.
    auto nowOnAir = getCurrentVideo();
    curProgramID = newProgramID;
    if (nowOnAir && currentEpisode && nowOnAir->tmsid && currentEpisode->tmsid &&
        *nowOnAir->tmsid == *currentEpisode->tmsid) {
        ns::log("<!~~~Asset ID has changed but we're in the same schedule episode");
        // An asset change straight after an ad marks a continuation, so later slices are counted
        // up locally. Otherwise the slice count restarts from 0.
        if (assetInfo && assetInfo->isAd) {
            ns::log("<!~~~Asset ID for Current program Has Changed!");
            currentProgramAssetIdChanged = true;
            sendItemTrackable("VIDEO_CONTENT_START");
        } else {
            ns::log("<!~~~Asset ID has changed but previous was not ad.");
            currentProgramAssetIdChanged = false;
            currentSliceNumber = 0;
        }
        return;
    }
    // Continues only when there is no on-air episode, no remembered episode, or the schedule
    // changed. Any other case returns here with curProgramID already updated.
    if (!(!onAir || !currentEpisode || changed)) return;
    currentProgramAssetIdChanged = false;
    currentEpisode = onAir;
    ns::log("<!~~~Program Has Changed: Current Program ID: %@, New Program ID: %@", curProgramID, newProgramID);
    // The first start skips re-authorisation and boundary 1. isFirstStartFlag is cleared by the
    // lookup callback after this method returns.
    if (!isFirstStartFlag) {
        reauthorization();
        postBoundary(info, 1);
    }
    // The first programme never counts, because a previous rating must be known. After that,
    // forceAuthZ, a new rating, or a switch between movie and non-movie counts as a change.
    bool ratingChanged = !curProgramRating.empty() && (forceAuthZ || info->ratingFromInfo() != curProgramRating ||
                                                       info->assetIsMovie() != curProgramIsMovie);
    curProgramRating = info->ratingFromInfo();
    curProgramIsMovie = info->assetIsMovie();
    // A missing title falls back to the programme id, and a missing description to the episode's
    // description or Live Programming. The media item then shows these values.
    std::string programText = currentEpisode && currentEpisode->desc && !currentEpisode->desc->empty()
                                  ? *currentEpisode->desc
                                  : std::string("Live Programming");
    if (!info->title || info->title->empty()) info->title = newProgramID;
    if (!info->desc || info->desc->empty()) info->desc = programText;
    if (mediaItem) {
        mediaItem->mediaTitle = info->title;
        mediaItem->mediaDescription = info->desc;
        mediaItem->mediaRating = curProgramRating;
    }
    postBoundary(info, 0);
    sendItemTrackable("VIDEO_CONTENT_START");
    // Re-authorises on a rating change only after the first boundary and only while the auth timer
    // runs. Every other case clears the flag.
    if (ratingChanged && !firstProgramBoundary) {
        if (authTimerRunning()) reauthorization();
    } else {
        firstProgramBoundary = false;
    }
}

void VPChannelPlayerItem::cleanUp() {
    // Set first so schedule callbacks or timers that arrive later stop in getSchedule and
    // scheduleRetry.
    cleanedUp_ = true;
    if (retryTimer_) retryTimer_->invalidate();
    retryTimer_.reset();
    VPLivePlayerItem::cleanUp();
}
