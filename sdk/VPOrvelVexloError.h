/*
 * Declares the factory of the library's errors through two row lists, each row giving a code, a
 * method name and a description. Each list takes a macro X, which is applied to every row. The
 * class expands both lists into static methods, and the .cpp expands them again into their bodies,
 * so adding a row adds both at once. Every error these methods return lies in the one domain that
 * domain() gives. Its user info carries the localised description and failure reason.
 */
#pragma once

#include <string>
#include <string_view>

#include "foundation/Error.h"
#include "foundation/Object.h"

// The codes of the library's error domain, by thousands: 1xxx set-up, 2xxx content services,
// 3xxx playback and ads, 4xxx entitlement and authorisation, 5xxx geo, 6xxx call creation.
// The row list is shared by the declarations, the definitions and the tests.
#define VP_ORVELVEXLO_ERRORS(X)                                                                                        \
    X(1001, serviceTimeout, "Service requestTimeout")                                                                  \
    X(1003, partnerConfigFailed, "Partner configuration has failed")                                                   \
    X(1004, playerCreationFailed, "Player creation has failed")                                                        \
    X(1005, playerFailedToPrepareForPlayback, "The assets tracks were loaded, but could not be made playable.")        \
    X(1006, configFailed, "Configuration has failed")                                                                  \
    X(2001, videoServiceFailed, "video service has failed")                                                            \
    X(2002, showServiceFailed, "show service has failed")                                                              \
    X(2003, channelServiceFailed, "channel service has failed")                                                        \
    X(2004, scheduleServiceFailed, "schedule service has failed")                                                      \
    X(2005, seasonServiceFailed, "season service has failed")                                                          \
    X(2006, pellixServiceFailed, "Pellix Service Asset request failed")                                                \
    X(2007, layoutServiceFailed, "layout service has failed")                                                          \
    X(2008, moduleServiceFailed, "module service has failed")                                                          \
    X(2009, promoServiceFailed, "promo service has failed")                                                            \
    X(2010, distributorServiceFailed, "distributor service has failed")                                                \
    X(2011, mvpdpickerServiceFailed, "mvpdpicker service has failed")                                                  \
    X(2012, utilsSupportServiceFailed, "utils support service has failed")                                             \
    X(2013, utilsSupportTicketServiceFailed, "utils support ticket service has failed")                                \
    X(2014, gamesServiceFailed, "games service has failed")                                                            \
    X(2015, adsServiceFailed, "ads service has failed")                                                                \
    X(3000, playbackMalformedAdResponseErrorKey, "bad response (malformed or unparseable xml) returned by Ad service") \
    X(3001, playbackMalformedInvalidNumberAdBreaks, "Invalid number of AdBreaks returned by ads service")              \
    X(3002, playbackInvalidEncryption, "playback failure due to invalid encryption keys")                              \
    X(3003, playerAssetUnplayable, "AVURLAsset received is not playable")                                              \
    X(3004, playbackInvalidFormatForAsset, "playback failure due to invalid asset format")                             \
    X(3005, playbackInvalidContentForAsset, "asset url is null or empty")                                              \
    X(3006, playbackUnavailableServiceForEncryption, "could not get encryption keys for playback")                     \
    X(3007, playbackUnavailableAssetForLoad, "asset no longer available")                                              \
    X(3008, playbackError, "An error has occurred during playback")                                                    \
    X(3009, playbackAdServiceError, "Ad service returned an error")                                                    \
    X(3010, playbackAdServiceTimeout, "playback failure due to ad service timeout")                                    \
    X(3011, playbackInvalidAdService, "Ad Service returned invalid or malformed xml")                                  \
    X(3012, playerItemFailed, "Creation of AVPlayerItem has failed")                                                   \
    X(4000, entitlementServiceFailed, "Entitlement service has failed")                                                \
    X(4002, playerEntitlementUnauthorized, "User is not authorized to play this content")                              \
    X(4002, playerAuthzUnauthorized, "User is not authorized to play this content")                                    \
    X(4003, playerAuthorizationTimeoutReached, "Authorization Timeout reached.")                                       \
    X(5000, geoServiceFailed, "Geo service has failed")                                                                \
    X(6001, videoAPICreationFailed, "An error has occurred during creation of video api")                              \
    X(6002, showAPICreationFailed, "An error has occurred during creation of show api")                                \
    X(6003, channelAPICreationFailed, "An error has occurred during creation of channel api")                          \
    X(6004, scheduleAPICreationFailed, "An error has occurred during creation of schedule api")                        \
    X(6005, seasonAPICreationFailed, "An error has occurred during creation of season api")                            \
    X(6007, layoutAPICreationFailed, "An error has occurred during creation of layout api")                            \
    X(6008, moduleAPICreationFailed, "An error has occurred during creation of module api")                            \
    X(6009, promoAPICreationFailed, "An error has occurred during creation of promo api")                              \
    X(6010, distributorAPICreationFailed, "An error has occurred during creation of distributor api")                  \
    X(6011, mvpdpickerAPICreationFailed, "An error has occurred during creation of mvpdpicker api")                    \
    X(6012, utilsSupportAPICreationFailed, "An error has occurred during creation of utils support api")               \
    X(6013, utilsSupportTicketAPICreationFailed, "An error has occurred during creation of utils support ticket api")  \
    X(6014, gamesAPICreationFailed, "An error has occurred during creation of games api")                              \
    X(6015, adsAPICreationFailed, "An error has occurred during creation of ads api")                                  \
    X(6016, geoAPICreationFailed, "An error has occurred during creation of geo api")                                  \
    X(6017, entitlementAPICreationFailed, "An error has occurred during creation of entitlement api")

// The three geo rows take no reason: their failure reason is their description.
#define VP_ORVELVEXLO_GEO_ERRORS(X)                                                      \
    X(5002, geoOutsideOfUS, "Originator is outside of United States")                    \
    X(5005, geoUnsupportedArea, "Originator is not in a supported area for live stream") \
    X(5006, geoUnsupportedAffiliate, "Originator is not in a supported area for affiliate")

// The factory of the library's errors: one class method per failure.
class VPOrvelVexloError : public ns::Object {
  public:
    // A single function-local static string, so every error shares the same domain text without
    // rebuilding it.
    static const std::string& domain();
    // Gives an error with the code alone and no user info, so it has neither a description nor a
    // reason.
    static ns::Error errorWithErrorCode(long long code);
    // The caller's dictionary becomes the user info as given; the row-made methods build theirs
    // through this overload.
    static ns::Error errorWithErrorCode(long long code, ns::Dictionary userInfo);

// Each main-list row becomes a method taking the failure reason. For example,
// geoServiceFailed("invalid geo returned") yields code 5000 with the localised "Geo service has
// failed" as the description and the localised reason text as the failure reason.
#define VP_DECLARE_REASON_ERROR(code, name, description) static ns::Error name(std::string_view reason);
// Geo rows take no argument. For example, geoOutsideOfUS() yields code 5002 with its description
// localised into both the description and the failure reason.
#define VP_DECLARE_PLAIN_ERROR(code, name, description) static ns::Error name();
    // The expansion follows row order. playerEntitlementUnauthorized and playerAuthzUnauthorized
    // both carry code 4002 and the same description, so the errors they return differ only in the
    // reason passed. The helper macros are undefined right after use, so their names do not reach
    // files that include this header.
    VP_ORVELVEXLO_ERRORS(VP_DECLARE_REASON_ERROR)
    VP_ORVELVEXLO_GEO_ERRORS(VP_DECLARE_PLAIN_ERROR)
#undef VP_DECLARE_REASON_ERROR
#undef VP_DECLARE_PLAIN_ERROR

    // The bundle's localised text for `key` in the default table, or the key itself.
    static std::string localized(std::string_view key);
};
