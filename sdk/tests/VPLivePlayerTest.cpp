/*
 * Drives live channel, event and preview players end to end against the development HLS server,
 * and also checks the channel item's clock-adjusted schedule lookup and its handling of asset
 * records. Each test builds media and gets a player through makePlayer, which answers the first
 * token request the delegate collects. It then advances the test clock with play or playAnswering
 * and checks what a PlaybackRecorder caught. Token requests pile up in TokenDelegate::waiting
 * until the fixture answers them, so any step that may re-authorise needs an answer and a settle
 * before the clock moves on. Clock tests load a geo answer first, because the server-time offset
 * is read from the location manager.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "devserver/streams/HlsStreams.h"
#include "sdk/model/VPGeo.h"
#include "sdk/playback/VPChannel.h"
#include "sdk/playback/VPChannelPlayer.h"
#include "sdk/playback/VPChannelPlayerItem.h"
#include "sdk/playback/VPEventMedia.h"
#include "sdk/playback/VPEventPlayer.h"
#include "sdk/playback/VPEventPlayerItem.h"
#include "sdk/playback/VPVideo.h"
#include "sdk/tests/PlaybackTestSupport.h"

namespace {

// Counts each token request in the base delegate's tokenRequests and keeps the asking media.
// Nothing here answers, so each queued media waits until the fixture calls
// authorizeMediaWithAuthToken on it.
class TokenDelegate : public TestSDKDelegate {
  public:
    // Media in the order they asked. The fixture clears it after each batch of answers so that no
    // media is authorised twice.
    std::vector<ns::Ref<VPMedia>> waiting;
    void didRequestTokenForMedia(const ns::Ref<VPMedia>& media) override {
        ++tokenRequests;
        waiting.push_back(media);
    }
};

class VPLivePlayerTest : public PlaybackTest {
  protected:
    void SetUp() override {
        PlaybackTest::SetUp();
        // A fresh manager per test, wired to the token delegate so that the test sees every token
        // request.
        delegate = std::make_shared<TokenDelegate>();
        manager = VPSDKManager::getSDKManager("003_2", "001", "2.0", 1, 2, delegate);
    }

    // A live stream of the catalogue's station: 60 s programmes opening with a 6 s ad.
    std::string liveURL(const std::string& channel) {
        return server().url("/hls/live/" + channel + "/master.m3u8?seg=6&window=6&program=60&adlen=6");
    }

    // Asks the manager for a player for media, passing offered through to playerForMedia. It
    // answers at most one token request with the provider's token and returns the player once it
    // is watched and settled. A failure callback becomes a failed expectation and a null return.
    ns::Ref<VPPlayer> makePlayer(const ns::Ref<VPMedia>& media, const ns::Ref<VPPlayer>& offered = nullptr) {
        ns::Ref<VPPlayer> made;
        std::string failed;
        manager->playerForMedia(
            offered, media, [&](const ns::Ref<VPPlayer>& player) { made = player; },
            [&](const std::string&, const ns::Error& error, const std::string& message) {
                // Code and message both go into the string, so a failure shows as readable text in
                // the EXPECT_EQ below.
                failed = std::to_string(error.code) + " " + message;
            });
        // The first wait ends on whichever comes first: a token request, a player or an error.
        ns::testing::runUntil([&] { return !delegate->waiting.empty() || made || !failed.empty(); });
        // Only the first queued request is answered. The clear also drops any later request raised
        // during creation, and that request stays unanswered.
        if (!delegate->waiting.empty()) {
            delegate->waiting.front()->authorizeMediaWithAuthToken(providerToken());
            delegate->waiting.clear();
        }
        // The answer starts authorisation, which finishes asynchronously, so a second wait is
        // needed for the player or the error.
        EXPECT_TRUE(ns::testing::runUntil([&] { return made || !failed.empty(); }));
        EXPECT_EQ(failed, "");
        watch(made);
        settle();
        return made;
    }

    // Plays on the clock, answering the token requests of re-authorisations as the application does.
    void playAnswering(double seconds, double step) {
        // Rounds up to whole steps. For example, 130 s in 2 s steps runs 65 times, while 5 s in 2
        // s steps plays 6 s.
        for (double done = 0; done < seconds; done += step) {
            play(step, step);
            // Every media that asked during the step gets the same provider token. The queue is
            // then cleared so none is answered twice.
            for (const auto& media : delegate->waiting) media->authorizeMediaWithAuthToken(providerToken());
            delegate->waiting.clear();
            // The answers' road (authorisation, a fresh item) ends before the clock moves on.
            settle();
        }
    }

    std::shared_ptr<TokenDelegate> delegate;
    ns::Ref<VPSDKManager> manager;
};

// Builds a bare episode for event and preview media. The fixed title is what the sponsored
// pre-roll reports as liveStreamName in the event test.
ns::Ref<VPEpisode> eventEpisode(const std::string& id, int accessLevel) {
    auto episode = ns::make<VPEpisode>();
    episode->episodeID = id;
    episode->title = "The Big Game";
    episode->accessLevel = accessLevel;
    return episode;
}

}  // namespace

TEST_F(VPLivePlayerTest, LiveChannelPlaysItsProgrammesAndReauthorisesOnTheClock) {
    PlaybackRecorder recorder;
    auto record = ns::make<VPLiveChannel>();
    record->channelID = "LIVE-KQRL";
    record->title = "Quorlo 7 Live";
    // Access level 1 makes the channel premium: one token request at creation and a running
    // re-authorisation timer.
    record->accessLevel = 1;
    auto channel = VPChannel::initWithChannel(record);
    channel->contentUrl = liveURL("LIVE-KQRL");
    channel->workflowId = "WF-LIVE";
    channel->brand = "001";
    channel->adId = "AD-1";
    channel->adTracking = "1";
    channel->affiliate = "KQRL";
    auto player = std::dynamic_pointer_cast<VPChannelPlayer>(makePlayer(channel));
    ASSERT_TRUE(player);
    auto item = std::dynamic_pointer_cast<VPChannelPlayerItem>(player->mediaPlayerItem);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->authTimerRunning());  // premium: re-authorised every 21600 s
    EXPECT_EQ(delegate->tokenRequests, 1);
    // The re-authorisation interval marks the next programme change as one that re-authorises.
    ns::testing::advance(21600);
    EXPECT_TRUE(item->forceAuthZ);

    // Any 130 s of clock crosses at least two 60 s programme boundaries, so at least two ad starts
    // and one programme start are expected. Token requests raised at those changes are answered by
    // playAnswering.
    player->playWithTracking();
    playAnswering(130, 2);
    EXPECT_EQ(player->playerState(), VPPlayer::kPlaying);
    auto states = recorder.metadataStates();
    EXPECT_GE(std::count(states.begin(), states.end(), kEventAdStart), 2);
    EXPECT_GE(std::count(states.begin(), states.end(), kEventProgramStart), 1);
    EXPECT_GE(recorder.pellixIds().size(), 2u);  // programmes and ads named by the stream
    EXPECT_EQ(recorder.count("AUTHORIZATION_START"), 1);
    EXPECT_GE(recorder.count("VIDEO_PING"), 3);
    auto map = recorder.entries.empty() ? ns::Value() : ns::Value();
    // Keeps the map of the last tracking notification, so the checks below read the most recent
    // tracking payload.
    for (const auto& e : recorder.entries)
        if (e.name == kPlayerTrackingNotifications) map = e.notification.userInfo["map"];
    // title comes from the record's title and affiliateId from channel->affiliate.
    EXPECT_EQ(map["ctyp"].stringValue(), "lv");
    EXPECT_EQ(map["title"].stringValue(), "Quorlo 7 Live");
    EXPECT_EQ(map["affiliateId"].stringValue(), "KQRL");

    // Programme changes re-authorised the viewer with the provider's token.
    EXPECT_GE(delegate->tokenRequests, 2);
    EXPECT_GE(recorder.count("AUTHORIZATION_SUCCESS"), 1);

    // A pause ends the programme (live streams cannot pause) and drops the item.
    player->pauseWithTracking();
    EXPECT_EQ(player->playerState(), VPPlayer::kMediaEnded);
    EXPECT_FALSE(player->mediaPlayerItem);
    EXPECT_EQ(recorder.metadataStates().back(), kPlayerStateMediaEnded);
    player->cleanUp();
}

TEST_F(VPLivePlayerTest, AFailedReauthorisationHoldsPlaybackAndAPlayTriesAgain) {
    auto record = ns::make<VPLiveChannel>();
    record->channelID = "NEWS-KQRL";
    // Access level 0 here: the test starts re-authorisation by hand instead of waiting on the
    // timer.
    record->accessLevel = 0;
    auto channel = VPChannel::initWithChannel(record);
    channel->contentUrl = liveURL("NEWS-KQRL");
    channel->workflowId = "WF-NEWS";
    channel->brand = "001";
    channel->adId = "AD-1";
    channel->adTracking = "1";
    auto player = std::dynamic_pointer_cast<VPChannelPlayer>(makePlayer(channel));
    ASSERT_TRUE(player);
    auto item = std::dynamic_pointer_cast<VPChannelPlayerItem>(player->mediaPlayerItem);
    // The recorder starts after creation, so its counts cover only the failed re-authorisation and
    // the retry.
    PlaybackRecorder recorder;
    // With mediaId set to FAIL-NEWS, the re-authorisation started below ends with authZFailed set.
    channel->mediaId = "FAIL-NEWS";
    channel->delegate(nullptr);
    item->reauthorization();
    ASSERT_TRUE(ns::testing::runUntil([&] { return item->authZFailed(); }));
    settle();
    EXPECT_TRUE(player->holdPlayback);
    EXPECT_EQ(recorder.count("VIDEO_PAUSED"), 0);  // it was not playing
    EXPECT_EQ(recorder.count("AUTHORIZATION_ERROR"), 1);
    auto results = recorder.named(kPlayerNotifications);
    ASSERT_FALSE(results.empty());
    // The last player notification carries an authorizationResult of false.
    EXPECT_FALSE(results.back()["authorizationResult"].boolValue());

    // Within 3 s of the change a play does nothing; later it re-authorises, and success resumes.
    channel->mediaId = "NEWS-KQRL";
    // mediaId is restored before any play so that the later retry can succeed. This first play
    // comes within 3 s of the failure and leaves holdPlayback set.
    player->play();
    settle();
    EXPECT_TRUE(player->holdPlayback);
    // Once 3 s have passed, the next play re-authorises, and runUntil waits for authZFailed to
    // clear.
    ns::testing::advance(3);
    player->play();
    ASSERT_TRUE(ns::testing::runUntil([&] { return !item->authZFailed(); }));
    settle();
    EXPECT_FALSE(player->holdPlayback);
    EXPECT_EQ(player->playerState(), VPPlayer::kPlaying);
    // Exactly one success, from the play made after the 3 s mark.
    EXPECT_EQ(recorder.count("AUTHORIZATION_SUCCESS"), 1);
}

TEST_F(VPLivePlayerTest, TheScheduleIsRetriedHourlyUntilCleanUp) {
    auto record = ns::make<VPLiveChannel>();
    record->channelID = "NEWS-KQRL";
    auto channel = VPChannel::initWithChannel(record);
    channel->contentUrl = liveURL("NEWS-KQRL");
    channel->workflowId = "WF-NEWS";
    channel->brand = "001";
    channel->adId = "AD-1";
    channel->adTracking = "1";
    // Both fault patterns make schedule requests fail with 500, so the item keeps a retry pending.
    server().addFault("*/schedule/*", devserver::Fault{.status = 500});
    server().addFault("*schedule*", devserver::Fault{.status = 500});
    auto player = makePlayer(channel);
    ASSERT_TRUE(player);
    auto item = std::dynamic_pointer_cast<VPChannelPlayerItem>(player->mediaPlayerItem);
    ASSERT_TRUE(ns::testing::runUntil([&] { return item->scheduleRetryPending(); }));
    // Counting from here, one hour of clock brings exactly one more schedule request.
    int before = server().servedCount("*schedule*");
    ns::testing::advance(3600);
    settle();
    EXPECT_EQ(server().servedCount("*schedule*"), before + 1);
    // cleanUp cancels the pending retry, so two further hours bring no request at all.
    item->cleanUp();
    EXPECT_FALSE(item->scheduleRetryPending());
    ns::testing::advance(7200);
    settle();
    EXPECT_EQ(server().servedCount("*schedule*"), before + 1);
}

TEST_F(VPLivePlayerTest, LiveEventAnnouncesItsSponsoredPreRollThenPlays) {
    PlaybackRecorder recorder;
    auto event = VPEventMedia::initWithEpisode(eventEpisode("EV-1", 1));
    event->mediaType = "eventMedia";
    event->contentUrl = liveURL("LIVE-KQRL");
    event->workflowId = "WF-EV";
    event->brand = "001";
    event->adId = "AD-1";
    event->adTracking = "1";
    // Being sponsored makes the media start with an ad and hold one sponsor logo, as the checks
    // after creation show.
    event->isSponsored = true;
    auto player = std::dynamic_pointer_cast<VPEventPlayer>(makePlayer(event));
    ASSERT_TRUE(player);
    // The manager tracks this player among its event players until cleanUp.
    EXPECT_EQ(manager->eventPlayers().size(), 1u);
    EXPECT_TRUE(event->startsWithAd);
    ASSERT_EQ(event->sponsorLogos.size(), 1u);

    player->playWithTracking();  // the pre-roll goes to the application
    settle();
    // Exactly one ad-event notification: it carries the episode title as liveStreamName and has no
    // cpos field.
    auto breaks = recorder.named(kAdEventNotifications);
    ASSERT_EQ(breaks.size(), 1u);
    EXPECT_EQ(breaks[0]["liveStreamName"].stringValue(), "The Big Game");
    EXPECT_FALSE(breaks[0].contains("cpos"));
    // The second play goes on to the content and posts kPlayerWillPlay once.
    player->playWithTracking();
    settle();
    EXPECT_EQ(recorder.named(kPlayerWillPlay).size(), 1u);
    play(20, 2);
    EXPECT_EQ(player->playerState(), VPPlayer::kPlaying);
    EXPECT_GE(recorder.pellixIds().size(), 1u);
    // A named programme leaves asset info with an assetID on the player.
    EXPECT_TRUE(player->getCurrentAssetInfo() && player->getCurrentAssetInfo()->assetID);

    // Clean-up forgets only this player's own items.
    player->cleanUp();
    EXPECT_TRUE(manager->eventPlayers().empty());
}

TEST_F(VPLivePlayerTest, PreviewEventPlaysWithoutATokenOrItsOwnTracking) {
    PlaybackRecorder recorder;
    auto preview = VPPreviewEventMedia::initWithEpisode(eventEpisode("PV-1", 1));
    preview->mediaType = "previewEventMedia";
    preview->contentUrl = liveURL("NEWS-KQRL");
    preview->workflowId = "WF-PV";
    preview->brand = "001";
    preview->adId = "-1";
    preview->adTracking = "0";
    auto player = std::dynamic_pointer_cast<VPEventPlayer>(makePlayer(preview));
    ASSERT_TRUE(player);
    EXPECT_EQ(delegate->tokenRequests, 0);  // never premium
    // With sendPlayNotification off, playWithTracking posts no kPlayerWillPlay.
    player->sendPlayNotification = false;
    player->playWithTracking();
    play(12, 2);
    EXPECT_EQ(player->playerState(), VPPlayer::kPlaying);
    EXPECT_TRUE(recorder.named(kPlayerWillPlay).empty());
    // Only the item's own events reach the application (through its reporting player).
    EXPECT_EQ(recorder.count("VIDEO_START"), 0);
    // One authorisation success is still reported, although no token was asked for.
    EXPECT_EQ(recorder.count("AUTHORIZATION_SUCCESS"), 1);
    // Pausing ends the item as in the channel test, so the play after it finds nothing to start.
    player->pauseWithTracking();
    player->playWithTracking();
    EXPECT_NE(player->playerState(), VPPlayer::kPlaying);  // no item left: nothing claims to play
    player->cleanUp();
}

namespace {

// Loads a geo answer whose server clock is `secondsBehind` behind the device's.
void loadClockAdjustment(devserver::DevServer& server, double secondsBehind) {
    serveGeo(server, "<affiliate id=\"KQRL\" name=\"QRL 4\"/>", secondsBehind);
    auto location = VPLocationManager::GetLocationManager();
    // cleanup then setup drops the previous answer, so the call below fetches the newly served one
    // instead of reusing it.
    location->cleanup();
    location->setup();
    bool done = false;
    // Success and failure both end the wait. The test then reads whatever delta the location
    // manager kept.
    location->currentGeoForBrand(
        std::string("001"), std::string("003"), std::string("40.7"), std::string("-74.0"), std::string("10001"),
        [&](const ns::Ref<VPGeo>&) { done = true; }, [&](const ns::Error&, const std::string&) { done = true; });
    ASSERT_TRUE(ns::testing::runUntil([&] { return done; }));
}

// Makes one video per offset, named EP1, EP2 and so on in the given order, each airing offset
// seconds from the device's now.
ns::Ref<VPSchedule> scheduleAiring(const std::vector<double>& secondsFromNow) {
    auto schedule = ns::make<VPSchedule>();
    int n = 0;
    for (double offset : secondsFromNow) {
        auto episode = ns::make<VPEpisode>();
        episode->tmsid = "EP" + std::to_string(++n);
        episode->airDate = ns::Date::now().addingTimeInterval(offset);
        schedule->videos.push_back(VPVideo::initWithEpisode(episode));
    }
    return schedule;
}

}  // namespace

TEST_F(VPLivePlayerTest, TheClockAdjustmentIsTakenOffBeyondTwoMinutesEitherWay) {
    struct Case {
        double behind;    // device minus server
        double expected;  // server's now minus device's now
    };
    // Offsets of up to 120 s either way are ignored, so serverNow equals the device's now. From
    // 121 s on, the whole offset applies: a device 121 s ahead of the server gives a server now
    // 121 s earlier, which is −121.
    const std::vector<Case> cases = {{0, 0}, {120, 0}, {121, -121}, {-120, 0}, {-121, 121}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behind);
        loadClockAdjustment(server(), c.behind);
        // getTimeDelta keeps the raw offset even when serverNow ignores it.
        ASSERT_EQ(VPLocationManager::GetLocationManager()->getTimeDelta(), c.behind);
        EXPECT_NEAR(VPChannelPlayerItem::serverNow().timeIntervalSinceDate(ns::Date::now()), c.expected, 1e-6);
    }
}

TEST_F(VPLivePlayerTest, TheProgrammeOnAirFollowsTheServersClock) {
    struct Case {
        const char* name;
        double behind;
        std::vector<double> airing;  // seconds from the device's now
        std::optional<std::string> onAir;
    };
    // With behind 121, the server's now is 121 s before the device's, so the programme at −100 is
    // still 21 s away and EP1 stays on air. With −121, the programme at +100 went on air 21 s ago,
    // so EP2 is on air.
    const std::vector<Case> cases = {
        {"between two programmes", 0, {-60, 3600}, "EP1"},
        {"the last programme is on air from its air date", 0, {-7200, -3600, -60}, "EP3"},
        {"before the first", 0, {60, 3600}, std::nullopt},
        {"a server behind the device has not reached the second yet", 121, {-7200, -100}, "EP1"},
        {"a server ahead of the device has", -121, {-7200, 100}, "EP2"},
    };
    // One item serves every case; only its schedule and the loaded clock change between cases.
    auto item = ns::make<VPChannelPlayerItem>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loadClockAdjustment(server(), c.behind);
        item->schedule = scheduleAiring(c.airing);
        auto episode = item->getCurrentVideo();
        // tmsid is optional, so a missing episode and a missing tmsid both compare as nullopt.
        EXPECT_EQ(episode ? episode->tmsid : std::nullopt, c.onAir);
    }
}

TEST_F(VPLivePlayerTest, AnAssetRecordWithTheErrorFlagIsIgnored) {
    PlaybackRecorder recorder;
    auto item = ns::make<VPChannelPlayerItem>();
    auto before = item->assetInfo;
    // An id the asset service does not know: it answers with the error flag.
    item->processAssetSliceRay("00000000000000000000000000000000", "00000001", 2);
    // Waits for the lookup to end. The flagged answer leaves curAssetID, assetInfo and
    // isFirstStartFlag as they were and posts no item notification.
    ASSERT_TRUE(ns::testing::runUntil([&] { return !item->loadingAssetInfo; }));
    settle();
    EXPECT_EQ(server().requests("/player/assetinfo/*").size(), 1u);
    EXPECT_EQ(item->curAssetID, "");
    EXPECT_EQ(item->assetInfo, before);
    EXPECT_TRUE(item->isFirstStartFlag);
    EXPECT_TRUE(recorder.named(kPlayerItemNotifications).empty());

    // A programme the service knows starts the programme.
    std::string programme =
        devserver::streams::programAssetId("LIVE-KQRL", std::int64_t(std::floor(devserver::streams::liveNow() / 60)));
    // The programme id comes from the number of whole minutes in liveNow, which is the index of
    // the 60 s programme on air: 3725 s gives programme 62.
    item->processAssetSliceRay(programme, "00000001", 2);
    ASSERT_TRUE(ns::testing::runUntil([&] { return item->curAssetID == programme; }));
    settle();
    ASSERT_EQ(recorder.named(kPlayerItemNotifications).size(), 1u);
    // The first programme started clears isFirstStartFlag and posts one item notification.
    EXPECT_FALSE(item->isFirstStartFlag);
}

TEST_F(VPLivePlayerTest, TheEndOfTheStreamEndsTheProgrammeWithoutAClaimedRestart) {
    auto record = ns::make<VPLiveChannel>();
    record->channelID = "NEWS-KQRL";
    auto channel = VPChannel::initWithChannel(record);
    channel->contentUrl = liveURL("NEWS-KQRL");
    channel->workflowId = "WF-NEWS";
    channel->brand = "001";
    channel->adId = "AD-1";
    channel->adTracking = "1";
    auto preview = VPPreviewEventMedia::initWithEpisode(eventEpisode("PV-2", 0));
    preview->mediaType = "previewEventMedia";
    preview->contentUrl = liveURL("NEWS-KQRL");
    preview->workflowId = "WF-PV";
    preview->brand = "001";
    preview->adId = "AD-1";
    preview->adTracking = "1";
    // Runs the same end-of-stream check for a channel and for a preview event, each pass with its
    // own player and recorder.
    for (const ns::Ref<VPMedia>& media : {ns::Ref<VPMedia>(channel), ns::Ref<VPMedia>(preview)}) {
        SCOPED_TRACE(*media->mediaType);
        auto player = makePlayer(media);
        ASSERT_TRUE(player);
        player->playWithTracking();
        play(4, 2);
        ASSERT_EQ(player->playerState(), VPPlayer::kPlaying);
        // The recorder starts after 4 s of play, so it holds only what the end of the stream
        // posts.
        PlaybackRecorder recorder;
        auto item = player->mediaPlayerItem;
        // Posting the end-time notification with the player's own item as its object ends that
        // item's playback.
        ns::NotificationCenter::defaultCenter().post(av::kPlayerItemDidPlayToEndTimeNotification,
                                                     ns::Value(ns::Ref<ns::Object>(item)));
        settle();
        EXPECT_FALSE(player->mediaPlayerItem);
        EXPECT_EQ(player->playerState(), VPPlayer::kMediaEnded);
        EXPECT_EQ(recorder.metadataStates(), (std::vector<std::string>{kPlayerStateMediaEnded}));
        EXPECT_EQ(recorder.count("VIDEO_START"), 0);
        EXPECT_TRUE(recorder.named(kPlayerWillPlay).empty());
        // A later play has nothing to start either.
        player->play();
        EXPECT_EQ(player->playerState(), VPPlayer::kMediaEnded);
        // No ping timer is left running after the stream ends.
        EXPECT_FALSE(player->pingTimerRunning());
        player->cleanUp();
    }
}
