/*
 * Fetches the development server's HLS routes directly and checks what they serve. The checks
 * cover master and media playlists, segment lengths, the TXXX asset tags inside transport-stream
 * segments, stitched ads, the sliding live window and broken streams. get runs a blocking request
 * on another thread and returns status, body and MIME type. playlist and tags build on it, parsing
 * the body as a playlist or demuxing it to read its ID3 tags.
 */
#include <gtest/gtest.h>

#include <future>

#include "MediaTestSupport.h"
#include "devserver/streams/HlsStreams.h"
#include "foundation/Clock.h"
#include "media/HLSPlaylist.h"
#include "media/ID3.h"
#include "media/TransportStream.h"

using namespace mediatest;
namespace streams = devserver::streams;

namespace {

// Result of one request. Status stays 0 and the strings stay empty when no response arrives.
struct Reply {
    int status = 0;
    std::string body;
    std::string contentType;
};

class StreamRoutes : public MediaTest {
  protected:
    Reply get(const std::string& path) {
        ns::URLRequest request(url(path));
        // The blocking request runs on a separate thread while this one waits for its result. The
        // request is captured by value.
        return std::async(std::launch::async,
                          [request] {
                              ns::URLResponse response;
                              ns::Error error;
                              auto body = ns::URLConnection::sendSynchronousRequest(request, &response, &error);
                              return Reply{response.statusCode(), body ? body->toString() : "",
                                           response.MIMEType().value_or("")};
                          })
            .get();
    }
    av::HLSPlaylist playlist(const std::string& path) {
        auto r = get(path);
        EXPECT_EQ(r.status, 200) << path;
        std::string error;
        auto p = av::HLSPlaylist::parse(r.body, url(path), &error);
        EXPECT_TRUE(p) << error;
        // A failed parse has already failed the test, and an empty playlist is returned so the
        // caller can go on.
        return p.value_or(av::HLSPlaylist{});
    }
    // The TXXX texts of a segment.
    std::vector<std::string> tags(const std::string& path) {
        auto r = get(path);
        EXPECT_EQ(r.status, 200) << path;
        EXPECT_EQ(r.contentType, "video/mp2t");
        std::vector<std::string> out;
        av::TSDemuxer d;
        // Each TXXX text found in the ID3 tags of the demuxed payloads is collected in stream
        // order.
        d.demux(reinterpret_cast<const std::uint8_t*>(r.body.data()), r.body.size(), [&](const auto& s) {
            for (const auto& f : av::readID3Tags(s.payload.data(), s.payload.size()))
                if (f.identifier == "TXXX") out.push_back(*f.text);
        });
        return out;
    }
};

}  // namespace

TEST_F(StreamRoutes, OnDemandMasterVariantsAndSegments) {
    auto master = playlist("/streams/vod/episode-1/master.m3u8?duration=20&seg=6");
    ASSERT_TRUE(master.isMaster);
    ASSERT_EQ(master.variants.size(), 3u);
    EXPECT_EQ(master.variants[0].bandwidth, 800000);
    EXPECT_NE(master.variants[0].uri.absoluteString().find("/a/index.m3u8?duration=20&seg=6"), std::string::npos);

    auto media = playlist("/streams/vod/episode-1/b/index.m3u8?duration=20&seg=6");
    EXPECT_TRUE(media.endList);
    EXPECT_EQ(media.playlistType, "VOD");
    ASSERT_EQ(media.segments.size(), 4u);  // 6 + 6 + 6 + 2
    EXPECT_DOUBLE_EQ(media.totalDuration(), 20);
    EXPECT_DOUBLE_EQ(media.segments[3].duration, 2);

    std::string id = streams::assetIdForName("episode-1");
    ASSERT_EQ(id.size(), 32u);
    // Tag texts are the asset id, the variant and an 8-digit segment index.
    EXPECT_EQ(tags("/streams/vod/episode-1/b/seg0.ts?duration=20&seg=6"), std::vector<std::string>{id + "_b_00000000"});
    EXPECT_EQ(tags("/streams/vod/episode-1/b/seg3.ts?duration=20&seg=6"), std::vector<std::string>{id + "_b_00000003"});
    // Index 4 is past the last segment (3), so it is not served.
    EXPECT_EQ(get("/streams/vod/episode-1/b/seg4.ts?duration=20&seg=6").status, 404);
    EXPECT_EQ(get("/streams/vod/episode-1/z/index.m3u8").status, 404);
}

TEST_F(StreamRoutes, StitchedAdsGetTheirOwnAssetIds) {
    // Content 0-12, an ad of 6 s at content time 12, then content resumes at slice 2.
    const std::string q = "?duration=24&seg=6&ads=12:6";
    auto media = playlist("/streams/vod/show/a/index.m3u8" + q);
    ASSERT_EQ(media.segments.size(), 5u);
    std::string content = streams::assetIdForName("show"), ad = streams::adAssetId("show", 0);
    EXPECT_EQ(tags("/streams/vod/show/a/seg1.ts" + q), std::vector<std::string>{content + "_a_00000001"});
    // The ad slot gets the ad's asset id and restarts at index 0. Content then resumes at its own
    // index 2.
    EXPECT_EQ(tags("/streams/vod/show/a/seg2.ts" + q), std::vector<std::string>{ad + "_a_00000000"});
    EXPECT_EQ(tags("/streams/vod/show/a/seg3.ts" + q), std::vector<std::string>{content + "_a_00000002"});

    // substr(1) drops the leading '?'.
    auto timeline = streams::vodTimeline("show", streams::vodOptionsFromQuery(q.substr(1)));
    ASSERT_EQ(timeline.size(), 3u);
    EXPECT_TRUE(timeline[1].isAd);
    // The resumed content sits at 18 on the timeline but 12 s into the content asset, because the
    // ad took 12–18.
    EXPECT_DOUBLE_EQ(timeline[2].start, 18);
    EXPECT_DOUBLE_EQ(timeline[2].assetOffset, 12);
}

TEST_F(StreamRoutes, LiveWindowSlidesWithTheClock) {
    const std::string q = "?seg=6&window=4&program=60";
    auto first = playlist("/streams/live/wxyz/a/index.m3u8" + q);
    EXPECT_FALSE(first.endList);
    ASSERT_EQ(first.segments.size(), 4u);
    std::int64_t newest = first.segments.back().sequence;
    // The newest listed segment is the last one fully made. For example, liveNow of 100 gives 100
    // / 6 = 16, minus 1, which is 15.
    EXPECT_EQ(newest, std::int64_t(streams::liveNow() / 6) - 1);

    // Twelve seconds is two 6 s segments, so the window slides by two.
    ns::testing::advance(12);
    auto later = playlist("/streams/live/wxyz/a/index.m3u8" + q);
    EXPECT_EQ(later.mediaSequence, first.mediaSequence + 2);
    EXPECT_EQ(later.segments.back().sequence, newest + 2);

    // A segment of the window is served; one still being made is not.
    EXPECT_EQ(tags("/streams/live/wxyz/a/seg" + std::to_string(newest) + ".ts" + q).size(), 1u);
    // newest + 3 is still one segment past the newest at the later time (newest + 2), so it is not
    // yet made.
    EXPECT_EQ(get("/streams/live/wxyz/a/seg" + std::to_string(newest + 3) + ".ts" + q).status, 404);
    auto text = tags("/streams/live/wxyz/a/seg" + std::to_string(newest) + ".ts" + q).at(0);
    // Programme index is the segment's start time divided by the 60 s programme length. For
    // example, segment 25 starts at 150 s, which is programme 2.
    std::int64_t program = std::int64_t(double(newest) * 6 / 60);
    EXPECT_EQ(text.substr(0, 32), streams::programAssetId("wxyz", program));
}

TEST_F(StreamRoutes, BrokenStreams) {
    auto empty = playlist("/streams/unplayable/master.m3u8");
    EXPECT_TRUE(empty.segments.empty());
    auto garbage = get("/streams/garbage/master.m3u8");
    EXPECT_EQ(garbage.status, 200);
    // The garbage body is served with status 200, but it fails to parse.
    EXPECT_FALSE(av::HLSPlaylist::parse(garbage.body, url("/x"), nullptr));
    EXPECT_EQ(get("/streams/nothing/here.m3u8").status, 404);
}

TEST_F(StreamRoutes, TheCataloguesHlsPathsServeTheSameStreams) {
    // The /hls paths map onto the same stream builders, so the asset id follows the name ep42.
    auto vod = playlist("/hls/ep42/a/index.m3u8?duration=12");
    EXPECT_TRUE(vod.endList);
    EXPECT_EQ(vod.segments.size(), 2u);
    EXPECT_EQ(tags("/hls/ep42/a/seg1.ts?duration=12"),
              std::vector<std::string>{streams::assetIdForName("ep42") + "_a_00000001"});
    auto live = playlist("/hls/live/wxyz/b/index.m3u8");
    EXPECT_FALSE(live.endList);
    EXPECT_EQ(live.segments.size(), 6u);
    EXPECT_TRUE(playlist("/hls/live/wxyz/master.m3u8").isMaster);
}
