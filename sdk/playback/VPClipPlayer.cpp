/*
 * Plays short-form clips. play sends the programme start on the item's first start and runs the
 * ping timer. Each ping also reports quarter progress by comparing the current time with the
 * episode duration. Every tracking event is filled with episode fields, using none where data is
 * missing. The clip item reports authorisation success or failure based on base initialisation.
 */
#include "sdk/playback/VPClipPlayer.h"

#include <cmath>

#include "sdk/playback/VPMedia.h"
#include "sdk/playback/VPVideo.h"

void VPClipPlayer::replaceCurrentItemWithPlayerItem(ns::Ref<av::PlayerItem> item) {
    VPPlayer::replaceCurrentItemWithPlayerItem(item);
    // A null item stops the ping timer, so pings do not run without an item.
    if (!item) stopPingTimer();
}

void VPClipPlayer::play() {
    VPPlayer::play();
    playerState_ = kPlaying;
    // Programme start is sent only while the item still flags its first start.
    if (mediaPlayerItem && mediaPlayerItem->isFirstStartFlag) mediaPlayerItem->sendProgramStartNotification();
    startPingTimer();
    startProgressTimer();
}

void VPClipPlayer::trackVideoPing() {
    VPPlayer::trackVideoPing();
    trackClipProgress();
}

// Example: 30 s into a 120000 ms episode gives 30 * 100 / 120 = 25, which sends VIDEO_COMPLETE_25.
// Each ping sends only the highest mark reached, so that mark repeats on later pings until the
// next is passed. A zero duration returns before the division.
void VPClipPlayer::trackClipProgress() {
    if (!currentVideo || !currentVideo->episode || currentVideo->episode->duration == 0) return;
    // The episode gives milliseconds; progress is counted in seconds.
    double p = std::trunc(currentTime().seconds()) * 100.0 / (double(currentVideo->episode->duration) / 1000.0);
    if (p >= 99)
        sendTrackable("VIDEO_END");
    else if (p >= 75)
        sendTrackable("VIDEO_COMPLETE_75");
    else if (p >= 50)
        sendTrackable("VIDEO_COMPLETE_50");
    else if (p >= 25)
        sendTrackable("VIDEO_COMPLETE_25");
}

void VPClipPlayer::stopProgressTimer() {
    if (progressTimer_) progressTimer_->invalidate();
    progressTimer_.reset();
}

void VPClipPlayer::sendTrackableWithParameters(const std::string& event, ns::Dictionary map) {
    if (!currentVideo) return;
    auto episode = currentVideo->episode;
    // With an episode, each field goes through orNone; without one, every field is none.
    auto ep = [&](const std::optional<std::string>& v) { return episode ? orNone(v) : std::string("none"); };
    // Clips are always tagged short-form and not live.
    map.set("ctyp", "sf");
    map.set("video_content_type", "sf");
    map.set("lv", "0");
    map.set("is_live_flag", "false");
    map.set("video_show_name", ep(episode ? episode->cshow : std::nullopt));
    map.set("video_track_code", ep(episode ? episode->cvideo : std::nullopt));
    map.set("video_episode_title", ep(episode ? episode->title : std::nullopt));
    map.set("video_clip_category", ep(episode ? episode->ccategory : std::nullopt));
    map.set("video_day_part", ep(episode ? episode->daypart : std::nullopt));
    map.set("video_episode_air_date", episode ? formattedDate(episode->airDate) : "none");
    map.set("video_episode_expiration_date", episode ? formattedDate(episode->expireDate) : "none");
    map.set("video_episode_length", episode ? std::to_string(episode->duration) : "none");
    map.set("video_episode_number", ep(episode ? episode->number : std::nullopt));
    map.set("video_episode_release_date", episode ? formattedDate(episode->availDate) : "none");
    map.set("video_genre", ep(episode ? episode->cgenre : std::nullopt));
    map.set("video_season_number", ep(episode ? episode->season : std::nullopt));
    map.set("tmsid", ep(episode ? episode->tmsid : std::nullopt));
    map.set("cid", ep(episode ? episode->episodeID : std::nullopt));
    // Premium status sets the gate, auth and lock fields alike.
    bool premium = currentVideo->isPremium();
    map.set("gt", episode ? (premium ? "1" : "0") : "none");
    map.set("athu", episode ? (premium ? "1" : "0") : "none");
    map.set("content_lock_flag", episode ? (premium ? "true" : "false") : "none");
    map.set("cc", episode ? (episode->hasCCFeed ? "true" : "false") : "none");
    addCommonTrackingValues(map, currentVideo->affiliate, currentVideo->assetUrl);
    sendTrackingWithParameters(event, map);
}

void VPClipPlayer::cleanUp() {
    VPPlayer::cleanUp();
    stopPingTimer();
    stopProgressTimer();
}

ns::Ref<VPClipPlayerItem> VPClipPlayerItem::playerItemWithAsset(const ns::Ref<av::URLAsset>& asset,
                                                                const ns::Ref<VPMedia>& media) {
    auto item = ns::make<VPClipPlayerItem>();
    if (!item->initWithAssetAndMedia(asset, media)) return nullptr;
    return item;
}

// Authorisation is reported even when base initialisation fails, as AUTHORIZATION_FAIL, and
// mediaItem is set only on success. On failure playerItemWithAsset returns null.
bool VPClipPlayerItem::initWithAssetAndMedia(const ns::Ref<av::URLAsset>& asset, const ns::Ref<VPMedia>& media) {
    bool made = VPPlayerItem::initWithAssetAndMedia(asset, media);
    if (made) mediaItem = media;
    sendItemTrackable(made ? "AUTHORIZATION_SUCCESS" : "AUTHORIZATION_FAIL");
    return made;
}
