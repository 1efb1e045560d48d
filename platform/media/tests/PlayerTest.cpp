/*
 * Exercises the media player end to end against the loopback development server, with playback
 * driven by the virtual clock. Each test builds a PlayerItem from a stream URL, wraps it in a
 * Player, and then alternates clock advances with settle so that segment fetches finish and their
 * results reach the main loop. The PlayerTest helpers record item notifications and TXXX timed
 * metadata together with the play time, so tests can compare them against exact timeline
 * positions. The query parameters shape the served stream, and the server can be told to delay or
 * fail particular paths. The tests cover status, time observers, seeks, buffer flags, key-value
 * reports, item replacement, failures and live playback.
 */
#include <gtest/gtest.h>

#include "MediaTestSupport.h"
#include "devserver/streams/HlsStreams.h"
#include "media/Player.h"
#include "media/PlayerItem.h"

using namespace mediatest;
namespace streams = devserver::streams;
using av::Player;
using av::PlayerItem;
using av::PlayerItemStatus;

namespace {

// Uses a timescale of 600, so the fractional targets used here are held exactly. For example,
// 13.25 s is 7950 units and 2.5 s is 1500.
cm::Time seconds(double s) { return cm::Time::makeWithSeconds(s, 600); }

class PlayerTest : public MediaTest {
  protected:
    // A player with an item for `path`, its playlists read and its first segments fetched.
    void open(const std::string& path) {
        item = PlayerItem::playerItemWithURL(url(path));
        player = Player::playerWithPlayerItem(item);
        // Status turns ReadyToPlay only after the playlist and first-segment transfers complete
        // and reach the main loop, so the assertion must come after settle. Being an ASSERT inside
        // a void helper, a failure returns only from open, and the calling test goes on running.
        settle(item);
        ASSERT_EQ(item->status(), PlayerItemStatus::ReadyToPlay);
    }
    // Records every notification of `name` whose object is the item, with the play time.
    void recordNotifications(const std::string& name) {
        // Observes by name only. The object test below does the filtering.
        ns::NotificationCenter::defaultCenter().addObserverForName(name, [this, name](const ns::Notification& n) {
            // Compares against the item member at delivery time, not at registration. After a test
            // reassigns item, only the new item's notifications are kept.
            if (n.object.object() == ns::Ref<ns::Object>(item))
                notifications.push_back({name, item->currentTime().seconds()});
        });
    }
    // The TXXX texts the player reported through "currentItem.timedMetadata", with the play time.
    void recordMetadata() {
        // On every change the current item's whole timedMetadata list is rescanned, and each TXXX
        // entry present is appended. The time is the player's time when the observer runs, not the
        // tag's own time.
        player->addObserver("currentItem.timedMetadata", 0, [this](const std::string&, const ns::Dictionary&) {
            for (const auto& m : player->currentItem()->timedMetadata())
                if (m->key() == "TXXX") metadata.push_back({*m->stringValue(), player->currentTime().seconds()});
        });
    }

    ns::Ref<PlayerItem> item;
    ns::Ref<Player> player;
    // Pairs of notification name and the item's play time in seconds.
    std::vector<std::pair<std::string, double>> notifications;
    // Pairs of TXXX text and the player's time in seconds when it was reported.
    std::vector<std::pair<std::string, double>> metadata;
};

}  // namespace

TEST_F(PlayerTest, OnDemandPlaysOnTheClockAndEndsAtItsDuration) {
    std::vector<std::string> statusChanges;
    // Built without open so that the status observer is attached before the player starts loading
    // the item.
    item = PlayerItem::playerItemWithURL(url("/streams/vod/ep/master.m3u8?duration=30&seg=6"));
    // The Initial option fires the observer at once with the current Unknown value. That is why
    // the expected sequence starts with "0" before the later "1" (ReadyToPlay).
    item->addObserver(
        "status", av::kKeyValueObservingOptionNew | av::kKeyValueObservingOptionInitial,
        [&](const std::string&, const ns::Dictionary& c) { statusChanges.push_back(c["new"].describe()); });
    player = Player::playerWithPlayerItem(item);
    EXPECT_EQ(item->status(), PlayerItemStatus::Unknown);  // reported later, never from inside the call
    settle(item);
    ASSERT_EQ(item->status(), PlayerItemStatus::ReadyToPlay);
    EXPECT_EQ(statusChanges, (std::vector<std::string>{"0", "1"}));
    EXPECT_DOUBLE_EQ(item->duration().seconds(), 30);
    EXPECT_FALSE(item->isPlaybackBufferEmpty());
    // Without a forward-buffer limit the whole 30 s is fetched while settling, hence a single
    // loaded range ending at 30.
    EXPECT_TRUE(item->isPlaybackBufferFull());
    EXPECT_TRUE(item->isPlaybackLikelyToKeepUp());
    ASSERT_EQ(item->loadedTimeRanges().size(), 1u);
    EXPECT_DOUBLE_EQ(item->loadedTimeRanges()[0].end().seconds(), 30);
    EXPECT_DOUBLE_EQ(item->seekableTimeRanges().at(0).end().seconds(), 30);

    recordNotifications(av::kPlayerItemDidPlayToEndTimeNotification);
    ns::testing::advance(5);
    EXPECT_DOUBLE_EQ(player->currentTime().seconds(), 0);  // nothing moves before play

    player->play();
    EXPECT_EQ(player->rate(), 1.0f);
    // Moves 12.5 s of clock in 25 half-second steps, settling the network after each step.
    play(item, 12.5, 0.5);
    EXPECT_NEAR(player->currentTime().seconds(), 12.5, 1e-6);
    player->pause();
    // Ten seconds pass on the clock while paused, and the play time must not move.
    play(item, 10);
    EXPECT_NEAR(player->currentTime().seconds(), 12.5, 1e-6);
    player->play();
    // Only 17.5 s of content remain, so playback stops at the 30 s duration and drops the rate to
    // 0. The end notification fires once, stamped 30, even though the clock runs on.
    play(item, 30);
    EXPECT_DOUBLE_EQ(player->currentTime().seconds(), 30);
    EXPECT_EQ(player->rate(), 0.0f);  // paused at the end
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_DOUBLE_EQ(notifications[0].second, 30);

    // The pause and resume stay inside one log event. durationWatched counts only played time
    // (12.5 + 17.5 = 30), not the 10 paused seconds. 800000 is the bandwidth the master lists for
    // its first variant, "a".
    auto log = item->accessLog();
    ASSERT_TRUE(log);
    ASSERT_EQ(log->events.size(), 1u);
    EXPECT_EQ(log->events[0]->indicatedBitrate, 800000);
    EXPECT_EQ(log->events[0]->observedBitrate, 800000);
    EXPECT_GT(log->events[0]->numberOfBytesTransferred, 0);
    EXPECT_NEAR(log->events[0]->durationWatched, 30, 1e-6);
    EXPECT_NE(log->events[0]->URI.find("/a/index.m3u8"), std::string::npos);
}

TEST_F(PlayerTest, TimedMetadataArrivesAtItsPresentationTimes) {
    // With ads=12:6 a 6 s ad follows 12 s of content, so the 24 s of content becomes a 30 s
    // timeline of five 6 s segments.
    const std::string q = "?duration=24&seg=6&ads=12:6";
    open("/streams/vod/show/master.m3u8" + q);
    recordMetadata();
    player->play();
    // Plays past the 30 s end, so every segment's tag has been reported.
    play(item, 40);
    std::string content = streams::assetIdForName("show"), ad = streams::adAssetId("show", 0);
    // Each segment carries its asset id, variant and index within that asset. The ad restarts at
    // index 0, and the content resumes at index 2 at time 18.
    std::vector<std::pair<std::string, double>> expected = {{content + "_a_00000000", 0},
                                                            {content + "_a_00000001", 6},
                                                            {ad + "_a_00000000", 12},
                                                            {content + "_a_00000002", 18},
                                                            {content + "_a_00000003", 24}};
    EXPECT_EQ(metadata, expected);

    // Each tag is a TXXX ("info" = its description) and a PRIV ("info" = its owner, data value).
    auto items = item->timedMetadata();
    // After the end, the item holds only the last segment's tags: one TXXX and one PRIV, placed at
    // 24 for 6 s.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->extraAttributes()["info"].stringValue(), "sid");
    EXPECT_DOUBLE_EQ(items[0]->time().seconds(), 24);
    EXPECT_DOUBLE_EQ(items[0]->duration().seconds(), 6);
    EXPECT_EQ(items[1]->key(), "PRIV");
    EXPECT_EQ(items[1]->dataValue()->toString(), content + "_a_00000003");
}

TEST_F(PlayerTest, PeriodicAndBoundaryObserversRunOnTheMainQueueInStepWithTheTimeline) {
    open("/streams/vod/ep/master.m3u8?duration=30");
    std::vector<double> ticks, crossings;
    // A null queue means the main queue, which the callback asserts.
    auto periodic = player->addPeriodicTimeObserverForInterval(seconds(1), nullptr, [&](cm::Time t) {
        EXPECT_TRUE(ns::RunLoop::onMainThread());
        ticks.push_back(t.seconds());
    });
    // The boundary callback stamps the player's time, so an exact 2.5 and 4 show that it fires at
    // the boundary itself.
    auto boundary = player->addBoundaryTimeObserverForTimes(
        {seconds(2.5), seconds(4)}, nullptr, [&] { crossings.push_back(player->currentTime().seconds()); });
    player->play();
    play(item, 5);
    player->pause();
    EXPECT_EQ(ticks, (std::vector<double>{0, 1, 2, 3, 4, 5, 5}));  // start, every second, the pause
    EXPECT_EQ(crossings, (std::vector<double>{2.5, 4}));

    player->removeTimeObserver(periodic);
    player->removeTimeObserver(periodic);  // again: harmless
    // Neither a null observer nor one never registered is an error, and neither removes anything.
    // The one observer left is the boundary observer.
    player->removeTimeObserver(nullptr);
    player->removeTimeObserver(ns::make<av::TimeObserver>());
    EXPECT_EQ(player->timeObserverCount(), 1u);
    player->seekToTime(seconds(1));  // a seek crosses no boundary
    settle(item);
    player->play();
    // Playing from 1 to 5 adds no periodic ticks, because that observer is gone. It crosses 2.5
    // and 4 again, so the boundaries fire a second time.
    play(item, 4);
    EXPECT_EQ(ticks.size(), 7u);
    EXPECT_EQ(crossings, (std::vector<double>{2.5, 4, 2.5, 4}));
}

TEST_F(PlayerTest, SeeksLandCompleteAndJump) {
    open("/streams/vod/ep/master.m3u8?duration=60&seg=6");
    recordNotifications(av::kPlayerItemTimeJumpedNotification);
    // tolerance holds (before, after) in seconds, or nothing for an exact seek. lands is the
    // expected resulting time.
    struct Case {
        const char* name;
        double target;
        std::optional<std::pair<double, double>> tolerance;
        double lands;
    };
    // Segments start every 6 s. With a tolerance the seek lands on a segment start inside [target
    // - before, target + after], choosing the nearest if there are several (17.5 within ±10 picks
    // 18 over 12 and 24), and lands exactly on the target if there is none (15 ± 1 holds no
    // multiple of 6). Targets outside the item are clamped to 0 and 60.
    for (const auto& c : std::vector<Case>{
             {"exact", 13.25, std::nullopt, 13.25},
             {"within the tolerance before", 13.25, std::make_pair(2.0, 0.0), 12},
             {"within the tolerance after", 17.5, std::make_pair(0.0, 1.0), 18},
             {"nearest segment start", 17.5, std::make_pair(10.0, 10.0), 18},
             {"outside the tolerances", 15, std::make_pair(1.0, 1.0), 15},
             {"before the start", -5, std::nullopt, 0},
             {"past the end", 1000, std::nullopt, 60},
         }) {
        SCOPED_TRACE(c.name);
        notifications.clear();
        std::vector<bool> finished;
        auto done = [&](bool f) { finished.push_back(f); };
        if (c.tolerance)
            player->seekToTimeToleranceBeforeToleranceAfterCompletionHandler(
                seconds(c.target), seconds(c.tolerance->first), seconds(c.tolerance->second), done);
        else
            player->seekToTimeCompletionHandler(seconds(c.target), done);
        // The play time moves synchronously, while the completion waits for the main loop.
        EXPECT_NEAR(player->currentTime().seconds(), c.lands, 1e-6);  // at once
        EXPECT_TRUE(finished.empty());                                // the completion comes later
        settle(item);
        EXPECT_EQ(finished, std::vector<bool>{true});
        // Each seek posts exactly one time-jumped notification, stamped with the landing time.
        ASSERT_EQ(notifications.size(), 1u);
        EXPECT_NEAR(notifications[0].second, c.lands, 1e-6);
    }
}

TEST_F(PlayerTest, AnInterruptedSeekCompletesUnfinished) {
    open("/streams/vod/ep/master.m3u8?duration=120");
    std::vector<std::string> outcomes;
    // Each new seek, on the player or the item, interrupts the one before it. cancelPendingSeeks
    // then ends the last one, so all three complete with false.
    player->seekToTimeCompletionHandler(seconds(90),
                                        [&](bool f) { outcomes.push_back(f ? "first done" : "first interrupted"); });
    EXPECT_TRUE(item->isPlaybackBufferEmpty());  // 90 s is not fetched yet
    player->seekToTimeCompletionHandler(seconds(10),
                                        [&](bool f) { outcomes.push_back(f ? "second done" : "second interrupted"); });
    item->seekToTimeCompletionHandler(seconds(20),
                                      [&](bool f) { outcomes.push_back(f ? "third done" : "third interrupted"); });
    item->cancelPendingSeeks();
    settle(item);
    EXPECT_EQ(outcomes, (std::vector<std::string>{"first interrupted", "second interrupted", "third interrupted"}));

    player->seekToTimeCompletionHandler(seconds(100),
                                        [&](bool f) { outcomes.push_back(f ? "fourth done" : "fourth interrupted"); });
    // Removing the item interrupts its pending seek.
    player->replaceCurrentItemWithPlayerItem(nullptr);
    settle(item);
    EXPECT_EQ(outcomes.back(), "fourth interrupted");
    // Without an item nothing seeks, and a completion still hears about it.
    player->seekToTimeCompletionHandler(seconds(5),
                                        [&](bool f) { outcomes.push_back(f ? "fifth done" : "fifth refused"); });
    // With no item there is nothing to settle on, so the loop is simply run until idle for the
    // deferred "refused" completion.
    ns::testing::runUntilIdle();
    EXPECT_EQ(outcomes.back(), "fifth refused");
}

TEST_F(PlayerTest, BufferFlagsFollowTheSegmentUnderThePlayHead) {
    item = PlayerItem::playerItemWithURL(url("/streams/vod/ep/master.m3u8?duration=60&seg=6"));
    item->setPreferredForwardBufferDuration(6);  // one segment ahead
    // Delays variant a's second segment by 0.4 s of real time, while the virtual clock is driven
    // separately.
    devserver::Fault slow;
    slow.delay = 0.4;
    server.addFault("/streams/vod/ep/a/seg1.ts", slow);
    player = Player::playerWithPlayerItem(item);
    settle(item);
    EXPECT_TRUE(item->isPlaybackBufferFull());
    std::vector<std::string> changes;
    // Only changes are recorded (no Initial option), starting from the full, ready state.
    for (const char* key : {"playbackBufferEmpty", "playbackLikelyToKeepUp", "playbackBufferFull"})
        item->addObserver(key, av::kKeyValueObservingOptionNew, [&](const std::string& k, const ns::Dictionary& c) {
            changes.push_back(k + "=" + (c["new"].boolValue() ? "true" : "false"));
        });

    player->play();
    ns::testing::advance(1);  // now segment 1 is wanted; it is slow to come
    // These advances do not settle, so the delayed segment has not arrived. Playback stalls at 6
    // s, the end of the first segment, although 7 s of clock have passed.
    ns::testing::advance(6);
    EXPECT_NEAR(player->currentTime().seconds(), 6, 1e-6);  // stalled at the end of what arrived
    EXPECT_TRUE(item->isPlaybackBufferEmpty());
    EXPECT_FALSE(item->isPlaybackLikelyToKeepUp());
    settle(item);
    EXPECT_FALSE(item->isPlaybackBufferEmpty());
    play(item, 2);
    // Two more seconds of clock play from 6 to 8, so the stalled second is not counted as played.
    EXPECT_NEAR(player->currentTime().seconds(), 8, 1e-6);  // playing again from where it stopped
    ASSERT_GE(changes.size(), 3u);
    // The emptied buffer is reported after "not likely to keep up", the refilled one first.
    auto emptied = std::find(changes.begin(), changes.end(), "playbackBufferEmpty=true");
    ASSERT_NE(emptied, changes.end());
    EXPECT_NE(std::find(changes.begin(), emptied, "playbackLikelyToKeepUp=false"), emptied);
    auto refilled = std::find(emptied, changes.end(), "playbackBufferEmpty=false");
    ASSERT_NE(refilled, changes.end());
    EXPECT_NE(std::find(refilled, changes.end(), "playbackLikelyToKeepUp=true"), changes.end());
    // The stall is counted once in the access log.
    EXPECT_EQ(item->accessLog()->events[0]->numberOfStalls, 1);
}

TEST_F(PlayerTest, PlayerKeysAreReported) {
    open("/streams/vod/ep/master.m3u8?duration=30");
    std::vector<std::string> seen;
    std::vector<av::KeyValueObserving::Token> tokens;
    // Option New is asked for. The "without new" suffix would show any report that lacked the new
    // value.
    for (const char* key : {"rate", "error", "status", "currentItem", "currentItem.timedMetadata"})
        tokens.push_back(player->addObserver(key, av::kKeyValueObservingOptionNew,
                                             [&](const std::string& k, const ns::Dictionary& c) {
                                                 seen.push_back(k + (c.contains("new") ? "" : " without new"));
                                             }));
    // A key the player does not support yields token 0, and no observation is added.
    EXPECT_EQ(player->addObserver("volume", 0, [](const std::string&, const ns::Dictionary&) {}), 0u);
    player->play();
    play(item, 1);
    player->pause();
    auto second = PlayerItem::playerItemWithURL(url("/streams/vod/other/master.m3u8?duration=30"));
    player->replaceCurrentItemWithPlayerItem(second);
    player->failWithErrorForTesting(ns::Error(av::kAVFoundationErrorDomain, av::averror::MediaServicesWereReset));
    // play and pause each report rate, the playing second reports metadata, the replacement
    // reports the item and then its metadata, and the forced failure reports error before status.
    EXPECT_EQ(seen, (std::vector<std::string>{"rate", "currentItem.timedMetadata", "rate", "currentItem",
                                              "currentItem.timedMetadata", "error", "status"}));
    EXPECT_EQ(player->status(), av::PlayerStatus::Failed);
    EXPECT_EQ(player->error()->code, av::averror::MediaServicesWereReset);
    for (auto t : tokens) {
        player->removeObserver(t);
        player->removeObserver(t);  // removal twice is harmless
    }
    EXPECT_EQ(player->observationCount(), 0u);
    // Lets the replacement item finish loading before the test ends.
    settle(second);
}

TEST_F(PlayerTest, ReplacingTheItemMovesPlaybackToTheNewOne) {
    open("/streams/vod/ep/master.m3u8?duration=30");
    player->play();
    play(item, 3);
    player->replaceCurrentItemWithPlayerItem(nullptr);
    EXPECT_FALSE(player->currentItem());
    // With no current item the player reports zero time.
    EXPECT_DOUBLE_EQ(player->currentTime().seconds(), 0);
    play(item, 3);  // the removed item stands still
    EXPECT_NEAR(item->currentTime().seconds(), 3, 1e-6);

    auto next = PlayerItem::playerItemWithURL(url("/streams/vod/next/master.m3u8?duration=30"));
    // The player's rate was 1 when the item was removed, and the new item starts playing at that
    // rate.
    player->replaceCurrentItemWithPlayerItem(next);
    settle(next);
    play(next, 2);
    EXPECT_NEAR(player->currentTime().seconds(), 2, 1e-6);  // the rate carried over
    EXPECT_EQ(player->currentItem(), next);
}

TEST_F(PlayerTest, UnplayableStreamsFailTheItem) {
    // Only seg1 of the broken stream fails, so that case needs playback to reach the failure.
    server.addFault("/streams/vod/broken/a/seg1.ts", devserver::Fault{.status = 404});
    struct Case {
        const char* path;
        const char* reason;
        bool play;
    };
    // reason is a substring expected in the failure reason. play marks the case whose failure
    // appears only during playback.
    for (const auto& c : std::vector<Case>{{"/streams/unplayable/master.m3u8", "no media segment", false},
                                           {"/streams/garbage/master.m3u8", "EXTM3U", false},
                                           {"/streams/missing/master.m3u8", "404", false},
                                           {"/streams/vod/broken/master.m3u8?duration=30", "404", true}}) {
        SCOPED_TRACE(c.path);
        item = PlayerItem::playerItemWithURL(url(c.path));
        std::vector<int> statuses;
        item->addObserver("status", av::kKeyValueObservingOptionNew, [&](const std::string&, const ns::Dictionary& ch) {
            statuses.push_back(ch["new"].intValue());
        });
        player = Player::playerWithPlayerItem(item);
        settle(item);
        if (c.play) {
            player->play();
            play(item, 8);
        }
        EXPECT_EQ(item->status(), PlayerItemStatus::Failed);
        EXPECT_EQ(statuses.back(), int(PlayerItemStatus::Failed));
        ASSERT_TRUE(item->error());
        // value_or keeps a missing reason from throwing, and the find then simply fails.
        EXPECT_NE(item->error()->localizedFailureReason().value_or("").find(c.reason), std::string::npos)
            << item->error()->localizedFailureReason().value_or("");
        std::optional<bool> finished;
        // A seek on a failed item still completes, with false.
        item->seekToTimeCompletionHandler(seconds(1), [&](bool f) { finished = f; });
        ns::testing::runUntilIdle();
        EXPECT_EQ(finished, false);
    }
}

TEST_F(PlayerTest, LivePlaysAtTheEdgeAndFollowsThePlaylist) {
    const std::string q = "?seg=6&window=6&program=30";
    // Live stream with 6 s segments, a 6-segment window and a new programme every 30 s.
    open("/streams/live/ch9/master.m3u8" + q);
    EXPECT_TRUE(item->duration().isIndefinite());
    auto seekable = item->seekableTimeRanges().at(0);
    EXPECT_DOUBLE_EQ(seekable.start.seconds(), 0);
    EXPECT_DOUBLE_EQ(seekable.end().seconds(), 18);  // three target durations behind the newest segment
    EXPECT_DOUBLE_EQ(player->currentTime().seconds(), 18);
    recordMetadata();
    // Counts media playlist fetches so that the check after playback sees the playlist being
    // reloaded.
    int reloadsBefore = server.servedCount("/streams/live/ch9/a/index.m3u8");
    player->play();
    play(item, 60);
    // Starting at 18, 60 s of play ends at 78, so the player stays at the edge as it advances.
    EXPECT_NEAR(player->currentTime().seconds(), 78, 1e-6);
    EXPECT_FALSE(item->isPlaybackBufferEmpty());
    EXPECT_GE(server.servedCount("/streams/live/ch9/a/index.m3u8") - reloadsBefore, 9);
    EXPECT_GT(item->seekableTimeRanges().at(0).end().seconds(), 70);
    // One tag per segment, and the asset changes with every 30-second programme.
    ASSERT_EQ(metadata.size(), 11u);
    std::set<std::string> programmes;
    // The first 32 characters of each text are the asset id. Over 60 s of 30 s programmes that
    // makes two or three distinct ids.
    for (const auto& [text, at] : metadata) programmes.insert(text.substr(0, 32));
    EXPECT_GE(programmes.size(), 2u);
    EXPECT_LE(programmes.size(), 3u);
}
