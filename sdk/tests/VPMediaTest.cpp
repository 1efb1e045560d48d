/*
 * Runs the playback media objects through their authorization road against PlaybackTest's server
 * and checks what each road reports. The video helper builds media whose access level and ad mode
 * choose the path. With access level 0 the entitlement POST goes out at once. With access level 1
 * the delegate is first asked for a token, with a ten-second limit. With ad mode 1 the
 * playmanifest endpoint is read. Each test begins a road with start, then lets replies and timers
 * run through finish, settle or the ns::testing clock. Only then does it read the outcome, the
 * media's authState and the server's request journal.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "sdk/playback/VPChannel.h"
#include "sdk/playback/VPEventMedia.h"
#include "sdk/playback/VPVideo.h"
#include "sdk/tests/PlaybackTestSupport.h"

namespace {

// Builds a long-form media from a bare episode. The id is also the stream file name, so the
// expected asset URL and the session key (sk- plus the id) can be written out. The tests below get
// different server answers only by changing this id, for example REFUSED-1 or NOADS-1. The
// defaults, access level 0 and ad mode 2, never ask the delegate for a token and use the
// ads-service step.
ns::Ref<VPVideo> video(const std::string& id, int accessLevel = 0, int admode = 2) {
    auto episode = ns::make<VPEpisode>();
    episode->episodeID = id;
    episode->type = "lf";
    auto media = VPVideo::initWithEpisode(episode);
    media->contentUrl = "http://127.0.0.1:9/pellix/" + id + ".m3u8";
    media->accessLevel = accessLevel;
    media->admode = admode;
    media->brand = "001";
    media->adId = "AD-1";
    media->adTracking = "1";
    return media;
}

class VPMediaTest : public PlaybackTest {
  protected:
    // A new one for each test. It records the token requests, successes, failures and last message
    // that a media reports to its delegate.
    ns::Ref<RecordingAuthDelegate> delegate = std::make_shared<RecordingAuthDelegate>();
};

}  // namespace

TEST_F(VPMediaTest, OpenMediaIsEntitledAtOnceWithItsSessionKey) {
    auto media = video("EP1");
    media->delegate(delegate);
    // start returns with the road still in kRequesting. The reply is only handled once finish runs
    // the loop.
    auto outcome = start(media);
    EXPECT_EQ(media->authState(), VPMedia::kRequesting);
    ASSERT_TRUE(finish(outcome));
    EXPECT_EQ(outcome->successes, 1);
    // The session key is appended to the content URL as its query: EP1.m3u8 becomes
    // EP1.m3u8?sk-EP1.
    EXPECT_EQ(outcome->assetUrl, "http://127.0.0.1:9/pellix/EP1.m3u8?sk-EP1");
    EXPECT_EQ(media->authState(), VPMedia::kAuthorized);
    // With access level 0 the delegate is never asked for a token.
    EXPECT_EQ(delegate->tokenRequests, 0);
    // The ads step ran: the breaks of the ads service, the first one playable from the start.
    EXPECT_EQ(media->adBreaks.size(), 3u);
    EXPECT_TRUE(media->startsWithAd);
    EXPECT_EQ(delegate->successes, 1);
    // Exactly one POST is sent. video_type is taken from the episode's type "lf" and adid from
    // media->adId. prefBitrate goes out as an empty field when no quality was set.
    auto form = server().requests("/vp2/ws-secure/entitlement/2016/authorize", "POST");
    ASSERT_EQ(form.size(), 1u);
    EXPECT_EQ(form[0].field("video_type"), "lf");
    EXPECT_EQ(form[0].field("adid"), "AD-1");
    EXPECT_EQ(form[0].field("prefBitrate"), "");
}

TEST_F(VPMediaTest, ProtectedMediaWaitsForTheTokenThenTimesOutOnce) {
    auto media = video("EP2", 1);
    media->delegate(delegate);
    auto outcome = start(media);
    // With access level 1 the token is requested as soon as the road starts, and the road then
    // waits.
    EXPECT_EQ(delegate->tokenRequests, 1);
    EXPECT_EQ(media->authState(), VPMedia::kWaitingForToken);
    // The limit is ten seconds. At 9.9 nothing has fired, and the last 0.1 trips it with 4003 and
    // the state kTimedOut.
    ns::testing::advance(9.9);
    EXPECT_FALSE(outcome->done());
    ns::testing::advance(0.1);
    ASSERT_TRUE(outcome->done());
    EXPECT_EQ(outcome->code(), 4003);
    EXPECT_EQ(outcome->reason(), "authorization has exceeded timeout limit");
    EXPECT_EQ(outcome->message, "Authorization is required for asset");
    EXPECT_EQ(media->authState(), VPMedia::kTimedOut);
    // A token after the time-out is dropped: nothing is sent, nothing more is reported.
    media->authorizeMediaWithAuthToken(providerToken());
    settle();
    // The road produced exactly one report in all: the time-out failure.
    EXPECT_EQ(outcome->failures + outcome->successes, 1);
    EXPECT_TRUE(server().requests("/vp2/ws-secure/entitlement/2016/authorize").empty());
}

TEST_F(VPMediaTest, ProtectedMediaIsEntitledWithTheProviderToken) {
    auto media = video("EP3", 1);
    media->delegate(delegate);
    auto outcome = start(media);
    // The token is given before the limit, so the token and the provider's resource id go into the
    // POST form.
    media->authorizeMediaWithAuthToken(providerToken());
    ASSERT_TRUE(finish(outcome));
    EXPECT_EQ(outcome->successes, 1);
    auto form = server().requests("/vp2/ws-secure/entitlement/2016/authorize", "POST");
    ASSERT_EQ(form.size(), 1u);
    EXPECT_EQ(form[0].field("token"), "tok");
    EXPECT_EQ(form[0].field("adobe_resource_id"), "resource");
    // The time-out was cancelled by the answer.
    ns::testing::advance(20);
    EXPECT_EQ(outcome->failures, 0);
}

TEST_F(VPMediaTest, ProtectedMediaAnsweredWithoutATokenFails) {
    auto media = video("EP4", 1);
    auto outcome = start(media);
    // No delegate is set and the answer carries a null token. The road ends at once with 4000, and
    // the state goes back to kIdle rather than kTimedOut.
    media->authorizeMediaWithAuthToken(nullptr);
    ASSERT_TRUE(outcome->done());
    EXPECT_EQ(outcome->code(), 4000);
    EXPECT_EQ(outcome->message, "AuthZ token is required for playback of this content");
    EXPECT_EQ(media->authState(), VPMedia::kIdle);
}

TEST_F(VPMediaTest, RefusedAnswersFailWithTheirCodes) {
    struct Case {
        std::string id;
        long long code;
        std::string reason;
        std::string message;  // "" when the message is the server's
        bool delegateTold;
    };
    // The server's answer for each id. Only REFUSED-1 ends with 4002 and reaches the delegate. The
    // other three end with 4000 on the outcome alone.
    const std::vector<Case> cases = {
        {"REFUSED-1", 4002, "AuthZ failure.  Not permitted to view content",
         "AuthZ failure.  Not permitted to view content", true},
        {"EXPIRED-1", 4000, "Entitlement service has returned successfully but with errors.",
         "Entitlement service has returned successfully with errors. 403:Your session has expired ", false},
        {"NOKEY-1", 4000, "Entitlement service has returned no session key",
         "Entitlement service has returned no session key", false},
        {"FAIL-1", 4000, "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Each case gets its own delegate and media, so counts from earlier cases do not carry
        // over.
        auto d = std::make_shared<RecordingAuthDelegate>();
        auto media = video(c.id, 1);
        media->delegate(d);
        auto outcome = start(media);
        media->authorizeMediaWithAuthToken(providerToken());
        ASSERT_TRUE(finish(outcome));
        EXPECT_EQ(outcome->failures, 1);
        EXPECT_EQ(outcome->code(), c.code);
        // FAIL-1 has empty strings, so only its code is checked.
        if (!c.reason.empty()) EXPECT_EQ(outcome->reason(), c.reason);
        if (!c.message.empty()) EXPECT_EQ(outcome->message, c.message);
        EXPECT_EQ(d->failures, c.delegateTold ? 1 : 0);
        // After any refusal the media is back in kIdle, never kAuthorized.
        EXPECT_EQ(media->authState(), VPMedia::kIdle);
    }
}

TEST_F(VPMediaTest, AServerErrorStatusFailsWithTheURLAndStatus) {
    auto media = video("FAIL-2");
    auto outcome = start(media);
    ASSERT_TRUE(finish(outcome));
    EXPECT_EQ(outcome->code(), 4000);
    // The reason is the request URL with the HTTP status appended and no separator, giving
    // …/authorize500.
    EXPECT_EQ(outcome->reason(), server().url("/vp2/ws-secure/entitlement/2016/authorize") + "500");
}

TEST_F(VPMediaTest, AnAnswerForARoadStartedAgainIsDropped) {
    auto media = video("EP5");
    auto first = start(media);
    auto second = start(media);  // replaces the closures and starts a new road
    ASSERT_TRUE(finish(second));
    settle();
    EXPECT_EQ(second->successes, 1);
    // The first road's callbacks were replaced before any reply came, so it records nothing. The
    // generation counts both starts: 2.
    EXPECT_EQ(first->successes + first->failures, 0);
    EXPECT_EQ(media->roadGeneration(), 2u);
}

TEST_F(VPMediaTest, ServerAdModeReadsThePlayManifestAndReusesItForTenSeconds) {
    auto media = video("EP6", 1, 1);
    auto outcome = start(media);
    media->authorizeMediaWithAuthToken(providerToken());
    ASSERT_TRUE(finish(outcome));
    ASSERT_EQ(outcome->successes, 1);
    // In ad mode 1 the asset URL is the manifest's stream on the test server, not the content URL.
    // The session key is kept in currentToken instead.
    EXPECT_EQ(outcome->assetUrl, server().url("/streams/vod/EP6/master.m3u8?duration=60&seg=6&ads=0:6,30:6"));
    ASSERT_TRUE(media->mediaPlayManifest);
    EXPECT_EQ(media->mediaPlayManifest->adbreaks.size(), 2u);
    EXPECT_EQ(media->currentToken, "sk-EP6");
    EXPECT_EQ(server().requests("/vp2/ws-secure/entitlement/2016/playmanifest").size(), 1u);

    // Nine seconds after the answer, a new road reuses the kept manifest. It completes inside
    // authorizeMediaWithAuthToken, and no second request goes out.
    ns::testing::advance(9);
    auto again = start(media);
    media->authorizeMediaWithAuthToken(providerToken());
    ASSERT_TRUE(again->done());  // the kept answer, at once
    EXPECT_EQ(server().requests("/vp2/ws-secure/entitlement/2016/playmanifest").size(), 1u);

    // At ten seconds the kept answer is no longer used, so the manifest is requested again: two in
    // all.
    ns::testing::advance(1);
    auto third = start(media);
    media->authorizeMediaWithAuthToken(providerToken());
    ASSERT_TRUE(finish(third));
    EXPECT_EQ(server().requests("/vp2/ws-secure/entitlement/2016/playmanifest").size(), 2u);
}

TEST_F(VPMediaTest, APlayManifestWithoutAStreamFails) {
    // With access level 0 and ad mode 1, a manifest answer with no stream fails with 4000.
    auto media = video("NOKEY-2", 0, 1);
    auto outcome = start(media);
    ASSERT_TRUE(finish(outcome));
    EXPECT_EQ(outcome->code(), 4000);
    EXPECT_EQ(outcome->message, "Play manifest has no video asset or live channel");
}

TEST_F(VPMediaTest, AdsStepOutcomes) {
    struct Case {
        std::string id;
        bool startsWithAd;
        std::size_t breaks;
        long long failureCode;
    };
    // ADS-1 gives three breaks, the first at the start. NOADS-1 gives none. BADADS-1 records
    // failure code 3009. A failureCode of 0 means the outcome has no failure code.
    const std::vector<Case> cases = {{"ADS-1", true, 3, 0}, {"NOADS-1", false, 0, 0}, {"BADADS-1", false, 0, 3009}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto media = video(c.id);
        auto outcome = start(media);
        ASSERT_TRUE(finish(outcome));
        EXPECT_EQ(media->startsWithAd, c.startsWithAd);
        EXPECT_EQ(media->adBreaks.size(), c.breaks);
        EXPECT_EQ(outcome->code(), c.failureCode);
        if (c.failureCode) {
            EXPECT_EQ(outcome->message, "Ad Service failure. Service returned an error");
        }
        // The asset URL is set whatever the ads did.
        EXPECT_EQ(media->authState(), VPMedia::kAuthorized);
    }
}

TEST_F(VPMediaTest, EventKindsAskForAdsOnlyWhenSponsored) {
    auto episode = ns::make<VPEpisode>();
    episode->episodeID = "EV1";
    episode->accessLevel = 1;
    // The episode has a .json play URL and access level 1, and both event kinds below are built
    // from it.
    episode->pellixPlayURL = "http://h/live/EV1.json";
    auto event = VPEventMedia::initWithEpisode(episode);
    event->mediaType = "eventMedia";
    auto preview = VPPreviewEventMedia::initWithEpisode(episode);
    // The plain event is premium and so waits for a token. The preview is not premium and runs
    // without one.
    EXPECT_TRUE(event->isPremium());
    EXPECT_FALSE(preview->isPremium());

    auto outcome = start(preview);
    ASSERT_TRUE(finish(outcome));
    // An unsponsored preview never calls the ads endpoint.
    EXPECT_TRUE(server().requests("/vp2/ws/ads/2014/lf").empty());

    preview->isSponsored = true;
    auto sponsored = start(preview);
    ASSERT_TRUE(finish(sponsored));
    settle();
    // Once isSponsored is set, one ads request goes out and one sponsor logo is read from it.
    EXPECT_EQ(server().requests("/vp2/ws/ads/2014/lf").size(), 1u);
    ASSERT_EQ(preview->sponsorLogos.size(), 1u);

    event->delegate(delegate);
    start(event);
    EXPECT_EQ(delegate->tokenRequests, 1);
    event->authorizeMediaWithAuthToken(providerToken());
    // The two preview roads made two authorize POSTs, so the third is the event's. Its form sends
    // video_type lv, not the episode's type.
    ASSERT_TRUE(ns::testing::runUntil(
        [&] { return server().requests("/vp2/ws-secure/entitlement/2016/authorize", "POST").size() == 3; }));
    auto forms = server().requests("/vp2/ws-secure/entitlement/2016/authorize", "POST");
    EXPECT_EQ(forms.back().field("video_type"), "lv");
}

TEST_F(VPMediaTest, QualityNamesMapToBitRateCodes) {
    struct Case {
        std::optional<std::string> given, stored;
    };
    // Names match in any case: high gives 10, medium 5, low 1 and chromecast 8. Both ultra and the
    // empty string end at 5, the value set before the call.
    const std::vector<Case> cases = {{"HIGH", "10"},      {"low", "1"},   {"Medium", "5"},
                                     {"chromecast", "8"}, {"ultra", "5"}, {"", "5"}};
    for (const auto& c : cases) {
        // An absent name is shown as "nil" in the trace.
        SCOPED_TRACE(c.given.value_or("nil"));
        VPMedia media;
        media.quality = "5";
        media.setVideoQuality(c.given);
        EXPECT_EQ(media.quality, c.stored);
    }
    VPMedia stored;
    stored.quality = "HIGH";  // stored directly in another case: sent unchanged
    // checkVideoQuality leaves a name that is already stored untouched.
    stored.checkVideoQuality();
    EXPECT_EQ(stored.quality, "HIGH");
}

TEST(VPMediaKinds, OnlyATrailingJsonOfThePathNamesTheStream) {
    struct Case {
        std::string in, out;
    };
    // Only .json at the very end of the path becomes .m3u8. A json directory name, a json in the
    // query, or a path already ending in .m3u8 is kept.
    const std::vector<Case> cases = {{"http://h/pellix/E1.json", "http://h/pellix/E1.m3u8"},
                                     {"http://h/json/E1.json?x=json", "http://h/json/E1.m3u8?x=json"},
                                     {"http://h/jsonfeed/E1.m3u8", "http://h/jsonfeed/E1.m3u8"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(VPMedia::streamURLFromContentURL(c.in), c.out);
    }
    auto live = ns::make<VPLiveChannel>();
    live->channelID = "LIVE-1";
    live->playURL = "http://h/live/LIVE-1.json";
    live->accessLevel = 1;
    // The live channel is typed lv and its .json play URL is turned into the stream URL. Access
    // level 1 makes it premium.
    auto channel = VPChannel::initWithChannel(live);
    EXPECT_EQ(channel->mediaType, "lv");
    EXPECT_EQ(channel->contentUrl, "http://h/live/LIVE-1.m3u8");
    EXPECT_TRUE(channel->isPremium());
}

namespace {

// A kind whose ads step breaks down.
class BrokenAdsVideo : public VPVideo {
  public:
    // Throws inside the ads step so the test can check how the road reports an exception from it.
    void doLocalAds() override { throw std::runtime_error("ads step broke"); }
};

}  // namespace

TEST_F(VPMediaTest, AnExceptionInTheAdsStepIsReportedAsAnAdsFailure) {
    auto media = std::make_shared<BrokenAdsVideo>();
    auto episode = ns::make<VPEpisode>();
    episode->episodeID = "ADS-X";
    // Built by hand on the subclass instead of through initWithEpisode. The fields video() would
    // set are then filled in one by one.
    VPMediaCopyEpisode(*media, *episode, true);
    media->episode = episode;
    media->contentUrl = "http://127.0.0.1:9/pellix/ADS-X.m3u8";
    media->brand = "001";
    media->adId = "AD-1";
    media->adTracking = "1";
    media->admode = 2;
    media->delegate(delegate);
    auto outcome = start(media);
    ASSERT_TRUE(finish(outcome));
    EXPECT_EQ(outcome->successes, 0);
    // The exception is reported like an ads-service error: 3009 with the same message, on the
    // outcome and to the delegate.
    EXPECT_EQ(outcome->code(), 3009);
    EXPECT_EQ(outcome->message, "Ad Service failure. Service returned an error");
    EXPECT_EQ(delegate->failures, 1);
    EXPECT_EQ(delegate->lastMessage, "Ad Service failure. Service returned an error");
    // The stream was entitled: its asset URL stands.
    EXPECT_EQ(media->authState(), VPMedia::kAuthorized);
    // Entitlement had already finished, so the asset URL still carries the session key sk-ADS-X.
    EXPECT_NE(media->assetUrl.value_or("").find("sk-ADS-X"), std::string::npos);
}
