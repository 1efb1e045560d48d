// The live-channel and event players: what they share is written once here, for either class.
#include <mutex>

#include "foundation/Dispatch.h"
#include "foundation/NotificationCenter.h"
#include "media/URLAsset.h"
#include "net/URL.h"
#include "sdk/playback/VPChannel.h"
#include "sdk/playback/VPChannelPlayer.h"
#include "sdk/playback/VPChannelPlayerItem.h"
#include "sdk/playback/VPEventMedia.h"
#include "sdk/playback/VPEventPlayer.h"
#include "sdk/playback/VPEventPlayerItem.h"
#include "sdk/playback/VPMedia.h"

namespace {

// Every access to gEventItems below takes this lock.
std::mutex gEventItemsMutex;
// Holds strong references: listed items stay alive until a player's cleanUp removes them or the
// test reset clears the list.
std::vector<ns::Ref<VPEventPlayerItem>> gEventItems;

// Holds playback while the item's re-authorisation has failed.
template <class P>
void authorizationFlagChanged(P& player, const ns::Ref<VPLivePlayerItem>& item) {
    // A null item counts as not failed, which releases the hold. Every change is time-stamped, and
    // heldOrReauthorizing uses that stamp to wait before asking again.
    player.holdPlayback = item && item->authZFailed();
    player.dateAtLastAuthorization = ns::Date::now();
}

template <class P>
av::KeyValueObserving::Token observeFlag(P& player, const ns::Ref<VPLivePlayerItem>& item) {
    // Token 0 means no observer, and the players use the same value after removing one.
    if (!item) return 0;
    ns::Weak<P> weak = ns::self(&player);
    ns::Weak<VPLivePlayerItem> weakItem = item;
    return item->addObserver("authZFailed", av::kKeyValueObservingOptionNew | av::kKeyValueObservingOptionOld,
                             [weak, weakItem](const std::string&, const ns::Dictionary&) {
                                 auto p = weak.lock();
                                 auto i = weakItem.lock();
                                 // Both player and item are held weakly. The change is applied
                                 // only while the item is still the player's current item, so a
                                 // late change from a replaced item is ignored.
                                 if (p && i && p->mediaPlayerItem == i) authorizationFlagChanged(*p, i);
                             });
}

// Steps 1 and 2 of a live play; true when the play stops there.
template <class P>
bool heldOrReauthorizing(P& player) {
    auto item = player.mediaPlayerItem;
    // The paused check comes before the hold check: a paused player asks for live re-authorisation
    // with the item's media, if there is any, and the play stops there.
    if (player.playerState() == VPPlayer::kPaused) {
        if (item && item->mediaItem)
            ns::NotificationCenter::defaultCenter().post(kPlayerNotifications, ns::Value(ns::self(&player)),
                                                         ns::Dictionary{{"LiveReauthorization", item->mediaItem}});
        return true;
    }
    if (player.holdPlayback) {
        // A held player asks for re-authorisation only when there is no stamp, or the stamp is at
        // least kReauthorizeHoldSeconds old. Either way the play does not proceed.
        bool recent =
            player.dateAtLastAuthorization && ns::Date::now().timeIntervalSinceDate(*player.dateAtLastAuthorization) <
                                                  VPChannelPlayer::kReauthorizeHoldSeconds;
        if (!recent) player.reauthorizeCurrentItem();
        return true;
    }
    return false;
}

template <class P>
void endProgram(P& player) {
    // A pause therefore ends the program: state becomes media-ended, the program-end update goes
    // out with the current metadata, and the player is destroyed, so there is no resume.
    player.setPlayerState(VPPlayer::kMediaEnded);
    player.sendPlayerNotification(VPMetadata::PlayerStateUpdate(
        std::string(kPlayerStateMediaEnded), std::string(kEventProgramEnd),
        std::string("ChannelPlayer Paused - not supported for live streaming - dealloc player item"),
        player.currentPlayerMetadata(), player.guid));
    player.destroy();
}

template <class P, class Item>
void handleItemNotification(P& player, const ns::Notification& notification, bool tracksSuccess) {
    auto item = player.mediaPlayerItem;
    // Only notifications whose object is the current item are handled.
    if (!item || notification.object.object() != item) return;
    const ns::Dictionary& info = notification.userInfo;
    auto itemMedia = item->mediaItem;
    if (const ns::Array* pair = info["playerItemMetadata"].arrayPtr()) {
        // The metadata must arrive as a two-element array of metadata and media. Any other size is
        // dropped, and the metadata is forwarded only for the item's own media.
        if (pair->size() != 2) return;
        auto metadata = (*pair)[0].template objectAs<VPMetadata>();
        auto media = (*pair)[1].template objectAs<VPMedia>();
        if (metadata && media && media == itemMedia) player.sendPlayerNotification(metadata);
        return;
    }
    if (info.contains("liveReauthorization")) {
        auto media = info["media"].template objectAs<VPMedia>();
        if (!media) return;
        ns::Weak<P> weak = ns::self(&player);
        // The asset is built and checked for playability off the main thread. The item swap and
        // the play happen back on main, using the player's own item class.
        ns::dispatch::async(ns::dispatch::global(), [weak, media] {
            auto url = ns::URL::URLWithString(media->assetUrl.value_or(""));
            auto asset = url ? av::URLAsset::URLAssetWithURL(*url) : nullptr;
            bool playable = asset && asset->isPlayable();
            ns::dispatch::async(ns::dispatch::main(), [weak, media, asset, playable] {
                auto p = weak.lock();
                if (!p) return;
                if (playable) {
                    if (auto fresh = Item::playerItemWithAsset(asset, media)) {
                        p->replaceCurrentItemWithPlayerItem(fresh);
                        p->setPlayerState(VPPlayer::kReady);
                        p->playWithTracking();
                        return;
                    }
                }
                // A missing or invalid URL, an unplayable asset, or a failed item creation all end
                // here. The failure update carries whichever of url, id and type the media has.
                ns::Dictionary properties;
                if (media->assetUrl) properties.set("item_url", *media->assetUrl);
                if (media->mediaId) properties.set("item_id", *media->mediaId);
                if (media->mediaType) properties.set("item_type", *media->mediaType);
                p->sendPlayerNotification(VPMetadata::PlayerStateUpdate(
                    std::string(kPlayerItemFailed), std::string("Player has received an unplayable asset"), properties,
                    p->guid));
            });
        });
        return;
    }
    if (info.contains("authorizationResult")) {
        auto media = info["media"].template objectAs<VPMedia>();
        // Results for any media other than the current item's are ignored.
        if (!media || media != itemMedia) return;
        bool result = info["authorizationResult"].boolValue();
        if (result) {
            // A success tracks AUTHORIZATION_SUCCESS only for channel players, and plays unless
            // the player is already ready. A failure pauses only a ready or playing player.
            if (tracksSuccess) player.sendTrackable("AUTHORIZATION_SUCCESS");
            if (player.playerState() != VPPlayer::kReady) player.playWithTracking();
        } else if (player.playerState() == VPPlayer::kReady || player.playerState() == VPPlayer::kPlaying) {
            player.pauseWithTracking();
        }
        // Either way the result is posted again on kPlayerNotifications, with the media as its
        // object.
        ns::NotificationCenter::defaultCenter().post(kPlayerNotifications, ns::Value(media),
                                                     ns::Dictionary{{"authorizationResult", result}, {"media", media}});
    }
}

}  // namespace

// --- Live channel ---

void VPChannelPlayer::startItemAuthTimer() {
    auto item = std::dynamic_pointer_cast<VPLivePlayerItem>(mediaPlayerItem);
    // Only premium media are re-authorised on a timer; previews report never premium, so they get
    // no timer.
    if (item && item->mediaItem && item->mediaItem->isPremium()) item->startAuthTimer();
}

void VPChannelPlayer::initWithPlayerItem(const ns::Ref<VPPlayerItem>& item) {
    VPPlayer::initWithPlayerItem(item);
    // Clearing the stamp means a hold right after a new item asks for re-authorisation at once.
    dateAtLastAuthorization.reset();
    startItemAuthTimer();
}

void VPChannelPlayer::replaceCurrentItemWithPlayerItem(ns::Ref<av::PlayerItem> item) {
    VPPlayer::replaceCurrentItemWithPlayerItem(item);
    // Replacing with nothing stops the ping timer and leaves the stamp and the auth timer
    // untouched.
    if (!item) {
        stopPingTimer();
        return;
    }
    dateAtLastAuthorization.reset();
    startItemAuthTimer();
}

void VPChannelPlayer::observePlayerItem(const ns::Ref<VPPlayerItem>& item) {
    VPPlayer::observePlayerItem(item);
    auto live = std::dynamic_pointer_cast<VPLivePlayerItem>(item);
    if (!live) return;
    // The token and the weak item are kept so that stopObservingPlayerItem can remove exactly this
    // observer.
    authToken_ = observeFlag(*this, live);
    authObservedItem_ = live;
}

void VPChannelPlayer::stopObservingPlayerItem(const ns::Ref<VPPlayerItem>& item) {
    // The observer is removed only when the item is the one being observed; the base stop runs in
    // every case.
    if (auto live = authObservedItem_.lock(); live && live == item) {
        live->removeObserver(authToken_);
        authToken_ = 0;
        authObservedItem_.reset();
    }
    VPPlayer::stopObservingPlayerItem(item);
}

void VPChannelPlayer::play() {
    if (heldOrReauthorizing(*this)) return;
    // A pause drops the item: without one there is nothing to play, and nothing to claim.
    if (!mediaPlayerItem) return;
    // The ping timer starts before the native play, and the state is then set to playing directly.
    startPingTimer();
    VPPlayer::play();
    playerState_ = kPlaying;
}

void VPChannelPlayer::pause() {
    stopPingTimer();
    VPPlayer::pause();
    // Ending the program destroys the player, as described in endProgram.
    endProgram(*this);
}

void VPChannelPlayer::playerItemDidReachEnd(const ns::Notification&) {
    pauseWithTracking();
    // The pause has dropped the item; a play now would report a start with nothing playing.
    if (mediaPlayerItem) playWithTracking();
}

void VPChannelPlayer::receivePlayerItemNotifications(const ns::Notification& notification) {
    handleItemNotification<VPChannelPlayer, VPChannelPlayerItem>(*this, notification, true);
}

void VPChannelPlayer::sendTrackableWithParameters(const std::string& event, ns::Dictionary map) {
    // Nothing is reported without a channel. The fixed live values overwrite any the caller put
    // under the same keys.
    if (!currentChannel) return;
    // The caller's nielsenCType (or orNone of a missing one) is the fallback. A non-empty type
    // from the media's live-channel manifest replaces it.
    std::string nielsen = orNone(map["nielsenCType"].optString());
    map.set("ctyp", "lv");
    map.set("video_content_type", "live");
    map.set("lv", "1");
    map.set("is_live_flag", "true");
    for (const char* key : {"cid", "gt", "athu", "content_lock_flag", "cc"}) map.set(key, "none");
    addCommonTrackingValues(map, currentChannel->affiliate, currentChannel->assetUrl);
    auto channel = currentChannel->channel();
    if (channel && channel->social && channel->social->share && channel->social->share->name &&
        !channel->social->share->name->empty())
        map.set("shareTitle", *channel->social->share->name);
    if (channel && channel->title && !channel->title->empty()) map.set("title", *channel->title);
    // The media is the item's media when there is one, otherwise the channel itself.
    auto media =
        mediaPlayerItem && mediaPlayerItem->mediaItem ? mediaPlayerItem->mediaItem : ns::Ref<VPMedia>(currentChannel);
    if (media && media->mediaPlayManifest && media->mediaPlayManifest->liveChannel) {
        auto type = media->mediaPlayManifest->liveChannel->nielsenCType;
        if (type && !type->empty()) nielsen = *type;
    }
    map.set("nielsenCType", nielsen);
    sendTrackingWithParameters(event, map);
}

void VPChannelPlayer::cleanUp() {
    stopPingTimer();
    VPPlayer::cleanUp();
}

// --- Event ---

std::vector<ns::Ref<VPEventPlayerItem>> VPEventPlayer::managerEventItems() {
    std::lock_guard lock(gEventItemsMutex);
    // Returns a copy, so callers can iterate without holding the lock.
    return gEventItems;
}

void VPEventPlayer::addManagerEventItem(const ns::Ref<VPEventPlayerItem>& item) {
    std::lock_guard lock(gEventItemsMutex);
    gEventItems.push_back(item);
}

void VPEventPlayer::resetManagerEventItemsForTesting() {
    std::lock_guard lock(gEventItemsMutex);
    gEventItems.clear();
}

void VPEventPlayer::startItemAuthTimer() {
    auto item = std::dynamic_pointer_cast<VPLivePlayerItem>(mediaPlayerItem);
    // Same premium-only rule as the channel player.
    if (item && item->mediaItem && item->mediaItem->isPremium()) item->startAuthTimer();
}

void VPEventPlayer::initWithPlayerItem(const ns::Ref<VPPlayerItem>& item) {
    VPPlayer::initWithPlayerItem(item);
    dateAtLastAuthorization.reset();
    startItemAuthTimer();
}

void VPEventPlayer::replaceCurrentItemWithPlayerItem(ns::Ref<av::PlayerItem> item) {
    VPPlayer::replaceCurrentItemWithPlayerItem(item);
    // Unlike the channel player, the stamp is reset even when the new item is null, and the ping
    // timer is not stopped.
    dateAtLastAuthorization.reset();
    if (item) startItemAuthTimer();
}

void VPEventPlayer::observePlayerItem(const ns::Ref<VPPlayerItem>& item) {
    VPPlayer::observePlayerItem(item);
    auto eventItem = std::dynamic_pointer_cast<VPEventPlayerItem>(item);
    if (!eventItem) return;
    // Every event item ever observed is remembered weakly for cleanUp, including items that are no
    // longer current.
    ownItems_.push_back(eventItem);
    // Observed as the channel player does, so a failed re-authorisation holds playback here too.
    authToken_ = observeFlag(*this, std::static_pointer_cast<VPLivePlayerItem>(eventItem));
    authObservedItem_ = eventItem;
}

void VPEventPlayer::stopObservingPlayerItem(const ns::Ref<VPPlayerItem>& item) {
    if (auto live = authObservedItem_.lock(); live && live == item) {
        live->removeObserver(authToken_);
        authToken_ = 0;
        authObservedItem_.reset();
    }
    VPPlayer::stopObservingPlayerItem(item);
}

void VPEventPlayer::play() {
    if (heldOrReauthorizing(*this)) return;
    auto item = mediaPlayerItem;
    // Without an item there is nothing to play, and nothing to announce.
    if (!item) return;
    auto media = item->mediaItem;
    // When the media starts with an ad and admode is not 1, the first play only announces the
    // pre-roll and returns. Clearing startsWithAd lets the next play start playback. For example,
    // with startsWithAd true and admode 0, the first play sends the pre-roll and the second play
    // plays.
    if (media && media->startsWithAd && media->admode != 1) {
        media->startsWithAd = false;
        item->sendPreRollAdEvent();
        return;
    }
    startPingTimer();
    // kPlayerWillPlay is posted only when sendPlayNotification is set.
    if (sendPlayNotification) ns::NotificationCenter::defaultCenter().post(kPlayerWillPlay);
    VPPlayer::play();
    playerState_ = kPlaying;
}

void VPEventPlayer::pause() {
    stopPingTimer();
    VPPlayer::pause();
    endProgram(*this);
}

void VPEventPlayer::playerItemDidReachEnd(const ns::Notification&) {
    pauseWithTracking();
    // The pause has dropped the item; a play now would report a start with nothing playing.
    if (mediaPlayerItem) playWithTracking();
}

void VPEventPlayer::receivePlayerItemNotifications(const ns::Notification& notification) {
    // Success is not tracked here, because the event item tracks AUTHORIZATION_SUCCESS itself when
    // it is initialised.
    handleItemNotification<VPEventPlayer, VPEventPlayerItem>(*this, notification, false);
}

void VPEventPlayer::sendTrackableWithParameters(const std::string& event, ns::Dictionary map) {
    // Reports when any of the event, the channel or the reported media is set.
    if (!currentEvent && !currentChannel && !reportedMedia_) return;
    map.set("ctyp", "lv");
    map.set("video_content_type", "live");
    map.set("lv", "1");
    map.set("is_live_flag", "true");
    for (const char* key : {"cid", "gt", "athu", "content_lock_flag", "cc"}) map.set(key, "none");
    std::optional<std::string> assetUrl;
    // The URL comes from the event when non-empty, else from the channel (even if empty), else
    // from the reported media. The affiliate comes only from the channel.
    if (currentEvent && currentEvent->assetUrl && !currentEvent->assetUrl->empty())
        assetUrl = currentEvent->assetUrl;
    else if (currentChannel)
        assetUrl = currentChannel->assetUrl;
    else if (reportedMedia_)
        assetUrl = reportedMedia_->assetUrl;
    addCommonTrackingValues(map, currentChannel ? currentChannel->affiliate : std::nullopt, assetUrl);
    sendTrackingWithParameters(event, map);
}

void VPEventPlayer::cleanUp() {
    // Only this player's own items are cleaned up and taken off the manager's list.
    std::vector<ns::Ref<VPEventPlayerItem>> mine;
    // Expired weak references are dropped here.
    for (const auto& weak : ownItems_)
        if (auto item = weak.lock()) mine.push_back(item);
    {
        // The lock is held only for the erase; each item's cleanUp runs afterwards, outside the
        // lock.
        std::lock_guard lock(gEventItemsMutex);
        std::erase_if(gEventItems, [&](const ns::Ref<VPEventPlayerItem>& item) {
            return std::find(mine.begin(), mine.end(), item) != mine.end();
        });
    }
    for (const auto& item : mine) item->cleanUp();
    ownItems_.clear();
    stopPingTimer();
    // The current item's observer is removed before the base clean-up.
    if (mediaPlayerItem) stopObservingPlayerItem(mediaPlayerItem);
    VPPlayer::cleanUp();
}
