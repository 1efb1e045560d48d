/*
 * Runs the authorisation of a playable item until it has a playable asset URL, then reports the
 * result through stored closures and the delegate. authorizationForMedia starts a road by giving
 * it a new number and choosing a branch. A protected item first asks the delegate for a token
 * under a timer, and the token then goes to the entitlement service or, when admode is 1, to the
 * play manifest service; an unprotected item goes straight to that service. Each answer passes
 * checkAnswer, becomes assetUrl, and ends in onAuthSuccess or fail. Shared road state sits under
 * mutex_, and every stored closure is called only after the lock is released.
 */
#include "sdk/playback/VPMedia.h"

#include <exception>

#include "foundation/Dispatch.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
#include "sdk/VPHelpers.h"
#include "sdk/VPOrvelVexloError.h"
#include "sdk/VPSettings.h"
#include "sdk/playback/VPAdsService.h"
#include "sdk/playback/VPEntitlementService2015.h"
#include "sdk/playback/VPPlayManifest2016.h"

namespace {
constexpr const char* kTokenRequired = "AuthZ token is required for playback of this content";
constexpr const char* kNotPermitted = "AuthZ failure.  Not permitted to view content";
constexpr const char* kAuthorizationError = "Authorization Error.  Not permitted to view content";
constexpr const char* kAdFailure = "Ad Service failure. Service returned an error";
}  // namespace

VPMedia::~VPMedia() {
    // The timer closure holds its own copy of this flag, so setting it makes a pending time-out
    // return before it touches the weak reference.
    if (timerCancelled_) timerCancelled_->store(true);
}

int VPMedia::authState() const {
    std::lock_guard lock(mutex_);
    return authState_;
}

void VPMedia::setAuthState(int state) {
    std::lock_guard lock(mutex_);
    authState_ = state;
}

ns::Ref<VPAuthToken> VPMedia::authToken() const {
    std::lock_guard lock(mutex_);
    return authToken_;
}

void VPMedia::delegate(const ns::Ref<VPAuthDelegate>& delegate) {
    if (!delegate) return;
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
}

ns::Ref<VPAuthDelegate> VPMedia::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_;
}

std::uint64_t VPMedia::roadGeneration() const { return currentRoad(); }

std::uint64_t VPMedia::currentRoad() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

bool VPMedia::isCurrentRoad(std::uint64_t generation) const { return currentRoad() == generation; }

std::optional<std::string> VPMedia::streamURLFromContentURL(const std::optional<std::string>& url) {
    if (!url) return url;
    // Worked: for "a/v.json?t=1#x" the path ends at '?', the path "a/v.json" ends in ".json", and
    // the result is "a/v.m3u8?t=1#x". The 5 removed is the length of ".json". A URL with no '?' or
    // '#' is all path, and a path with any other suffix is returned unchanged.
    std::size_t pathEnd = url->find_first_of("?#");
    if (pathEnd == std::string::npos) pathEnd = url->size();
    std::string_view path(url->data(), pathEnd);
    if (!ns::hasSuffix(path, ".json")) return url;
    return url->substr(0, pathEnd - 5) + ".m3u8" + url->substr(pathEnd);
}

// --- Quality ---

void VPMedia::setVideoQuality(const std::optional<std::string>& q) {
    // Null or empty input leaves quality as it is. Matching ignores case, so "High" stores "10";
    // an unknown name also leaves quality unchanged.
    if (VPIsEmpty(q)) return;
    std::string lowered = ns::lowercase(*q);
    if (lowered == "low")
        quality = "1";
    else if (lowered == "medium")
        quality = "5";
    else if (lowered == "high")
        quality = "10";
    else if (lowered == "chromecast")
        quality = "8";
}

void VPMedia::checkVideoQuality() {
    // Only a quality that still holds one of the four names is converted, so a value that was
    // already converted, such as "10", is left alone on later calls.
    if (quality && (*quality == "low" || *quality == "medium" || *quality == "high" || *quality == "chromecast"))
        setVideoQuality(quality);
}

// --- The road ---

void VPMedia::getPlayableAssetOnSuccess(PlayableAssetSuccess success, Failure failure) {
    {
        std::lock_guard lock(mutex_);
        playableAssetSuccess_ = success;
        playableAssetFailure_ = failure;
    }
    // The caller's closures are wrapped so that success also receives assetUrl, or an empty string
    // when none was built; a null closure is simply not called.
    authorizationForMedia(
        ns::self(this),
        [success](const ns::Ref<VPMedia>& media) {
            if (success) success(media, media->assetUrl.value_or(""));
        },
        [failure](const ns::Error& error, const std::string& message) {
            if (failure) failure(error, message);
        });
}

void VPMedia::authorizationForMedia(const ns::Ref<VPMedia>&, AuthorizationSuccess success, Failure failure) {
    std::uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        authorizationSuccess_ = std::move(success);
        authorizationFailure_ = std::move(failure);
        // Each start takes a new number. Answers and time-outs that carry an older number are
        // dropped, so restarting a road silences the one before it.
        generation = ++generation_;
    }
    // shouldAuthorize is true for access levels other than 0 and 2; those roads wait for the
    // delegate's token before any service call.
    if (shouldAuthorize()) {
        authorizeWithTimeout(VPSettings::current().authZTimeout);
    } else if (admode == 1) {
        doPlayManifest(nullptr, generation);
    } else {
        doEntitlement(nullptr, generation);
    }
}

void VPMedia::authorizeWithTimeout(int seconds) {
    std::uint64_t generation;
    // Each timer gets a fresh flag, and the previous timer's flag is set, so only the newest
    // time-out can fire.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard lock(mutex_);
        authState_ = kWaitingForToken;
        if (timerCancelled_) timerCancelled_->store(true);
        timerCancelled_ = cancelled;
        generation = generation_;
    }
    ns::Weak<VPMedia> weak = ns::self(this);
    ns::dispatch::after(seconds, ns::dispatch::main(), [weak, cancelled, generation] {
        if (cancelled->load()) return;
        if (auto media = weak.lock()) media->authorizationResponseTimeoutExpiration(generation);
    });
    // The delegate is asked only after the state is kWaitingForToken and the timer is armed, so a
    // token given at once inside this call is still accepted by authorize.
    if (auto d = delegate()) d->onAuthorizationTokenRequest(ns::self(this));
}

void VPMedia::cancelTimer() {
    std::lock_guard lock(mutex_);
    if (timerCancelled_) timerCancelled_->store(true);
    timerCancelled_.reset();
}

void VPMedia::authorizationResponseTimeoutExpiration(std::uint64_t generation) {
    bool expired = false;
    Failure failure;
    {
        std::lock_guard lock(mutex_);
        // A time-out counts only for the same road while no answer has arrived. kTimedOut then
        // blocks authorize and both service steps.
        if (generation == generation_ && (authState_ == kWaitingForToken || authState_ == kRequesting)) {
            authState_ = kTimedOut;
            expired = true;
            failure = authorizationFailure_;
        }
    }
    // The timer is cleared in every case, even when the time-out is ignored.
    cancelTimer();
    if (expired && failure)
        failure(VPOrvelVexloError::playerAuthorizationTimeoutReached("authorization has exceeded timeout limit"),
                "Authorization is required for asset");
}

void VPMedia::authorizeMediaWithAuthToken(const ns::Ref<VPAuthToken>& token) {
    // Stopping the timer first keeps the time-out from failing a road that already has its token.
    cancelTimer();
    authorize(token);
}

void VPMedia::authorize(const ns::Ref<VPAuthToken>& token) {
    std::uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        // A token is taken only while the road waits for one or already holds one. In kIdle,
        // kRequesting or kTimedOut it is ignored, so a late token after a time-out starts nothing.
        if (authState_ != kWaitingForToken && authState_ != kTokenReceived && authState_ != kAuthorized) return;
        authState_ = kTokenReceived;
        authToken_ = token;
        generation = generation_;
    }
    if (admode == 1)
        doPlayManifest(token, generation);
    else
        doEntitlement(token, generation);
}

void VPMedia::fail(int state, const ns::Error& error, const std::string& message, bool tellDelegate) {
    Failure failure;
    {
        std::lock_guard lock(mutex_);
        // A negative state keeps authState_ unchanged; onAuthFailure and onAdFailure pass -1, so
        // an authorised item stays kAuthorized.
        if (state >= 0) authState_ = state;
        failure = authorizationFailure_;
    }
    // The closure is copied under the lock and called outside it, because std::mutex is not
    // recursive and the closure may call back into this media.
    if (failure) failure(error, message);
    if (tellDelegate)
        if (auto d = delegate()) d->onAuthorizationFailure(ns::self(this), message);
}

bool VPMedia::startsRoadWithoutToken(const ns::Ref<VPAuthToken>& token) {
    // Passes when a token is present or the item needs none. Otherwise the road ends in kIdle with
    // a token-required error, and the delegate is not told.
    if (token || !shouldAuthorize()) return true;
    fail(kIdle, VPOrvelVexloError::entitlementServiceFailed(kTokenRequired), kTokenRequired, false);
    return false;
}

void VPMedia::doEntitlement(const ns::Ref<VPAuthToken>& token, std::uint64_t generation) {
    // A road that timed out makes no service call.
    if (authState() == kTimedOut) return;
    if (!startsRoadWithoutToken(token)) return;
    checkVideoQuality();
    setAuthState(kRequesting);
    VPSettings settings = VPSettings::current();
    auto service = VPOrvelVexloService::initWithServicePath<VPEntitlementService2015>(settings.entitlementAuthURL,
                                                                                      settings.serviceTimeout);
    std::optional<std::string> videoType = mediaType;
    // Both event kinds go to the service under one video type; other types, and a missing type,
    // are sent unchanged.
    if (mediaType && (*mediaType == "previewEventMedia" || *mediaType == "eventMedia")) videoType = "lv";
    auto self = ns::self(this);
    service->getEntitlementWithBrand(
        brand, settings.deviceCode, mediaId, videoType, affiliate, city, latitude, longitude, zipcode, token, quality,
        adId, adTracking, mvpd,
        [self, generation, token](const ns::Ref<VPEntitlement>& entitlement) {
            if (!self->isCurrentRoad(generation)) return;
            self->handleEntitlement(entitlement, token);
        },
        [self, generation](const ns::Error& error, const std::string& message) {
            if (!self->isCurrentRoad(generation)) return;
            self->fail(kIdle, error, message, false);
        });
}

bool VPMedia::checkAnswer(bool present, bool hasError, const ns::Dictionary& errorCodes, bool authorized) {
    if (!present) {
        fail(kIdle, VPOrvelVexloError::entitlementServiceFailed("Success block returned a nil entitlement obj"),
             "success block has returned a nil entitlement obj.  If you see this, then there is a problem.", false);
        return false;
    }
    if (hasError) {
        std::string message = "Entitlement service has returned successfully with errors.";
        // With codes {"E1": "bad"} the message becomes "Entitlement service has returned
        // successfully with errors. E1:bad "; with no codes it ends at the full stop.
        if (!errorCodes.empty()) {
            message += " ";
            for (const auto& [code, text] : errorCodes) message += ns::format("%@:%@ ", code, text.stringValue());
        }
        fail(kIdle,
             VPOrvelVexloError::entitlementServiceFailed(
                 "Entitlement service has returned successfully but with errors."),
             message, false);
        return false;
    }
    auto held = authToken();
    // Only a held token whose provider is "ap" requires the answer's authorized flag. Unlike the
    // other refusals here, this one is also reported to the delegate.
    if (held && held->tokenProvider && *held->tokenProvider == "ap" && !authorized) {
        fail(kIdle, VPOrvelVexloError::playerAuthzUnauthorized(kNotPermitted), kNotPermitted, true);
        return false;
    }
    return true;
}

void VPMedia::handleEntitlement(const ns::Ref<VPEntitlement>& entitlement, const ns::Ref<VPAuthToken>& token) {
    if (!checkAnswer(entitlement != nullptr, entitlement && entitlement->hasError,
                     entitlement ? entitlement->errorCodes : ns::Dictionary(), entitlement && entitlement->authorized))
        return;
    // Without a session key the stream URL would be refused by the stream service: fail here.
    if (VPIsEmpty(entitlement->pellixToken)) {
        const char* text = "Entitlement service has returned no session key";
        fail(kIdle, VPOrvelVexloError::entitlementServiceFailed(text), text, false);
        return;
    }
    currentToken = entitlement->pellixToken;
    createAssetUrl();
    {
        std::lock_guard lock(mutex_);
        // Only now is the road kAuthorized and the token recorded. A failure in the ads step below
        // leaves this state, because onAdFailure keeps it.
        authState_ = kAuthorized;
        authToken_ = token;
    }
    if (authState() != kAuthorized) return;
    // An exception from an overriding ads step is logged and reported as an ad failure, so the
    // road still ends.
    try {
        doLocalAds();
    } catch (const std::exception& e) {
        ns::log("VPMedia: the ads step failed: %@", std::string(e.what()));
        onAdFailure();
    }
}

void VPMedia::createAssetUrl() {
    // Worked: content "a/v.m3u8" with token "T" gives "a/v.m3u8?T", and "a/v.m3u8?x=1" gives
    // "a/v.m3u8?x=1&T". With no content URL the result is "?T".
    std::string content = contentUrl.value_or("");
    // A stream URL that already has a query takes the token as one more field, not a second "?".
    const char* joiner = content.find('?') == std::string::npos ? "?" : "&";
    assetUrl = ns::format("%@%s%@", content, joiner, currentToken.value_or(""));
}

void VPMedia::doPlayManifest(const ns::Ref<VPAuthToken>& token, std::uint64_t generation) {
    if (authState() == kTimedOut) return;
    if (!startsRoadWithoutToken(token)) return;
    checkVideoQuality();
    ns::Ref<VPPlayManifest> kept;
    ns::Ref<VPAuthToken> keptToken;
    {
        std::lock_guard lock(mutex_);
        // A manifest requested less than 10 seconds ago is reused, together with the token it was
        // obtained with, and no request is made. The clock starts when the request is sent: after
        // a request at 0 s, a road at 8 s reuses the answer and one at 12 s asks again. Reuse
        // needs a kept token, so a road without a token always asks.
        if (dateAtLastPlaymanifest_ && ns::Date::now().timeIntervalSinceDate(*dateAtLastPlaymanifest_) < 10.0 &&
            playManifestLastServiceReturn_ && playManifestLastAuthToken_) {
            kept = playManifestLastServiceReturn_;
            keptToken = playManifestLastAuthToken_;
        } else {
            // Clearing the cache here stops an older answer from being reused while this request
            // runs.
            authState_ = kRequesting;
            dateAtLastPlaymanifest_ = ns::Date::now();
            playManifestLastServiceReturn_.reset();
            playManifestLastAuthToken_.reset();
        }
    }
    if (kept) {
        handlePlayManifest(kept, keptToken);
        return;
    }
    VPSettings settings = VPSettings::current();
    auto service = VPOrvelVexloService::initWithServicePath<VPPlayManifest2016>(settings.entitlementManifestURL,
                                                                                settings.serviceTimeout);
    auto self = ns::self(this);
    service->getEntitlementWithBrand(
        brand, settings.deviceCode, mediaId, mediaType, affiliate, city, latitude, longitude, zipcode, token, quality,
        adId, adTracking, mvpd,
        VPPlayManifest2016::ManifestSuccess([self, generation, token](const ns::Ref<VPPlayManifest>& manifest) {
            if (!self->isCurrentRoad(generation)) return;
            {
                std::lock_guard lock(self->mutex_);
                // Only an answer for the current road fills the cache.
                self->playManifestLastServiceReturn_ = manifest;
                self->playManifestLastAuthToken_ = token;
            }
            self->handlePlayManifest(manifest, token);
        }),
        [self, generation](const ns::Error& error, const std::string& message) {
            if (!self->isCurrentRoad(generation)) return;
            {
                std::lock_guard lock(self->mutex_);
                // A failed request empties the cache, so the next road asks again.
                self->playManifestLastServiceReturn_.reset();
                self->playManifestLastAuthToken_.reset();
            }
            self->fail(kIdle, error, message, false);
        });
}

void VPMedia::handlePlayManifest(const ns::Ref<VPPlayManifest>& manifest, const ns::Ref<VPAuthToken>& token) {
    if (!checkAnswer(manifest != nullptr, manifest && manifest->hasError,
                     manifest ? manifest->errorCodes : ns::Dictionary(), manifest && manifest->authorized))
        return;
    std::optional<std::string> url;
    // The first video asset wins; a live channel's URL is used only when there is no usable first
    // asset.
    if (!manifest->videoAssets.empty() && manifest->videoAssets.front())
        url = manifest->videoAssets.front()->path;
    else if (manifest->liveChannel)
        url = manifest->liveChannel->playURL;
    // A manifest that names no stream cannot be played: fail instead of keeping a stale URL.
    if (VPIsEmpty(url)) {
        const char* text = "Play manifest has no video asset or live channel";
        fail(kIdle, VPOrvelVexloError::entitlementServiceFailed(text), text, false);
        return;
    }
    // The session key is only recorded here. Unlike the entitlement road, it is not appended; the
    // URL is percent-escaped instead.
    currentToken = manifest->sessionKey;
    assetUrl = ns::addPercentEscapes(*url);
    {
        std::lock_guard lock(mutex_);
        authState_ = kAuthorized;
        authToken_ = token;
    }
    if (authState() != kAuthorized) return;
    // This road has no client-side ads step. An exception from the success closures is reported as
    // an authorisation failure, and the state is kept.
    try {
        mediaPlayManifest = manifest;
        onAuthSuccess();
    } catch (const std::exception&) {
        onAuthFailure();
    }
}

// --- Reporting ---

void VPMedia::doLocalAds() {
    // The base item starts without an ad and finishes the road at once. requestLocalAds instead
    // ends in onAuthSuccess or onAdFailure itself.
    startsWithAd = false;
    onAuthSuccess();
}

void VPMedia::onAuthSuccess() {
    AuthorizationSuccess success;
    {
        std::lock_guard lock(mutex_);
        // Copied and called outside the lock for the same reason as in fail. The closure runs
        // first, then the delegate.
        success = authorizationSuccess_;
    }
    auto self = ns::self(this);
    if (success) success(self);
    if (auto d = delegate()) d->onAuthorizationSuccess(self);
}

void VPMedia::onAuthFailure() {
    fail(-1, VPOrvelVexloError::playerAuthzUnauthorized(kAuthorizationError), kAuthorizationError, true);
}

void VPMedia::onAdFailure() { fail(-1, VPOrvelVexloError::playbackAdServiceError(kAdFailure), kAdFailure, true); }

// --- Client-side ads ---

void VPMedia::requestLocalAds(const std::optional<std::string>& videoId, bool keepsSponsorLogos) {
    VPSettings settings = VPSettings::current();
    auto service = VPOrvelVexloService::initWithServicePath<VPAdsService>(settings.adsURL, settings.serviceTimeout);
    auto self = ns::self(this);
    // The ads answer belongs to the road that is running now; no new number is taken.
    std::uint64_t generation = currentRoad();
    service->adsWithBrand(
        brand, settings.deviceCode, videoId, VPAdsKeyForDevice(settings.deviceCode), adId, adTracking, affiliate, mvpd,
        "", "", "", "", quality, section,
        [self, generation, keepsSponsorLogos](const ns::Ref<VPAdList>& list) {
            if (!self->isCurrentRoad(generation)) return;
            // A missing list counts as no ads and still finishes the road.
            if (!list) {
                self->onAuthSuccess();
                return;
            }
            self->adBreaks = list->adbreaks;
            // The first break that can start the item decides; post-rolls and untyped breaks cannot.
            for (const auto& adBreak : self->adBreaks) {
                // Breaks with start > 0 are skipped. A qualifying break with no playable asset
                // sets startsWithAd to false; when no break qualifies, startsWithAd keeps its
                // earlier value.
                if (!adBreak || adBreak->start > 0 || !adBreak->type || *adBreak->type == "pr") continue;
                bool playable = false;
                if (adBreak->adgroups.empty()) ns::log("Current AdBreak is Nil");
                for (const auto& group : adBreak->adgroups)
                    for (const auto& ad : group ? group->ads : std::vector<ns::Ref<VPAd>>())
                        if (ad && ad->asset && !VPIsEmpty(ad->asset->path)) playable = true;
                self->startsWithAd = playable;
                break;
            }
            // Sponsor logos are replaced only when the caller asks for them and the list has ads;
            // otherwise the earlier ones stay.
            if (keepsSponsorLogos && !list->ads.empty()) self->sponsorLogos = list->ads;
            self->onAuthSuccess();
        },
        [self, generation](const ns::Error&, const std::string&) {
            // Any ads error ends the road as an ad failure, and authState is kept.
            if (!self->isCurrentRoad(generation)) return;
            self->onAdFailure();
        });
}
