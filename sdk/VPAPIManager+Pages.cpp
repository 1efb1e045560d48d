// The facade's calls for what the application's pages are built from: the show list, a show's
// seasons, a page's layout and one of its modules.
#include "sdk/VPAPIManager.h"
#include "sdk/VPAPIManagerCallForms.h"
#include "sdk/VPOrvelVexloError.h"
#include "sdk/services/VPLayoutService.h"
#include "sdk/services/VPModuleService.h"
#include "sdk/services/VPSeasonService.h"
#include "sdk/services/VPShowlistService.h"

namespace {

// Each descriptor fills ServiceCall in field order: configuration entry name, error factory, path
// message, creation message and empty-result text. runServiceStep reads the first four, and each
// page call also hands the whole descriptor to resultOrFailure.
const VPAPIManager::ServiceCall kShows{"showlist", &VPOrvelVexloError::showAPICreationFailed,
                                       "show service could not derive proper path", "show service returned nil",
                                       "shows service returned nil"};
const VPAPIManager::ServiceCall kSeasons{"seasons", &VPOrvelVexloError::seasonAPICreationFailed,
                                         "season service could not derive proper path", "season service returned nil",
                                         "seasons service returned nil"};
// The layout and module descriptors use one text for both the creation message and the empty
// result, so those two failures carry the same message for these calls.
const VPAPIManager::ServiceCall kLayout{"layout", &VPOrvelVexloError::layoutAPICreationFailed,
                                        "layout service could not derive proper path", "layout service returned nil",
                                        "layout service returned nil"};
const VPAPIManager::ServiceCall kModule{"module", &VPOrvelVexloError::moduleAPICreationFailed,
                                        "module service could not derive proper path", "module service returned nil",
                                        "module service returned nil"};

using VPAPICallForms::resultOrFailure;
using VPAPICallForms::wrapFailure;
using VPAPICallForms::wrapSuccess;

}  // namespace

// --- Show list ---

void VPAPIManager::getShowsWithBrand(const Text& brand, const Text& device, ShowsSuccess success, Failure failure) {
    // This form never sets "showID", so the service gets whatever stringParam returns for a key
    // the dictionary lacks. A nullopt brand or device is still stored, as the null marker.
    getShowsWithParams(namedParams({{"brand", brand}, {"device", device}}), std::move(success), std::move(failure));
}

void VPAPIManager::getShowsWithBrand(const Text& brand, const Text& device, const Text& showID, ShowsSuccess success,
                                     Failure failure) {
    // Example: brand "qiv", device nullopt and showID "12" give a dictionary holding "qiv" under
    // "brand", the null marker under "device" and "12" under "showID".
    getShowsWithParams(namedParams({{"brand", brand}, {"device", device}, {"showID", showID}}), std::move(success),
                       std::move(failure));
}

void VPAPIManager::getShowsWithParams(const ns::Dictionary& params, ShowsSuccess success, Failure failure) {
    // Applications enter here. The caller's callbacks are wrapped by the VPAPICallForms helpers
    // before the service step, so the step only ever receives the wrapped versions.
    showsAPIWithParams(params, wrapSuccess(std::move(success)), wrapFailure(std::move(failure)));
}

void VPAPIManager::showsAPIWithParams(const ns::Dictionary& params, ShowsSuccess success, Failure failure) {
    // The lambda runs only after runServiceStep has checked the brand and built the service from
    // the configuration's "showlist" entry. It is called before runServiceStep returns, which is
    // why capturing params, success and failure by reference holds.
    runServiceStep<VPShowlistService>(
        kShows, params, failure, [&](const auto& service, const VPConfiguration&, Failure serviceFailure) {
            // The service gets the re-made serviceFailure for its own errors. resultOrFailure
            // keeps the caller's failure unchanged for the answer it checks.
            service->showsWithBrand(
                stringParam(params, "brand"), stringParam(params, "device"), stringParam(params, "showID"),
                resultOrFailure<VPShows>(kShows, success, failure, "show service returned nil"), serviceFailure);
        });
}

// --- Seasons ---

void VPAPIManager::getSeasonsWithBrand(const Text& brand, const Text& device, const Text& show, SeasonsSuccess success,
                                       Failure failure) {
    // The season call keys the show as "show", not "showID" as the show list does. The service
    // step reads exactly these names, so a hand-built dictionary must use them.
    getSeasonsWithParams(namedParams({{"brand", brand}, {"device", device}, {"show", show}}), std::move(success),
                         std::move(failure));
}

void VPAPIManager::getSeasonsWithParams(const ns::Dictionary& params, SeasonsSuccess success, Failure failure) {
    seasonsAPIWithParams(params, wrapSuccess(std::move(success)), wrapFailure(std::move(failure)));
}

void VPAPIManager::seasonsAPIWithParams(const ns::Dictionary& params, SeasonsSuccess success, Failure failure) {
    runServiceStep<VPSeasonService>(
        kSeasons, params, failure, [&](const auto& service, const VPConfiguration&, Failure serviceFailure) {
            // Unlike the show call, resultOrFailure gets only the descriptor and the two callbacks
            // here, with no explicit text.
            service->seasonsWithBrand(stringParam(params, "brand"), stringParam(params, "device"),
                                      stringParam(params, "show"),
                                      resultOrFailure<VPSeasons>(kSeasons, success, failure), serviceFailure);
        });
}

// --- Layout ---

void VPAPIManager::getLayoutWithBrand(const Text& brand, const Text& device, const Text& accessLevel,
                                      const Text& pageType, const Text& show, const Text& episode,
                                      const Text& clipchannel, const Text& video, const Text& url,
                                      LayoutSuccess success, Failure failure) {
    // The named form sets nine keys. "event", which the service step also reads, is left out, so
    // only a hand-built dictionary can send an event.
    getLayoutWithParams(namedParams({{"brand", brand},
                                     {"device", device},
                                     {"accessLevel", accessLevel},
                                     {"pageType", pageType},
                                     {"show", show},
                                     {"episode", episode},
                                     {"clipchannel", clipchannel},
                                     {"video", video},
                                     {"url", url}}),
                        std::move(success), std::move(failure));
}

void VPAPIManager::getLayoutWithParams(const ns::Dictionary& params, LayoutSuccess success, Failure failure) {
    layoutAPIWithParams(params, wrapSuccess(std::move(success)), wrapFailure(std::move(failure)));
}

void VPAPIManager::layoutAPIWithParams(const ns::Dictionary& params, LayoutSuccess success, Failure failure) {
    runServiceStep<VPLayoutService>(
        kLayout, params, failure, [&](const auto& service, const VPConfiguration&, Failure serviceFailure) {
            // p shortens each dictionary read. Every argument goes through stringParam, so a key
            // holding a non-text value is passed on as its stringValue().
            auto p = [&](const char* key) { return stringParam(params, key); };
            // The argument order must match layoutWithBrand's parameters exactly. All ten are the
            // same optional text type, so a swap would still compile.
            service->layoutWithBrand(p("brand"), p("device"), p("accessLevel"), p("pageType"), p("show"), p("episode"),
                                     p("clipchannel"), p("video"), p("url"), p("event"),
                                     resultOrFailure<VPLayout>(kLayout, success, failure), serviceFailure);
        });
}

// --- Module ---

void VPAPIManager::getModuleWithBrand(const Text& brand, const Text& device, const Text& moduleID, const Text& type,
                                      const Text& accessLevel, const Text& show, const Text& episode,
                                      const Text& recipe, const Text& person, const Text& clipchannel,
                                      const Text& affiliate, const Text& start, const Text& size, const Text& startDate,
                                      const Text& endDate, const Text& offset, const Text& season,
                                      ModuleSuccess success, Failure failure) {
    // Besides the size, two keys differ from the parameter names: type goes under "moduleType",
    // and the dates go under lowercase "startdate" and "enddate". moduleAPIWithParams reads these
    // exact spellings.
    getModuleWithParams(namedParams({{"brand", brand},
                                     {"device", device},
                                     {"moduleID", moduleID},
                                     {"moduleType", type},
                                     {"accessLevel", accessLevel},
                                     {"show", show},
                                     {"episode", episode},
                                     {"recipe", recipe},
                                     {"person", person},
                                     {"clipchannel", clipchannel},
                                     {"affiliate", affiliate},
                                     {"start", start},
                                     {"limit", size},
                                     {"startdate", startDate},
                                     {"enddate", endDate},
                                     {"offset", offset},
                                     {"season", season}}),
                        std::move(success), std::move(failure));
}

void VPAPIManager::getModuleWithParams(const ns::Dictionary& params, ModuleSuccess success, Failure failure) {
    moduleAPIWithParams(params, wrapSuccess(std::move(success)), wrapFailure(std::move(failure)));
}

void VPAPIManager::moduleAPIWithParams(const ns::Dictionary& params, ModuleSuccess success, Failure failure) {
    runServiceStep<VPModuleService>(
        kModule, params, failure, [&](const auto& service, const VPConfiguration&, Failure serviceFailure) {
            // Nineteen values are read. "playlist" and "video" are never set by the named form, so
            // they reach the service only from a hand-built dictionary.
            auto p = [&](const char* key) { return stringParam(params, key); };
            // The dictionary's "limit" is the service's size.
            service->moduleWithBrand(p("brand"), p("device"), p("moduleID"), p("moduleType"), p("accessLevel"),
                                     p("show"), p("episode"), p("recipe"), p("person"), p("clipchannel"),
                                     p("affiliate"), p("start"), p("limit"), p("startdate"), p("enddate"), p("offset"),
                                     p("season"), p("playlist"), p("video"),
                                     resultOrFailure<VPModule>(kModule, success, failure), serviceFailure);
        });
}
