#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Date.h"
#include "foundation/Error.h"
#include "foundation/Object.h"
#include "sdk/VPSDKManagerDelegate.h"
#include "sdk/model/VPAdList.h"
#include "sdk/model/VPEntitlement.h"
#include "sdk/model/VPEpisode.h"
#include "sdk/model/VPShow.h"
#include "sdk/playback/VPAuthToken.h"

// A playable item: an on-demand video, a live channel, a live event or a preview event. It runs
// the authorisation road that ends in a playable asset URL: the viewer's provider token under a
// time-out when the item is protected, then the entitlement service (or, in server ad mode, the
// play manifest), then the client-side ads of its kind.
//
// The identity, content and ad fields are plain: none of their setters checks or converts. The
// road's own state (its number, the closures, the token) is kept under the media's lock, and every
// answer carries the road it belongs to, so an answer for a road that was started again is dropped.
class VPMedia : public ns::Object {
  public:
    using AuthorizationSuccess = std::function<void(const ns::Ref<VPMedia>& media)>;
    using Failure = std::function<void(const ns::Error& error, const std::string& message)>;
    using PlayableAssetSuccess = std::function<void(const ns::Ref<VPMedia>& media, const std::string& assetUrl)>;

    // Road states.
    enum AuthState {
        kIdle = 0,
        kWaitingForToken = 1,
        kRequesting = 2,
        kTokenReceived = 3,
        kTimedOut = 5,
        kAuthorized = 6
    };

    static ns::Ref<VPMedia> init() { return ns::make<VPMedia>(); }
    ~VPMedia() override;

    // Identity and content.
    std::optional<std::string> brand;
    std::optional<std::string> device;
    std::optional<std::string> mediaId;
    std::optional<std::string> mediaType;
    std::optional<std::string> contentUrl;
    std::optional<std::string> currentToken;
    std::optional<std::string> assetUrl;
    int accessLevel = 0;
    std::optional<std::string> workflowId;
    std::optional<std::string> storageId;
    std::vector<ns::Ref<VPCue>> cues;
    std::optional<std::string> mediaTitle;
    std::optional<std::string> mediaDescription;
    std::optional<std::string> mediaSummary;
    std::optional<std::string> mediaRating;
    std::optional<std::string> mediaThumb;
    float mediaDuration = 0;
    ns::Ref<VPShow> show;

    // Viewer and ads.
    std::optional<std::string> city;
    std::optional<std::string> affiliate;
    std::optional<std::string> latitude;
    std::optional<std::string> longitude;
    std::optional<std::string> zipcode;
    std::optional<std::string> adId;
    std::optional<std::string> adTracking;
    std::optional<std::string> mvpd;
    std::optional<std::string> quality;
    std::optional<std::string> section;
    // 1: play-manifest road with server-side ads; any other value: entitlement road.
    int admode = 0;
    std::vector<ns::Ref<VPAdBreak>> adBreaks;
    std::vector<ns::Ref<VPAd>> sponsorLogos;
    bool isSponsored = false;
    std::atomic<bool> startsWithAd{false};
    std::optional<std::string> adFormat;
    ns::Ref<VPPlayManifest> mediaPlayManifest;

    // --- The road ---
    void getPlayableAssetOnSuccess(PlayableAssetSuccess success, Failure failure);
    // `media` is not used: the road runs on this media.
    void authorizationForMedia(const ns::Ref<VPMedia>& media, AuthorizationSuccess success, Failure failure);
    // The application's answer to a token request, from any thread.
    void authorizeMediaWithAuthToken(const ns::Ref<VPAuthToken>& token);
    // A null delegate leaves the current one.
    void delegate(const ns::Ref<VPAuthDelegate>& delegate);
    ns::Ref<VPAuthDelegate> delegate() const;

    int authState() const;
    void setAuthState(int state);
    ns::Ref<VPAuthToken> authToken() const;

    virtual bool isPremium() const { return accessLevel != 0 && accessLevel != 2; }
    bool shouldAuthorize() const { return isPremium(); }
    void setVideoQuality(const std::optional<std::string>& quality);
    void checkVideoQuality();

    // The ads step of the entitlement road; the base has no ads.
    virtual void doLocalAds();
    void onAuthSuccess();
    void onAuthFailure();
    void onAdFailure();

    // "<content URL>?<session token>" ("&" when the content URL already has a query).
    void createAssetUrl();
    // The stream URL a content record gives: a trailing ".json" of its path names the HLS form.
    static std::optional<std::string> streamURLFromContentURL(const std::optional<std::string>& url);

    // Tests: how many roads were started (answers of earlier roads are dropped).
    std::uint64_t roadGeneration() const;

  protected:
    // The client-side ads request of the on-demand and event kinds.
    void requestLocalAds(const std::optional<std::string>& videoId, bool keepsSponsorLogos);
    // Whether `generation` is still the running road.
    bool isCurrentRoad(std::uint64_t generation) const;
    std::uint64_t currentRoad() const;

  private:
    void authorizeWithTimeout(int seconds);
    void cancelTimer();
    void authorizationResponseTimeoutExpiration(std::uint64_t generation);
    void authorize(const ns::Ref<VPAuthToken>& token);
    void doEntitlement(const ns::Ref<VPAuthToken>& token, std::uint64_t generation);
    void doPlayManifest(const ns::Ref<VPAuthToken>& token, std::uint64_t generation);
    void handleEntitlement(const ns::Ref<VPEntitlement>& entitlement, const ns::Ref<VPAuthToken>& token);
    void handlePlayManifest(const ns::Ref<VPPlayManifest>& manifest, const ns::Ref<VPAuthToken>& token);
    // Steps shared by both answers; false when the answer was refused (and reported).
    bool checkAnswer(bool present, bool hasError, const ns::Dictionary& errorCodes, bool authorized);
    void fail(int state, const ns::Error& error, const std::string& message, bool tellDelegate);
    bool startsRoadWithoutToken(const ns::Ref<VPAuthToken>& token);

    mutable std::mutex mutex_;
    int authState_ = kIdle;
    std::uint64_t generation_ = 0;
    ns::Ref<VPAuthToken> authToken_;
    ns::Ref<VPAuthDelegate> delegate_;
    AuthorizationSuccess authorizationSuccess_;
    Failure authorizationFailure_;
    PlayableAssetSuccess playableAssetSuccess_;
    Failure playableAssetFailure_;
    std::shared_ptr<std::atomic<bool>> timerCancelled_;
    std::optional<ns::Date> dateAtLastPlaymanifest_;
    ns::Ref<VPPlayManifest> playManifestLastServiceReturn_;
    ns::Ref<VPAuthToken> playManifestLastAuthToken_;
};
