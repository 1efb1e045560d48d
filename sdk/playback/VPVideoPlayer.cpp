/*
 * Drives playback of on-demand media on top of VPPlayer, adding ad-break checks, progress and seek
 * tracking, and a stream-session ping. Two clocks feed the checks: a one-second periodic observer
 * installed by startPeriodicObserver serves items in ad mode 2, while a repeating one-second timer
 * started on play serves mode 1 and also pings. A boundary observer fires at each of the item's
 * seek boundaries. Every seek goes through seekWithTracking, so start and end events and the ping
 * surround it. Per-item state (the ping schedule and the progress events already sent) is reset
 * whenever a new item is installed, and observers and timers are removed on replace, stop and
 * clean-up.
 */
#include "sdk/playback/VPVideoPlayer.h"

#include <cmath>

#include "foundation/Dispatch.h"
#include "foundation/Format.h"
#include "foundation/JSON.h"
#include "foundation/Log.h"
#include "sdk/VPHelpers.h"
#include "sdk/playback/VPMedia.h"
#include "sdk/playback/VPPellixSyncService.h"
#include "sdk/playback/VPVideo.h"
#include "sdk/playback/VPVideoPlayerItem.h"

// Null when there is no item or the item is not a VPVideoPlayerItem; the mode checks below treat
// both cases as nothing to do.
ns::Ref<VPVideoPlayerItem> VPVideoPlayer::videoItem() const {
    return std::dynamic_pointer_cast<VPVideoPlayerItem>(mediaPlayerItem);
}

// Resets per-item state so a new item pings from time 0 again and can send each progress event
// once more.
void VPVideoPlayer::newItemStarted() {
    needsPing = true;
    nextPingTime = 0;
    progressSent_.clear();
}

// The base initialisation runs first; then the item's seek boundaries get their observer.
void VPVideoPlayer::initWithPlayerItem(const ns::Ref<VPPlayerItem>& item) {
    VPPlayer::initWithPlayerItem(item);
    newItemStarted();
    createProgramBoundaries(item);
}

void VPVideoPlayer::replaceCurrentItemWithPlayerItem(ns::Ref<av::PlayerItem> item) {
    // The old item's boundary observer is removed before the swap, so its times cannot fire
    // against the new item.
    removeTimeObserver(playerProgramEndBoundaryTimeObserver_);
    playerProgramEndBoundaryTimeObserver_.reset();
    VPPlayer::replaceCurrentItemWithPlayerItem(item);
    if (mediaPlayerItem) {
        newItemStarted();
        createProgramBoundaries(mediaPlayerItem);
    } else {
        // Without an item nothing is left to time.
        stopPingTimer();
        stopProgressTimer();
    }
}

void VPVideoPlayer::play() {
    ns::log("VPVideoPlayer play");
    playerState_ = kPlaying;
    if (auto item = mediaPlayerItem) {
        auto media = item->mediaItem;
        // Outside ad mode 1, a media that should open with an ad hands over to the item's pre-roll
        // once: the flag is cleared so the next play goes through, and returning here skips the
        // base play and both timers.
        if (media && media->startsWithAd && media->admode != 1) {
            media->startsWithAd = false;
            item->sendPreRollAdEvent();
            return;
        }
        // Only the first play of an item announces the programme start.
        if (item->isFirstStartFlag) item->sendProgramStartNotification();
        ns::log("VPVideoPlayer play at %f", currentTime().seconds());
        // resume re-enables seeking on the item and may close an announced break and send content
        // start before the base player plays.
        item->resume(currentTime());
    }
    VPPlayer::play();
    // startProgressTimer does nothing unless the item is in ad mode 1.
    startPingTimer();
    startProgressTimer();
}

void VPVideoPlayer::pause() {
    VPPlayer::pause();
    playerState_ = kPaused;
    stopPingTimer();
    stopProgressTimer();
}

// Wraps a platform seek: VIDEO_SEEK_START goes out before it, and its completion sets the state to
// kSeeking on any outcome. A finished seek also pings with the "seek" event at the whole second
// reached and sends VIDEO_SEEK_END. The caller's handler runs last, and runs even if the player is
// gone.
void VPVideoPlayer::seekWithTracking(const std::function<void(av::SeekCompletion)>& forward,
                                     av::SeekCompletion handler) {
    sendTrackable("VIDEO_SEEK_START");
    // The weak capture means a seek completing after the player is destroyed only forwards to the
    // handler.
    ns::Weak<VPVideoPlayer> weak = ns::self(this);
    forward([weak, handler](bool finished) {
        if (auto player = weak.lock()) {
            player->playerState_ = kSeeking;
            if (finished) {
                player->pingSyncBeacon((long long)std::trunc(player->currentTime().seconds()), std::string("seek"));
                player->sendTrackable("VIDEO_SEEK_END");
            }
        }
        if (handler) handler(finished);
    });
}

// Delegates with no handler, so seeks without a completion are tracked too.
void VPVideoPlayer::seekToTime(cm::Time time) { seekToTimeCompletionHandler(time, nullptr); }

void VPVideoPlayer::seekToTimeCompletionHandler(cm::Time time, av::SeekCompletion handler) {
    // The lambda calls VPPlayer's version by qualified name, so the seek reaches the base player
    // and does not re-enter this override.
    seekWithTracking([this, time](av::SeekCompletion c) { VPPlayer::seekToTimeCompletionHandler(time, c); }, handler);
}

void VPVideoPlayer::seekToTimeToleranceBeforeToleranceAfter(cm::Time time, cm::Time before, cm::Time after) {
    seekToTimeToleranceBeforeToleranceAfterCompletionHandler(time, before, after, nullptr);
}

void VPVideoPlayer::seekToTimeToleranceBeforeToleranceAfterCompletionHandler(cm::Time time, cm::Time before,
                                                                             cm::Time after,
                                                                             av::SeekCompletion handler) {
    seekWithTracking(
        [this, time, before, after](av::SeekCompletion c) {
            VPPlayer::seekToTimeToleranceBeforeToleranceAfterCompletionHandler(time, before, after, c);
        },
        handler);
}

// Without an item the result is an invalid time, which callers must check.
cm::Time VPVideoPlayer::getLocalStreamTime(cm::Time time) {
    return mediaPlayerItem ? mediaPlayerItem->convertToLocalStreamTime(time) : cm::Time::invalid();
}

cm::Time VPVideoPlayer::getServerStreamTime(cm::Time time) {
    return mediaPlayerItem ? mediaPlayerItem->convertToServerStreamTime(time) : cm::Time::invalid();
}

std::optional<ns::Array> VPVideoPlayer::getServerAdCues() {
    return mediaPlayerItem ? mediaPlayerItem->getServerAdCues() : std::nullopt;
}

void VPVideoPlayer::updateAdBreaks(cm::Time time) {
    if (mediaPlayerItem) mediaPlayerItem->updateAdBreaks(time);
}

void VPVideoPlayer::playerPeriodicTimeObserverAction() {
    auto item = videoItem();
    // Only mode 2 items are handled here; mode 1 items are served by the progress timer.
    if (!item || item->admode != 2) return;
    trackVideoProgress();
    // The time is truncated to whole seconds, so 12.9 s checks at 12.
    item->checkAdBreak((long long)std::trunc(currentTime().seconds()));
}

void VPVideoPlayer::serverPlayerPeriodicTimeObserverAction() {
    auto item = videoItem();
    if (!item || item->admode != 1) return;
    trackVideoProgress();
    long long t = (long long)std::trunc(currentTime().seconds());
    item->checkAdBreak(t);
    // A ping is due once the whole second reaches nextPingTime while pinging is still on and the
    // player is playing; a tick at second 0 carries the "start" event. nextPingTime −1 with
    // needsPing false keeps this off for the rest of the item.
    if (t >= nextPingTime && needsPing && playerState_ == kPlaying)
        pingSyncBeacon(t, t == 0 ? std::optional<std::string>("start") : std::nullopt);
}

void VPVideoPlayer::startProgressTimer() {
    auto item = videoItem();
    if (!item || item->admode != 1) return;
    // Any running timer is stopped first, so repeated play calls never leave two timers ticking.
    stopProgressTimer();
    ns::Weak<VPVideoPlayer> weak = ns::self(this);
    // Repeats every second; the weak capture lets the timer outlive the player without keeping it
    // alive.
    progressTimer_ = ns::Timer::scheduledTimer(1.0, true, [weak](ns::Timer&) {
        if (auto player = weak.lock()) player->serverPlayerPeriodicTimeObserverAction();
    });
}

void VPVideoPlayer::stopProgressTimer() {
    if (progressTimer_) progressTimer_->invalidate();
    progressTimer_.reset();
}

void VPVideoPlayer::createProgramBoundaries(const ns::Ref<VPPlayerItem>& item) {
    auto videoItem = std::dynamic_pointer_cast<VPVideoPlayerItem>(item);
    // No boundaries means no observer; callers have already removed the previous one.
    if (!videoItem || videoItem->currentSeekBoundaries.empty()) return;
    std::vector<cm::Time> times;
    // Seconds are converted at a nanosecond timescale, so 300.5 s becomes 300500000000 over
    // 1000000000.
    for (double start : videoItem->currentSeekBoundaries) times.push_back(cm::Time::makeWithSeconds(start, 1000000000));
    ns::Weak<VPVideoPlayer> weak = ns::self(this);
    playerProgramEndBoundaryTimeObserver_ = addBoundaryTimeObserverForTimes(times, nullptr, [weak] {
        if (auto player = weak.lock()) player->playerProgramEndBoundaryTimeObserverAction();
    });
}

void VPVideoPlayer::playerProgramEndBoundaryTimeObserverAction() {
    double now = currentTime().seconds();
    // Boundaries reached within the first second are ignored, so a boundary at 0 does not trigger
    // here; otherwise the break check runs at the whole second.
    if (mediaPlayerItem && now > 1) mediaPlayerItem->checkAdBreak((long long)std::trunc(now));
}

void VPVideoPlayer::startPeriodicObserver() {
    // Removing the previous observer first keeps a single periodic observer per player.
    removeTimeObserver(extraPeriodicObserver_);
    ns::Weak<VPVideoPlayer> weak = ns::self(this);
    extraPeriodicObserver_ =
        addPeriodicTimeObserverForInterval(cm::Time::makeWithSeconds(1.0, 1), nullptr, [weak](cm::Time) {
            if (auto player = weak.lock()) player->playerPeriodicTimeObserverAction();
        });
}

void VPVideoPlayer::resetBoundaryObserver() {
    removeTimeObserver(playerProgramEndBoundaryTimeObserver_);
    playerProgramEndBoundaryTimeObserver_.reset();
    // Rebuilds the observer from the item's current boundaries, for when they change during
    // playback.
    createProgramBoundaries(mediaPlayerItem);
}

void VPVideoPlayer::trackVideoProgress() {
    // Needs a current video with an episode of non-zero duration, which also guards the division
    // below.
    if (!currentVideo || !currentVideo->episode || currentVideo->episode->duration == 0) return;
    // Duration is in milliseconds: for 1,200,000 ms (1200 s) at 600.7 s played, p = 600 × 100 /
    // 1200 = 50, which falls in the 47–53 window and gives VIDEO_COMPLETE_50. Values between the
    // windows, such as 60, send nothing.
    double p = std::trunc(currentTime().seconds()) * 100.0 / (double(currentVideo->episode->duration) / 1000.0);
    const char* event = nullptr;
    if (p >= 98)
        event = "VIDEO_END";
    else if (p >= 73 && p <= 78)
        event = "VIDEO_COMPLETE_75";
    else if (p >= 47 && p <= 53)
        event = "VIDEO_COMPLETE_50";
    else if (p >= 23 && p <= 28)
        event = "VIDEO_COMPLETE_25";
    // One of each per item, however many ticks fall inside its window.
    if (event && progressSent_.insert(event).second) sendTrackable(event);
}

void VPVideoPlayer::pingSyncBeacon(long long time, const std::optional<std::string>& event) {
    auto item = videoItem();
    // Only items whose manifest names both a host and a session are pinged.
    if (!item || !item->playerManifest) return;
    auto host = item->playerManifest->pellixHost;
    auto session = item->playerManifest->pellixSessionId;
    if (VPIsEmpty(host) || VPIsEmpty(session)) return;
    auto service =
        VPOrvelVexloService::initWithServicePath<VPPellixSyncService>(std::string(VPPellixSyncService::kPingFormat), 5);
    ns::Weak<VPVideoPlayer> weak = ns::self(this);
    ns::Weak<VPPlayerItem> pingedItem = mediaPlayerItem;
    // An answer for an item that is no longer playing changes nothing.
    auto current = [weak, pingedItem]() -> ns::Ref<VPVideoPlayer> {
        auto player = weak.lock();
        if (!player || !player->mediaPlayerItem || player->mediaPlayerItem != pingedItem.lock()) return nullptr;
        return player;
    };
    service->pingPellixHost(
        host, session, time, event,
        [current](const ns::Data& data) {
            // Results are applied on the main thread.
            VPPlayer::onMainStatic([current, data] {
                auto player = current();
                if (!player) return;
                ns::Error error;
                auto reply = ns::JSON::parse(data.view(), &error);
                // An unreadable reply stops pinging for this item and reports VIDEO_ERROR with the
                // parse error.
                if (!reply || !reply->isDictionary()) {
                    player->nextPingTime = -1;
                    player->needsPing = false;
                    player->sendTrackableWithParameters("VIDEO_ERROR", errorParameters(error));
                    return;
                }
                // The reply's next_time sets the next ping second: NaN becomes −1, and the value
                // is rounded and kept within −1 to 1e9, so 29.6 gives 30 and keeps pinging, while
                // −5 gives −1 and ends it.
                double next = (*reply)["next_time"].doubleValue();
                if (!(next == next)) next = -1;
                next = std::clamp(std::round(next), -1.0, 1e9);
                player->nextPingTime = (long long)next;
                player->needsPing = player->nextPingTime >= 0;
            });
        },
        [current](const ns::Error& error, const std::string&) {
            VPPlayer::onMainStatic([current, error] {
                auto player = current();
                if (!player) return;
                // A failed ping ends the pinging of this item.
                player->nextPingTime = -1;
                player->needsPing = false;
                player->sendTrackableWithParameters("VIDEO_ERROR", errorParameters(error));
            });
        });
}

void VPVideoPlayer::sendTrackableWithParameters(const std::string& event, ns::Dictionary map) {
    // Nothing is sent without a current video.
    if (!currentVideo) return;
    auto episode = currentVideo->episode;
    // Episode fields fall back to "none" when the video has no episode; with one, orNone decides
    // the text of an unset field.
    auto ep = [&](const std::optional<std::string>& value) { return episode ? orNone(value) : std::string("none"); };
    map.set("ctyp", "lf");
    map.set("video_content_type", "lf");
    map.set("lv", "0");
    map.set("is_live_flag", "false");
    map.set("video_show_name", ep(episode ? episode->cshow : std::nullopt));
    map.set("video_track_code", ep(episode ? episode->cvideo : std::nullopt));
    map.set("video_episode_title", ep(episode ? episode->title : std::nullopt));
    map.set("video_clip_category", ep(episode ? episode->ccategory : std::nullopt));
    map.set("video_day_part", ep(episode ? episode->daypart : std::nullopt));
    map.set("video_episode_air_date", episode ? formattedDate(episode->airDate) : "none");
    map.set("video_episode_expiration_date", episode ? formattedDate(episode->expireDate) : "none");
    map.set("video_episode_length", episode ? ns::format("%f", double(episode->duration)) : "none");
    map.set("video_episode_number", ep(episode ? episode->number : std::nullopt));
    map.set("video_episode_release_date", episode ? formattedDate(episode->availDate) : "none");
    map.set("video_genre", ep(episode ? episode->cgenre : std::nullopt));
    map.set("video_season_number", ep(episode ? episode->season : std::nullopt));
    map.set("tmsid", ep(episode ? episode->tmsid : std::nullopt));
    map.set("cid", ep(episode ? episode->episodeID : std::nullopt));
    // premium drives three keys, and all three read "none" without an episode.
    bool premium = currentVideo->isPremium();
    map.set("gt", episode ? (premium ? "1" : "0") : "none");
    map.set("athu", episode ? (premium ? "1" : "0") : "none");
    map.set("content_lock_flag", episode ? (premium ? "true" : "false") : "none");
    map.set("cc", episode ? (episode->hasCCFeed ? "true" : "false") : "none");
    addCommonTrackingValues(map, currentVideo->affiliate, currentVideo->assetUrl);
    map.set("adfmt", orNone(currentVideo->adFormat));
    sendTrackingWithParameters(event, map);
}

void VPVideoPlayer::stopObservingPlayer() {
    // Both observers owned by this class are removed before the base stops observing.
    removeTimeObserver(playerProgramEndBoundaryTimeObserver_);
    playerProgramEndBoundaryTimeObserver_.reset();
    removeTimeObserver(extraPeriodicObserver_);
    extraPeriodicObserver_.reset();
    VPPlayer::stopObservingPlayer();
}

void VPVideoPlayer::cleanUp() {
    // The base cleans up first; then this class's boundary observer and both timers are stopped.
    VPPlayer::cleanUp();
    removeTimeObserver(playerProgramEndBoundaryTimeObserver_);
    playerProgramEndBoundaryTimeObserver_.reset();
    stopPingTimer();
    stopProgressTimer();
}
