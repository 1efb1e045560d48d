/*
 * Checks HLSPlaylist::parse against a master playlist, a media playlist in VOD and live forms, and
 * a table of inputs that must be refused with a reason.
 */
#include <gtest/gtest.h>

#include "media/HLSPlaylist.h"

using av::HLSPlaylist;

namespace {
// The base has a path and a query. Relative URIs replace its last path component and do not take
// its query, as the expected URLs below show.
const ns::URL kBase = *ns::URL::URLWithString("http://127.0.0.1:1/streams/vod/x/master.m3u8?duration=60");
}

TEST(HLSPlaylist, MasterGivesVariantsResolvedAgainstItsURL) {
    auto p = HLSPlaylist::parse(
        "#EXTM3U\n#EXT-X-VERSION:3\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=800000,CODECS=\"mp4a.40.2,avc1.4d401f\",RESOLUTION=640x360\n"
        "a/index.m3u8?duration=60\n"
        "#EXT-X-STREAM-INF:AVERAGE-BANDWIDTH=1500000,BANDWIDTH=1600000\r\n"
        "http://other.example/b.m3u8\r\n",
        kBase, nullptr);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->isMaster);
    // The second entry uses CRLF line ends, so both line-end forms must parse.
    ASSERT_EQ(p->variants.size(), 2u);
    EXPECT_EQ(p->variants[0].uri.absoluteString(), "http://127.0.0.1:1/streams/vod/x/a/index.m3u8?duration=60");
    EXPECT_EQ(p->variants[0].bandwidth, 800000);
    EXPECT_EQ(p->variants[0].codecs, "mp4a.40.2,avc1.4d401f");
    EXPECT_EQ(p->variants[0].resolution, "640x360");
    EXPECT_EQ(p->variants[1].averageBandwidth, 1500000);
    // An absolute variant URI is kept as written.
    EXPECT_EQ(p->variants[1].uri.absoluteString(), "http://other.example/b.m3u8");
}

TEST(HLSPlaylist, MediaPlaylistSegmentsSequencesAndEnd) {
    auto p = HLSPlaylist::parse(
        "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-MEDIA-SEQUENCE:41\n#EXT-X-PLAYLIST-TYPE:VOD\n"
        "#EXTINF:6.000,\nseg41.ts\n#EXT-X-DISCONTINUITY\n#EXTINF:4.5,title\nseg42.ts\n#EXT-X-ENDLIST\n",
        kBase, nullptr);
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->isMaster);
    EXPECT_FALSE(p->isLive());
    EXPECT_EQ(p->targetDuration, 6);
    // Segments are numbered from MEDIA-SEQUENCE, so the two segments are 41 and 42.
    EXPECT_EQ(p->mediaSequence, 41);
    ASSERT_EQ(p->segments.size(), 2u);
    EXPECT_EQ(p->segments[1].sequence, 42);
    EXPECT_DOUBLE_EQ(p->segments[1].duration, 4.5);
    // The DISCONTINUITY tag marks the segment that follows it.
    EXPECT_TRUE(p->segments[1].discontinuity);
    // The total is 6.000 + 4.5 = 10.5 seconds.
    EXPECT_DOUBLE_EQ(p->totalDuration(), 10.5);
    EXPECT_EQ(p->segments[0].uri.absoluteString(), "http://127.0.0.1:1/streams/vod/x/seg41.ts");

    // A playlist with neither EXT-X-ENDLIST nor a PLAYLIST-TYPE counts as live.
    auto live = HLSPlaylist::parse("#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6,\ns.ts\n", kBase, nullptr);
    ASSERT_TRUE(live);
    EXPECT_TRUE(live->isLive());
}

TEST(HLSPlaylist, RefusesWhatIsNotAPlaylist) {
    struct Case {
        const char* name;
        const char* text;
    };
    // Each case must return no playlist and fill the reason string, and SCOPED_TRACE names the
    // case that fails.
    for (const auto& c : std::vector<Case>{
             {"empty", ""},
             {"html", "<html><body>Service unavailable</body></html>"},
             {"no header", "#EXT-X-TARGETDURATION:6\n#EXTINF:6,\ns.ts\n"},
             {"bad duration", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:six,\ns.ts\n"},
             {"negative duration", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:-1,\ns.ts\n"},
             {"uri without extinf", "#EXTM3U\n#EXT-X-TARGETDURATION:6\ns.ts\n"},
             {"no target duration", "#EXTM3U\n#EXTINF:6,\ns.ts\n"},
             {"dangling extinf", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6,\n"},
             {"variant without bandwidth", "#EXTM3U\n#EXT-X-STREAM-INF:CODECS=\"x\"\na.m3u8\n"},
             {"bad uri", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6,\nhas space.ts\n"},
         }) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(HLSPlaylist::parse(c.text, kBase, &error));
        EXPECT_FALSE(error.empty());
    }
}
