/*
 * Unit tests for plain model records, with no server: the rating text VPAssetInfo derives from its
 * movie, TV and flag numbers, its property dictionary and description, the starting values of
 * several records, and building a VPVideo from an episode.
 */
#include <gtest/gtest.h>

#include "sdk/model/VPAssetInfo.h"
#include "sdk/model/VPEntitlement.h"
#include "sdk/model/VPEpisode.h"
#include "sdk/model/VPModule.h"
#include "sdk/playback/VPVideo.h"

TEST(VPAssetInfo, RatingText) {
    struct Case {
        int movie, tv, flags;
        const char* text;
    };
    // Rows are movie, tv, flags and the expected text. When both ratings are set, the movie value
    // wins, as the first row shows. Both at zero give N/A, and values outside the table give an
    // empty string. The flags change the suffix: 4 adds one in the second row and 3 adds none in
    // the third.
    std::vector<Case> cases = {{3, 5, 0, "PG-13"}, {0, 2, 4, "TV-Y7-FV"}, {0, 2, 3, "TV-Y7"}, {0, 0, 0, "N/A"},
                               {0, 9, 0, ""},      {8, 0, 0, ""},         {0, 7, 0, "NR"},    {7, 0, 0, "NR"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        VPAssetInfo info;
        info.movieRating = c.movie;
        info.tvRating = c.tv;
        info.ratingFlags = c.flags;
        EXPECT_EQ(info.ratingFromInfo(), c.text);
    }
}

TEST(VPAssetInfo, Properties) {
    VPAssetInfo fresh;
    auto properties = fresh.assetProperties();
    // A fresh record still yields all four keys, with rating N/A because both ratings start at
    // zero.
    EXPECT_EQ(properties.count(), 4u);
    EXPECT_EQ(properties["item_title"].stringValue(), "");
    EXPECT_EQ(properties["item_duration"].stringValue(), "");
    EXPECT_EQ(properties["item_rating"].stringValue(), "N/A");
    EXPECT_EQ(properties["item_server_stream_rate"].stringValue(), "");

    VPAssetInfo playing;
    playing.title = "Orbit Nine";
    playing.duration = 12.5;
    playing.rates = ns::Array{ns::Value(800), ns::Value(1600), ns::Value(3200)};
    playing.curRay = 1;
    properties = playing.assetProperties();
    EXPECT_EQ(properties["item_title"].stringValue(), "Orbit Nine");
    // The duration is formatted with six decimals.
    EXPECT_EQ(properties["item_duration"].stringValue(), "12.500000");
    // curRay 1 picks the second rate, 1600, from the array.
    EXPECT_EQ(properties["item_server_stream_rate"].stringValue(), "1600");
    // An index past the list names no rate instead of reading beyond it.
    for (int index : {3, 17, -1}) {
        playing.curRay = index;
        EXPECT_EQ(playing.assetProperties()["item_server_stream_rate"].stringValue(), "");
    }
    playing.assetID = "A1";
    playing.sliceCount = 4;
    // The description is the asset ID, then the slice count in parentheses.
    EXPECT_EQ(playing.description(), "A1 - (4)");
}

TEST(VPRecords, StartingValues) {
    VPEpisode episode;
    EXPECT_TRUE(episode.episodeImages.empty());
    EXPECT_FALSE(episode.show || episode.social || episode.title);
    EXPECT_FALSE(episode.premium);
    EXPECT_EQ(episode.accessLevel, 0);
    episode.iTunesLink = "store";
    episode.accessLevel = 2;
    // Setting iTunesLink turns on hasItunes in the description text.
    EXPECT_NE(episode.description().find("hasItunes=1"), std::string::npos);
    EXPECT_NE(episode.description().find("accessLevel=2>"), std::string::npos);

    VPAdBreak adBreak;
    EXPECT_EQ(adBreak.index, 0);
    EXPECT_TRUE(adBreak.adgroups.empty() && adBreak.trackers.empty());
    VPEntitlement entitlement;
    EXPECT_FALSE(entitlement.hasError || entitlement.authorized);
    VPTilegroup group;
    EXPECT_FALSE(group.pagination);
    EXPECT_EQ(group.tileCount + group.tileTotal, 0);
    VPLink link;
    EXPECT_FALSE(link.external || link.value || link.url);
}

TEST(VPVideo, FromAnEpisode) {
    auto episode = ns::make<VPEpisode>();
    episode->episodeID = "E1";
    episode->type = "lf";
    episode->pellixPlayURL = "http://h/pellix/E1.json";
    episode->accessLevel = 1;
    episode->title = "T";
    auto video = VPVideo::initWithEpisode(episode);
    EXPECT_EQ(video->episode, episode);
    EXPECT_EQ(video->mediaId, "E1");
    EXPECT_EQ(video->mediaType, "lf");
    // The play URL's .json suffix becomes .m3u8 for contentUrl.
    EXPECT_EQ(video->contentUrl, "http://h/pellix/E1.m3u8");
    EXPECT_EQ(video->accessLevel, 1);
    EXPECT_EQ(video->mediaTitle, "T");
    // Brand and device stay unset when the video is built from an episode alone.
    EXPECT_FALSE(video->brand || video->device);
}
