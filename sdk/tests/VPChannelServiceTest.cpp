/*
 * Tests VPChannelService two ways: by fetching live channels from the test server, and by parsing
 * hand-written XML. channels() builds the service over the kChannels template, requests brand 001
 * and device 003 with an optional affiliate, and waits through finish(). parseChannels calls the
 * response parser directly with no affiliate.
 */
#include <gtest/gtest.h>

#include "sdk/services/VPChannelService.h"
#include "sdk/tests/ContentTestSupport.h"

namespace {

// Template whose placeholders the service fills with brand, device and affiliate; with no
// affiliate the last segment becomes -1.
const char* kChannels = "/vp2/ws/s/contents/2015/channels/%BRAND%/%DEVICE%/%AFFILIATE%";
using Channels = std::vector<ns::Ref<VPLiveChannel>>;

class VPChannelServiceTest : public ContentTest {
  protected:
    std::shared_ptr<Outcome<Channels>> channels(std::optional<std::string> affiliate) {
        auto outcome = std::make_shared<Outcome<Channels>>();
        service<VPChannelService>(kChannels)->channelsWithBrand("001", "003", affiliate, outcome->success(),
                                                                outcome->failure());
        // A failed wait is recorded, but the outcome is still returned so that callers check the
        // counts themselves.
        EXPECT_TRUE(finish(outcome));
        return outcome;
    }
};

Parsed parseChannels(const std::string& body) {
    return parseWith<VPChannelService>(
        body, [](VPChannelService& s, const auto& d) { return s.parseChannelResponse(d, std::nullopt); });
}

}  // namespace

TEST_F(VPChannelServiceTest, StationChannels) {
    auto all = channels(std::nullopt);
    EXPECT_EQ(onlyRequest("/vp2/ws/s/contents/2015/channels/*"), "/vp2/ws/s/contents/2015/channels/001/003/-1");
    ASSERT_EQ(all->value.size(), 3u);

    server().clearJournal();
    auto ny = channels(std::string("KQRL"));
    // The reply for this affiliate holds two channels.
    ASSERT_EQ(ny->value.size(), 2u);
    const auto& live = *ny->value[0];
    EXPECT_EQ(live.channelID, "LIVE-KQRL");
    EXPECT_EQ(live.affiliate, "KQRL");
    EXPECT_TRUE(live.premium);
    EXPECT_EQ(live.accessLevel, 1);
    EXPECT_EQ(live.workflowID, "WF-LIVE-KQRL");
    EXPECT_EQ(live.rating, "TV-PG");
    // The play URL comes back absolute on the test server.
    EXPECT_EQ(live.playURL, server().url("/pellix/live/LIVE-KQRL.json"));
    EXPECT_TRUE(live.expireDate && live.availDate);
    EXPECT_EQ(live.keywords, "live,local,KQRL");
    EXPECT_TRUE(live.longDescription && live.url);
    EXPECT_EQ(live.genericCVideo, "live-LIVE-KQRL");
    ASSERT_EQ(live.thumbnails.size(), 2u);
    EXPECT_EQ(live.thumbnails[1]->type, "logo");
    ASSERT_TRUE(live.social->share);
    EXPECT_TRUE(live.previews->enabled);
    ASSERT_EQ(live.previews->previews.size(), 1u);
    EXPECT_EQ(live.previews->previews[0]->refresh, "60");
    EXPECT_FALSE(ny->value[1]->premium);
}

TEST_F(VPChannelServiceTest, ChannelVariants) {
    // The lowercase pxsg asset is skipped, the first PXSG asset wins, and the other element adds
    // no record.
    auto parsed = parseChannels(
        "<channels><channel id=\"a\" accesslevel=\"2\"><assets><asset format=\"pxsg\">x</asset>"
        "<asset format=\"PXSG\">first</asset><asset format=\"PXSG\">second</asset></assets></channel>"
        "<other/><channel id=\"b\"/></channels>");
    auto list = parsed.list<VPLiveChannel>();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->playURL, "first");
    // accesslevel 2 alone doesn't make a channel premium.
    EXPECT_FALSE(list[0]->premium);
    EXPECT_EQ(list[0]->accessLevel, 2);
    EXPECT_FALSE(list[1]->keywords);
    EXPECT_FALSE(list[1]->playURL);
    // A bare channel still gets previews and social objects, with both switched off.
    ASSERT_TRUE(list[1]->previews && list[1]->social);
    EXPECT_FALSE(list[1]->previews->enabled);
    EXPECT_FALSE(list[1]->social->share);
}

TEST_F(VPChannelServiceTest, AnErrorStatusDoesNotNameTheURL) {
    devserver::Fault fault;
    fault.status = 500;
    server().addFault("/vp2/ws/s/contents/2015/channels/*", fault);
    auto outcome = channels(std::string("KQRL"));
    ASSERT_EQ(outcome->failures, 1);
    // The message is fixed text and names no URL, unlike the partner config status failure.
    EXPECT_EQ(outcome->error->code, 2003);
    EXPECT_EQ(outcome->message, "channel service request failed");
}
