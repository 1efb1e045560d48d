/*
 * Drives the playback-side services and the player notification relay against the test server.
 * Each service test builds a service with initWithServicePath, makes one call with success and
 * failure callbacks, and waits with runUntil until one of them fires. It then compares the error
 * code and reason, and the requests the server recorded. The cases cover ads failures and form
 * fields, asset id checks, an unknown asset that is not cached, and ping URL building with
 * escaping and early refusals. A recording delegate shows the order in which a failed player, an
 * authorisation notice and a malformed status reach it.
 */
#include <gtest/gtest.h>

#include "sdk/playback/VPAdsService.h"
#include "sdk/playback/VPPellixAssetService.h"
#include "sdk/playback/VPPellixSyncService.h"
#include "sdk/playback/VPVideo.h"
#include "sdk/playback/VPVideoPlayer.h"
#include "sdk/playback/VPVideoPlayerItem.h"
#include "sdk/tests/PlaybackTestSupport.h"

namespace {

// Records one data-returning call; done turns true once either callback has stored something.
struct DataOutcome {
    std::optional<ns::Data> data;
    std::optional<ns::Error> error;
    std::string message;
    bool done() const { return data || error; }
};

class VPPlaybackServicesTest : public PlaybackTest {};

// A delegate that records the relay's calls.
class RelayDelegate : public TestSDKDelegate {
  public:
    // Each relayed call appends a short tag, so tests can check both which calls arrived and in
    // what order.
    std::vector<std::string> calls;
    ns::Ref<VPMedia> lastMedia;
    void playerDidReceiverErrorWithMessage(const ns::Ref<av::Player>&, const ns::Error& error,
                                           const std::string&) override {
        calls.push_back("error " + std::to_string(error.code));
    }
    void playerDidReceiveVideoMetaDataForMedia(const ns::Ref<av::Player>&, const ns::Ref<VPMetadata>& m,
                                               const ns::Ref<VPMedia>&) override {
        // Only the metadata's player state is kept; an absent state is tagged with an empty
        // string.
        calls.push_back("video " + m->playerState.value_or(""));
    }
    void didReceiveAuthorizationSucceededForMedia(const ns::Ref<VPMedia>& media) override {
        lastMedia = media;
        calls.push_back("authorized");
    }
};

}  // namespace

TEST_F(VPPlaybackServicesTest, AdsServiceFailures) {
    struct Case {
        std::string video;
        long long code;
        std::string reason;
    };
    // A server error gives the ads code 2015 with the URL plus status as the reason; a body that
    // does not parse gives 3011 instead.
    const std::vector<Case> cases = {{"FAIL-1", 2015, server().url("/vp2/ws/ads/2014/lf") + "500"},
                                     {"BADADS-1", 3011, "Parse failure of Ads response"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.video);
        auto service = VPOrvelVexloService::initWithServicePath<VPAdsService>(server().url("/vp2/ws/ads/2014/lf"), 10);
        std::optional<ns::Error> error;
        service->adsWithBrand(
            "001", "003_2", c.video, "key", "-1", "", "", "", "", "", "", "", "HIGH", "",
            [](const ns::Ref<VPAdList>&) {}, [&](const ns::Error& e, const std::string&) { error = e; });
        ASSERT_TRUE(ns::testing::runUntil([&] { return error.has_value(); }));
        EXPECT_EQ(error->code, c.code);
        EXPECT_EQ(error->localizedFailureReason(), c.reason);
    }
    // Only the last POST is read; the checked fields do not depend on the video id, so either
    // case's request would show the same values.
    auto form = server().requests("/vp2/ws/ads/2014/lf", "POST").back();
    // The placeholder ad id -1 is sent as an empty field.
    EXPECT_EQ(form.field("adid"), "");  // "-1" is sent empty
    EXPECT_EQ(form.field("prefBitrate"), "10");
    EXPECT_EQ(form.field("clipchannel"), "");
}

TEST_F(VPPlaybackServicesTest, AssetServiceRefusesIdsThatAreNotStreamAssets) {
    // An empty id, a short one, and a 32-character one ending in a slash are all refused, so the
    // check looks at both length and characters.
    for (std::string id : {"", "short", "0123456789abcdef0123456789abcde/"}) {
        SCOPED_TRACE(id);
        auto service = VPOrvelVexloService::initWithServicePath<VPPellixAssetService>(
            server().url("/player/assetinfo/%@.json"), 10);
        DataOutcome outcome;
        service->getPellixAsset(
            id, [&](const ns::Data& d) { outcome.data = d; },
            [&](const ns::Error& e, const std::string& m) {
                outcome.error = e;
                outcome.message = m;
            });
        // No wait is needed because the refusal reaches the failure callback before getPellixAsset
        // returns.
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code, 2006);
    }
    // None of the refused ids led to a request.
    EXPECT_TRUE(server().requests("/player/assetinfo/*").empty());
}

TEST_F(VPPlaybackServicesTest, AnUnknownAssetFailsAndIsNotCached) {
    // Thirty-two lowercase letters pass the id check, so the request goes out and the server
    // reports the asset as unknown.
    std::string id(32, 'a');
    for (int i = 0; i < 2; ++i) {
        auto service = VPOrvelVexloService::initWithServicePath<VPPellixAssetService>(
            server().url("/player/assetinfo/%@.json"), 10);
        DataOutcome outcome;
        service->getPellixAsset(
            id, [&](const ns::Data& d) { outcome.data = d; },
            [&](const ns::Error& e, const std::string& m) {
                outcome.error = e;
                outcome.message = m;
            });
        ASSERT_TRUE(ns::testing::runUntil([&] { return outcome.done(); }));
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->localizedFailureReason(), "unknown asset " + id);
        EXPECT_EQ(outcome.message, "");
    }
    // Two requests for the same id show that a failed lookup is not stored and reused.
    EXPECT_EQ(server().requests("/player/assetinfo/*").size(), 2u);
}

TEST_F(VPPlaybackServicesTest, PingRequestsAndFailures) {
    struct Case {
        std::string host, session;
        long long time;
        std::optional<std::string> event;
        std::string target;  // "" when refused before sending
        bool succeeds;
    };
    // The session is percent-escaped as one path segment, so a b/c becomes a%20b%2Fc, and an empty
    // event is dropped like an absent one; a negative time or a non-HTTP host is refused with no
    // request sent.
    const std::vector<Case> cases = {
        {server().baseURL(), "S-1", 0, "start", "/session/ping/S-1.json?v=1&pt=0&ev=start", true},
        {server().baseURL(), "S-1", 12, "", "/session/ping/S-1.json?v=1&pt=12", true},
        {server().baseURL(), "a b/c", 5, std::nullopt, "/session/ping/a%20b%2Fc.json?v=1&pt=5", true},
        {server().baseURL(), "FAIL", 5, std::nullopt, "/session/ping/FAIL.json?v=1&pt=5", false},
        {server().baseURL(), "NOBODY", 5, std::nullopt, "/session/ping/NOBODY.json?v=1&pt=5", false},
        {server().baseURL(), "S-1", -1, std::nullopt, "", false},
        {"ftp://127.0.0.1", "S-1", 3, std::nullopt, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.session + " " + c.host);
        // The journal is cleared for each case, so the request count below covers only this case.
        server().clearJournal();
        auto service =
            VPOrvelVexloService::initWithServicePath<VPPellixSyncService>(VPPellixSyncService::kPingFormat, 5);
        DataOutcome outcome;
        service->pingPellixHost(
            c.host, c.session, c.time, c.event, [&](const ns::Data& d) { outcome.data = d; },
            [&](const ns::Error& e, const std::string& m) {
                outcome.error = e;
                outcome.message = m;
            });
        ASSERT_TRUE(ns::testing::runUntil([&] { return outcome.done(); }));
        EXPECT_EQ(bool(outcome.data), c.succeeds);
        if (outcome.error) {
            // Every failure here uses code 2006, whether it was refused before sending or failed
            // after.
            EXPECT_EQ(outcome.error->code, 2006);
        }
        auto requests = server().requests("/session/ping/*");
        if (c.target.empty()) {
            EXPECT_TRUE(requests.empty());
        } else {
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].target(), c.target);
        }
    }
}

TEST_F(VPPlaybackServicesTest, TheRelayHandsPlayerEventsToTheDelegate) {
    auto delegate = std::make_shared<RelayDelegate>();
    auto manager = VPSDKManager::getSDKManager("003_2", "001", "2.0", 1, 2, delegate);
    auto item = VPVideoPlayerItem::playerItemWithAsset(
        av::URLAsset::URLAssetWithURL(*ns::URL::URLWithString(server().url("/streams/vod/R1/master.m3u8"))),
        VPVideo::init(), 2);
    ASSERT_TRUE(item);
    item->mediaItem->mediaType = "lf";
    auto player = VPPlayer::createWithPlayerItem<VPVideoPlayer>(item);
    watch(player);
    settle();

    // A failed player: metadata first, then the error (3008), then the player loses its item.
    player->failWithErrorForTesting(ns::Error("AVFoundationErrorDomain", -11819));
    settle();
    ASSERT_GE(delegate->calls.size(), 2u);
    // Only the last two calls are checked, which leaves room for earlier calls made while loading.
    EXPECT_EQ(delegate->calls[delegate->calls.size() - 2], "video PLAYER_STATE_FAILED");
    EXPECT_EQ(delegate->calls.back(), "error 3008");
    EXPECT_FALSE(player->mediaPlayerItem);

    // An authorisation result posted with the media as the object still names the media.
    auto media = VPVideo::init();
    // The notification object is the media itself, and the delegate receives that same object.
    ns::NotificationCenter::defaultCenter().post(kPlayerNotifications, ns::Value(ns::Ref<ns::Object>(media)),
                                                 ns::Dictionary{{"authorizationResult", true}});
    EXPECT_EQ(delegate->calls.back(), "authorized");
    EXPECT_EQ(delegate->lastMedia, media);

    // A status array of another size is ignored.
    auto count = delegate->calls.size();
    ns::NotificationCenter::defaultCenter().post(
        kPlayerNotifications, ns::Value(ns::Ref<ns::Object>(player)),
        ns::Dictionary{{"PlayerStatusNotification", ns::Array{ns::Value(VPMetadata::init())}}});
    // Only the call count is compared, so nothing at all may reach the delegate for this post.
    EXPECT_EQ(delegate->calls.size(), count);
    player->cleanUp();
}
