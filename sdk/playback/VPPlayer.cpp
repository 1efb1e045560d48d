/*
 * Wraps av::Player so that the player's state and its current item's changes reach the application
 * as notifications on the main thread. `mediaPlayerItem` is watched through key-value tokens and
 * notification-centre registrations. Their handlers reach the player through weak references,
 * update `playerState_`, buffering and the ping timer, and post VPMetadata or tracking events.
 * initWithPlayerItem counts a playback session and starts observing; cleanUp or destruction gives
 * both back, and the sequence counter shared by all players restarts when the last counted session
 * ends. Timed metadata is read on a serial background queue and acted on back on the main queue.
 */
#include "sdk/playback/VPPlayer.h"

#include <cctype>
#include <cmath>

#include "foundation/DateFormatter.h"
#include "foundation/Dispatch.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "sdk/playback/VPChannel.h"
#include "sdk/playback/VPEventMedia.h"
#include "sdk/playback/VPMedia.h"
#include "sdk/playback/VPPlayerItem.h"
#include "sdk/playback/VPVideo.h"

namespace {

// Shared by every player. getNextSequenceIndex increments before reading, so the first number
// handed out after a reset is 1.
std::atomic<long long> gSequence{0};
// Playback sessions alive: the counter starts again when the last one ends.
std::atomic<int> gSessions{0};

// State numbers 0 to 7 index the names in this order. Any other number gives nullptr, and
// currentPlayerMetadata then leaves out the status and the asset properties.
const char* stateName(int state) {
    static const char* kNames[] = {kPlayerStateLoading,    kPlayerStateReady,   kPlayerStatePlaying,
                                   kPlayerStatePaused,     kPlayerStateSeeking, kPlayerStateBuffering,
                                   kPlayerStateMediaEnded, kPlayerStateFailed};
    return state >= 0 && state <= 7 ? kNames[state] : nullptr;
}

// An empty string passes; handlePellixMetadata checks the length before calling this.
bool isHex(const std::string& text) {
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool isAlnum(const std::string& text) {
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

// A player destroyed without cleanUp still gives up its session here. The count is clamped at 0
// before the sequence restarts.
VPPlayer::~VPPlayer() {
    if (pingTimer_) pingTimer_->invalidate();
    if (countsSession_ && --gSessions <= 0) {
        gSessions = 0;
        resetSequenceIndex();
    }
}

// On the main thread the block runs before this returns; elsewhere it is queued on the main queue.
void VPPlayer::onMainStatic(std::function<void()> block) {
    if (ns::RunLoop::onMainThread())
        block();
    else
        ns::dispatch::async(ns::dispatch::main(), std::move(block));
}

// --- Creation and item ---

void VPPlayer::initWithPlayerItem(const ns::Ref<VPPlayerItem>& item) {
    // The base player is set up before the item is kept and observed. The session is counted
    // together with setting the flag, so cleanUp or the destructor can give it back.
    av::Player::initWithPlayerItem(item);
    mediaPlayerItem = item;
    sendPlayNotification = true;
    countsSession_ = true;
    ++gSessions;
    observePlayer();
    if (item) observePlayerItem(item);
}

void VPPlayer::replaceCurrentItemWithPlayerItem(ns::Ref<av::PlayerItem> item) {
    // An item that is not a VPPlayerItem becomes nullptr, so the base player is emptied too. The
    // old item's observers are removed before the new item's are added.
    auto newItem = std::dynamic_pointer_cast<VPPlayerItem>(item);
    if (mediaPlayerItem) stopObservingPlayerItem(mediaPlayerItem);
    mediaPlayerItem = newItem;
    if (newItem) observePlayerItem(newItem);
    av::Player::replaceCurrentItemWithPlayerItem(newItem);
}

void VPPlayer::destroy() { replaceCurrentItemWithPlayerItem(nullptr); }

void VPPlayer::reauthorizeCurrentItem() {
    if (mediaPlayerItem) mediaPlayerItem->reauthorization();
}

// --- Playback ---

void VPPlayer::play() {
    // While `holdPlayback` is set nothing plays; a ready-to-play item status clears it.
    if (holdPlayback) return;
    dateAtLastRateInterruption.reset();
    playerState_ = kPlaying;
    av::Player::play();
}

void VPPlayer::pause() {
    playerState_ = kPaused;
    av::Player::pause();
}

void VPPlayer::playWithTracking() {
    // Resume is reported only when the last state was paused. For example, playWithTracking,
    // pauseWithTracking, playWithTracking gives VIDEO_START, VIDEO_PAUSED, VIDEO_RESUME. Nothing
    // is reported while playback is held.
    if (!holdPlayback) sendTrackable(playerState_ == kPaused ? "VIDEO_RESUME" : "VIDEO_START");
    play();
}

void VPPlayer::pauseWithTracking() {
    sendTrackable("VIDEO_PAUSED");
    pause();
}

// The tracked pause comes first, then the item is dropped, then the stop event is sent.
void VPPlayer::stop() {
    pauseWithTracking();
    destroy();
    sendTrackable("VIDEO_STOPPED");
}

void VPPlayer::playAtTime(cm::Time time, bool billBoard) {
    if (holdPlayback) return;
    if (mediaPlayerItem) {
        // Seeking is allowed on the item before the seek is requested.
        mediaPlayerItem->seekingAllowable(true);
        mediaPlayerItem->seekToVideoProgressWithBillBoard(time, billBoard);
    }
    playWithTracking();
}

void VPPlayer::seekToTime(cm::Time time) { seekToTimeCompletionHandler(time, nullptr); }

void VPPlayer::seekToTimeCompletionHandler(cm::Time time, av::SeekCompletion completionHandler) {
    ns::Weak<VPPlayer> weak = ns::self(this);
    // The player is held weakly, so a pending seek does not keep it alive. When the seek ends,
    // finished or not, the state becomes seeking before the caller's handler runs.
    auto completion = [weak, completionHandler](bool finished) {
        if (auto player = weak.lock()) player->playerState_ = kSeeking;
        if (completionHandler) completionHandler(finished);
    };
    // With no item, the handler still runs once, with false, later on the main queue.
    if (!mediaPlayerItem) {
        ns::dispatch::async(ns::dispatch::main(), [completion] { completion(false); });
        return;
    }
    mediaPlayerItem->seekToTimeCompletionHandler(time, completion);
}

void VPPlayer::seekToTimeToleranceBeforeToleranceAfter(cm::Time time, cm::Time before, cm::Time after) {
    seekToTimeToleranceBeforeToleranceAfterCompletionHandler(time, before, after, nullptr);
}

void VPPlayer::seekToTimeToleranceBeforeToleranceAfterCompletionHandler(cm::Time time, cm::Time before, cm::Time after,
                                                                        av::SeekCompletion completionHandler) {
    ns::Weak<VPPlayer> weak = ns::self(this);
    // Same completion rule as seekToTimeCompletionHandler.
    auto completion = [weak, completionHandler](bool finished) {
        if (auto player = weak.lock()) player->playerState_ = kSeeking;
        if (completionHandler) completionHandler(finished);
    };
    if (!mediaPlayerItem) {
        ns::dispatch::async(ns::dispatch::main(), [completion] { completion(false); });
        return;
    }
    mediaPlayerItem->seekToTimeToleranceBeforeToleranceAfterCompletionHandler(time, before, after, completion);
}

// --- State and metadata ---

ns::Dictionary VPPlayer::currentPlayerMetadata() const {
    ns::Dictionary metadata;
    // Times are sent as text, e.g. 12.5 s as "12.500000".
    metadata.set("player_currentTime", ns::format("%f", currentTime().seconds()));
    double duration = mediaPlayerItem ? mediaPlayerItem->duration().seconds() : 0;
    // A duration that is not finite, such as an indefinite one, is sent as 0.
    metadata.set("player_duration", ns::format("%f", std::isfinite(duration) ? duration : 0.0));
    // A stopped player sends an empty rate rather than "0.000000".
    metadata.set("player_rate", rate() == 0 ? std::string() : ns::format("%lf", double(rate())));
    if (const char* name = stateName(playerState_)) {
        metadata.set("player_status", name);
        if (mediaPlayerItem) metadata.addEntriesFrom(mediaPlayerItem->getCurrentAssetProperties());
    }
    return metadata;
}

void VPPlayer::sendPlayerNotification(const ns::Ref<VPMetadata>& metadata) {
    sendPlayerNotificationForMedia(metadata, mediaPlayerItem ? mediaPlayerItem->mediaItem : nullptr);
}

void VPPlayer::sendPlayerNotificationForMedia(const ns::Ref<VPMetadata>& metadata, const ns::Ref<VPMedia>& media) {
    if (!metadata) return;
    metadata->playerId = guid;
    // The status array holds the metadata first, then the media only when there is some.
    ns::Array status{ns::Value(metadata)};
    if (media) status.push_back(ns::Value(media));
    auto self = ns::self(this);
    // Posting moves to the main thread, and the captured reference keeps the player alive until
    // then.
    onMain([self, status] {
        ns::NotificationCenter::defaultCenter().post(kPlayerNotifications, ns::Value(self),
                                                     ns::Dictionary{{"PlayerStatusNotification", status}});
    });
}

// --- Tracking ---

void VPPlayer::sendTrackable(const std::string& event) { sendTrackableWithParameters(event, ns::Dictionary()); }

// In this class it ignores both arguments; sendTrackable and the other tracking calls below come
// through here.
void VPPlayer::sendTrackableWithParameters(const std::string&, ns::Dictionary) {}

void VPPlayer::sendTrackingWithParameters(const std::optional<std::string>& event,
                                          const std::optional<ns::Dictionary>& params) {
    // Nothing is posted unless both the event and its parameters are given.
    if (!event || !params) return;
    auto self = ns::self(this);
    ns::Dictionary info{{"trackingEvent", *event}, {"map", *params}};
    onMain([self, info] {
        ns::NotificationCenter::defaultCenter().post(kPlayerTrackingNotifications, ns::Value(self), info);
    });
}

int VPPlayer::getNextSequenceIndex() { return int(++gSequence); }

void VPPlayer::resetSequenceIndex() { gSequence = 0; }

// A missing or empty text becomes "none".
std::string VPPlayer::orNone(const std::optional<std::string>& text) {
    return text && !text->empty() ? *text : std::string("none");
}

std::string VPPlayer::formattedDate(const std::optional<ns::Date>& date) {
    if (!date) return "none";
    // A formatter is made on each call; a date it cannot format gives "none".
    auto formatter = ns::DateFormatter::create("EEE, d MMM yyy HH:mm:ss ZZZ");
    return orNone(formatter->stringFromDate(*date));
}

void VPPlayer::addCommonTrackingValues(ns::Dictionary& map, const std::optional<std::string>& affiliate,
                                       const std::optional<std::string>& assetUrl) {
    auto info = getCurrentAssetInfo();
    // Each call uses up one sequence number from the counter shared with every other player.
    map.set("seq", std::to_string(getNextSequenceIndex()));
    map.set("addesc", orNone(info ? info->desc : std::nullopt));
    map.set("pellixid", orNone(info ? info->assetID : std::nullopt));
    // These keys always carry "none".
    map.set("swid", "none");
    map.set("affiliateId", orNone(affiliate));
    map.set("proxy", "none");
    map.set("lbs", "none");
    map.set("assetUrl", orNone(assetUrl));
}

ns::Dictionary VPPlayer::errorParameters(const ns::Error& error) { return VPPlayerItem::errorParameters(error); }

// --- Ping ---

void VPPlayer::startPingTimer() {
    if (pingTimer_) pingTimer_->invalidate();
    pingTimer_.reset();
    pingTimerStopped = false;
    // An interval of 0 or less leaves no timer, but the timer is still marked as not stopped.
    if (kTrackingPingInterval <= 0) return;
    ns::Weak<VPPlayer> weak = ns::self(this);
    // The timer repeats every interval; the weak reference lets the player be released while the
    // timer is scheduled.
    pingTimer_ = ns::Timer::scheduledTimer(kTrackingPingInterval, true, [weak](ns::Timer&) {
        if (auto player = weak.lock()) player->trackVideoPing();
    });
}

void VPPlayer::stopPingTimer() {
    // The flag makes a second stop do nothing. startPingTimer clears it, and the buffer handlers
    // restart the timer only while it is set.
    if (pingTimerStopped) return;
    pingTimerStopped = true;
    if (pingTimer_) pingTimer_->invalidate();
    pingTimer_.reset();
}

void VPPlayer::trackVideoPing() { sendTrackable("VIDEO_PING"); }

// --- Stream time and ads (on-demand player) ---

cm::Time VPPlayer::getLocalStreamTime(cm::Time time) { return time; }
// In this class, times pass through unchanged, there are no ad cues, and ad breaks are not
// updated.
cm::Time VPPlayer::getServerStreamTime(cm::Time time) { return time; }
std::optional<ns::Array> VPPlayer::getServerAdCues() { return std::nullopt; }
void VPPlayer::updateAdBreaks(cm::Time) {}

// --- Asset information ---

std::string VPPlayer::getPreviewThumbnailAt(long long seconds) const {
    auto info = getCurrentAssetInfo();
    if (!info || !info->thumbnailPrefix || info->thumbnailPrefix->empty() || info->sliceDuration <= 0) return "";
    // For example, 95 s with 10 s slices gives slice 9. Negative seconds give a negative slice and
    // an empty result.
    long long slice = (long long)std::floor(double(seconds) / info->sliceDuration);
    if (slice < 0) return "";
    // The slice is written as eight uppercase hex digits, e.g. slice 26 gives "0000001A.jpg".
    std::string file = ns::format("%08X.jpg", unsigned(slice));
    std::string prefix = *info->thumbnailPrefix;
    // A slash is added only when the prefix lacks one.
    if (!ns::hasSuffix(prefix, "/")) prefix += "/";
    return prefix + file;
}

ns::Ref<VPAssetInfo> VPPlayer::getCurrentAssetInfo() const {
    return mediaPlayerItem ? mediaPlayerItem->assetInfo : nullptr;
}

int VPPlayer::getCurrentSegmentNumber() const {
    return mediaPlayerItem ? mediaPlayerItem->getCurrentSegmentNumber() : 0;
}

double VPPlayer::buffer() const {
    if (!mediaPlayerItem) return 0;
    auto ranges = mediaPlayerItem->loadedTimeRanges();
    if (ranges.empty()) return 0;
    // Only the last loaded range counts, not the sum of all ranges; a non-positive length gives 0.
    double length = ranges.back().duration.seconds();
    return length > 0 ? length : 0;
}

// --- Observation ---

void VPPlayer::observePlayer() {
    // The flag prevents registering twice; stopObservingPlayer clears it.
    if (observingPlayer_) return;
    observingPlayer_ = true;
    ns::Weak<VPPlayer> weak = ns::self(this);
    // Each token is kept so stopObservingPlayer can remove it. The handler calls into the player
    // only while the player is alive.
    auto observe = [this, weak](const char* keyPath, void (VPPlayer::*handler)(const ns::Dictionary&)) {
        playerTokens_.push_back(addObserver(keyPath, 0, [weak, handler](const std::string&, const ns::Dictionary& c) {
            if (auto player = weak.lock()) ((*player).*handler)(c);
        }));
    };
    observe("currentItem.timedMetadata", &VPPlayer::playerTimedMetadataDidChange);
    observe("rate", &VPPlayer::playerRateDidChange);
    observe("error", &VPPlayer::playerError);
    // Registered with a handler that does nothing; its token is removed with the others.
    playerTokens_.push_back(addObserver("currentItem", 0, [](const std::string&, const ns::Dictionary&) {}));
    // Fires every 1 s; the returned token is kept for removal.
    playerPeriodicTimeObserver_ =
        addPeriodicTimeObserverForInterval(cm::Time::makeWithSeconds(1.0, 1), nullptr, [weak](cm::Time) {
            if (auto player = weak.lock()) player->playerPeriodicTimeObserverAction();
        });
    ns::NotificationCenter::defaultCenter().addObserver(ns::self(this), kAppGoingAwayNotification,
                                                        [weak](const ns::Notification& n) {
                                                            if (auto player = weak.lock()) player->appGoingAway(n);
                                                        });
}

void VPPlayer::stopObservingPlayer() {
    for (auto token : playerTokens_) removeObserver(token);
    playerTokens_.clear();
    removeTimeObserver(playerPeriodicTimeObserver_);
    playerPeriodicTimeObserver_.reset();
    ns::NotificationCenter::defaultCenter().removeObserver(this, kAppGoingAwayNotification);
    observingPlayer_ = false;
}

void VPPlayer::observePlayerItem(const ns::Ref<VPPlayerItem>& item) {
    if (!item) return;
    // Only one item is observed at a time: the earlier item's registrations are removed first.
    if (auto old = observedItem_.lock()) stopObservingPlayerItem(old);
    observedItem_ = item;
    ns::Weak<VPPlayer> weak = ns::self(this);
    // Each key reports its new value and is routed by dispatchItemChange.
    for (const char* keyPath : {"status", "playbackBufferEmpty", "playbackBufferFull", "playbackLikelyToKeepUp"}) {
        itemTokens_.push_back(item->addObserver(keyPath, av::kKeyValueObservingOptionNew,
                                                [weak](const std::string& path, const ns::Dictionary& change) {
                                                    if (auto player = weak.lock())
                                                        player->dispatchItemChange(path, change);
                                                }));
    }
    auto& center = ns::NotificationCenter::defaultCenter();
    // Notification observers are limited to this item as sender, so notifications from other items
    // do not reach this player.
    ns::Value sender{ns::Ref<ns::Object>(item)};
    center.addObserver(
        ns::self(this), av::kPlayerItemDidPlayToEndTimeNotification,
        [weak](const ns::Notification& n) {
            if (auto player = weak.lock()) player->playerItemDidReachEnd(n);
        },
        sender);
    center.addObserver(
        ns::self(this), av::kPlayerItemTimeJumpedNotification,
        [weak](const ns::Notification& n) {
            if (auto player = weak.lock()) player->playerItemDidJumpTime(n);
        },
        sender);
    center.addObserver(
        ns::self(this), kPlayerItemNotifications,
        [weak](const ns::Notification& n) {
            if (auto player = weak.lock()) player->receivePlayerItemNotifications(n);
        },
        sender);
}

void VPPlayer::stopObservingPlayerItem(const ns::Ref<VPPlayerItem>& item) {
    if (!item) return;
    // Key-value tokens belong only to the observed item, so they are removed only for it. The
    // notification registrations are removed for any item passed in.
    if (observedItem_.lock() == item) {
        for (auto token : itemTokens_) item->removeObserver(token);
        itemTokens_.clear();
        observedItem_.reset();
    }
    auto& center = ns::NotificationCenter::defaultCenter();
    ns::Value sender{ns::Ref<ns::Object>(item)};
    center.removeObserver(this, av::kPlayerItemDidPlayToEndTimeNotification, sender);
    center.removeObserver(this, av::kPlayerItemTimeJumpedNotification, sender);
    center.removeObserver(this, kPlayerItemNotifications, sender);
}

void VPPlayer::dispatchItemChange(const std::string& keyPath, const ns::Dictionary& change) {
    if (keyPath == "status")
        playerItemStatusDidChange(change);
    else if (keyPath == "playbackBufferEmpty")
        playerItemBufferEmptied(change);
    else if (keyPath == "playbackBufferFull")
        playerItemBufferFull(change);
    else if (keyPath == "playbackLikelyToKeepUp")
        playerItemBufferLikelyToKeepUp(change);
}

void VPPlayer::cleanUp() {
    // The current item and the observed one may differ, so both are released before the player's
    // own observers and its item are dropped.
    if (mediaPlayerItem) stopObservingPlayerItem(mediaPlayerItem);
    if (auto observed = observedItem_.lock()) stopObservingPlayerItem(observed);
    stopObservingPlayer();
    destroy();
    dateAtLastRateInterruption.reset();
    guid.reset();
    currentVideo.reset();
    currentChannel.reset();
    currentMetadata.reset();
    // Only the end of this player's own session restarts the sequence, and only when it was the last.
    if (countsSession_) {
        // Clearing the flag stops the destructor from giving the session back a second time.
        countsSession_ = false;
        if (--gSessions <= 0) {
            gSessions = 0;
            resetSequenceIndex();
        }
    }
}

// --- Hooks ---

void VPPlayer::playerItemStatusDidChange(const ns::Dictionary&) {
    if (!mediaPlayerItem) return;
    // Ready-to-play releases held playback but leaves the state as it was; unknown and failed set
    // the state.
    switch (mediaPlayerItem->status()) {
        case av::PlayerItemStatus::Unknown:
            playerState_ = kUndetermined;
            break;
        case av::PlayerItemStatus::ReadyToPlay:
            holdPlayback = false;
            break;
        case av::PlayerItemStatus::Failed:
            playerState_ = kFailed;
            break;
    }
}

void VPPlayer::playerRateDidChange(const ns::Dictionary&) {
    // A rate of 0 leaves the state alone; pausing is recorded by pause(), not here.
    if (rate() != 0) playerState_ = kPlaying;
}

void VPPlayer::playerError(const ns::Dictionary& change) {
    // The item and its media are taken before stop(), which empties the player. The properties
    // read after stop() therefore carry no item duration or asset properties.
    auto item = mediaPlayerItem;
    auto media = item ? item->mediaItem : nullptr;
    std::optional<ns::Error> error = item ? item->error() : std::nullopt;
    // A failure of the player itself is reported too, so the application learns why it stopped.
    if (!error) error = av::Player::error();
    stop();
    ns::Dictionary properties = currentPlayerMetadata();
    properties.addEntriesFrom(change);
    // The error is wrapped as an object value so it can sit in the dictionary.
    if (error) properties.set("error", ns::Value(ns::make<av::ErrorValue>(*error)));
    currentMetadata = VPMetadata::PlayerStateUpdate(std::string(kPlayerStateFailed),
                                                    std::string("Player has encountered an error"), properties, guid);
    sendPlayerNotificationForMedia(currentMetadata, media);
    // VIDEO_ERROR is sent only when an error was found.
    if (error) sendTrackableWithParameters("VIDEO_ERROR", errorParameters(*error));
}

void VPPlayer::playerItemDidReachEnd(const ns::Notification&) {
    currentMetadata =
        VPMetadata::PlayerStateUpdate(std::string(kPlayerStateMediaEnded), std::string(kEventProgramEnd),
                                      std::string("Player item has reached its end"), currentPlayerMetadata(), guid);
    sendPlayerNotification(currentMetadata);
}

void VPPlayer::appGoingAway(const ns::Notification&) {
    // Only a playing player reacts. pauseWithTracking sets the state to paused before the
    // notification is built.
    if (playerState_ != kPlaying) return;
    pauseWithTracking();
    currentMetadata = VPMetadata::PlayerStateUpdate(std::string(kPlayerStatePaused), std::string(kAppGoingToBackground),
                                                    std::string("app is going to background so the player is paused"),
                                                    currentPlayerMetadata(), guid);
    sendPlayerNotification(currentMetadata);
}

void VPPlayer::playerItemBufferEmptied(const ns::Dictionary& change) {
    // Only a change to true counts.
    if (!change["new"].boolValue()) return;
    // The interruption time is kept even when no buffering starts.
    dateAtLastRateInterruption = ns::Date::now();
    // `buffering_` allows one start per stall: a second empty buffer while buffering sends
    // nothing. The ping timer stops for the stall.
    if (mediaPlayerItem && !mediaPlayerItem->isPlaybackLikelyToKeepUp() && !buffering_) {
        buffering_ = true;
        sendTrackable("VIDEO_BUFFER_START");
        stopPingTimer();
    }
}

void VPPlayer::playerItemBufferFull(const ns::Dictionary& change) {
    if (!change["new"].boolValue()) return;
    // Either buffer full or likely-to-keep-up ends the stall, whichever comes first; the later one
    // finds `buffering_` cleared and does nothing. The ping timer restarts only if it was stopped
    // and the player is not paused.
    if (mediaPlayerItem && mediaPlayerItem->isPlaybackBufferFull() && buffering_) {
        buffering_ = false;
        sendTrackable("VIDEO_BUFFER_END");
        if (playerState_ != kPaused && pingTimerStopped) startPingTimer();
    }
}

void VPPlayer::playerItemBufferLikelyToKeepUp(const ns::Dictionary& change) {
    if (!change["new"].boolValue()) return;
    if (mediaPlayerItem && mediaPlayerItem->isPlaybackLikelyToKeepUp() && buffering_) {
        buffering_ = false;
        sendTrackable("VIDEO_BUFFER_END");
        if (playerState_ != kPaused && pingTimerStopped) startPingTimer();
    }
}

void VPPlayer::receivePlayerItemNotifications(const ns::Notification& notification) {
    // Only notifications whose object is the current item count.
    if (!mediaPlayerItem || notification.object.object() != mediaPlayerItem) return;
    const ns::Array* pair = notification.userInfo["playerItemMetadata"].arrayPtr();
    // The entry must be a pair: metadata first, media second.
    if (!pair || pair->size() != 2) return;
    auto metadata = (*pair)[0].objectAs<VPMetadata>();
    auto media = (*pair)[1].objectAs<VPMedia>();
    // The metadata is kept even when it is null, but the application hears of it only when both
    // parts are present.
    currentMetadata = metadata;
    if (auto video = std::dynamic_pointer_cast<VPVideo>(media))
        currentVideo = video;
    else if (auto channel = std::dynamic_pointer_cast<VPChannel>(media))
        currentChannel = channel;
    if (metadata && media) sendPlayerNotification(metadata);
}

// --- Timed metadata ---

void VPPlayer::playerTimedMetadataDidChange(const ns::Dictionary&) {
    if (!mediaPlayerItem) return;
    auto items = mediaPlayerItem->timedMetadata();
    if (items.empty()) return;
    // One serial queue serves all players, so each batch of tags is read in the order it arrived.
    static auto queue = ns::dispatch::createSerial("vp.player.metadata");
    ns::Weak<VPPlayer> weak = ns::self(this);
    ns::dispatch::async(queue, [weak, items] {
        if (auto player = weak.lock()) player->processTimedMetadata(items);
    });
}

void VPPlayer::processTimedMetadata(const av::MetadataItems& items) {
    // Read here, off the main thread; what it leads to is done on the main queue, in tag order.
    std::vector<ns::Dictionary> events;
    std::vector<std::vector<std::string>> sessions;
    for (const auto& item : items) {
        if (!item) continue;
        // A tag with a key and extra attributes becomes a VIDEO_METADATA event. A dictionary of
        // attributes contributes its "info" entry, and a string is used as it is.
        if (!item->key().empty() && !item->extraAttributes().isNil()) {
            ns::Dictionary params;
            const ns::Value& extra = item->extraAttributes();
            if (extra.isDictionary())
                params.set("metadata_extraString", extra["info"]);
            else if (extra.isString())
                params.set("metadata_extraString", extra);
            params.set("metadata_key", item->key());
            // The value is added as text only when it is raw bytes.
            if (item->value().isData()) {
                auto text = item->stringValue();
                if (text) params.set("metadata_value", *text);
            }
            events.push_back(params);
        }
        const ns::Value& value = item->value();
        if (value.isData()) {
            ns::log("metadata nsdata: %@", ns::repairUTF8(value.dataPtr()->view()));
        } else if (value.isString()) {
            // A text value with at least three underscore-separated parts, shaped like
            // asset_ray_slice, is passed on to handlePellixMetadata.
            auto parts = ns::split(*value.stringPtr(), "_");
            if (parts.size() > 2) sessions.push_back(parts);
        } else if (!value.isNil()) {
            ns::log("metadata nsobject type: %@", value.describe());
        }
    }
    auto self = ns::self(this);
    // On the main queue, all events of the batch are sent before any asset slice is handled.
    ns::dispatch::async(ns::dispatch::main(), [self, events, sessions] {
        for (const auto& params : events) self->sendTrackableWithParameters("VIDEO_METADATA", params);
        for (const auto& parts : sessions) self->handlePellixMetadata(parts);
    });
}

void VPPlayer::handlePellixMetadata(const std::vector<std::string>& parts) {
    if (parts.size() < 3 || !mediaPlayerItem) return;
    const std::string& asset = parts[0];
    const std::string& ray = parts[1];
    const std::string& slice = parts[2];
    // The asset id goes into a URL: only the stream service's own form is accepted.
    if (asset.size() != 32 || !isAlnum(asset)) return;
    // The second part must be one lowercase letter, passed on as its distance from 'a': "a" gives
    // 0 and "c" gives 2.
    if (ray.size() != 1 || !std::islower(static_cast<unsigned char>(ray[0]))) return;
    // The slice must be eight hex digits in either case, the same width as the thumbnail file
    // names.
    if (slice.size() != 8 || !isHex(slice)) return;
    mediaPlayerItem->processAssetSliceRay(asset, slice, ray[0] - 'a');
}
