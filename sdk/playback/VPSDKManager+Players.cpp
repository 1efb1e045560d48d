// The manager's player factory and its relay of player events to the application's delegate.
#include <exception>

#include "foundation/Dispatch.h"
#include "foundation/RunLoop.h"
#include "media/URLAsset.h"
#include "net/URL.h"
#include "sdk/VPAPIManager.h"
#include "sdk/VPOrvelVexloError.h"
#include "sdk/VPSDKManager.h"
#include "sdk/VPSettings.h"
#include "sdk/playback/VPChannel.h"
#include "sdk/playback/VPChannelPlayer.h"
#include "sdk/playback/VPChannelPlayerItem.h"
#include "sdk/playback/VPEventMedia.h"
#include "sdk/playback/VPEventPlayer.h"
#include "sdk/playback/VPEventPlayerItem.h"
#include "sdk/playback/VPMedia.h"
#include "sdk/playback/VPVideo.h"
#include "sdk/playback/VPVideoPlayer.h"
#include "sdk/playback/VPVideoPlayerItem.h"

namespace {

using PlayerSuccess = VPSDKManager::PlayerSuccess;
using PlayerFailure = VPSDKManager::PlayerFailure;

// What a request reports: once, on the main queue, with the request's one transaction id.
struct Request {
    // The transaction id handed back to the caller. It is passed to the failure handler and
    // stamped as the finished player's guid, so both outcomes of one request carry the same id.
    std::string id;
    PlayerSuccess success;
    PlayerFailure failure;

    // Does nothing without a failure handler. It copies the handler and id into the block and
    // always posts asynchronously to the main queue, even when called on the main thread, so the
    // handler runs only after the current call has returned.
    void fail(const ns::Error& error, const std::string& message) const {
        if (!failure) return;
        auto f = failure;
        auto i = id;
        ns::dispatch::async(ns::dispatch::main(), [f, i, error, message] { f(i, error, message); });
    }
    // Unlike fail, this runs the handler at once when already on the main thread and hops to the
    // main queue only from other threads.
    void succeed(const ns::Ref<VPPlayer>& player) const {
        if (!success) return;
        if (ns::RunLoop::onMainThread()) {
            success(player);
        } else {
            auto s = success;
            ns::dispatch::async(ns::dispatch::main(), [s, player] { s(player); });
        }
    }
};

// The values a request writes into its media.
struct MediaValues {
    // Each field is optional. An empty optional means the request gave nothing for that field,
    // which is different from giving an empty string.
    std::optional<std::string> affiliate, mvpd, adId, adTracking, section, zipcode;
    std::optional<int> admode;
    std::optional<bool> isSponsored;

    // Writes only the fields that are set and leaves the rest of the media as it was. For example,
    // the preview request sets adId "-1", adTracking "0" and admode 0 but no mvpd, so the fetched
    // media keeps its own mvpd.
    void applyTo(VPMedia& media) const {
        if (affiliate) media.affiliate = affiliate;
        if (mvpd) media.mvpd = mvpd;
        if (adId) media.adId = adId;
        if (adTracking) media.adTracking = adTracking;
        if (section) media.section = section;
        if (zipcode) media.zipcode = zipcode;
        if (admode) media.admode = *admode;
        if (isSponsored) media.isSponsored = *isSponsored;
    }
    // Takes a snapshot of all eight fields, including unset ones, so they can be laid back onto a
    // record fetched again from the service.
    static MediaValues of(const VPMedia& media) {
        return {media.affiliate, media.mvpd,    media.adId,   media.adTracking,
                media.section,   media.zipcode, media.admode, media.isSponsored};
    }
};

// Treats an absent value and an empty string the same way, which is what every required-field
// check here relies on.
bool missing(const std::optional<std::string>& text) { return !text || text->empty(); }

}  // namespace

// --- Lookup methods ---

namespace {

// Declared ahead so the public entry points can call it; the definition follows startRoad.
void lookupAndPlay(VPSDKManager& manager, const ns::Ref<VPPlayer>& player, const Request& request, bool checkAdValues,
                   const std::optional<std::string>& adId, const std::optional<std::string>& adTracking,
                   const MediaValues& values, bool channels,
                   const std::function<void(VPAPIManager::VideosSuccess, VPAPIManager::ChannelsSuccess,
                                            VPAPIManager::Failure)>& lookup);

}  // namespace

// Fills in the ad mode from the manager's current admode() and defers all other work to the
// overload that takes an explicit mode.
std::string VPSDKManager::playerForNetworkForVideoForAdIdForAdTrackingForAffiliateForMVPDForSection(
    const ns::Ref<VPPlayer>& player, const Text& network, const Text& video, const Text& adId, const Text& adTracking,
    const Text& affiliate, const Text& mvpd, const Text& section, PlayerSuccess success, PlayerFailure failure) {
    return playerForNetworkForVideoForAdIdForAdTrackingForAdModeForAffiliateForMVPDForSection(
        player, network, video, adId, adTracking, admode(), affiliate, mvpd, section, std::move(success),
        std::move(failure));
}

// Returns the new transaction id straight away. The player or error arrives later through the
// handlers. Because checkAdValues is true, an empty adId or adTracking fails before any service
// call.
std::string VPSDKManager::playerForNetworkForVideoForAdIdForAdTrackingForAdModeForAffiliateForMVPDForSection(
    const ns::Ref<VPPlayer>& player, const Text& network, const Text& video, const Text& adId, const Text& adTracking,
    int adMode, const Text& affiliate, const Text& mvpd, const Text& section, PlayerSuccess success,
    PlayerFailure failure) {
    Request request{createPlayerUUID(), std::move(success), std::move(failure)};
    MediaValues values;
    values.affiliate = affiliate;
    values.mvpd = mvpd;
    values.adId = adId;
    values.adTracking = adTracking;
    values.admode = adMode;
    values.section = section;
    // Only the videos callback is forwarded to the service, so a channel answer can never reach
    // this request.
    lookupAndPlay(*this, player, request, true, adId, adTracking, values, false,
                  [network, video](auto videos, auto, auto fail) {
                      VPAPIManager::sharedInstance()->videoAPIForNetwork(network, std::nullopt, std::nullopt, video,
                                                                         videos, fail);
                  });
    return request.id;
}

// The ad mode is fixed at 2 here, whatever the manager's own admode() is. Sponsorship and zipcode
// are also written into the fetched media.
std::string VPSDKManager::eventPlayer(const ns::Ref<VPPlayer>& player, const Text& network, const Text& video,
                                      const Text& adId, const Text& adTracking, const Text& affiliate, const Text& mvpd,
                                      bool isSponsored, const Text& zipcode, PlayerSuccess success,
                                      PlayerFailure failure) {
    Request request{createPlayerUUID(), std::move(success), std::move(failure)};
    MediaValues values;
    values.affiliate = affiliate;
    values.mvpd = mvpd;
    values.adId = adId;
    values.adTracking = adTracking;
    values.admode = 2;
    values.isSponsored = isSponsored;
    values.zipcode = zipcode;
    lookupAndPlay(*this, player, request, true, adId, adTracking, values, false,
                  [network, video](auto videos, auto, auto fail) {
                      VPAPIManager::sharedInstance()->eventMediaAPIForNetwork(network, std::nullopt, std::nullopt,
                                                                              video, videos, fail);
                  });
    return request.id;
}

// Skips the ad-value check. The fixed adId and adTracking written into the media still let
// startRoad's own non-empty checks pass.
std::string VPSDKManager::previewEventPlayer(const ns::Ref<VPPlayer>& player, const Text& network, const Text& video,
                                             const Text& affiliate, bool isSponsored, const Text& zipcode,
                                             PlayerSuccess success, PlayerFailure failure) {
    Request request{createPlayerUUID(), std::move(success), std::move(failure)};
    MediaValues values;
    values.affiliate = affiliate;
    values.adId = "-1";
    values.adTracking = "0";
    values.admode = 0;
    values.isSponsored = isSponsored;
    values.zipcode = zipcode;
    lookupAndPlay(*this, player, request, false, std::nullopt, std::nullopt, values, false,
                  [network, video](auto videos, auto, auto fail) {
                      VPAPIManager::sharedInstance()->previewEventMediaAPIForNetwork(network, std::nullopt,
                                                                                     std::nullopt, video, videos, fail);
                  });
    return request.id;
}

std::string VPSDKManager::playerForLiveStreamForAdIdForAdTrackingForAffiliateForMVPD(
    const ns::Ref<VPPlayer>& player, const Text& network, const Text& adId, const Text& adTracking,
    const Text& affiliate, const Text& mvpd, PlayerSuccess success, PlayerFailure failure) {
    return playerForLiveStreamForAdIdForAdTrackingForAdModeForAffiliateForMVPD(
        player, network, adId, adTracking, admode(), affiliate, mvpd, std::move(success), std::move(failure));
}

// The affiliate is not written into the media. It only chooses which channel list the service
// returns, and play takes the first channel of that list.
std::string VPSDKManager::playerForLiveStreamForAdIdForAdTrackingForAdModeForAffiliateForMVPD(
    const ns::Ref<VPPlayer>& player, const Text& network, const Text& adId, const Text& adTracking, int adMode,
    const Text& affiliate, const Text& mvpd, PlayerSuccess success, PlayerFailure failure) {
    Request request{createPlayerUUID(), std::move(success), std::move(failure)};
    MediaValues values;
    values.mvpd = mvpd;
    values.adId = adId;
    values.adTracking = adTracking;
    values.admode = adMode;
    lookupAndPlay(*this, player, request, true, adId, adTracking, values, true,
                  [network, affiliate](auto, auto channels, auto fail) {
                      VPAPIManager::sharedInstance()->channelAPIForNetworkWithAffiliate(network, affiliate, channels,
                                                                                        fail);
                  });
    return request.id;
}

// No values are applied, so the fetched clip must already carry non-empty adId and adTracking, or
// startRoad fails the request.
std::string VPSDKManager::playerForNetworkForClip(const ns::Ref<VPPlayer>& player, const Text& network,
                                                  const Text& clip, PlayerSuccess success, PlayerFailure failure) {
    Request request{createPlayerUUID(), std::move(success), std::move(failure)};
    lookupAndPlay(*this, player, request, false, std::nullopt, std::nullopt, MediaValues{}, false,
                  [network, clip](auto videos, auto, auto fail) {
                      VPAPIManager::sharedInstance()->videoAPIForNetwork(network, std::nullopt, std::nullopt, clip,
                                                                         videos, fail);
                  });
    return request.id;
}

// The transaction id made inside playerForMedia is not passed out. This returns an empty string,
// and the handlers still receive the real id.
std::string VPSDKManager::playerForVideoString(const ns::Ref<VPPlayer>& player, const std::string& text,
                                               PlayerSuccess success, PlayerFailure failure) {
    playerForMedia(player, VPVideo::deserializeVPVideo(text), std::move(success), std::move(failure));
    return "";
}

// Only a VPVideoPlayer is started. The time argument is ignored, and any other player kind is left
// untouched.
void VPSDKManager::playerPlayAtTime(const ns::Ref<VPPlayer>& player, cm::Time) {
    if (auto video = std::dynamic_pointer_cast<VPVideoPlayer>(player)) video->playWithTracking();
}

// --- From a media ---

namespace {

void startRoad(VPSDKManager& manager, const ns::Ref<VPPlayer>& player, ns::Ref<VPMedia> media, const Request& request);

}  // namespace

// Same flow as the lookups, but it starts from a media the caller already holds, so no list lookup
// and no ad-value precheck happen.
std::string VPSDKManager::playerForMedia(const ns::Ref<VPPlayer>& player, const ns::Ref<VPMedia>& media,
                                         PlayerSuccess success, PlayerFailure failure) {
    Request request{createPlayerUUID(), std::move(success), std::move(failure)};
    startRoad(*this, player, media, request);
    return request.id;
}

namespace {

// The null check runs on the caller's thread. Everything else moves to a global queue because
// getMediaInfo blocks its thread while waiting for the service.
void startRoad(VPSDKManager& manager, const ns::Ref<VPPlayer>& player, ns::Ref<VPMedia> media, const Request& request) {
    // A null media or an empty mediaId fails the request. The failure handler still runs later on
    // the main queue, never inline.
    if (!media || missing(media->mediaId)) {
        request.fail(VPOrvelVexloError::playerCreationFailed("VPMedia supplied was nil"), "VPMedia cannot be nil");
        return;
    }
    auto self = ns::self(&manager);
    ns::dispatch::async(ns::dispatch::global(), [self, player, media, request] {
        auto working = media;
        // A media lacking a content URL or workflow id is fetched again by id. The snapshot of the
        // caller's values is reapplied so the fresh record keeps this request's ad and affiliate
        // settings.
        if (missing(working->contentUrl) || missing(working->workflowId)) {
            // The fresh record keeps what the caller gave for this request.
            MediaValues values = MediaValues::of(*working);
            // Blocks this global-queue thread for at most the service time-out plus five seconds.
            // It may return null on failure, time-out or no match.
            working = self->getMediaInfo(working);
            if (working) values.applyTo(*working);
        }
        // The checks run in a fixed order: content URL, then adId, then adTracking. Only the first
        // one missing is reported.
        if (!working || missing(working->contentUrl)) {
            request.fail(VPOrvelVexloError::playbackInvalidContentForAsset("asset url is null or empty"),
                         "Player failed to initialize - invalid asset - asset supplied was null or invalid string");
            return;
        }
        if (missing(working->adId)) {
            request.fail(VPOrvelVexloError::playerCreationFailed("Ad ID is null or empty"),
                         "Player failed to initialize - ad Id supplied was either null or invalid string");
            return;
        }
        if (missing(working->adTracking)) {
            request.fail(VPOrvelVexloError::playerCreationFailed("ad tracking is null or empty"),
                         "Player failed to initialize - ad tracking supplied was either null or invalid string");
            return;
        }
        // Only exceptions thrown while the calls are being made are turned into failures here.
        // Errors that arrive later go through the failure block.
        try {
            // The manager becomes the media's delegate before authorisation starts.
            working->delegate(self);
            // The authorised media goes to preparePlayer with this request's own id and handlers,
            // so the caller sees a single transaction from start to finish.
            working->getPlayableAssetOnSuccess(
                [self, player, request](const ns::Ref<VPMedia>& authorized, const std::string&) {
                    self->preparePlayer(player, authorized, request.id, request.success, request.failure);
                },
                [request](const ns::Error& error, const std::string& message) { request.fail(error, message); });
        } catch (const std::exception& e) {
            request.fail(VPOrvelVexloError::playerCreationFailed(e.what()), e.what());
        }
    });
}

void lookupAndPlay(VPSDKManager& manager, const ns::Ref<VPPlayer>& player, const Request& request, bool checkAdValues,
                   const std::optional<std::string>& adId, const std::optional<std::string>& adTracking,
                   const MediaValues& values, bool channels,
                   const std::function<void(VPAPIManager::VideosSuccess, VPAPIManager::ChannelsSuccess,
                                            VPAPIManager::Failure)>& lookup) {
    // The ad-value checks happen before any service call, so a bad request never touches the
    // network.
    if (checkAdValues) {
        if (missing(adId)) {
            request.fail(VPOrvelVexloError::playerCreationFailed("Ad Id cannot be null"),
                         "Ad ID is a required parameter and cannot be null");
            return;
        }
        if (missing(adTracking)) {
            request.fail(VPOrvelVexloError::playerCreationFailed("Ad Tracking cannot be null"),
                         "Ad Tracking is a required parameter and cannot be null");
            return;
        }
    }
    auto self = ns::self(&manager);
    // One handler serves both the video and channel lists. The channelList flag only changes the
    // wording of the null-list error.
    auto play = [self, player, request, values](const std::vector<ns::Ref<VPMedia>>* items, bool channelList) {
        if (!items) {
            request.fail(VPOrvelVexloError::playerCreationFailed(channelList ? "VPChannels returned null"
                                                                             : "VPVideos returned null"),
                         channelList ? "VPChannels cannot be nil" : "VPVideos cannot be nil");
            return;
        }
        // Only the first item is used. An empty list, or a null first entry, fails with the same
        // error as a null media.
        if (items->empty() || !items->front()) {
            request.fail(VPOrvelVexloError::playerCreationFailed("VPMedia supplied was nil"), "VPMedia cannot be nil");
            return;
        }
        auto media = items->front();
        // The request's values go onto the fetched media before startRoad runs, so its adId and
        // adTracking checks see what the caller supplied.
        values.applyTo(*media);
        startRoad(*self, player, media, request);
    };
    // The service call receives all three callbacks. Each lookup lambda passes on only the success
    // callback that matches its own service.
    lookup([play](const ns::Ref<VPVideos>& list) { play(list ? &list->items : nullptr, false); },
           [play](const ns::Ref<VPChannels>& list) { play(list ? &list->items : nullptr, true); },
           [request](const ns::Error& error, const std::string& message) { request.fail(error, message); });
    (void)channels;
}

}  // namespace

// A synchronous wrapper around the asynchronous service calls. It returns null for a null media,
// for kinds other than video or channel, on a service failure, on time-out, or when nothing
// matches.
ns::Ref<VPMedia> VPSDKManager::getMediaInfo(const ns::Ref<VPMedia>& media) {
    if (!media) return nullptr;
    auto api = VPAPIManager::sharedInstance();
    // Held through a shared pointer so that a callback arriving after the time-out still writes to
    // live memory. The mutex orders that write against the read below.
    struct Answer {
        std::mutex mutex;
        ns::Ref<VPMedia> media;
    };
    auto answer = std::make_shared<Answer>();
    auto done = std::make_shared<ns::dispatch::Semaphore>(0);
    // A failure only wakes the waiter. The answer stays null, and the caller treats that as
    // invalid content.
    auto fail = [done](const ns::Error&, const std::string&) { done->signal(); };
    if (std::dynamic_pointer_cast<VPVideo>(media)) {
        api->videoAPIForNetwork(
            media->brand, std::nullopt, std::nullopt, media->mediaId,
            [answer, done](const ns::Ref<VPVideos>& list) {
                {
                    std::lock_guard lock(answer->mutex);
                    // The first video of the list is taken as the answer, without comparing its
                    // id.
                    if (list && !list->items.empty()) answer->media = list->items.front();
                }
                done->signal();
            },
            fail);
    } else if (std::dynamic_pointer_cast<VPChannel>(media)) {
        // The id is copied so the callback can compare against it without holding the media
        // itself.
        auto wanted = media->mediaId;
        api->channelAPIForNetwork(
            media->brand,
            [answer, done, wanted](const ns::Ref<VPChannels>& list) {
                {
                    // The channel asked for, not whichever the station lists first.
                    std::lock_guard lock(answer->mutex);
                    if (list)
                        for (const auto& item : list->items)
                            if (item && item->mediaId == wanted) {
                                answer->media = item;
                                break;
                            }
                }
                done->signal();
            },
            fail);
    } else {
        return nullptr;
    }
    // Bounded by the service time-out and a margin, so a lost answer cannot hold the thread.
    done->wait(VPSettings::current().serviceTimeout + 5.0);
    // The lock is taken again after waiting because, after a time-out, a late callback could still
    // be writing the answer.
    std::lock_guard lock(answer->mutex);
    return answer->media;
}

// --- Preparing the player ---

void VPSDKManager::preparePlayer(const ns::Ref<VPPlayer>& offered, const ns::Ref<VPMedia>& media,
                                 const std::string& transactionID, PlayerSuccess success, PlayerFailure failure) {
    // The request is rebuilt from the id passed in, so failures here still report the caller's
    // original transaction id.
    Request request{transactionID, std::move(success), std::move(failure)};
    // The asset URL is parsed here, not the content URL. A null media, or a URL that is missing,
    // empty or unparsable, fails before any loading starts.
    auto url = media ? ns::URL::URLWithString(media->assetUrl.value_or("")) : std::nullopt;
    if (!url) {
        request.fail(VPOrvelVexloError::playerCreationFailed("asset supplied is not playable"),
                     "Player failed to initialized.  invalid VPMedia asset. The asset supplied is not playable.");
        return;
    }
    auto asset = av::URLAsset::URLAssetWithURL(*url);
    auto self = ns::self(this);
    // The key-loading completion may run on any queue. The checks and the player objects are
    // therefore handled on the main queue.
    asset->loadValuesAsynchronouslyForKeys({"tracks", "playable"}, [self, asset, media, offered, request] {
        ns::dispatch::async(ns::dispatch::main(), [self, asset, media, offered, request] {
            const char* notPlayable =
                "Player failed to initialized.  invalid VPMedia asset. The asset supplied is not playable.";
            // Either key being Failed rejects the asset. A key still loading is not Failed, so it
            // falls through to the playable check below.
            for (const char* key : {"tracks", "playable"}) {
                if (asset->statusOfValueForKey(key) == av::KeyValueStatus::Failed) {
                    request.fail(VPOrvelVexloError::playerCreationFailed("asset supplied is not playable"),
                                 notPlayable);
                    return;
                }
            }
            // A loaded but unplayable asset gets its own error code, separate from a load failure.
            if (!asset->isPlayable()) {
                request.fail(VPOrvelVexloError::playerAssetUnplayable("asset supplied is not playable"), notPlayable);
                return;
            }
            std::string type = media->mediaType.value_or("");
            // AirPlay and external playback are allowed only when the media's admode is 1.
            bool external = media->admode == 1;
            // Captures by reference. This is safe only because it is called synchronously inside
            // this block.
            auto itemFailed = [&] {
                request.fail(VPOrvelVexloError::playerCreationFailed("asset supplied is not playable"),
                             "Player failed to initialized.  Asset from source is not accessable.");
            };
            try {
                if (type == "lf" || type == "sf") {
                    // The count check applies only when the manager's ad mode is 2 and both lists
                    // are non-empty. For example, 3 cues with 2 breaks fails, while 3 cues with no
                    // breaks goes on.
                    if (self->admode() == 2 && !media->cues.empty() && !media->adBreaks.empty() &&
                        media->cues.size() != media->adBreaks.size()) {
                        request.fail(VPOrvelVexloError::playbackMalformedInvalidNumberAdBreaks(
                                         "Invalid number of AdBreaks returned"),
                                     "Number of AdBreaks do not match the number of cue points on the media content");
                        return;
                    }
                    // The item is built with the media's own admode, not the manager's.
                    auto item = VPVideoPlayerItem::playerItemWithAsset(asset, media, media->admode);
                    if (!item) return itemFailed();
                    // An offered player of the right kind is reused and its item is replaced.
                    // Otherwise a new player is made. In both cases the guid is set to the request
                    // id.
                    ns::Ref<VPVideoPlayer> player = std::dynamic_pointer_cast<VPVideoPlayer>(offered);
                    if (player) {
                        player->setAllowsAirPlayVideo(external);
                        player->setAllowsExternalPlayback(external);
                        player->replaceCurrentItemWithPlayerItem(item);
                    } else {
                        player = VPPlayer::createWithPlayerItem<VPVideoPlayer>(item);
                        player->setAllowsAirPlayVideo(external);
                        player->setAllowsExternalPlayback(external);
                    }
                    player->guid = request.id;
                    player->currentVideo = std::dynamic_pointer_cast<VPVideo>(media);
                    request.succeed(player);
                } else if (type == "lv") {
                    // Channel media follows the same reuse-or-create pattern with a channel item
                    // and player.
                    auto item = VPChannelPlayerItem::playerItemWithAsset(asset, media);
                    if (!item) return itemFailed();
                    ns::Ref<VPChannelPlayer> player = std::dynamic_pointer_cast<VPChannelPlayer>(offered);
                    if (player) {
                        player->setAllowsAirPlayVideo(external);
                        player->setAllowsExternalPlayback(external);
                        player->replaceCurrentItemWithPlayerItem(item);
                    } else {
                        player = VPPlayer::createWithPlayerItem<VPChannelPlayer>(item);
                        player->setAllowsAirPlayVideo(external);
                        player->setAllowsExternalPlayback(external);
                    }
                    player->guid = request.id;
                    player->currentChannel = std::dynamic_pointer_cast<VPChannel>(media);
                    request.succeed(player);
                } else if (type == "previewEventMedia" || type == "eventMedia") {
                    auto item = VPEventPlayerItem::playerItemWithAsset(asset, media);
                    if (!item) return itemFailed();
                    // Event players never get the external-playback flags. The item is added to
                    // the manager's event items only when a new player is created, not when an
                    // offered one is reused.
                    ns::Ref<VPEventPlayer> player = std::dynamic_pointer_cast<VPEventPlayer>(offered);
                    if (player) {
                        player->replaceCurrentItemWithPlayerItem(item);
                    } else {
                        player = VPPlayer::createWithPlayerItem<VPEventPlayer>(item);
                        VPEventPlayer::addManagerEventItem(item);
                    }
                    player->guid = request.id;
                    // Exactly one of the two media fields is set, chosen by the media type.
                    if (type == "previewEventMedia")
                        player->currentPreviewEvent = std::dynamic_pointer_cast<VPPreviewEventMedia>(media);
                    else
                        player->currentEvent = std::dynamic_pointer_cast<VPEventMedia>(media);
                    request.succeed(player);
                } else {
                    // An unknown kind still answers its caller.
                    request.fail(VPOrvelVexloError::playerCreationFailed("unsupported media type"),
                                 "Player creation has failed");
                }
            } catch (const std::exception&) {
                // Any std::exception while building the item or player is reported as an
                // inaccessible asset.
                itemFailed();
            }
        });
    });
}

// Objects that are not a VPPlayer are ignored.
void VPSDKManager::cleanPlayer(const ns::Ref<ns::Object>& object) {
    if (auto player = std::dynamic_pointer_cast<VPPlayer>(object)) player->cleanUp();
}

// Returns the event items registered when event players were created in preparePlayer.
std::vector<ns::Ref<VPEventPlayerItem>> VPSDKManager::eventPlayers() const {
    return VPEventPlayer::managerEventItems();
}

// --- Player-event relay ---

void VPSDKManager::receivePlayertNotifications(const ns::Notification& notification) {
    // Three userInfo shapes are checked in order: authorizationResult, LiveReauthorization, then
    // PlayerStatusNotification. The first one present is the only one handled.
    if (notification.name != kPlayerNotifications) return;
    auto target = delegate();
    const ns::Dictionary& info = notification.userInfo;
    if (info.contains("authorizationResult")) {
        // The players post the media as the notification's object; it is passed on either way.
        auto media = info["media"].objectAs<VPMedia>();
        // Falls back to the notification's object when userInfo carries no media.
        if (!media) media = notification.object.objectAs<VPMedia>();
        // With no delegate the notification is dropped, after the media lookup.
        if (!target) return;
        if (info["authorizationResult"].boolValue())
            target->didReceiveAuthorizationSucceededForMedia(media);
        else
            target->didReceiveAuthorizationFailureForMedia(media, "");
        return;
    }
    // The media is authorised again off the main queue. The answer goes back to the player's item
    // as a PlayerItemNotification.
    if (info.contains("LiveReauthorization")) {
        auto media = info["LiveReauthorization"].objectAs<VPMedia>();
        auto player = notification.object.objectAs<av::Player>();
        if (!media) return;
        // Held weakly, so the pending reauthorisation does not keep the manager alive.
        ns::Weak<VPSDKManager> weak = ns::self(this);
        ns::dispatch::async(ns::dispatch::global(), [weak, media, player] {
            try {
                // The player's current item is read only when authorisation succeeds, so it is
                // whichever item is current at that moment.
                media->getPlayableAssetOnSuccess(
                    [player](const ns::Ref<VPMedia>& answered, const std::string&) {
                        auto item = player ? player->currentItem() : nullptr;
                        ns::dispatch::async(ns::dispatch::main(), [item, answered] {
                            ns::NotificationCenter::defaultCenter().post(
                                kPlayerItemNotifications, ns::Value(ns::Ref<ns::Object>(item)),
                                ns::Dictionary{{"liveReauthorization", true}, {"media", answered}});
                        });
                    },
                    [weak, media](const ns::Error& error, const std::string&) {
                        // The failure reaches the delegate only if both the manager and its
                        // delegate still exist.
                        if (auto manager = weak.lock())
                            if (auto d = manager->delegate())
                                d->didReceiveAuthorizationFailureForMedia(media, error.localizedDescription());
                    });
            } catch (const std::exception& e) {
                if (auto manager = weak.lock())
                    if (auto d = manager->delegate()) d->didReceiveAuthorizationFailureForMedia(media, e.what());
            }
        });
        return;
    }
    // The value must be an array of exactly two entries, metadata then media. Anything else is
    // ignored.
    if (const ns::Array* status = info["PlayerStatusNotification"].arrayPtr()) {
        if (status->size() != 2) return;
        auto player = notification.object.objectAs<av::Player>();
        auto metadata = (*status)[0].objectAs<VPMetadata>();
        auto media = (*status)[1].objectAs<VPMedia>();
        // Metadata goes to the video or channel callback depending on the media kind. Other kinds
        // get no callback.
        if (metadata && media && target) {
            if (std::dynamic_pointer_cast<VPVideo>(media))
                target->playerDidReceiveVideoMetaDataForMedia(player, metadata, media);
            else if (std::dynamic_pointer_cast<VPChannel>(media))
                target->playerDidReceiveChannelMetaDataForMedia(player, metadata, media);
        }
        // A failed state is handled even with no delegate. If the metadata carries no error
        // object, the player is not destroyed.
        if (metadata && metadata->playerState && *metadata->playerState == kPlayerStateFailed) {
            auto errorObject = metadata->metaDataProperties["error"].objectAs<av::ErrorValue>();
            if (!errorObject) return;
            const ns::Error& error = errorObject->error();
            if (target)
                target->playerDidReceiverErrorWithMessage(
                    player, VPOrvelVexloError::playbackError(error.localizedFailureReason().value_or("")),
                    error.localizedDescription());
            // Only a VPPlayer is destroyed; any other player object is left as it is.
            if (auto vpPlayer = std::dynamic_pointer_cast<VPPlayer>(player)) vpPlayer->destroy();
        }
    }
}
