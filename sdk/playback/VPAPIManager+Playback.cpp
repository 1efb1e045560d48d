// The facade's calls that hand out playable media (videos, channels, schedule and the media
// lookups of the player factory) and its playback calls (entitlement, play manifest, ads).
#include "foundation/Text.h"
#include "sdk/VPAPIManager.h"
#include "sdk/VPAPIManagerCallForms.h"
#include "sdk/VPOrvelVexloError.h"
#include "sdk/VPSettings.h"
#include "sdk/model/VPGeo.h"
#include "sdk/model/VPSchedule.h"
#include "sdk/playback/VPAdsService.h"
#include "sdk/playback/VPChannel.h"
#include "sdk/playback/VPEntitlementService2015.h"
#include "sdk/playback/VPEventMedia.h"
#include "sdk/playback/VPPlayManifestRaw.h"
#include "sdk/playback/VPVideo.h"
#include "sdk/services/VPChannelService.h"
#include "sdk/services/VPScheduleService.h"
#include "sdk/services/VPVideoService.h"

namespace {

// Bundle name, error factory and messages that runServiceStep receives for the video calls;
// kChannels below has the same shape, with one message repeated for both of its nil cases.
const VPAPIManager::ServiceCall kVideos{"videos", &VPOrvelVexloError::videoAPICreationFailed,
                                        "video service could not derive proper path",
                                        "syndication video service returned nil", "video service returned nil"};
const VPAPIManager::ServiceCall kChannels{"channels", &VPOrvelVexloError::channelAPICreationFailed,
                                          "channel service could not derive proper path",
                                          "channel service returned nil", "channel service returned nil"};

// Picks the class that mediaFor builds. Video serves the brand, schedule and network video
// lookups, while Event and PreviewEvent serve only the event-media lookups.
enum class MediaKind { Video, Event, PreviewEvent };

// A media object of the kind, with the lookup's brand, the process's device code and the
// configuration's quality (read when the reply arrives).
ns::Ref<VPMedia> mediaFor(const ns::Ref<VPEpisode>& episode, MediaKind kind, const std::optional<std::string>& brand,
                          const ns::Ref<VPConfiguration>& configuration) {
    // Left null until the switch; every enumerator has a case, so media is set before its fields
    // are written.
    ns::Ref<VPMedia> media;
    switch (kind) {
        case MediaKind::Video:
            media = VPVideo::initWithEpisode(episode);
            break;
        case MediaKind::Event:
            media = VPEventMedia::initWithEpisode(episode);
            // Only the event kinds set mediaType here; a Video keeps whatever its initializer gave
            // it.
            media->mediaType = "eventMedia";
            break;
        case MediaKind::PreviewEvent:
            media = VPPreviewEventMedia::initWithEpisode(episode);
            media->mediaType = "previewEventMedia";
            break;
    }
    media->brand = brand;
    media->device = VPSettings::current().deviceCode;
    // Quality is overwritten only when a configuration exists and reports one; otherwise the media
    // keeps its own value.
    if (configuration)
        if (auto quality = configuration->quality()) media->quality = quality;
    return media;
}

// Same brand, device and quality stamping as mediaFor, but built from a live channel record; the
// five-value channelAPIForNetwork adds affiliate and location on top of it.
ns::Ref<VPChannel> channelFor(const ns::Ref<VPLiveChannel>& record, const std::optional<std::string>& brand,
                              const ns::Ref<VPConfiguration>& configuration) {
    auto media = VPChannel::initWithChannel(record);
    media->brand = brand;
    media->device = VPSettings::current().deviceCode;
    if (configuration)
        if (auto quality = configuration->quality()) media->quality = quality;
    return media;
}

// Turns the lookup filters into a limit string. With no filter it returns "1". A show or season
// returns "-1" whatever the video list holds. A video list alone returns its comma-separated
// count, so "12,34" yields "2".
std::string limitFor(const std::optional<std::string>& show, const std::optional<std::string>& season,
                     const std::optional<std::string>& video) {
    if (VPIsEmpty(show) && VPIsEmpty(season) && VPIsEmpty(video)) return "1";
    if (!VPIsEmpty(show) || !VPIsEmpty(season)) return "-1";
    // Reached only when video is non-empty, because the first two checks cover every other case,
    // so the dereference has a value.
    return std::to_string(ns::split(*video, ",").size());
}

}  // namespace

// --- Videos ---

void VPAPIManager::getVideosWithBrand(const Text& brand, const Text& device, const Text& type, const Text& show,
                                      const Text& season, const Text& video, const Text& start, const Text& limit,
                                      VideosSuccess success, Failure failure) {
    // These keys are the ones videoAPIWithBrand reads back with stringParam, so renaming one side
    // alone silently drops that filter.
    getVideosWithParams(namedParams({{"brand", brand},
                                     {"device", device},
                                     {"type", type},
                                     {"show", show},
                                     {"season", season},
                                     {"video", video},
                                     {"start", start},
                                     {"limit", limit}}),
                        std::move(success), std::move(failure));
}

void VPAPIManager::getVideosWithParams(const ns::Dictionary& params, VideosSuccess success, Failure failure) {
    // The caller's failure is wrapped once here at the public entry; the inner method receives and
    // passes on only the wrapped form.
    videoAPIWithBrand(params, std::move(success), VPAPICallForms::wrapFailure(std::move(failure)));
}

void VPAPIManager::videoAPIWithBrand(const ns::Dictionary& params, VideosSuccess success, Failure failure) {
    // Brand is read before the service step because the reply callback copies it to stamp each
    // media item.
    auto brand = stringParam(params, "brand");
    auto self = ns::self(this);
    // The step callback captures by reference, so it may only run while this method is still on
    // the stack. The reply callback copies brand, self and success instead, because it fires when
    // the server answers.
    runServiceStep<VPVideoService>(
        kVideos, params, failure, [&](const ns::Ref<VPVideoService>& service, const VPConfiguration&, Failure fail) {
            service->videosWithBrand(
                brand, stringParam(params, "device"), stringParam(params, "type"), stringParam(params, "show"),
                stringParam(params, "season"), stringParam(params, "video"), stringParam(params, "start"),
                stringParam(params, "limit"),
                [self, brand, success, failure](const std::vector<ns::Ref<VPEpisode>>& episodes) {
                    std::vector<ns::Ref<VPMedia>> items;
                    for (const auto& episode : episodes)
                        items.push_back(mediaFor(episode, MediaKind::Video, brand, self->configuration()));
                    // An empty success callback is tolerated: the items are built and then
                    // dropped.
                    if (success) success(VPVideos::initWithArray(std::move(items)));
                },
                fail);
        });
}

// --- Channels ---

void VPAPIManager::getChannelsWithBrand(const Text& brand, const Text& device, const Text& affiliate,
                                        ChannelsSuccess success, Failure failure) {
    // As with videos, these keys must match the ones channelsAPIWithParams reads.
    getChannelsWithParams(namedParams({{"brand", brand}, {"device", device}, {"affiliate", affiliate}}),
                          std::move(success), std::move(failure));
}

void VPAPIManager::getChannelsWithParams(const ns::Dictionary& params, ChannelsSuccess success, Failure failure) {
    channelsAPIWithParams(params, std::move(success), VPAPICallForms::wrapFailure(std::move(failure)));
}

void VPAPIManager::channelsAPIWithParams(const ns::Dictionary& params, ChannelsSuccess success, Failure failure) {
    auto brand = stringParam(params, "brand");
    auto self = ns::self(this);
    runServiceStep<VPChannelService>(
        kChannels, params, failure,
        [&](const ns::Ref<VPChannelService>& service, const VPConfiguration&, Failure fail) {
            service->channelsWithBrand(
                brand, stringParam(params, "device"), stringParam(params, "affiliate"),
                [self, brand, success](const std::vector<ns::Ref<VPLiveChannel>>& channels) {
                    std::vector<ns::Ref<VPMedia>> items;
                    for (const auto& channel : channels)
                        items.push_back(channelFor(channel, brand, self->configuration()));
                    if (success) success(VPChannels::initWithArray(std::move(items)));
                },
                fail);
        });
}

// --- Schedule ---

void VPAPIManager::scheduleAPIWithBrand(const Text& brand, const Text& device, std::optional<ns::Date> startDate,
                                        std::optional<ns::Date> endDate, const Text& timezone, const Text& affiliate,
                                        ScheduleSuccess success, Failure failure) {
    // This call has no params form, so it wraps the caller's failure itself before any check can
    // report.
    failure = VPAPICallForms::wrapFailure(std::move(failure));
    // Brand is checked before the configuration is touched, so a missing brand is reported even
    // when no configuration is loaded.
    if (VPIsEmpty(brand)) {
        failure(VPOrvelVexloError::scheduleAPICreationFailed("brand parameter was nil or invalid"),
                "valid brand id is required");
        return;
    }
    auto config = configuration();
    // A missing configuration yields an empty Value whose count is zero, so it fails the same
    // check as a missing or malformed schedule bundle.
    ns::Value entry = config ? config->webserviceBundleForName("schedule") : ns::Value();
    if (entry.count() == 0 || !entry["url"].isString()) {
        failure(VPOrvelVexloError::scheduleAPICreationFailed("service could not be initialized"),
                "schedule service could not derive proper path");
        return;
    }
    // The url is kept because the schedule service receives it twice: as its path here and as an
    // argument to scheduleWithBrand.
    std::string url = *entry["url"].stringPtr();
    // config is non-null here, since an empty entry from a null configuration has already returned
    // above.
    auto service = VPOrvelVexloService::initWithServicePath<VPScheduleService>(url, config->serviceTimeout);
    if (!service) {
        failure(VPOrvelVexloError::scheduleAPICreationFailed("service could not be initialized"),
                "schedule service returned nil");
        return;
    }
    auto self = ns::self(this);
    service->scheduleWithBrand(
        brand, device, startDate, endDate, timezone, affiliate, url,
        [self, brand, success](const std::vector<ns::Ref<VPEpisode>>& episodes) {
            auto schedule = ns::make<VPSchedule>();
            for (const auto& episode : episodes)
                schedule->videos.push_back(std::static_pointer_cast<VPVideo>(
                    mediaFor(episode, MediaKind::Video, brand, self->configuration())));
            if (success) success(schedule);
        },
        [failure](const ns::Error& error, const std::string& message) {
            // Server errors are remade as schedule errors carrying the original description, while
            // the message passes through unchanged.
            failure(VPOrvelVexloError::scheduleAPICreationFailed(error.localizedDescription()), message);
        });
}

// --- Media lookups ---

namespace {

// Shared body of the three network lookups; network is taken by value because it may be replaced
// by its translated form.
void videoLookup(VPAPIManager& api, MediaKind kind, std::optional<std::string> network,
                 const std::optional<std::string>& show, const std::optional<std::string>& season,
                 const std::optional<std::string>& video, VPAPIManager::VideosSuccess success,
                 VPAPIManager::Failure failure) {
    // Translation happens only when a partner publisher id is configured. The emptiness check
    // after it therefore also catches a translation that yields nothing.
    if (!VPSettings::current().partnerPubId.empty()) network = api.translateBrand(network);
    if (VPIsEmpty(network)) {
        failure(VPOrvelVexloError::videoAPICreationFailed("network parameter was nil or invalid"),
                "valid network id is required");
        return;
    }
    auto config = api.configuration();
    ns::Value entry = config ? config->webserviceBundleForName("videos") : ns::Value();
    // Same bundle check as the schedule call, against the "videos" entry; a null configuration
    // fails it too.
    if (entry.count() == 0 || !entry["url"].isString()) {
        failure(VPOrvelVexloError::videoAPICreationFailed("service could not be initialized"),
                "video service could not derive proper path");
        return;
    }
    auto service =
        VPOrvelVexloService::initWithServicePath<VPVideoService>(*entry["url"].stringPtr(), config->serviceTimeout);
    if (!service) {
        failure(VPOrvelVexloError::videoAPICreationFailed("service could not be initialized"),
                "video service returned nil");
        return;
    }
    // Event and preview lookups always ask for one item; only a video lookup sizes its limit with
    // limitFor.
    std::string limit = kind == MediaKind::Video ? limitFor(show, season, video) : "1";
    auto self = ns::self(&api);
    // Type "-1" and start "0" are fixed here, and the device comes from the process settings
    // rather than from the caller.
    service->videosWithBrand(
        network, VPSettings::current().deviceCode, "-1", show, season, video, "0", limit,
        [self, kind, network, success](const std::vector<ns::Ref<VPEpisode>>& episodes) {
            std::vector<ns::Ref<VPMedia>> items;
            for (const auto& episode : episodes)
                items.push_back(mediaFor(episode, kind, network, self->configuration()));
            success(VPVideos::initWithArray(std::move(items)));
        },
        [failure](const ns::Error& error, const std::string& message) {
            failure(VPOrvelVexloError::videoAPICreationFailed(error.localizedDescription()), message);
        });
}

}  // namespace

void VPAPIManager::videoAPIForNetwork(const Text& network, const Text& show, const Text& season, const Text& video,
                                      VideosSuccess success, Failure failure) {
    // The three public lookups differ only in the kind they pass; failure reaches videoLookup as
    // given, without wrapFailure.
    videoLookup(*this, MediaKind::Video, network, show, season, video, std::move(success), std::move(failure));
}

void VPAPIManager::eventMediaAPIForNetwork(const Text& network, const Text& show, const Text& season, const Text& video,
                                           VideosSuccess success, Failure failure) {
    videoLookup(*this, MediaKind::Event, network, show, season, video, std::move(success), std::move(failure));
}

void VPAPIManager::previewEventMediaAPIForNetwork(const Text& network, const Text& show, const Text& season,
                                                  const Text& video, VideosSuccess success, Failure failure) {
    videoLookup(*this, MediaKind::PreviewEvent, network, show, season, video, std::move(success), std::move(failure));
}

void VPAPIManager::channelAPIForNetwork(const Text& networkIn, const Text& latitude, const Text& longitude,
                                        const Text& postalCode, const Text& affiliate, ChannelsSuccess success,
                                        Failure failure) {
    // Copied so the translated network can replace it.
    Text network = networkIn;
    if (!VPSettings::current().partnerPubId.empty()) network = translateBrand(network);
    if (VPIsEmpty(network)) {
        failure(VPOrvelVexloError::channelAPICreationFailed("network parameter was nil or invalid"),
                "valid network id is required");
        return;
    }
    auto config = configuration();
    ns::Value entry = config ? config->webserviceBundleForName("channels") : ns::Value();
    if (entry.count() == 0 || !entry["url"].isString()) {
        failure(VPOrvelVexloError::channelAPICreationFailed("service could not be initialized"),
                "channel service could not derive proper path");
        return;
    }
    auto service =
        VPOrvelVexloService::initWithServicePath<VPChannelService>(*entry["url"].stringPtr(), config->serviceTimeout);
    auto self = ns::self(this);
    // Location values are captured by value and copied onto every channel. The affiliate comes
    // from each record and is left empty when the record is null.
    service->channelsWithBrand(
        network, VPSettings::current().deviceCode, affiliate,
        [self, network, latitude, longitude, postalCode, success](const std::vector<ns::Ref<VPLiveChannel>>& records) {
            std::vector<ns::Ref<VPMedia>> items;
            for (const auto& record : records) {
                auto media = channelFor(record, network, self->configuration());
                media->affiliate = record ? record->affiliate : std::nullopt;
                media->latitude = latitude;
                media->longitude = longitude;
                media->zipcode = postalCode;
                items.push_back(media);
            }
            success(VPChannels::initWithArray(std::move(items)));
        },
        [failure](const ns::Error& error, const std::string& message) {
            failure(VPOrvelVexloError::channelAPICreationFailed(error.localizedDescription()), message);
        });
}

namespace {

// Only an exact "001" after translation takes the location path. Any other value, empty included,
// goes to the direct overloads, which report an empty network themselves.
bool takesLocationRoad(const std::optional<std::string>& network) { return !VPIsEmpty(network) && *network == "001"; }

}  // namespace

void VPAPIManager::channelAPIForNetwork(const Text& networkIn, ChannelsSuccess success, Failure failure) {
    Text network = networkIn;
    if (!VPSettings::current().partnerPubId.empty()) network = translateBrand(network);
    if (!takesLocationRoad(network)) {
        // Without location, the affiliate is "-1" and latitude, longitude and postal code are
        // empty.
        channelAPIForNetwork(network, "", "", "", "-1", std::move(success), std::move(failure));
        return;
    }
    auto self = ns::self(this);
    // Once a location is known, the reply re-enters the five-value overload through self; a
    // location failure is forwarded as given.
    locationManager()->currentLocationForBrand(
        network, VPSettings::current().deviceCode,
        [self, network, success, failure](const ns::Ref<VPGeo>& geo) {
            // A station list that is missing or empty leaves nothing to play.
            if (!geo || geo->affiliates.empty()) {
                failure(VPOrvelVexloError::geoUnsupportedArea(), "Geo has not returned any affiliates for this stream");
                return;
            }
            // The first affiliate is always taken, and the list is known to be non-empty here.
            geo->selectAffiliateWithIndex(0);
            // Falls back to "-1" when no affiliate is selected or it has no id, the same value the
            // non-location path sends.
            Text affiliate =
                geo->affiliate() && geo->affiliate()->affiliateID ? geo->affiliate()->affiliateID : Text("-1");
            self->channelAPIForNetwork(network, geo->lat, geo->lon, geo->zip, affiliate, success, failure);
        },
        failure);
}

void VPAPIManager::channelAPIForNetworkWithAffiliate(const Text& networkIn, const Text& affiliate,
                                                     ChannelsSuccess success, Failure failure) {
    Text network = networkIn;
    if (!VPSettings::current().partnerPubId.empty()) network = translateBrand(network);
    if (!takesLocationRoad(network)) {
        channelAPIForNetwork(network, "", "", "", affiliate, std::move(success), std::move(failure));
        return;
    }
    auto self = ns::self(this);
    locationManager()->currentLocationForBrand(
        network, VPSettings::current().deviceCode,
        [self, network, affiliate, success, failure](const ns::Ref<VPGeo>&) {
            // The geo result is ignored. Latitude, longitude and postal code are read from the
            // location manager once the lookup has finished, and the caller's affiliate is kept.
            auto location = self->locationManager();
            self->channelAPIForNetwork(network, location->currentLatitude(), location->currentLongitude(),
                                       location->currentPostalCode(), affiliate, success, failure);
        },
        failure);
}

void VPAPIManager::channelAPIForNetwork(const Text& networkIn, const Text& latitude, const Text& longitude,
                                        const Text& postalCode, ChannelsSuccess success, Failure failure) {
    Text network = networkIn;
    if (!VPSettings::current().partnerPubId.empty()) network = translateBrand(network);
    if (!takesLocationRoad(network)) {
        // Non-location networks go through the affiliate overload with "-1", which checks the
        // network again and lands on the five-value overload with an empty location.
        channelAPIForNetworkWithAffiliate(network, "-1", std::move(success), std::move(failure));
        return;
    }
    auto self = ns::self(this);
    // Unlike the plain overload, this asks for the geo of the caller's own coordinates and postal
    // code, then forwards the geo's values rather than those inputs.
    locationManager()->currentGeoForBrand(
        network, VPSettings::current().deviceCode, latitude, longitude, postalCode,
        [self, network, success, failure](const ns::Ref<VPGeo>& geo) {
            if (!geo || geo->affiliates.empty()) {
                failure(VPOrvelVexloError::geoUnsupportedArea(), "Geo has not returned any affiliates for this stream");
                return;
            }
            geo->selectAffiliateWithIndex(0);
            Text affiliate =
                geo->affiliate() && geo->affiliate()->affiliateID ? geo->affiliate()->affiliateID : Text("-1");
            self->channelAPIForNetwork(network, geo->lat, geo->lon, geo->zip, affiliate, success, failure);
        },
        failure);
}

// --- Playback calls ---

namespace {

// Checks adId before adTracking, so when both are missing only adId is reported. On false the
// failure has already been called, and the caller only needs to return.
bool requireAdValues(const ns::Dictionary& params, VPAPIManager::ErrorFactory factory,
                     const VPAPIManager::Failure& failure) {
    if (VPIsEmpty(VPAPIManager::stringParam(params, "adId"))) {
        failure(factory("service could not be initialized"),
                "adId is a required parameter and cannot be null or empty");
        return false;
    }
    if (VPIsEmpty(VPAPIManager::stringParam(params, "adTracking"))) {
        failure(factory("service could not be initialized"),
                "adTracking is a required parameter and cannot be null or empty");
        return false;
    }
    return true;
}

// Reads back the token that withToken stores as an object value under "authToken".
ns::Ref<VPAuthToken> tokenParam(const ns::Dictionary& params) { return params["authToken"].objectAs<VPAuthToken>(); }

template <class T>
std::function<void(const ns::Ref<T>&)> resultOr(std::function<void(const ns::Ref<T>&)> success,
                                                VPAPIManager::ErrorFactory factory, const char* empty,
                                                VPAPIManager::Failure failure) {
    // Turns a null result into a failure whose error text and message are both the given string.
    // empty is kept as a raw pointer, so callers pass string literals.
    return [success, factory, empty, failure](const ns::Ref<T>& result) {
        if (!result) {
            failure(factory(empty), empty);
            return;
        }
        if (success) success(result);
    };
}

}  // namespace

namespace {

// Takes params by value and writes "authToken" as either the token or an explicit null, so the key
// is always present.
ns::Dictionary withToken(ns::Dictionary params, const ns::Ref<VPAuthToken>& token) {
    params.set("authToken", token ? ns::Value(ns::Ref<ns::Object>(token)) : ns::Value::null());
    return params;
}

}  // namespace

void VPAPIManager::getEntitlementWithBrand(const Text& brand, const Text& device, const Text& video,
                                           const Text& videoType, const ns::Ref<VPAuthToken>& authToken,
                                           const Text& adId, const Text& adTracking, EntitlementSuccess success,
                                           Failure failure) {
    // Key "videoId" matches what the entitlement and manifest calls read; the ads call reads
    // "videoID" instead.
    getEntitlementWithParams(withToken(namedParams({{"brand", brand},
                                                    {"device", device},
                                                    {"videoId", video},
                                                    {"videoType", videoType},
                                                    {"adId", adId},
                                                    {"adTracking", adTracking}}),
                                       authToken),
                             std::move(success), std::move(failure));
}

void VPAPIManager::getEntitlementWithBrand(const Text& brand, const Text& device, const Text& video,
                                           const Text& videoType, const Text& affiliate, const Text& city,
                                           const Text& latitude, const Text& longitude, const Text& zipCode,
                                           const ns::Ref<VPAuthToken>& authToken, const Text& quality, const Text& adId,
                                           const Text& adTracking, EntitlementSuccess success, Failure failure) {
    // The longer form adds affiliate, location and quality. Neither entitlement form sets "mvpd",
    // which only the params entry can supply.
    getEntitlementWithParams(withToken(namedParams({{"brand", brand},
                                                    {"device", device},
                                                    {"videoId", video},
                                                    {"videoType", videoType},
                                                    {"affiliate", affiliate},
                                                    {"city", city},
                                                    {"latitude", latitude},
                                                    {"longitude", longitude},
                                                    {"zipcode", zipCode},
                                                    {"quality", quality},
                                                    {"adId", adId},
                                                    {"adTracking", adTracking}}),
                                       authToken),
                             std::move(success), std::move(failure));
}

void VPAPIManager::getPlayManifestWithBrand(const Text& brand, const Text& device, const Text& video,
                                            const Text& videoType, const ns::Ref<VPAuthToken>& authToken,
                                            const Text& adId, const Text& adTracking, PlayManifestSuccess success,
                                            Failure failure) {
    getPlayManifestWithParams(withToken(namedParams({{"brand", brand},
                                                     {"device", device},
                                                     {"videoId", video},
                                                     {"videoType", videoType},
                                                     {"adId", adId},
                                                     {"adTracking", adTracking}}),
                                        authToken),
                              std::move(success), std::move(failure));
}

void VPAPIManager::getEntitlementWithParams(const ns::Dictionary& params, EntitlementSuccess success, Failure failure) {
    entitlementAPIWithParams(params, std::move(success), VPAPICallForms::wrapFailure(std::move(failure)));
}

void VPAPIManager::entitlementAPIWithParams(const ns::Dictionary& params, EntitlementSuccess success, Failure failure) {
    // This one factory builds the error for every check below.
    auto factory = &VPOrvelVexloError::entitlementAPICreationFailed;
    if (!requireBrand(params, factory, failure)) return;
    auto config = configuration();
    // Here the bundle is checked before the ad values, so a missing bundle is reported over a
    // missing adId. The manifest and ads calls check ad values first and then only call
    // serviceForCall.
    ns::Value entry = config ? config->webserviceBundleForName("entitlement-auth") : ns::Value();
    if (entry.count() == 0 || !entry["url"].isString()) {
        failure(factory("service could not be initialized"), "entitlement service could not derive proper path");
        return;
    }
    if (!requireAdValues(params, factory, failure)) return;
    auto service = serviceForCall<VPEntitlementService2015>("entitlement-auth", factory,
                                                            "entitlement service could not derive proper path",
                                                            "entitlement service returned nil", failure);
    // On a null service this method returns without calling failure itself.
    if (!service) return;
    // p captures params by reference and is used only while building this call's arguments.
    auto p = [&](const char* key) { return stringParam(params, key); };
    service->getEntitlementWithBrand(
        p("brand"), p("device"), p("videoId"), p("videoType"), p("affiliate"), p("city"), p("latitude"), p("longitude"),
        p("zipcode"), tokenParam(params), p("quality"), p("adId"), p("adTracking"), p("mvpd"),
        resultOr<VPEntitlement>(std::move(success), factory, "entitlement service returned nil", failure),
        remadeFailure(factory, failure));
}

void VPAPIManager::getPlayManifestWithParams(const ns::Dictionary& params, PlayManifestSuccess success,
                                             Failure failure) {
    playManifestAPIWithParams(params, std::move(success), VPAPICallForms::wrapFailure(std::move(failure)));
}

void VPAPIManager::playManifestAPIWithParams(const ns::Dictionary& params, PlayManifestSuccess success,
                                             Failure failure) {
    // The manifest calls reuse the entitlement error factory and its messages.
    auto factory = &VPOrvelVexloError::entitlementAPICreationFailed;
    if (!requireBrand(params, factory, failure) || !requireAdValues(params, factory, failure)) return;
    // Both manifest calls take their path from the "entitlement-manifest" bundle, one returning a
    // parsed manifest and one returning raw text.
    auto service = serviceForCall<VPPlayManifest2016>("entitlement-manifest", factory,
                                                      "entitlement service could not derive proper path",
                                                      "entitlement service returned nil", failure);
    if (!service) return;
    auto p = [&](const char* key) { return stringParam(params, key); };
    service->getPlayManifestWithBrand(
        p("brand"), p("device"), p("videoId"), p("videoType"), tokenParam(params), p("affiliate"), p("adId"),
        p("adTracking"), p("mvpd"), p("zipcode"), p("latitude"), p("longitude"), p("quality"),
        resultOr<VPPlayManifest>(std::move(success), factory, "entitlement service returned nil", failure),
        remadeFailure(factory, failure));
}

void VPAPIManager::getPlayManifestRawWithParams(const ns::Dictionary& params, PlayManifestRawSuccess success,
                                                Failure failure) {
    playManifestRawAPIWithParams(params, std::move(success), VPAPICallForms::wrapFailure(std::move(failure)));
}

void VPAPIManager::playManifestRawAPIWithParams(const ns::Dictionary& params, PlayManifestRawSuccess success,
                                                Failure failure) {
    auto factory = &VPOrvelVexloError::entitlementAPICreationFailed;
    if (!requireBrand(params, factory, failure) || !requireAdValues(params, factory, failure)) return;
    auto service = serviceForCall<VPPlayManifestRaw>("entitlement-manifest", factory,
                                                     "entitlement service could not derive proper path",
                                                     "entitlement service returned nil", failure);
    if (!service) return;
    auto p = [&](const char* key) { return stringParam(params, key); };
    service->getPlayManifestRawWithBrand(
        p("brand"), p("device"), p("videoId"), p("videoType"), tokenParam(params), p("affiliate"), p("adId"),
        p("adTracking"), p("mvpd"), p("zipcode"), p("latitude"), p("longitude"), p("quality"),
        [success, factory, failure](const std::optional<std::string>& text) {
            // A missing text becomes a failure; an empty string is still present and goes to
            // success.
            if (!text) {
                failure(factory("entitlement service returned nil"), "entitlement service returned nil");
                return;
            }
            if (success) success(text);
        },
        remadeFailure(factory, failure));
}

void VPAPIManager::getAdsWithBrand(const Text& brand, const Text& device, const Text& videoID, const Text& key,
                                   const Text& adId, const Text& adTracking, AdsSuccess success, Failure failure) {
    // The named form carries the two values its service step requires.
    getAdsWithParams(namedParams({{"brand", brand},
                                  {"device", device},
                                  {"videoID", videoID},
                                  {"key", key},
                                  {"adId", adId},
                                  {"adTracking", adTracking}}),
                     std::move(success), std::move(failure));
}

void VPAPIManager::getAdsWithParams(const ns::Dictionary& params, AdsSuccess success, Failure failure) {
    adsAPIWithParams(params, std::move(success), VPAPICallForms::wrapFailure(std::move(failure)));
}

void VPAPIManager::adsAPIWithParams(const ns::Dictionary& params, AdsSuccess success, Failure failure) {
    auto factory = &VPOrvelVexloError::adsAPICreationFailed;
    if (!requireBrand(params, factory, failure) || !requireAdValues(params, factory, failure)) return;
    auto service = serviceForCall<VPAdsService>("ads", factory, "ads service could not derive proper path",
                                                "ads service returned nil", failure);
    if (!service) return;
    auto config = configuration();
    // Unlike mediaFor, which leaves quality alone, ads fall back to "high" when there is no
    // configuration or it reports no quality.
    std::optional<std::string> quality = config ? config->quality() : std::nullopt;
    if (!quality) quality = "high";
    auto p = [&](const char* key) { return stringParam(params, key); };
    // The keys affiliate, mvpd, clipchannel, type, show, event and section are never set by
    // getAdsWithBrand, so only the params form can send them.
    service->adsWithBrand(p("brand"), p("device"), p("videoID"), p("key"), p("adId"), p("adTracking"), p("affiliate"),
                          p("mvpd"), p("clipchannel"), p("type"), p("show"), p("event"), quality, p("section"),
                          resultOr<VPAdList>(std::move(success), factory, "ads service returned nil", failure),
                          remadeFailure(factory, failure));
}
