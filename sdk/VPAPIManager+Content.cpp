// The facade's provider, picker, promo, game and support calls, and the partner lookups.
#include "sdk/VPAPIManager.h"
#include "sdk/VPAPIManagerCallForms.h"
#include "sdk/VPOrvelVexloError.h"
#include "sdk/VPSettings.h"
#include "sdk/model/VPDistributor.h"
#include "sdk/model/VPGame.h"
#include "sdk/model/VPPromo.h"
#include "sdk/model/VPSchedule.h"
#include "sdk/model/VPSupport.h"
#include "sdk/playback/VPVideo.h"
#include "sdk/services/VPDistributorService.h"
#include "sdk/services/VPGamesService.h"
#include "sdk/services/VPMVPDPickerService.h"
#include "sdk/services/VPPartnerService.h"
#include "sdk/services/VPPromoService.h"
#include "sdk/services/VPUtilsSupportService.h"
#include "sdk/services/VPUtilsSupportTicketService.h"

namespace {

// Each constant bundles, for one service, a name, a VPOrvelVexloError factory and three messages.
// The last two messages are identical in all six constants. The same constant goes to both
// runServiceStep and resultOrFailure, so setup and result handling for a service share them.
const VPAPIManager::ServiceCall kDistributors{"distributors", &VPOrvelVexloError::distributorAPICreationFailed,
                                              "distributor service could not derive proper path",
                                              "distributor service returned nil", "distributor service returned nil"};
const VPAPIManager::ServiceCall kPicker{"mvpdpicker", &VPOrvelVexloError::mvpdpickerAPICreationFailed,
                                        "mvpdpicker service could not derive proper path",
                                        "mvpdpicker service returned nil", "mvpdpicker service returned nil"};
const VPAPIManager::ServiceCall kPromo{"promo", &VPOrvelVexloError::promoAPICreationFailed,
                                       "promo service could not derive proper path", "promo service returned nil",
                                       "promo service returned nil"};
const VPAPIManager::ServiceCall kGames{"games", &VPOrvelVexloError::gamesAPICreationFailed,
                                       "games service could not derive proper path", "games service returned nil",
                                       "games service returned nil"};
const VPAPIManager::ServiceCall kSupport{"utils-support", &VPOrvelVexloError::utilsSupportAPICreationFailed,
                                         "utils support service could not derive proper path",
                                         "utils support service returned nil", "utils support service returned nil"};
// Used only by supportFeedbackAPIWithBrand.
const VPAPIManager::ServiceCall kTicket{"utils-support-ticket", &VPOrvelVexloError::utilsSupportTicketAPICreationFailed,
                                        "utils support ticket service could not derive proper path",
                                        "utils support ticket service returned nil",
                                        "utils support ticket service returned nil"};

using VPAPICallForms::resultOrFailure;
using VPAPICallForms::wrapFailure;
using VPAPICallForms::wrapSuccess;

}  // namespace

// --- Distributors ---

void VPAPIManager::getDistributorsWithBrand(const Text& brand, const Text& device, const Text& tier,
                                            const Text& affiliate, DistributorsSuccess success, Failure failure) {
    // Every endpoint has up to three layers: the Brand form, the Params form and the APIWithParams
    // form. The dictionary keys written here must be spelled exactly as the later stringParam
    // calls read them.
    getDistributorsWithParams(
        namedParams({{"brand", brand}, {"device", device}, {"tier", tier}, {"affiliate", affiliate}}),
        std::move(success), std::move(failure));
}

void VPAPIManager::getDistributorsWithParams(const ns::Dictionary& params, DistributorsSuccess success,
                                             Failure failure) {
    // Only this middle layer applies wrapSuccess and wrapFailure. Calling
    // distributorsAPIWithParams directly skips that wrapping.
    distributorsAPIWithParams(params, wrapSuccess(std::move(success)), wrapFailure(std::move(failure)));
}

void VPAPIManager::distributorsAPIWithParams(const ns::Dictionary& params, DistributorsSuccess success,
                                             Failure failure) {
    // The lambda receives the built service and a serviceFailure, and ignores the configuration.
    // It captures params, success and failure by reference, so it is valid only while this method
    // is still running.
    runServiceStep<VPDistributorService>(
        kDistributors, params, failure, [&](const auto& service, const VPConfiguration&, Failure serviceFailure) {
            // The result goes through resultOrFailure, which receives both success and the outer
            // failure. The service's own error path gets serviceFailure instead.
            service->distributorsWithBrand(stringParam(params, "brand"), stringParam(params, "device"),
                                           stringParam(params, "tier"), stringParam(params, "affiliate"),
                                           resultOrFailure<VPDistributors>(kDistributors, success, failure),
                                           serviceFailure);
        });
}

// --- Provider picker ---

void VPAPIManager::getMvpdpickerWithBrand(const Text& brand, const Text& device, const Text& authLevel,
                                          const Text& dataID, const Text& type, PickerSuccess success,
                                          Failure failure) {
    // The key is spelled "authlevel" here, differing from the parameter name authLevel. The reader
    // on the picker call uses the same lower-case spelling.
    getMvpdpickerWithParams(
        namedParams(
            {{"brand", brand}, {"device", device}, {"authlevel", authLevel}, {"dataID", dataID}, {"type", type}}),
        std::move(success), std::move(failure));
}

void VPAPIManager::getMvpdpickerWithParams(const ns::Dictionary& params, PickerSuccess success, Failure failure) {
    mvpdpickerAPIWithParams(params, wrapSuccess(std::move(success)), wrapFailure(std::move(failure)));
}

void VPAPIManager::mvpdpickerAPIWithParams(const ns::Dictionary& params, PickerSuccess success, Failure failure) {
    runServiceStep<VPMVPDPickerService>(
        kPicker, params, failure, [&](const auto& service, const VPConfiguration&, Failure serviceFailure) {
            // The arguments must follow the service method's order: brand, device, authlevel,
            // dataID, type.
            service->mvpdpickerWithBrand(stringParam(params, "brand"), stringParam(params, "device"),
                                         stringParam(params, "authlevel"), stringParam(params, "dataID"),
                                         stringParam(params, "type"),
                                         resultOrFailure<VPMVPDPicker>(kPicker, success, failure), serviceFailure);
        });
}

// --- Promo ---

void VPAPIManager::getPromoWithBrand(const Text& brand, const Text& device, const Text& videoID, const Text& playlistID,
                                     const Text& accessLevel, PromoSuccess success, Failure failure) {
    // promoAPIWithParams reads these five keys back in this order.
    getPromoWithParams(namedParams({{"brand", brand},
                                    {"device", device},
                                    {"videoID", videoID},
                                    {"playlistID", playlistID},
                                    {"accessLevel", accessLevel}}),
                       std::move(success), std::move(failure));
}

void VPAPIManager::getPromoWithParams(const ns::Dictionary& params, PromoSuccess success, Failure failure) {
    promoAPIWithParams(params, wrapSuccess(std::move(success)), wrapFailure(std::move(failure)));
}

void VPAPIManager::promoAPIWithParams(const ns::Dictionary& params, PromoSuccess success, Failure failure) {
    // Follows the same pattern as distributors, with the kPromo messages and a VPPromo result.
    runServiceStep<VPPromoService>(
        kPromo, params, failure, [&](const auto& service, const VPConfiguration&, Failure serviceFailure) {
            service->promoWithBrand(stringParam(params, "brand"), stringParam(params, "device"),
                                    stringParam(params, "videoID"), stringParam(params, "playlistID"),
                                    stringParam(params, "accessLevel"),
                                    resultOrFailure<VPPromo>(kPromo, success, failure), serviceFailure);
        });
}

// --- Games ---

void VPAPIManager::getGameWithBrand(const Text& brand, const Text& device, const Text& gameID, const Text& show,
                                    GameSuccess success, Failure failure) {
    // gameAPIWithParams reads back "gameID" and "show".
    getGameWithParams(namedParams({{"brand", brand}, {"device", device}, {"gameID", gameID}, {"show", show}}),
                      std::move(success), std::move(failure));
}

void VPAPIManager::getGameWithParams(const ns::Dictionary& params, GameSuccess success, Failure failure) {
    gameAPIWithParams(params, wrapSuccess(std::move(success)), wrapFailure(std::move(failure)));
}

void VPAPIManager::gameAPIWithParams(const ns::Dictionary& params, GameSuccess success, Failure failure) {
    runServiceStep<VPGamesService>(
        kGames, params, failure, [&](const auto& service, const VPConfiguration&, Failure serviceFailure) {
            // resultOrFailure is given VPGame and kGames, so a game result is checked against the
            // games messages.
            service->gameWithBrand(stringParam(params, "brand"), stringParam(params, "device"),
                                   stringParam(params, "gameID"), stringParam(params, "show"),
                                   resultOrFailure<VPGame>(kGames, success, failure), serviceFailure);
        });
}

// --- Support ---

void VPAPIManager::getSupportWithBrand(const Text& brand, const Text& device, SupportSuccess success, Failure failure) {
    // Support takes only brand and device.
    getSupportWithParams(namedParams({{"brand", brand}, {"device", device}}), std::move(success), std::move(failure));
}

void VPAPIManager::getSupportWithParams(const ns::Dictionary& params, SupportSuccess success, Failure failure) {
    supportAPIWithParams(params, wrapSuccess(std::move(success)), wrapFailure(std::move(failure)));
}

void VPAPIManager::supportAPIWithParams(const ns::Dictionary& params, SupportSuccess success, Failure failure) {
    runServiceStep<VPUtilsSupportService>(
        kSupport, params, failure, [&](const auto& service, const VPConfiguration&, Failure serviceFailure) {
            service->supportWithBrand(stringParam(params, "brand"), stringParam(params, "device"),
                                      resultOrFailure<VPSupport>(kSupport, success, failure), serviceFailure);
        });
}

void VPAPIManager::sendSupportFeedbackWithBrand(const Text& brand, const Text& device, const Text& ticket,
                                                FeedbackSuccess success, Failure failure) {
    // There is no Params form for feedback. This wrapped entry goes straight to the
    // APIWithParams-style method.
    supportFeedbackAPIWithBrand(brand, device, ticket, wrapSuccess(std::move(success)),
                                wrapFailure(std::move(failure)));
}

void VPAPIManager::supportFeedbackAPIWithBrand(const Text& brand, const Text& device, const Text& ticket,
                                               FeedbackSuccess success, Failure failure) {
    // The dictionary is built only for runServiceStep. The lambda passes brand, device and ticket
    // directly instead of reading them back from params.
    ns::Dictionary params = namedParams({{"brand", brand}, {"device", device}, {"ticket", ticket}});
    runServiceStep<VPUtilsSupportTicketService>(
        kTicket, params, failure, [&](const auto& service, const VPConfiguration&, Failure serviceFailure) {
            service->supportTicketWithBrand(
                brand, device, ticket, resultOrFailure<VPFeedbackResponse>(kTicket, success, failure), serviceFailure);
        });
}

// --- Partner lookups ---

namespace {

// Both partner lookups branch on this. Partner mode means the current settings carry a non-empty
// partnerPubId.
bool inPartnerMode() { return !VPSettings::current().partnerPubId.empty(); }

// On-demand media for the episodes, with the brand, device and quality every lookup sets.
std::vector<ns::Ref<VPVideo>> videosFor(const std::vector<ns::Ref<VPEpisode>>& episodes, const std::string& network,
                                        const std::optional<std::string>& quality) {
    // Empty input gives an empty vector. The device code is read once, before the loop, and
    // applies to every video.
    std::vector<ns::Ref<VPVideo>> videos;
    std::string device = VPSettings::current().deviceCode;
    for (const auto& episode : episodes) {
        auto video = VPVideo::initWithEpisode(episode);
        video->brand = network;
        video->device = device;
        // With no quality, the video keeps whatever quality initWithEpisode gave it.
        if (quality) video->quality = quality;
        videos.push_back(video);
    }
    return videos;
}

}  // namespace

void VPAPIManager::videoAPIForNetwork(const Text& network, std::optional<ns::Date> availableStart,
                                      std::optional<ns::Date> availableOn, VideosSuccess success, Failure failure) {
    // In partner mode the network id is first translated with translateBrand. An empty result
    // fails before any configuration is read.
    bool partner = inPartnerMode();
    Text brand = partner ? translateBrand(network) : network;
    if (VPIsEmpty(brand)) {
        failure(VPOrvelVexloError::videoAPICreationFailed("network parameter was nil or invalid"),
                "valid network id is required");
        return;
    }
    // Only a syndication partner has a partner video list. Outside partner mode the checks of the
    // plain video lookup still come first, so a missing "videos" entry is named as such; then the
    // call says why it sent nothing instead of calling nothing.
    if (!partner) {
        auto config = configuration();
        // A missing configuration gives an empty Value, which falls into the failure branch.
        ns::Value videos = config ? config->webserviceBundleForName("videos") : ns::Value();
        if (videos.count() == 0 || !videos["url"].isString()) {
            failure(VPOrvelVexloError::videoAPICreationFailed("service could not be initialized"),
                    "video service could not derive proper path");
            return;
        }
        failure(VPOrvelVexloError::videoAPICreationFailed("service could not be initialized"),
                "partner video service requires a syndication partner");
        return;
    }
    auto config = configuration();
    ns::Value entry = config ? config->webserviceBundleForName("partnerVideos") : ns::Value();
    // The entry must exist and carry a string "url". Otherwise the call fails before any service
    // is built.
    if (entry.count() == 0 || !entry["url"].isString()) {
        failure(VPOrvelVexloError::videoAPICreationFailed("service could not be initialized"),
                "partner service could not derive proper path");
        return;
    }
    // The service is built from the configured url and the configuration's serviceTimeout.
    auto service =
        VPOrvelVexloService::initWithServicePath<VPPartnerService>(*entry["url"].stringPtr(), config->serviceTimeout);
    // The brand is copied into a std::string. Unlike the [&] lambdas above, these callbacks
    // capture by value, so they stay valid whenever the service calls them.
    std::string network_ = *brand;
    service->partnerVideosWithBrand(
        brand, config->partnerPubId(), availableStart, availableOn, config->partnerKey(),
        [success, network_, config](const std::vector<ns::Ref<VPEpisode>>& episodes) {
            std::vector<ns::Ref<VPMedia>> items;
            // Each VPVideo ref is moved into a VPMedia list one by one, because VPVideos is built
            // from media.
            for (auto& video : videosFor(episodes, network_, config->quality())) items.push_back(video);
            success(VPVideos::initWithArray(std::move(items)));
        },
        [failure](const ns::Error& error, const std::string& message) {
            // The error's localizedDescription becomes the error text, and the service's message
            // is passed through unchanged.
            failure(VPOrvelVexloError::videoAPICreationFailed(error.localizedDescription()), message);
        });
}

void VPAPIManager::scheduleAPIForNetwork(const Text& network, std::optional<ns::Date> availableStart,
                                         std::optional<ns::Date> availableOn, int timezone, ScheduleSuccess success,
                                         Failure failure) {
    // Same brand check as the video lookup. timezone is passed to the service untouched.
    bool partner = inPartnerMode();
    Text brand = partner ? translateBrand(network) : network;
    if (VPIsEmpty(brand)) {
        failure(VPOrvelVexloError::scheduleAPICreationFailed("network parameter was nil or invalid"),
                "valid network id is required");
        return;
    }
    // Unlike the video lookup, the non-partner path fails at once, without consulting any
    // configuration entry.
    if (!partner) {
        failure(VPOrvelVexloError::scheduleAPICreationFailed("service could not be initialized"),
                "partner schedule service requires a syndication partner");
        return;
    }
    auto config = configuration();
    // The schedule needs a "partnerSchedule" entry with a string "url".
    ns::Value entry = config ? config->webserviceBundleForName("partnerSchedule") : ns::Value();
    if (entry.count() == 0 || !entry["url"].isString()) {
        failure(VPOrvelVexloError::scheduleAPICreationFailed("service could not be initialized"),
                "video service could not derive proper path");
        return;
    }
    auto service =
        VPOrvelVexloService::initWithServicePath<VPPartnerService>(*entry["url"].stringPtr(), config->serviceTimeout);
    std::string network_ = *brand;
    service->partnerScheduleWithBrand(
        brand, config->partnerPubId(), availableStart, availableOn, timezone, config->partnerKey(),
        [success, network_, config](const std::vector<ns::Ref<VPEpisode>>& episodes) {
            // A schedule of on-demand media, in its own list type.
            auto schedule = ns::make<VPSchedule>();
            // The schedule carries the same brand, device and quality on its videos as the video
            // lookup.
            schedule->videos = videosFor(episodes, network_, config->quality());
            success(schedule);
        },
        [failure](const ns::Error& error, const std::string& message) {
            failure(VPOrvelVexloError::videoAPICreationFailed(error.localizedDescription()), message);
        });
}
