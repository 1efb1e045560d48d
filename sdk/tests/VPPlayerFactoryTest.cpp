/*
 * Exercises the SDK manager's player factory and the lookups it relies on, against the test
 * server. The request helper passes success and failure handlers into a factory call, waits until
 * either has fired, lets the player settle, and then requires exactly one answer. lookUp runs the
 * blocking getMediaInfo on a global queue and signals through an atomic flag. The tests show that
 * a looked-up media keeps the caller's ad values, that channel lookups find the channel asked for
 * or nothing, and that the blocking lookup gives up after the service timeout plus a margin. They
 * also cover unknown media types, the text form, play-at-time, override seeks and empty geo
 * answers.
 */
#include <gtest/gtest.h>

#include "foundation/Dispatch.h"
#include "sdk/VPOrvelVexloError.h"
#include "sdk/playback/VPChannel.h"
#include "sdk/playback/VPVideo.h"
#include "sdk/playback/VPVideoPlayer.h"
#include "sdk/playback/VPVideoPlayerItem.h"
#include "sdk/tests/PlaybackTestSupport.h"

namespace {

// What one factory request answered.
struct Answer {
    // Whichever handler runs sets either the player or the error; both handlers increment calls,
    // so a second answer shows up as 2.
    ns::Ref<VPPlayer> player;
    std::string transaction;
    std::optional<ns::Error> error;
    std::string message;
    int calls = 0;
};

class VPPlayerFactoryTest : public PlaybackTest {
  protected:
    // delegate is a member initialised at construction, so it already exists when SetUp hands it
    // to the manager.
    void SetUp() override {
        PlaybackTest::SetUp();
        // Server-side ad mode for the manager: no ad-break count check in the way of these tests.
        manager = VPSDKManager::getSDKManager("003_2", "001", "2.0", 1, 1, delegate);
    }

    // Builds a playable on-demand media with a content URL on the server's pellix path and
    // workflow and ad values filled in; its 60000 duration carries through to mediaDuration, as
    // the round trip shows.
    ns::Ref<VPVideo> video(const std::string& id) {
        auto episode = ns::make<VPEpisode>();
        episode->episodeID = id;
        episode->type = "lf";
        episode->duration = 60000;
        auto media = VPVideo::initWithEpisode(episode);
        media->contentUrl = server().url("/pellix/" + id + ".m3u8");
        media->workflowId = "WF-" + id;
        media->brand = "001";
        media->adId = "AD-1";
        media->adTracking = "1";
        media->admode = 2;
        return media;
    }

    std::shared_ptr<Answer> request(
        const std::function<std::string(VPSDKManager::PlayerSuccess, VPSDKManager::PlayerFailure)>& call,
        std::string* returned = nullptr) {
        auto answer = std::make_shared<Answer>();
        // The factory call returns a transaction id at once; one test checks that the failure
        // handler later receives the same id.
        std::string id = call(
            [answer](const ns::Ref<VPPlayer>& player) {
                answer->player = player;
                ++answer->calls;
            },
            [answer](const std::string& transaction, const ns::Error& error, const std::string& message) {
                answer->transaction = transaction;
                answer->error = error;
                answer->message = message;
                ++answer->calls;
            });
        if (returned) *returned = id;
        // Waiting for calls > 0 instead of == 1 lets the check after settling catch a duplicate
        // answer.
        EXPECT_TRUE(ns::testing::runUntil([&] { return answer->calls > 0; }));
        watch(answer->player);
        settle();
        EXPECT_EQ(answer->calls, 1);
        return answer;
    }

    // Runs the blocking lookup on a background thread, as the factory does.
    struct Lookup {
        // Atomic because the background task writes it while the test thread polls it.
        std::atomic<bool> done{false};
        ns::Ref<VPMedia> media;
    };
    std::shared_ptr<Lookup> lookUp(const ns::Ref<VPMedia>& media) {
        auto lookup = std::make_shared<Lookup>();
        // A lambda cannot capture a member by value, so manager is copied to a local first; the
        // shared lookup then outlives this call for the background task.
        auto m = manager;
        ns::dispatch::async(ns::dispatch::global(), [lookup, m, media] {
            // media is written before the atomic flag is set, so the test thread sees it once done
            // reads true.
            lookup->media = m->getMediaInfo(media);
            lookup->done = true;
        });
        return lookup;
    }

    std::shared_ptr<TestSDKDelegate> delegate = std::make_shared<TestSDKDelegate>();
    ns::Ref<VPSDKManager> manager;
};

}  // namespace

TEST_F(VPPlayerFactoryTest, AMediaLookedUpAgainKeepsTheCallersValues) {
    struct Case {
        const char* name;
        bool withContentUrl;
    };
    // One case has no content URL at all, and the other has a content URL but no workflow id;
    // either gap makes the factory look the media up again.
    for (const auto& c : std::vector<Case>{{"without content URL", false}, {"without workflow id", true}}) {
        SCOPED_TRACE(c.name);
        server().clearJournal();
        // A catalogue episode, known to the videos service; the caller's copy lacks what playback needs.
        auto media = VPVideo::init();
        media->mediaId = "E10010208";
        media->brand = "001";
        if (c.withContentUrl) media->contentUrl = server().url("/pellix/E10010208.m3u8");
        media->adId = "AD-9";
        media->adTracking = "0";
        media->mvpd = "MVPD-3";
        media->section = "SEC-1";
        media->admode = 2;
        auto answer = request([&](auto ok, auto fail) { return manager->playerForMedia(nullptr, media, ok, fail); });
        ASSERT_TRUE(answer->player) << answer->message;
        auto played = std::dynamic_pointer_cast<VPVideoPlayer>(answer->player)->currentVideo;
        ASSERT_TRUE(played);
        // The factory plays the fresh record from the lookup, yet only the workflow id comes from
        // the service, while the ad id, tracking, mvpd, section and admode keep the caller's
        // values.
        EXPECT_NE(played, media);  // the fresh record
        EXPECT_EQ(played->workflowId, "WF-E10010208");
        EXPECT_EQ(played->adId, "AD-9");
        EXPECT_EQ(played->adTracking, "0");
        EXPECT_EQ(played->mvpd, "MVPD-3");
        EXPECT_EQ(played->section, "SEC-1");
        EXPECT_EQ(played->admode, 2);
        // The ads service heard the caller's values.
        auto ads = server().requests("/vp2/ws/ads/2014/lf", "POST");
        ASSERT_EQ(ads.size(), 1u);
        EXPECT_EQ(ads[0].field("adid"), "AD-9");
        EXPECT_EQ(ads[0].field("section"), "SEC-1");
        EXPECT_EQ(ads[0].field("mvpd"), "MVPD-3");
        answer->player->cleanUp();
    }
}

TEST_F(VPPlayerFactoryTest, TheChannelLookupFindsTheChannelAskedFor) {
    // Outside the home network the channel list comes without a location.
    Outcome<ns::Ref<VPChannels>> list;
    VPAPIManager::sharedInstance()->channelAPIForNetwork("002", list.success(), list.failure());
    ASSERT_TRUE(ns::testing::runUntil([&] { return list.done(); }));
    ASSERT_TRUE(list.value);
    ASSERT_GE(list.value->items.size(), 2u);
    // The second item is used so that a hit must match the id asked for, not merely the first
    // entry.
    std::string second = list.value->items[1]->mediaId.value_or("");

    struct Case {
        std::string wanted;
        std::optional<std::string> found;
    };
    for (const auto& c : std::vector<Case>{{second, second}, {"NO-SUCH-CHANNEL", std::nullopt}}) {
        SCOPED_TRACE(c.wanted);
        // Each channel starts from an empty live channel, so only the brand and media id drive the
        // lookup.
        auto channel = VPChannel::initWithChannel(ns::make<VPLiveChannel>());
        channel->brand = "002";
        channel->mediaId = c.wanted;
        auto lookup = lookUp(channel);
        ASSERT_TRUE(ns::testing::runUntil([&] { return lookup->done.load(); }));
        if (c.found) {
            ASSERT_TRUE(lookup->media);
            EXPECT_EQ(lookup->media->mediaId, c.found);
        } else {
            // An id missing from the list yields no media rather than some other channel.
            EXPECT_FALSE(lookup->media);
        }
    }
}

TEST_F(VPPlayerFactoryTest, TheBlockingLookupWaitsAtMostTheTimeOutAndAMargin) {
    // The answer is held back (in real time) past the moment the lookup gives up on the clock.
    server().addFault("/vp2/ws/s/contents/2015/videos/*", devserver::Fault{.delay = 1.0, .count = 1});
    auto media = VPVideo::init();
    media->mediaId = "E10010208";
    media->brand = "001";
    auto lookup = lookUp(media);
    ASSERT_TRUE(ns::testing::runUntil([&] { return !server().requests("/vp2/ws/s/contents/2015/videos/*").empty(); }));
    double timeout = VPSettings::current().serviceTimeout;
    // One second before the timeout the lookup is still waiting.
    ns::testing::advance(timeout - 1);
    EXPECT_FALSE(ns::testing::runUntil([&] { return lookup->done.load(); }, 0.2));
    // This moves the clock to five seconds past the timeout, which lies beyond the margin, so the
    // lookup has given up and returns no media.
    ns::testing::advance(6);
    ASSERT_TRUE(ns::testing::runUntil([&] { return lookup->done.load(); }, 0.5));
    EXPECT_FALSE(lookup->media);
}

TEST_F(VPPlayerFactoryTest, AnUnknownMediaTypeFails) {
    auto media = video("SHORT-UT1");
    media->accessLevel = 0;
    media->mediaType = "LF";  // the right word in the wrong case
    std::string id;
    auto answer = request([&](auto ok, auto fail) { return manager->playerForMedia(nullptr, media, ok, fail); }, &id);
    EXPECT_FALSE(answer->player);
    ASSERT_TRUE(answer->error);
    // The media type match is case-sensitive, so LF counts as unknown and creation fails with 1004
    // under the same transaction id the call returned.
    EXPECT_EQ(answer->error->code, 1004);
    EXPECT_EQ(answer->message, "Player creation has failed");
    EXPECT_EQ(answer->transaction, id);
}

TEST_F(VPPlayerFactoryTest, TheVideoTextFormRoundTrips) {
    auto media = video("SHORT-JS1");
    media->accessLevel = 1;
    media->mediaTitle = "Harbour \"Lights\"";
    media->zipcode = "10001";
    auto cue = ns::make<VPCue>();
    cue->time = 12.5f;
    cue->type = "ad";
    media->cues = {cue};
    media->episode->airDate = ns::Date::fromUnix(1700000000);
    media->episode->title = "Pilot";
    media->episode->hasCCFeed = true;

    auto copy = VPVideo::deserializeVPVideo(media->serializeVPVideo());
    EXPECT_EQ(copy->mediaId, media->mediaId);
    EXPECT_EQ(copy->mediaType, "lf");
    EXPECT_EQ(copy->contentUrl, media->contentUrl);
    EXPECT_EQ(copy->workflowId, media->workflowId);
    EXPECT_EQ(copy->accessLevel, 1);
    EXPECT_EQ(copy->mediaTitle, "Harbour \"Lights\"");
    EXPECT_EQ(copy->zipcode, "10001");
    EXPECT_FLOAT_EQ(copy->mediaDuration, 60000);
    ASSERT_EQ(copy->cues.size(), 1u);
    EXPECT_FLOAT_EQ(copy->cues[0]->time, 12.5f);
    EXPECT_EQ(copy->cues[0]->type, "ad");
    // The episode is rebuilt as a separate object with its own copied fields, not shared with the
    // original.
    ASSERT_TRUE(copy->episode && copy->episode != media->episode);
    EXPECT_EQ(copy->episode->title, "Pilot");
    EXPECT_TRUE(copy->episode->hasCCFeed);
    ASSERT_TRUE(copy->episode->airDate);
    EXPECT_EQ(copy->episode->airDate->timeIntervalSince1970(), 1700000000);
    // The form carries no ad values.
    EXPECT_FALSE(copy->adId);

    // Malformed text still yields a media object, just with unset fields.
    auto broken = VPVideo::deserializeVPVideo("[1, 2");
    EXPECT_FALSE(broken->mediaId);

    // The factory's text method rebuilds the media and answers through the handlers; the form has
    // no ad id, so the request ends at the ad-id check.
    std::string returned = "unset";
    auto answer = request(
        [&](auto ok, auto fail) { return manager->playerForVideoString(nullptr, media->serializeVPVideo(), ok, fail); },
        &returned);
    // On this failure the call returns an empty string, while the failure handler still receives a
    // 36-character transaction id.
    EXPECT_EQ(returned, "");
    EXPECT_FALSE(answer->player);
    EXPECT_EQ(answer->message, "Player failed to initialize - ad Id supplied was either null or invalid string");
    EXPECT_EQ(answer->transaction.size(), 36u);
}

TEST_F(VPPlayerFactoryTest, PlayAtTimeStartsAnOnDemandPlayer) {
    auto media = video("NOADS-PT1");  // no pre-roll to hand over first
    media->accessLevel = 0;
    auto answer = request([&](auto ok, auto fail) { return manager->playerForMedia(nullptr, media, ok, fail); });
    ASSERT_TRUE(answer->player);
    PlaybackRecorder recorder;
    // With a null player the call returns with no effect; the next call starts playback, which
    // records a single VIDEO_START.
    manager->playerPlayAtTime(nullptr, cm::Time::makeWithSeconds(10, 1));  // nothing to start
    manager->playerPlayAtTime(answer->player, cm::Time::makeWithSeconds(10, 1));
    settle();
    EXPECT_EQ(answer->player->playerState(), VPPlayer::kPlaying);
    EXPECT_GT(answer->player->rate(), 0);
    EXPECT_EQ(recorder.count("VIDEO_START"), 1);
    answer->player->cleanUp();
}

TEST_F(VPPlayerFactoryTest, OverrideSeeksPassTheItemsRules) {
    auto media = video("SHORT-OV1");
    media->accessLevel = 0;
    auto answer = request([&](auto ok, auto fail) { return manager->playerForMedia(nullptr, media, ok, fail); });
    ASSERT_TRUE(answer->player);
    auto item = std::dynamic_pointer_cast<VPVideoPlayerItem>(answer->player->mediaPlayerItem);
    ASSERT_TRUE(item);
    // While seeking is not allowed the item refuses seeks; the override goes past that rule.
    struct Case {
        const char* name;
        bool override;
        bool tolerances;
        bool finished;
        double at;
    };
    const std::vector<Case> cases = {
        {"refused", false, false, false, 0},
        {"refused with tolerances", false, true, false, 0},
        {"override", true, false, true, 30},
        {"override with tolerances", true, true, true, 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first returns to zero with an override, so the starting position does not
        // depend on the previous case.
        item->seekToTimeWithOverrideCompletionHandler(cm::Time::makeWithSeconds(0, 1), true, nullptr);
        settle();
        // Seeking is disallowed only after that reset, so each case meets the rule from position
        // zero.
        item->seekingAllowable(false);
        std::vector<bool> finished;
        // Refused cases still aim at 30 seconds, so staying at 0 shows that no seek happened;
        // override cases aim at 30 or 42 and must land there.
        auto target = cm::Time::makeWithSeconds(c.finished ? c.at : 30, 1);
        auto done = [&](bool f) { finished.push_back(f); };
        if (c.tolerances)
            item->seekToTimeToleranceBeforeToleranceAfterWithOverrideCompletionHandler(
                target, cm::Time::zero(), cm::Time::zero(), c.override, done);
        else
            item->seekToTimeWithOverrideCompletionHandler(target, c.override, done);
        settle();
        // A refused seek still calls the handler once, with false.
        EXPECT_EQ(finished, std::vector<bool>{c.finished});
        EXPECT_NEAR(item->currentTime().seconds(), c.at, 0.01);
    }
    answer->player->cleanUp();
}

TEST_F(VPPlayerFactoryTest, AGeoAnswerWithoutStationsFailsTheChannelLookup) {
    serveGeo(server(), "", 0);
    Outcome<ns::Ref<VPChannels>> channels;
    VPAPIManager::sharedInstance()->channelAPIForNetwork("001", "40.7", "-74.0", "10001", channels.success(),
                                                         channels.failure());
    ASSERT_TRUE(ns::testing::runUntil([&] { return channels.done(); }));
    ASSERT_EQ(channels.failures, 1);
    EXPECT_EQ(channels.error->code, 5005);
    EXPECT_EQ(channels.message, "Geo has not returned any affiliates for this stream");
    // With no stations in the geo answer, the lookup fails with 5005 before the channel list is
    // ever requested.
    EXPECT_TRUE(server().requests("/vp2/ws/s/contents/2015/channels/*").empty());
}
