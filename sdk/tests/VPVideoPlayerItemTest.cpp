#include <gtest/gtest.h>

#include "net/URL.h"
#include "sdk/playback/VPVideo.h"
#include "sdk/playback/VPVideoPlayerItem.h"
#include "sdk/tests/PlaybackTestSupport.h"

// The on-demand item's break logic on an item that is not playing: pairing, the break before a
// time, stream and content times, stitched-break reports and announcements.
namespace {

// An AdSpan gives one ad's start and end and its asset path. An empty path leaves the asset with
// no path, which makes the ad unplayable in local ad mode.
struct AdSpan {
    float start = 0, end = 0;
    std::string path = "http://127.0.0.1:9/ad.mp4";
};

// Builds a break of type "mid" with one group per entry of groups. Each group is typed by its
// position, "g0", "g1" and so on, and gets the label only when one is given. Each span becomes an
// ad with its own asset.
ns::Ref<VPAdBreak> makeBreak(int index, float start, float end, const std::vector<std::vector<AdSpan>>& groups,
                             const std::string& label = "") {
    auto adBreak = ns::make<VPAdBreak>();
    adBreak->index = index;
    adBreak->type = "mid";
    adBreak->start = start;
    adBreak->end = end;
    for (const auto& spans : groups) {
        auto group = ns::make<VPAdGroup>();
        group->type = "g" + std::to_string(adBreak->adgroups.size());
        if (!label.empty()) group->label = label;
        for (const auto& span : spans) {
            auto ad = ns::make<VPAd>();
            ad->start = span.start;
            ad->end = span.end;
            ad->asset = ns::make<VPAsset>();
            if (!span.path.empty()) ad->asset->path = span.path;
            group->ads.push_back(ad);
        }
        adBreak->adgroups.push_back(group);
    }
    return adBreak;
}

using Groups = std::vector<std::vector<AdSpan>>;
// kOneAd is a group holding one default ad; kNoAds is a group with no creatives.
const std::vector<AdSpan> kOneAd = {AdSpan{}};
const std::vector<AdSpan> kNoAds = {};

class VPVideoPlayerItemTest : public PlaybackTest {
  protected:
    // Builds an episode-based video whose cues sit at cueTimes, in the given order, and which
    // carries the given breaks unchanged.
    ns::Ref<VPVideo> media(const std::vector<float>& cueTimes, std::vector<ns::Ref<VPAdBreak>> breaks) {
        auto episode = ns::make<VPEpisode>();
        episode->episodeID = "EP-I";
        episode->type = "lf";
        auto video = VPVideo::initWithEpisode(episode);
        for (float t : cueTimes) {
            auto cue = ns::make<VPCue>();
            cue->time = t;
            video->cues.push_back(cue);
        }
        video->adBreaks = std::move(breaks);
        return video;
    }
    // Mode 2 is the local ad mode the tests use for paired breaks; stitched uses mode 1.
    ns::Ref<VPVideoPlayerItem> item(const ns::Ref<VPVideo>& video, int admode) {
        auto asset = av::URLAsset::URLAssetWithURL(*ns::URL::URLWithString("http://127.0.0.1:9/ep.m3u8"));
        return VPVideoPlayerItem::playerItemWithAsset(asset, video, admode);
    }
    // A server-mode item holding the given stitched breaks.
    ns::Ref<VPVideoPlayerItem> stitched(std::vector<ns::Ref<VPAdBreak>> breaks) {
        // The breaks are installed straight onto the item, and their starts become the seek
        // boundaries. seekingAllowable(true) is set before any time is checked.
        auto it = item(media({}, {}), 1);
        for (const auto& b : breaks) it->currentSeekBoundaries.push_back(b->start);
        it->currentAdBreaks = std::move(breaks);
        it->seekingAllowable(true);
        return it;
    }
};

}  // namespace

TEST_F(VPVideoPlayerItemTest, LocalBreaksPairWithTheCuesOrAreDropped) {
    PlaybackRecorder recorder;
    // Three cues and three breaks pair in order, so break 2 takes start 1200 from the third cue,
    // and the seek boundaries are the cue times. The break counts 1, 2 and 2 form adFormat
    // "1-2-2".
    auto paired = media({0, 600, 1200}, {makeBreak(0, 0, 0, Groups{kOneAd}), makeBreak(1, 0, 0, Groups{kOneAd, kOneAd}),
                                         makeBreak(2, 0, 0, Groups{kOneAd, kOneAd})});
    auto it = item(paired, 2);
    ASSERT_TRUE(it);
    EXPECT_EQ(it->currentSeekBoundaries, (std::vector<double>{0, 600, 1200}));
    ASSERT_EQ(it->currentAdBreaks.size(), 3u);
    EXPECT_FLOAT_EQ(it->currentAdBreaks[2]->start, 1200);
    EXPECT_EQ(paired->adFormat, "1-2-2");
    EXPECT_EQ(recorder.count("AD_ERROR"), 0);

    // Two cues for three breaks do not pair. adFormat becomes "-1", every break is dropped, and
    // one AD_ERROR is reported with code 3001.
    auto unpaired = media({0, 600}, {makeBreak(0, 0, 0, Groups{kOneAd}), makeBreak(1, 0, 0, Groups{kOneAd}),
                                     makeBreak(2, 0, 0, Groups{kOneAd})});
    auto broken = item(unpaired, 2);
    ASSERT_TRUE(broken);
    EXPECT_EQ(unpaired->adFormat, "-1");
    EXPECT_TRUE(broken->currentAdBreaks.empty());
    ASSERT_EQ(recorder.count("AD_ERROR"), 1);
    ns::Value map;
    for (const auto& info : recorder.named(kPlayerTrackingNotifications))
        if (info["trackingEvent"].stringValue() == "AD_ERROR") map = info["map"];
    EXPECT_EQ(map["video_error_code"].stringValue(), "3001");
    EXPECT_EQ(map["error"].stringValue(), "cues and ad breaks do not match");
    // With no breaks left, checking time 0 announces nothing.
    broken->seekingAllowable(true);
    broken->checkAdBreak(0);
    EXPECT_TRUE(recorder.named(kAdEventNotifications).empty());
}

TEST_F(VPVideoPlayerItemTest, TheBreakBeforeATimeLooksOneSecondAhead) {
    // The third break's only ad has an empty path, so it cannot play in local mode.
    auto it = item(media({0, 600, 1200}, {makeBreak(0, 0, 0, Groups{kOneAd}), makeBreak(1, 0, 0, Groups{kOneAd}),
                                          makeBreak(2, 0, 0, Groups{{AdSpan{.path = ""}}})}),
                   2);
    ASSERT_TRUE(it);
    struct Case {
        double time;
        int breakIndex;  // -1: none
        std::optional<double> cue;
    };
    const std::vector<Case> cases = {
        {599.5, 1, 0},     // the search adds a second: the break at 600; the cue is still the one at 0
        {300, 0, 0},       //
        {700, 1, 600},     //
        {1300, -1, 1200},  // the break at 1200 has no playable creative in local ad mode
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        // The break search adds a second to the time, but getCurrentCue uses the time as given, so
        // 599.5 finds break 1 while the cue is still the one at 0.
        auto found = it->getAdBreakBefore(c.time);
        EXPECT_EQ(found ? found->index : -1, c.breakIndex);
        EXPECT_EQ(it->getCurrentCue(c.time), c.cue);
    }
}

TEST_F(VPVideoPlayerItemTest, StreamAndContentTimesSkipTheStitchedBreaks) {
    auto it =
        stitched({makeBreak(0, 10, 40, Groups{{AdSpan{10, 40}}}), makeBreak(1, 100, 130, Groups{{AdSpan{100, 130}}})});
    struct Case {
        double in;
        bool toContent;
        double out;
    };
    // To content: 50 minus the first 30-second break gives 20, and 140 minus both breaks gives 80.
    // 25 lies inside the first break and comes back unchanged. To stream: content 80 lies past
    // both breaks, since the second begins at content 70, so it becomes 80 + 60 = 140. Content 10,
    // the first break's start, and 5, before it, are not shifted.
    const std::vector<Case> cases = {{50, true, 20},   {140, true, 80}, {25, true, 25 - 0},
                                     {80, false, 140}, {10, false, 10}, {5, false, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.in) + (c.toContent ? " to content" : " to stream"));
        cm::Time in = cm::Time::makeWithSeconds(c.in, 1);
        cm::Time out = c.toContent ? it->convertToLocalStreamTime(in) : it->convertToServerStreamTime(in);
        EXPECT_DOUBLE_EQ(out.seconds(), c.out);
        // The output is in nanosecond timescale even though the input was built with timescale 1.
        EXPECT_EQ(out.timescale(), 1000000000);
    }
    auto cues = it->getServerAdCues();
    ASSERT_TRUE(cues);
    ASSERT_EQ(cues->size(), 2u);
    // The second cue is 70, the second break's start of 100 less the first break's 30 seconds, so
    // the cues are given in content time.
    EXPECT_DOUBLE_EQ((*cues)[1].doubleValue(), 70);
}

TEST_F(VPVideoPlayerItemTest, AStitchedBreakIsReportedGroupByGroupThenLeft) {
    PlaybackRecorder recorder;
    auto it = stitched({makeBreak(0, 10, 40, Groups{{AdSpan{10, 25}}, {AdSpan{25, 40}}})});
    // Played second by second: the check looks one second ahead, so the break starts at 9 s.
    std::vector<int> inside;
    // The check looks one second ahead, so t = 9 reaches the start at 10 and t = 39 reaches the
    // end at 40, which still counts as inside.
    for (int t = 5; t <= 41; ++t)
        if (it->isCurrentTimeInAdBreak(t)) inside.push_back(t);
    ASSERT_FALSE(inside.empty());
    EXPECT_EQ(inside.front(), 9);
    EXPECT_EQ(inside.back(), 39);
    auto reports = recorder.named(kServerAdEventNotifications);
    // The three reports are the entry into group 1 of 2, the entry into group 2 of 2, and a bare
    // inAd NO when the break ends.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0]["inAd"].stringValue(), "YES");
    EXPECT_DOUBLE_EQ(reports[0]["adBreakStart"].doubleValue(), 10);
    EXPECT_EQ(reports[0]["total"].intValue(), 2);
    EXPECT_EQ(reports[0]["current"].intValue(), 1);
    EXPECT_EQ(reports[0]["type"].stringValue(), "g0");
    EXPECT_EQ(reports[1]["current"].intValue(), 2);
    EXPECT_EQ(reports[1]["type"].stringValue(), "g1");
    EXPECT_EQ(reports[2], (ns::Dictionary{{"inAd", "NO"}}));
    // Playing through to the end completes the breaks once and marks the break watched.
    EXPECT_EQ(recorder.count("BREAKS_COMPLETE"), 1);
    EXPECT_TRUE(it->currentAdBreaks[0]->watched);
}

TEST_F(VPVideoPlayerItemTest, AJumpOutOfAStitchedBreakLeavesItUnwatched) {
    PlaybackRecorder recorder;
    auto it = stitched({makeBreak(0, 10, 40, Groups{{AdSpan{10, 40}}})});
    // Entering at 15 opens the break and sends the YES report.
    EXPECT_TRUE(it->isCurrentTimeInAdBreak(15));
    EXPECT_FALSE(it->isCurrentTimeInAdBreak(60));  // more than three seconds later: a seek
    auto reports = recorder.named(kServerAdEventNotifications);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1]["inAd"].stringValue(), "NO");
    // Leaving by a jump sends the NO report but neither completes the break nor marks it watched,
    // and seeking stays allowed.
    EXPECT_EQ(recorder.count("BREAKS_COMPLETE"), 0);
    EXPECT_FALSE(it->currentAdBreaks[0]->watched);
    EXPECT_TRUE(it->canSeek);
}

TEST_F(VPVideoPlayerItemTest, OnlyAnAnnouncedBreakOpensABreakForMeasurement) {
    PlaybackRecorder recorder;
    auto it = item(media({0}, {makeBreak(0, 0, 0, Groups{kOneAd})}), 2);
    ASSERT_TRUE(it);
    // A break whose group has no creatives is still announced, with an empty creative list.
    auto empty = makeBreak(3, 0, 0, Groups{kNoAds});
    // The announcement's num is the break's index, 3, not its position. The group's creatives are
    // an empty array, not a missing one.
    it->adEvent(empty);
    auto breaks = recorder.named(kAdEventNotifications);
    ASSERT_EQ(breaks.size(), 1u);
    EXPECT_EQ(breaks[0]["num"].intValue(), 3);
    EXPECT_EQ(breaks[0]["adGroups"][0]["creatives"].count(), 0u);
    EXPECT_TRUE(breaks[0]["adGroups"][0]["creatives"].isArray());
    EXPECT_EQ(recorder.count("BREAKS_START"), 1);

    // Started, watched or missing breaks are not announced, and open nothing for measurement.
    auto watched = makeBreak(4, 0, 0, Groups{kOneAd});
    watched->watched = true;
    // The empty break has now started, so its second call, the watched break and the null break
    // all pass without an announcement, a BREAKS_START or a VIDEO_SEGMENT_EXIT.
    for (const auto& adBreak : {empty, watched, ns::Ref<VPAdBreak>()}) it->adEvent(adBreak);
    EXPECT_EQ(recorder.named(kAdEventNotifications).size(), 1u);
    EXPECT_EQ(recorder.count("BREAKS_START"), 1);
    EXPECT_EQ(recorder.count("VIDEO_SEGMENT_EXIT"), 0);
}
