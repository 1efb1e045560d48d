/*
 * Declares the facade over the library's web services together with the helpers every
 * service-backed call runs through. A call comes in up to three forms: a named form that packs its
 * arguments with namedParams, a dictionary form that wraps the callbacks, and an API step that
 * reads the dictionary back with stringParam. runServiceStep chains requireBrand, serviceForCall
 * and remadeFailure, taking its messages and error factory from a ServiceCall descriptor. The
 * configuration, delegate and location manager are shared across threads and are read or written
 * only under one mutex, through the accessors and setup methods.
 */
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Date.h"
#include "foundation/Error.h"
#include "foundation/Object.h"
#include "foundation/Value.h"
#include "sdk/VPConfiguration.h"
#include "sdk/VPHelpers.h"
#include "sdk/VPLocationManager.h"
#include "sdk/VPSDKManagerDelegate.h"
#include "sdk/services/VPOrvelVexloService.h"

// The result types appear here only inside ns::Ref in callback signatures, so these declarations
// are enough for this header.
struct VPDistributors;
struct VPMVPDPicker;
struct VPPromo;
struct VPGame;
struct VPSupport;
struct VPFeedbackResponse;
struct VPSchedule;
class VPVideos;
class VPChannels;
struct VPEntitlement;
struct VPPlayManifest;
struct VPAdList;
struct VPShows;
struct VPSeasons;
struct VPLayout;
struct VPModule;
class VPAuthToken;

// initWithPartnerName raises it for a rejected partner and for any ns::Exception from building the
// configuration, keeping that exception's reason.
class VPAPIManagerCreationException : public ns::Exception {
  public:
    explicit VPAPIManagerCreationException(std::string reason)
        : ns::Exception("VPAPIManagerCreationException", std::move(reason)) {}
};

// The facade over the library's web services: one call per service, in a named form, a dictionary
// form (what the application uses) and a service step that validates, creates the service and runs it.
class VPAPIManager : public ns::Object, public VPLocationManagerDelegate {
  public:
    using Failure = std::function<void(const ns::Error& error, const std::string& message)>;
    using ErrorFactory = ns::Error (*)(std::string_view reason);

    // Independent of initWithPartnerName, whose managers are separate objects with their own
    // configuration and location manager.
    static ns::Ref<VPAPIManager> sharedInstance();

    // Installs a configuration (or none) and attaches the location manager.
    void setConfiguration(ns::Ref<VPConfiguration> configuration);
    // Each accessor takes mutex_ only for the read of its field, so a concurrent setter never
    // leaves a half-written value visible.
    ns::Ref<VPConfiguration> configuration() const;
    ns::Ref<VPSDKManagerDelegate> delegate() const;
    // Stores the delegate as given, null included. The delegate(...) overload below ignores null
    // instead.
    void setDelegate(ns::Ref<VPSDKManagerDelegate> delegate);
    // An absent delegate is ignored.
    void delegate(ns::Ref<VPSDKManagerDelegate> delegate);
    // Unset until setConfiguration or initWithPartnerName stores one. The geo calls refuse to run
    // while it is null.
    ns::Ref<VPLocationManager> locationManager() const;

    // An initialiser that builds its own configuration; raises VPAPIManagerCreationException.
    static ns::Ref<VPAPIManager> initWithPartnerName(const std::optional<std::string>& partner,
                                                     const std::optional<std::string>& network,
                                                     const std::optional<std::string>& version, int environment,
                                                     int admode);
    // Builds a configuration for the given partner unless the installed one already has the same
    // network name, ignoring case. Nothing is installed either way.
    ns::Ref<VPConfiguration> changeCurrentConfigurationPartner(const std::optional<std::string>& partner,
                                                               const std::optional<std::string>& network,
                                                               const std::optional<std::string>& version,
                                                               int environment, int admode);
    // "QIV" and "qiv" -> "001"; "001" -> "001"; unknown -> none.
    std::optional<std::string> translateBrand(const std::optional<std::string>& name) const;
    // Takes the location manager out and cleans it up, then clears the delegate and then the
    // configuration, in that order.
    void cleanup();

    // --- Geo and location ---
    void getCurrentGeoWithBrand(const std::optional<std::string>& brand, const std::optional<std::string>& device,
                                VPGeoSuccess success, Failure failure);
    // The five values go into the dictionary under "brand", "device", "latitude", "longitude" and
    // "postalCode", the keys currentGeoAPIWithParams reads.
    void getCurrentGeoWithBrand(const std::optional<std::string>& brand, const std::optional<std::string>& device,
                                const std::optional<std::string>& latitude, const std::optional<std::string>& longitude,
                                const std::optional<std::string>& postalCode, VPGeoSuccess success, Failure failure);
    // Empty callbacks are tolerated here, unlike in the API step below, which calls them directly.
    void getCurrentGeoWithParams(const ns::Dictionary& params, VPGeoSuccess success, Failure failure);
    // Fails with geoAPICreationFailed before any request when the brand is missing or there is no
    // configuration or location manager.
    void currentGeoAPIWithParams(const ns::Dictionary& params, VPGeoSuccess success, Failure failure);
    void getCurrentLocationWithBrand(const std::optional<std::string>& brand, const std::optional<std::string>& device,
                                     VPGeoSuccess success, Failure failure);
    void getCurrentLocationWithParams(const ns::Dictionary& params, VPGeoSuccess success, Failure failure);
    // Same checks as the geo step, but only brand and device are sent.
    void currentLocationAPIWithParams(const ns::Dictionary& params, VPGeoSuccess success, Failure failure);

    // From VPLocationManagerDelegate: passes the location manager's request on to the SDK
    // delegate, if one is set.
    void requestLocationWithCallback(VPLocationCallback callback) override;

    // --- Providers, picker, promo, games and support (VPAPIManager+Content.cpp) ---
    using Text = std::optional<std::string>;
    using DistributorsSuccess = std::function<void(const ns::Ref<VPDistributors>& distributors)>;
    using PickerSuccess = std::function<void(const ns::Ref<VPMVPDPicker>& picker)>;
    using PromoSuccess = std::function<void(const ns::Ref<VPPromo>& promo)>;
    using GameSuccess = std::function<void(const ns::Ref<VPGame>& game)>;
    using SupportSuccess = std::function<void(const ns::Ref<VPSupport>& support)>;
    using FeedbackSuccess = std::function<void(const ns::Ref<VPFeedbackResponse>& response)>;
    using VideosSuccess = std::function<void(const ns::Ref<VPVideos>& videos)>;
    using ScheduleSuccess = std::function<void(const ns::Ref<VPSchedule>& schedule)>;

    // Like the page calls, each group here pairs a named form, a dictionary form and an API step.
    // The named form's keys must match what its API step reads.
    void getDistributorsWithBrand(const Text& brand, const Text& device, const Text& tier, const Text& affiliate,
                                  DistributorsSuccess success, Failure failure);
    void getDistributorsWithParams(const ns::Dictionary& params, DistributorsSuccess success, Failure failure);
    void distributorsAPIWithParams(const ns::Dictionary& params, DistributorsSuccess success, Failure failure);

    void getMvpdpickerWithBrand(const Text& brand, const Text& device, const Text& authLevel, const Text& dataID,
                                const Text& type, PickerSuccess success, Failure failure);
    void getMvpdpickerWithParams(const ns::Dictionary& params, PickerSuccess success, Failure failure);
    void mvpdpickerAPIWithParams(const ns::Dictionary& params, PickerSuccess success, Failure failure);

    void getPromoWithBrand(const Text& brand, const Text& device, const Text& videoID, const Text& playlistID,
                           const Text& accessLevel, PromoSuccess success, Failure failure);
    void getPromoWithParams(const ns::Dictionary& params, PromoSuccess success, Failure failure);
    void promoAPIWithParams(const ns::Dictionary& params, PromoSuccess success, Failure failure);

    void getGameWithBrand(const Text& brand, const Text& device, const Text& gameID, const Text& show,
                          GameSuccess success, Failure failure);
    void getGameWithParams(const ns::Dictionary& params, GameSuccess success, Failure failure);
    void gameAPIWithParams(const ns::Dictionary& params, GameSuccess success, Failure failure);

    void getSupportWithBrand(const Text& brand, const Text& device, SupportSuccess success, Failure failure);
    void getSupportWithParams(const ns::Dictionary& params, SupportSuccess success, Failure failure);
    void supportAPIWithParams(const ns::Dictionary& params, SupportSuccess success, Failure failure);

    // Feedback has no dictionary form: both the named form and the API step take brand, device and
    // ticket directly.
    void sendSupportFeedbackWithBrand(const Text& brand, const Text& device, const Text& ticket,
                                      FeedbackSuccess success, Failure failure);
    void supportFeedbackAPIWithBrand(const Text& brand, const Text& device, const Text& ticket, FeedbackSuccess success,
                                     Failure failure);

    // A syndication partner's video list and schedule; outside partner mode they fail.
    void videoAPIForNetwork(const Text& network, std::optional<ns::Date> availableStart,
                            std::optional<ns::Date> availableOn, VideosSuccess success, Failure failure);
    // This overload takes the timezone as an int, while scheduleAPIWithBrand takes it as optional
    // text.
    void scheduleAPIForNetwork(const Text& network, std::optional<ns::Date> availableStart,
                               std::optional<ns::Date> availableOn, int timezone, ScheduleSuccess success,
                               Failure failure);

    // --- Show list, seasons, page layout and module (VPAPIManager+Pages.cpp) ---
    using ShowsSuccess = std::function<void(const ns::Ref<VPShows>& shows)>;
    using SeasonsSuccess = std::function<void(const ns::Ref<VPSeasons>& seasons)>;
    using LayoutSuccess = std::function<void(const ns::Ref<VPLayout>& layout)>;
    using ModuleSuccess = std::function<void(const ns::Ref<VPModule>& module)>;
    // The second overload adds "showID". Both build the dictionary and go through
    // getShowsWithParams.
    void getShowsWithBrand(const Text& brand, const Text& device, ShowsSuccess success, Failure failure);
    void getShowsWithBrand(const Text& brand, const Text& device, const Text& showID, ShowsSuccess success,
                           Failure failure);
    void getShowsWithParams(const ns::Dictionary& params, ShowsSuccess success, Failure failure);
    void showsAPIWithParams(const ns::Dictionary& params, ShowsSuccess success, Failure failure);
    void getSeasonsWithBrand(const Text& brand, const Text& device, const Text& show, SeasonsSuccess success,
                             Failure failure);
    void getSeasonsWithParams(const ns::Dictionary& params, SeasonsSuccess success, Failure failure);
    void seasonsAPIWithParams(const ns::Dictionary& params, SeasonsSuccess success, Failure failure);
    void getLayoutWithBrand(const Text& brand, const Text& device, const Text& accessLevel, const Text& pageType,
                            const Text& show, const Text& episode, const Text& clipchannel, const Text& video,
                            const Text& url, LayoutSuccess success, Failure failure);
    void getLayoutWithParams(const ns::Dictionary& params, LayoutSuccess success, Failure failure);
    void layoutAPIWithParams(const ns::Dictionary& params, LayoutSuccess success, Failure failure);
    // The size goes under "limit", as the service step reads it.
    void getModuleWithBrand(const Text& brand, const Text& device, const Text& moduleID, const Text& type,
                            const Text& accessLevel, const Text& show, const Text& episode, const Text& recipe,
                            const Text& person, const Text& clipchannel, const Text& affiliate, const Text& start,
                            const Text& size, const Text& startDate, const Text& endDate, const Text& offset,
                            const Text& season, ModuleSuccess success, Failure failure);
    void getModuleWithParams(const ns::Dictionary& params, ModuleSuccess success, Failure failure);
    void moduleAPIWithParams(const ns::Dictionary& params, ModuleSuccess success, Failure failure);

    // --- Content calls and media lookups of the playback road (sdk/playback/VPAPIManager+Playback.cpp) ---
    using ChannelsSuccess = std::function<void(const ns::Ref<VPChannels>& channels)>;
    // The named video form ends in videoAPIWithBrand, the one dictionary step in this header not
    // named ...APIWithParams.
    void getVideosWithBrand(const Text& brand, const Text& device, const Text& type, const Text& show,
                            const Text& season, const Text& video, const Text& start, const Text& limit,
                            VideosSuccess success, Failure failure);
    void getVideosWithParams(const ns::Dictionary& params, VideosSuccess success, Failure failure);
    void videoAPIWithBrand(const ns::Dictionary& params, VideosSuccess success, Failure failure);
    void getChannelsWithBrand(const Text& brand, const Text& device, const Text& affiliate, ChannelsSuccess success,
                              Failure failure);
    void getChannelsWithParams(const ns::Dictionary& params, ChannelsSuccess success, Failure failure);
    void channelsAPIWithParams(const ns::Dictionary& params, ChannelsSuccess success, Failure failure);
    void scheduleAPIWithBrand(const Text& brand, const Text& device, std::optional<ns::Date> startDate,
                              std::optional<ns::Date> endDate, const Text& timezone, const Text& affiliate,
                              ScheduleSuccess success, Failure failure);
    // videoAPIForNetwork is overloaded: this one selects by show, season and video, the other by
    // availability dates.
    void videoAPIForNetwork(const Text& network, const Text& show, const Text& season, const Text& video,
                            VideosSuccess success, Failure failure);
    void eventMediaAPIForNetwork(const Text& network, const Text& show, const Text& season, const Text& video,
                                 VideosSuccess success, Failure failure);
    void previewEventMediaAPIForNetwork(const Text& network, const Text& show, const Text& season, const Text& video,
                                        VideosSuccess success, Failure failure);
    // The three channelAPIForNetwork overloads are told apart by how many texts come before the
    // callbacks (one, four or five). The affiliate-only form has its own name.
    void channelAPIForNetwork(const Text& network, const Text& latitude, const Text& longitude, const Text& postalCode,
                              const Text& affiliate, ChannelsSuccess success, Failure failure);
    void channelAPIForNetwork(const Text& network, ChannelsSuccess success, Failure failure);
    void channelAPIForNetworkWithAffiliate(const Text& network, const Text& affiliate, ChannelsSuccess success,
                                           Failure failure);
    void channelAPIForNetwork(const Text& network, const Text& latitude, const Text& longitude, const Text& postalCode,
                              ChannelsSuccess success, Failure failure);

    // --- Playback calls ---
    using EntitlementSuccess = std::function<void(const ns::Ref<VPEntitlement>& entitlement)>;
    using PlayManifestSuccess = std::function<void(const ns::Ref<VPPlayManifest>& manifest)>;
    using PlayManifestRawSuccess = std::function<void(const std::optional<std::string>& manifest)>;
    using AdsSuccess = std::function<void(const ns::Ref<VPAdList>& adList)>;
    // The named entitlement and play-manifest forms carry the ad id and ad tracking their service
    // steps require.
    void getEntitlementWithBrand(const Text& brand, const Text& device, const Text& video, const Text& videoType,
                                 const ns::Ref<VPAuthToken>& authToken, const Text& adId, const Text& adTracking,
                                 EntitlementSuccess success, Failure failure);
    // The long overload adds affiliate, city, location, zip code and quality, and still ends with
    // the ad id and ad tracking.
    void getEntitlementWithBrand(const Text& brand, const Text& device, const Text& video, const Text& videoType,
                                 const Text& affiliate, const Text& city, const Text& latitude, const Text& longitude,
                                 const Text& zipCode, const ns::Ref<VPAuthToken>& authToken, const Text& quality,
                                 const Text& adId, const Text& adTracking, EntitlementSuccess success, Failure failure);
    void getPlayManifestWithBrand(const Text& brand, const Text& device, const Text& video, const Text& videoType,
                                  const ns::Ref<VPAuthToken>& authToken, const Text& adId, const Text& adTracking,
                                  PlayManifestSuccess success, Failure failure);
    void getEntitlementWithParams(const ns::Dictionary& params, EntitlementSuccess success, Failure failure);
    void entitlementAPIWithParams(const ns::Dictionary& params, EntitlementSuccess success, Failure failure);
    void getPlayManifestWithParams(const ns::Dictionary& params, PlayManifestSuccess success, Failure failure);
    void playManifestAPIWithParams(const ns::Dictionary& params, PlayManifestSuccess success, Failure failure);
    // The raw form hands back the manifest as optional text instead of a parsed VPPlayManifest.
    void getPlayManifestRawWithParams(const ns::Dictionary& params, PlayManifestRawSuccess success, Failure failure);
    void playManifestRawAPIWithParams(const ns::Dictionary& params, PlayManifestRawSuccess success, Failure failure);
    void getAdsWithBrand(const Text& brand, const Text& device, const Text& videoID, const Text& key, const Text& adId,
                         const Text& adTracking, AdsSuccess success, Failure failure);
    void getAdsWithParams(const ns::Dictionary& params, AdsSuccess success, Failure failure);
    void adsAPIWithParams(const ns::Dictionary& params, AdsSuccess success, Failure failure);

    // --- The calling pattern every service-backed call follows ---
    struct ServiceCall {
        const char* webserviceName;   // the configuration's entry
        ErrorFactory factory;         // the call's own error (6xxx)
        const char* pathMessage;      // "<name> service could not derive proper path"
        const char* creationMessage;  // "<name> service returned nil"
        // runServiceStep does not read this field. The page calls pass the whole descriptor to
        // resultOrFailure, and the show call also passes its own text.
        const char* emptyResultText;  // the result was absent
    };
    // A dictionary value: the null marker and nil count as missing; other values are taken as text.
    static std::optional<std::string> stringParam(const ns::Dictionary& params, std::string_view key);
    // Named form: every value under its key, nil as the null marker.
    static ns::Dictionary namedParams(std::initializer_list<std::pair<const char*, std::optional<std::string>>> values);
    // Step 2 of a service step: the brand must be given; otherwise the failure runs.
    static bool requireBrand(const ns::Dictionary& params, ErrorFactory factory, const Failure& failure) {
        // Returns true without touching failure. On refusal, failure runs once with the factory's
        // error and a fixed message, and the caller must stop.
        if (!VPIsEmpty(stringParam(params, "brand"))) return true;
        failure(factory("brand parameter was nil or invalid"), "valid brand id is required");
        return false;
    }
    // Steps 4 and 5: the configuration's entry with a "url", and the service made from it. On a
    // refusal the failure runs and nothing comes back.
    template <class Service>
    ns::Ref<Service> serviceForCall(const char* webserviceName, ErrorFactory factory, const char* pathMessage,
                                    const char* creationMessage, const Failure& failure) {
        // The configuration is read once, and that same reference supplies both the entry and the
        // timeout, so both come from one configuration.
        auto config = configuration();
        // Without a configuration the entry is a default ns::Value, which then meets the same
        // count and url checks as a missing entry.
        ns::Value entry = config ? config->webserviceBundleForName(webserviceName) : ns::Value();
        // An entry with no members and one whose "url" is not text are refused alike. Only after
        // the isString check may stringPtr be dereferenced.
        if (entry.count() == 0 || !entry["url"].isString()) {
            failure(factory("service could not be initialized"), pathMessage);
            return nullptr;
        }
        // The service gets the entry's url and the configuration's serviceTimeout. When
        // initWithServicePath yields null, failure runs with the creation message and null is
        // still returned, so the caller must check.
        auto service =
            VPOrvelVexloService::initWithServicePath<Service>(*entry["url"].stringPtr(), config->serviceTimeout);
        if (!service) failure(factory("service could not be initialized"), creationMessage);
        return service;
    }
    // A failure that re-makes the service's error with the call's own factory.
    static Failure remadeFailure(ErrorFactory factory, Failure failure) {
        // Keeps the message but replaces the error. E.g. a service error whose
        // localizedDescription is "timed out" reaches the caller as factory("timed out"), so each
        // failure of a call carries that call's own error kind.
        return [factory, failure = std::move(failure)](const ns::Error& error, const std::string& message) {
            failure(factory(error.localizedDescription()), message);
        };
    }
    // Steps 2, 4 and 5 of a service step: the brand, the entry's "url", the service. Calls `run` with
    // the service and a failure that re-makes the service's error with the call's factory; on any
    // refusal the failure callback runs and nothing is sent.
    template <class Service, class Run>
    void runServiceStep(const ServiceCall& call, const ns::Dictionary& params, const Failure& failure, Run run) {
        // Stops at the first refusal. Each refusal has already called failure once, so nothing
        // after it may call failure again.
        if (!requireBrand(params, call.factory, failure)) return;
        auto service =
            serviceForCall<Service>(call.webserviceName, call.factory, call.pathMessage, call.creationMessage, failure);
        if (!service) return;
        // configuration() is read again here. The Ref it returns is a temporary that lives until
        // the end of this statement, so the reference run receives stays valid for run's
        // synchronous body.
        run(service, *configuration(), remadeFailure(call.factory, failure));
    }

    // Public default constructor, used through ns::make by both sharedInstance and
    // initWithPartnerName.
    VPAPIManager() = default;

  private:
    // Declared mutable so the const accessors can lock it. It guards the three fields below and is
    // held only around their reads and writes.
    mutable std::mutex mutex_;
    // Null after setConfiguration(nullptr). serviceForCall and the geo checks treat a null
    // configuration as a refusal.
    ns::Ref<VPConfiguration> configuration_;
    // The target of requestLocationWithCallback. While it is null, location requests are dropped.
    ns::Ref<VPSDKManagerDelegate> delegate_;
    // Set by setConfiguration and initWithPartnerName and taken out by cleanup. The geo calls
    // refuse while it is null.
    ns::Ref<VPLocationManager> locationManager_;
};
