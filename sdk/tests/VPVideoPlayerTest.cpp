/*
 * Runs the SDK's video players end to end against the development server. The fixture registers an
 * SDK manager whose delegate queues token requests, and it points the entitlement manifest URL at
 * the server. It then builds 60 s episodes with optional ad cues and gets players from the
 * manager's factory, answering the token request the way an application does. Each test drives
 * playback with play and settle, then checks what a PlaybackRecorder captured and what requests
 * the server journaled. makePlayer has to hand over the token before the factory can deliver a
 * player, so its two waits run in that order.
 */
#include <gtest/gtest.h>

#include "devserver/streams/HlsStreams.h"
#include "net/URL.h"
#include "sdk/playback/VPClipPlayer.h"
#include "sdk/playback/VPVideo.h"
#include "sdk/playback/VPVideoPlayer.h"
#include "sdk/playback/VPVideoPlayerItem.h"
#include "sdk/tests/PlaybackTestSupport.h"

namespace {

// The application's side of the factory: it answers token requests with a provider token.
class TokenDelegate : public TestSDKDelegate {
  public:
    // Media whose token the factory asked for. They wait here until makePlayer authorizes the
    // first one and empties the list.
    std::vector<ns::Ref<VPMedia>> waiting;
    // Counts the request in the base delegate's tokenRequests and queues the media instead of
    // answering at once, so the test decides when authorization happens.
    void didRequestTokenForMedia(const ns::Ref<VPMedia>& media) override {
        ++tokenRequests;
        waiting.push_back(media);
    }
};

// Sets up one manager per test. It also makes players and waits until each one is ready before a
// test uses it.
class VPVideoPlayerTest : public PlaybackTest {
  protected:
    void SetUp() override {
        // The base setup runs first because the settings update below already calls server().
        PlaybackTest::SetUp();
        delegate = std::make_shared<TokenDelegate>();
        // The delegate passed here is the one whose waiting list makePlayer drains.
        manager = VPSDKManager::getSDKManager("003_2", "001", "2.0", 1, 2, delegate);
        VPSettings::update([this](VPSettings& s) {
            // Sends the entitlement request for authorization to the development server instead of
            // a remote host.
            s.entitlementManifestURL = server().url("/vp2/ws-secure/entitlement/2016/playmanifest");
        });
    }

    // Builds a long-form episode of 60,000 ms with one "ad" cue per entry in cues, and wraps it in
    // a VPVideo. The tests pass admode 2 for client-side ads (pre-roll handed to the application)
    // and 1 for stitched ads.
    ns::Ref<VPVideo> video(const std::string& id, int admode, const std::vector<float>& cues = {}) {
        auto episode = ns::make<VPEpisode>();
        episode->episodeID = id;
        episode->type = "lf";
        episode->duration = 60000;
        episode->cshow = "harbour";
        for (float t : cues) {
            auto cue = ns::make<VPCue>();
            cue->time = t;
            cue->type = "ad";
            episode->cues.push_back(cue);
        }
        auto media = VPVideo::initWithEpisode(episode);
        // The id picks which stream the server serves under /pellix/, so tests choose their stream
        // by choosing the id.
        media->contentUrl = server().url("/pellix/" + id + ".m3u8");
        media->workflowId = "WF-" + id;
        media->accessLevel = 1;
        media->brand = "001";
        // A non-empty ad id. The factory failure cases clear it to get the ad-id error.
        media->adId = "AD-1";
        media->adTracking = "1";
        media->admode = admode;
        return media;
    }

    // The factory's player for the media, answering the token request as the application does.
    ns::Ref<VPVideoPlayer> makePlayer(const ns::Ref<VPMedia>& media, std::string* failure = nullptr) {
        ns::Ref<VPPlayer> made;
        std::string failed;
        // The returned id must match the guid of the player delivered later, which is checked
        // below.
        std::string id = manager->playerForMedia(
            nullptr, media, [&](const ns::Ref<VPPlayer>& player) { made = player; },
            [&](const std::string& transaction, const ns::Error& error, const std::string& message) {
                // Formats the failure as "transaction code message".
                // FactoryFailuresCarryTheRequestsId drops the first 37 characters, the transaction
                // plus its space, so that it compares only the code and message.
                failed = transaction + " " + std::to_string(error.code) + " " + message;
            });
        // Waits for either a token request or an early failure, so a factory that fails before
        // asking for a token does not hang the test.
        EXPECT_TRUE(ns::testing::runUntil([&] { return !delegate->waiting.empty() || !failed.empty(); }));
        if (!delegate->waiting.empty()) {
            // Only the first queued media is authorized. Clearing the list keeps a later
            // makePlayer call from answering a stale request.
            delegate->waiting.front()->authorizeMediaWithAuthToken(providerToken());
            delegate->waiting.clear();
        }
        EXPECT_TRUE(ns::testing::runUntil([&] { return made || !failed.empty(); }));
        // With a failure pointer the caller checks the message itself; without one, any failure
        // fails the test.
        if (failure)
            *failure = failed;
        else
            EXPECT_EQ(failed, "");
        if (made) {
            EXPECT_EQ(made->guid, id);
        }
        // The player is watched and settled before it is returned. The cast gives null when no
        // player was made or when it is not a VPVideoPlayer.
        watch(made);
        settle();
        return std::dynamic_pointer_cast<VPVideoPlayer>(made);
    }

    std::shared_ptr<TokenDelegate> delegate;
    ns::Ref<VPSDKManager> manager;
};

}  // namespace

// Cues at 0, 20 and 40 s become the item's seek boundaries and the ad format "1-1-1". The cue at 0
// marks the media as starting with an ad, which drives the pre-roll hand-off below.
TEST_F(VPVideoPlayerTest, OnDemandWithClientSideAdsPlaysToItsEnd) {
    PlaybackRecorder recorder;
    auto media = video("SHORT-CS1", 2, {0, 20, 40});
    auto player = makePlayer(media);
    ASSERT_TRUE(player);
    EXPECT_FALSE(player->allowsExternalPlayback());
    auto item = std::dynamic_pointer_cast<VPVideoPlayerItem>(player->mediaPlayerItem);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->currentSeekBoundaries, (std::vector<double>{0, 20, 40}));
    EXPECT_EQ(media->adFormat, "1-1-1");
    EXPECT_TRUE(media->startsWithAd);

    // The first play hands the pre-roll to the application and plays nothing.
    player->playWithTracking();
    settle();
    // A rate of zero shows that the first play started no content.
    EXPECT_EQ(player->rate(), 0.0f);
    // Exactly one ad notification so far: break number 0 at content position 0.
    auto breaks = recorder.named(kAdEventNotifications);
    ASSERT_EQ(breaks.size(), 1u);
    EXPECT_EQ(breaks[0]["num"].intValue(), 0);
    EXPECT_DOUBLE_EQ(breaks[0]["cpos"].doubleValue(), 0);
    EXPECT_EQ(breaks[0]["adGroups"][0]["label"].stringValue(), "bb");
    EXPECT_EQ(breaks[0]["adGroups"][0]["creatives"][0]["analytics"]["trackers"][0]["starts"].count(), 1u);

    // The application has played it: the next play starts the content.
    player->playWithTracking();
    settle();
    // With the pre-roll taken care of, this second play reaches the playing state.
    EXPECT_EQ(player->playerState(), VPPlayer::kPlaying);
    play(25);
    EXPECT_EQ(recorder.named(kAdEventNotifications).size(), 2u);  // the break at 20 s
    // A third play after the 20 s break. Then 25 s plus 40 s of playing runs past the 60 s
    // duration, so the time stops at 60 and the state ends as media ended.
    player->playWithTracking();
    play(40);
    settle();

    EXPECT_EQ(player->currentTime().seconds(), 60);
    auto states = recorder.metadataStates();
    EXPECT_EQ(std::count(states.begin(), states.end(), kEventProgramStart), 2);  // on the first play and at the asset
    EXPECT_EQ(states.back(), kPlayerStateMediaEnded);
    // Play leaves the state "playing" also when it only handed over the pre-roll.
    EXPECT_EQ(recorder.count("VIDEO_START"), 3);
    EXPECT_EQ(recorder.count("VIDEO_RESUME"), 0);
    // Authorization happened once, in makePlayer, even though play was called three times.
    EXPECT_EQ(recorder.count("AUTHORIZATION_START"), 1);
    EXPECT_EQ(recorder.count("AUTHORIZATION_SUCCESS"), 1);
    EXPECT_EQ(recorder.count("VIDEO_CONTENT_START"), 1);
    EXPECT_EQ(recorder.count("VIDEO_PING"), 1);  // each play starts the 30 s ping again: 25 s + 30 s
    // Each quartile and the end are reported exactly once across the three plays.
    for (const char* quarter : {"VIDEO_COMPLETE_25", "VIDEO_COMPLETE_50", "VIDEO_COMPLETE_75", "VIDEO_END"})
        EXPECT_EQ(recorder.count(quarter), 1) << quarter;
    // The stream named its content asset; its information came from the stream-session service.
    ASSERT_FALSE(recorder.pellixIds().empty());
    // The last pellix id the recorder saw is the server's asset id for this stream name.
    EXPECT_EQ(recorder.pellixIds().back(), devserver::streams::assetIdForName("SHORT-CS1"));
    EXPECT_EQ(player->getPreviewThumbnailAt(13),
              server().url("/thumbs/" + devserver::streams::assetIdForName("SHORT-CS1")) + "/00000002.jpg");
    // Keeps the map of the last tracking notification, which carries the show name and the ad
    // format.
    ns::Value map;
    for (const auto& e : recorder.entries)
        if (e.name == kPlayerTrackingNotifications) map = e.notification.userInfo["map"];
    EXPECT_EQ(map["video_show_name"].stringValue(), "harbour");
    EXPECT_EQ(map["adfmt"].stringValue(), "1-1-1");
}

// In stitched mode (admode 1), the item has a player manifest, external playback is allowed, and
// the ad format is "1-1" with seek boundaries at 0 and 36.
TEST_F(VPVideoPlayerTest, OnDemandWithStitchedAdsReportsItsBreaksAndPings) {
    PlaybackRecorder recorder;
    auto media = video("SS1", 1);
    auto player = makePlayer(media);
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->allowsExternalPlayback());
    auto item = std::dynamic_pointer_cast<VPVideoPlayerItem>(player->mediaPlayerItem);
    ASSERT_TRUE(item && item->playerManifest);
    EXPECT_EQ(media->adFormat, "1-1");
    EXPECT_EQ(item->currentSeekBoundaries, (std::vector<double>{0, 36}));

    player->playWithTracking();
    settle();
    EXPECT_EQ(player->rate(), 1.0f);  // no pre-roll hand-off in server ad mode
    // Plays for 75 s, past both stitched breaks.
    play(75);

    auto pings = server().requests("/session/ping/*");
    ASSERT_GE(pings.size(), 2u);
    // The progress timer's first tick is a second into playback; the reply sets the next ping.
    EXPECT_EQ(pings[0].target(), "/session/ping/S-SS1.json?v=1&pt=1");
    EXPECT_EQ(pings[1].target(), "/session/ping/S-SS1.json?v=1&pt=31");
    // The first report marks entering the first break (total 1) and the second marks leaving it.
    // The third gives the second break's start in content time.
    auto reports = recorder.named(kServerAdEventNotifications);
    ASSERT_GE(reports.size(), 4u);
    EXPECT_EQ(reports[0]["inAd"].stringValue(), "YES");
    EXPECT_EQ(reports[0]["total"].intValue(), 1);
    EXPECT_EQ(reports[1]["inAd"].stringValue(), "NO");
    EXPECT_DOUBLE_EQ(reports[2]["adBreakStart"].doubleValue(), 30);  // content time of the second break
    EXPECT_EQ(recorder.count("BREAKS_COMPLETE"), 2);
    // Both breaks are marked watched, and each produced one BREAKS_COMPLETE and one AD_START.
    EXPECT_TRUE(item->currentAdBreaks[0]->watched && item->currentAdBreaks[1]->watched);
    EXPECT_EQ(recorder.count("AD_START"), 2);
    auto states = recorder.metadataStates();
    EXPECT_EQ(std::count(states.begin(), states.end(), kEventAdStart), 2);
    EXPECT_EQ(states.back(), kPlayerStateMediaEnded);
    // Stream and content times.
    EXPECT_DOUBLE_EQ(player->getLocalStreamTime(cm::Time::makeWithSeconds(50, 1)).seconds(), 38);
    EXPECT_DOUBLE_EQ(player->getServerStreamTime(cm::Time::makeWithSeconds(38, 1)).seconds(), 50);
}

// Checks that each seek call gets its completion handler called exactly once, even when the seek
// is refused or interrupted.
TEST_F(VPVideoPlayerTest, EverySeekCompletionRuns) {
    auto media = video("SHORT-SK1", 2);
    auto player = makePlayer(media);
    ASSERT_TRUE(player);
    PlaybackRecorder recorder;
    std::vector<bool> finished;
    // Before the first play the item allows no seek: the caller still hears back.
    player->seekToTimeCompletionHandler(cm::Time::makeWithSeconds(30, 1), [&](bool f) { finished.push_back(f); });
    // The settle lets the refused seek report back. Its handler gets false, no seek end is
    // recorded, yet the player's state reads seeking.
    settle();
    ASSERT_EQ(finished, (std::vector<bool>{false}));
    EXPECT_EQ(player->playerState(), VPPlayer::kSeeking);
    EXPECT_EQ(recorder.count("VIDEO_SEEK_END"), 0);

    player->playWithTracking();
    settle();
    // The two seeks are issued with no settle between them, so the second one arrives while the
    // first is still running.
    player->seekToTimeCompletionHandler(cm::Time::makeWithSeconds(30, 1), [&](bool f) { finished.push_back(f); });
    player->seekToTimeCompletionHandler(cm::Time::makeWithSeconds(42, 1), [&](bool f) { finished.push_back(f); });
    settle();
    EXPECT_EQ(finished, (std::vector<bool>{false, false, true}));  // the first was interrupted by the second
    // Three seek starts, one per call including the refused one, but only one seek end, from the
    // seek that completed.
    EXPECT_EQ(recorder.count("VIDEO_SEEK_START"), 3);
    EXPECT_EQ(recorder.count("VIDEO_SEEK_END"), 1);
}

// Each case breaks the media in one way and expects the factory's failure code and message after
// the transaction id. No player is delivered in any case.
TEST_F(VPVideoPlayerTest, FactoryFailuresCarryTheRequestsId) {
    struct Case {
        std::string contentPath;
        std::string adId;
        std::string expected;  // code and message after the id
    };
    const std::vector<Case> cases = {
        {"/streams/unplayable/master.m3u8", "AD-1",
         "3003 Player failed to initialized.  invalid VPMedia asset. The asset supplied is not playable."},
        {"/streams/garbage/master.m3u8", "AD-1",
         "1004 Player failed to initialized.  invalid VPMedia asset. The asset supplied is not playable."},
        {"/pellix/X.m3u8", "", "1004 Player failed to initialize - ad Id supplied was either null or invalid string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentPath);
        auto media = video("F1", 2);
        // Access level 0 for these cases, unlike the fixture's default of 1.
        media->accessLevel = 0;
        media->contentUrl = server().url(c.contentPath);
        media->adId = c.adId;
        std::string failure;
        auto player = makePlayer(media, &failure);
        EXPECT_FALSE(player);
        // The message has to be longer than the transaction and its separator before substr(37)
        // can be compared.
        ASSERT_GT(failure.size(), 37u);
        EXPECT_EQ(failure.substr(37), c.expected);
    }
}

// Checks that one failed ping stops pinging for the rest of the session.
TEST_F(VPVideoPlayerTest, AFailedPingEndsThePinging) {
    auto media = video("FAILPING", 1);
    auto player = makePlayer(media);
    ASSERT_TRUE(player);
    auto item = std::dynamic_pointer_cast<VPVideoPlayerItem>(player->mediaPlayerItem);
    ASSERT_TRUE(item && item->playerManifest);
    // The ping path is built from the manifest's session id (see the S-SS1 pings above), so
    // replacing it before play makes the first ping's request fail.
    item->playerManifest->pellixSessionId = "FAIL";
    PlaybackRecorder recorder;
    player->playWithTracking();
    play(5);
    EXPECT_EQ(server().requests("/session/ping/*").size(), 1u);
    // After the failure, nextPingTime is -1 and needsPing is false: no further ping is scheduled.
    // The server saw one ping and one VIDEO_ERROR was recorded.
    EXPECT_EQ(player->nextPingTime, -1);
    EXPECT_FALSE(player->needsPing);
    EXPECT_EQ(recorder.count("VIDEO_ERROR"), 1);
}

// Checks that the sequence index goes back to 1 only after every live player is cleaned up.
TEST_F(VPVideoPlayerTest, TheSequenceRestartsOnlyWhenTheLastSessionEnds) {
    auto first = makePlayer(video("SHORT-SQ1", 2));
    auto second = makePlayer(video("SHORT-SQ2", 2));
    ASSERT_TRUE(first && second);
    // Read while both players are still live.
    int a = VPPlayer::getNextSequenceIndex();
    first->cleanUp();
    // Cleaning up one of two players moves the index one past the value read before.
    EXPECT_EQ(VPPlayer::getNextSequenceIndex(), a + 1);
    first->cleanUp();  // twice is harmless
    second->cleanUp();
    EXPECT_EQ(VPPlayer::getNextSequenceIndex(), 1);
    // cleanUp also drops the player's media item.
    EXPECT_FALSE(second->mediaPlayerItem);
}

TEST_F(VPVideoPlayerTest, EachPlayerKeepsItsOwnBufferingState) {
    auto first = makePlayer(video("BF1", 2));
    auto second = makePlayer(video("BF2", 2));
    ASSERT_TRUE(first && second);
    // Allows seeking on both items up front; the far jumps below are made with override set.
    for (const auto& player : {first, second}) player->mediaPlayerItem->seekingAllowable(true);
    first->playWithTracking();
    second->playWithTracking();
    play(2);
    PlaybackRecorder recorder;
    // A jump far ahead lands where nothing has been fetched yet: each player runs dry on its own.
    first->mediaPlayerItem->seekToTimeWithOverride(cm::Time::makeWithSeconds(300, 1), true);
    // Checked with no settle: the first player is buffering at once, and the second is unaffected.
    EXPECT_TRUE(first->isBuffering());
    EXPECT_FALSE(second->isBuffering());
    second->mediaPlayerItem->seekToTimeWithOverride(cm::Time::makeWithSeconds(300, 1), true);
    // One buffer start per player. After settling, each one also reports one buffer end.
    EXPECT_EQ(recorder.count("VIDEO_BUFFER_START"), 2);
    settle();
    EXPECT_EQ(recorder.count("VIDEO_BUFFER_END"), 2);
    EXPECT_FALSE(first->isBuffering() || second->isBuffering());
}

// Builds a clip player directly from an asset and item, bypassing the factory and its token step.
TEST_F(VPVideoPlayerTest, AClipPlayerCountsItsProgressInSeconds) {
    auto media = video("SHORT-CP1", 2);
    // The clip item loads from assetUrl, so it is set to the same stream as contentUrl.
    media->assetUrl = media->contentUrl;
    auto asset = av::URLAsset::URLAssetWithURL(*ns::URL::URLWithString(*media->assetUrl));
    auto item = VPClipPlayerItem::playerItemWithAsset(asset, media);
    ASSERT_TRUE(item);
    auto player = VPPlayer::createWithPlayerItem<VPClipPlayer>(item);
    // The clip player's progress is measured against the duration of currentVideo.
    player->currentVideo = media;  // an episode of 60,000 ms
    watch(player);
    settle();
    PlaybackRecorder recorder;
    player->play();
    play(31);
    // The first tracking ping, at 30 s of a 60 s clip: half of it.
    EXPECT_EQ(recorder.count("VIDEO_PING"), 1);
    EXPECT_EQ(recorder.count("VIDEO_COMPLETE_50"), 1);
    EXPECT_EQ(recorder.count("VIDEO_COMPLETE_25") + recorder.count("VIDEO_COMPLETE_75") + recorder.count("VIDEO_END"),
              0);
    // Ends the player so it does not outlive the test.
    player->cleanUp();
}

// Makes the first request for asset information fail with a 500. The recorder is created before
// makePlayer so it also sees that early report.
TEST_F(VPVideoPlayerTest, AFailedAssetLoadIsReportedOnce) {
    server().addFault("/player/assetinfo/*", devserver::Fault{.status = 500, .count = 1});
    PlaybackRecorder recorder;
    auto player = makePlayer(video("NOADS-AE1", 2));  // no pre-roll: the first play plays
    ASSERT_TRUE(player);
    // Enables seeking on the item before playing.
    player->mediaPlayerItem->seekingAllowable(true);
    player->playWithTracking();
    play(8);
    // The second request leaves on a worker thread; wait for it to reach the server.
    ns::testing::runUntil([&] { return server().requests("/player/assetinfo/*").size() >= 2; });
    auto requests = server().requests("/player/assetinfo/*");
    ASSERT_GE(requests.size(), 2u);  // the failed one, then the same asset again at its next report
    // The retry asks for the same asset, and the failure is reported as a single VIDEO_ERROR.
    EXPECT_EQ(requests[0].path, requests[1].path);
    EXPECT_EQ(recorder.count("VIDEO_ERROR"), 1);
    player->cleanUp();
}
