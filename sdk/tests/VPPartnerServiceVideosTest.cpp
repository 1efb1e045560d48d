/*
 * Runs VPPartnerService against the test server from the ContentTest fixture. The helpers issue a
 * partner video or schedule request and wait for its single outcome; the tests then read the
 * request target the server recorded and the parsed VPEpisode list. They cover how optional dates
 * become either a -1 placeholder or a yyyyMMdd path segment, and the 2001 and 2004 errors for
 * missing arguments, HTTP failures and nil bodies. They also cover lenient parsing of partial
 * video elements and the syndication service filling brand and partner into its path template.
 */
#include <gtest/gtest.h>

#include "foundation/Calendar.h"
#include "foundation/TimeZone.h"
#include "sdk/services/VPPartnerService.h"
#include "sdk/services/VPSyndicationService.h"
#include "sdk/tests/ContentTestSupport.h"

namespace {

using Episodes = std::vector<ns::Ref<VPEpisode>>;
using Text = std::optional<std::string>;

class VPPartnerServiceVideosTest : public ContentTest {
  protected:
    // The default zone is set to UTC so that the dates built by day format to the same calendar
    // day in the request path on any machine.
    void SetUp() override {
        ContentTest::SetUp();
        ns::TimeZone::setDefaultTimeZone(ns::TimeZone::utc());
    }
    static ns::Date day(int y, int m, int d) {
        ns::DateComponents parts;
        parts.year = y;
        parts.month = m;
        parts.day = d;
        // Hour 12 keeps each date away from midnight, so a segment such as 20150307 does not slip
        // to a neighbouring day.
        parts.hour = 12;
        return *ns::Calendar::current().dateFromComponents(parts);
    }
    // The outcome is held by shared_ptr because its success and failure callbacks may still refer
    // to it after the call returns; the service path given is not what the request uses, as the
    // recorded targets show.
    std::shared_ptr<Outcome<Episodes>> videos(Text brand, Text partner, std::optional<ns::Date> from,
                                              std::optional<ns::Date> to, Text key) {
        auto outcome = std::make_shared<Outcome<Episodes>>();
        service<VPPartnerService>("/unused")->partnerVideosWithBrand(brand, partner, from, to, key, outcome->success(),
                                                                     outcome->failure());
        EXPECT_TRUE(finish(outcome));
        return outcome;
    }
    // Brand, partner and key are fixed and only the range and zone offset vary; the offset becomes
    // its own path segment, for example -5 in .../20251130/20251201/-5/.
    std::shared_ptr<Outcome<Episodes>> schedule(std::optional<ns::Date> from, std::optional<ns::Date> to, int tz) {
        auto outcome = std::make_shared<Outcome<Episodes>>();
        service<VPPartnerService>("/unused")->partnerScheduleWithBrand("001", "3", from, to, tz, "K",
                                                                       outcome->success(), outcome->failure());
        EXPECT_TRUE(finish(outcome));
        return outcome;
    }
};

}  // namespace

TEST_F(VPPartnerServiceVideosTest, VideoListWithAvailabilityDates) {
    auto all = videos("001", "3", std::nullopt, std::nullopt, "K");
    ASSERT_EQ(all->successes, 1);
    // With both dates absent, each date segment is written as -1.
    EXPECT_EQ(onlyRequest("/vp2/orvel/*"), "/vp2/orvel/v2/videos/001/3/-1/-1/?ak=K");
    ASSERT_EQ(all->value.size(), 192u);
    const auto& e = *all->value[0];
    EXPECT_EQ(e.episodeID, "E10010101");
    EXPECT_EQ(e.season, "1");
    EXPECT_EQ(e.number, "1");
    EXPECT_FLOAT_EQ(e.duration, 2641.f);
    EXPECT_TRUE(e.hasCCFeed);
    EXPECT_EQ(e.tvRating, "TV-14");
    EXPECT_TRUE(e.availDate && e.expireDate);
    EXPECT_EQ(e.showID, "SH1001");
    EXPECT_EQ(e.showTitle, "The Harbour");
    EXPECT_EQ(e.network, "Quorlo Television");
    EXPECT_TRUE(e.showThumbURL && e.thumbURL);
    // Clips carry neither season nor number.
    EXPECT_FALSE(all->value[18]->number);
    // A missing season reads as an empty string while a missing number stays absent, so the two
    // fields treat absence differently.
    EXPECT_EQ(all->value[18]->season, "");

    server().clearJournal();
    // 7 and 9 March 2015 are written as 20150307 and 20150309; the fixture has no videos in that
    // range, so the list is empty.
    auto march = videos("001", "3", day(2015, 3, 7), day(2015, 3, 9), "K");
    EXPECT_EQ(onlyRequest("/vp2/orvel/*"), "/vp2/orvel/v2/videos/001/3/20150307/20150309/?ak=K");
    EXPECT_TRUE(march->value.empty());
}

TEST_F(VPPartnerServiceVideosTest, ScheduleCarriesItsZone) {
    auto outcome = schedule(day(2025, 11, 30), day(2025, 12, 1), -5);
    ASSERT_EQ(outcome->successes, 1);
    EXPECT_EQ(onlyRequest("/vp2/orvel/*"), "/vp2/orvel/v2/schedule/001/3/20251130/20251201/-5/?ak=K");
    EXPECT_EQ(outcome->value.size(), 9u);  // one day of the grid
}

TEST_F(VPPartnerServiceVideosTest, ChecksAndFailures) {
    struct Case {
        Text brand, partner, key;
        const char* text;
    };
    // Empty and absent strings are refused alike, and the checks run brand, then partner, then
    // key: the second case also lacks a key but reports the partner.
    std::vector<Case> cases = {{"", "3", "K", "network id is required"},
                               {"001", std::nullopt, std::nullopt, "partner id is required"},
                               {"001", "3", "", "api key is required"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto outcome = videos(c.brand, c.partner, std::nullopt, std::nullopt, c.key);
        ASSERT_EQ(outcome->failures, 1);
        EXPECT_EQ(outcome->error->code, 2001);
        EXPECT_EQ(outcome->message, c.text);
    }
    // No request was recorded, so all three checks fail before anything is sent.
    EXPECT_TRUE(server().requests("/vp2/orvel/*").empty());

    devserver::Fault fault;
    fault.status = 500;
    server().addFault("/vp2/orvel/*", fault);
    auto failed = videos("001", "3", std::nullopt, std::nullopt, "K");
    EXPECT_EQ(failed->error->code, 2001);
    // On an HTTP failure the message is the request URL followed directly by the status code.
    EXPECT_EQ(failed->message, server().url("/vp2/orvel/v2/videos/001/3/-1/-1/?ak=K") + "500");
    auto failedSchedule = schedule(std::nullopt, std::nullopt, 0);
    // The schedule request reports its own code, 2004, while the video list uses 2001.
    EXPECT_EQ(failedSchedule->error->code, 2004);

    // A missing body is handed straight to the parser to reach the nil-data branch, which a server
    // request does not produce here.
    auto noBody = parseWith<VPPartnerService>(
        std::nullopt, [](VPPartnerService& s, const auto& d) { return s.parsePartnerVideoResponse(d); });
    EXPECT_EQ(noBody.error->code, 2001);
    EXPECT_EQ(noBody.message, "data returned in the response is nil");
}

TEST_F(VPPartnerServiceVideosTest, VideoElementVariants) {
    // Only video elements become episodes, so the stray x element is skipped and two entries
    // remain.
    auto parsed = parseWith<VPPartnerService>(
        "<videos><video id=\"a\"><num>3</num><show id=\"s\"><title>T</title></show></video><x/>"
        "<video id=\"b\"><captions/></video></videos>",
        [](VPPartnerService& s, const auto& d) { return s.parsePartnerVideoResponse(d); });
    auto list = parsed.list<VPEpisode>();
    ASSERT_EQ(list.size(), 2u);
    // A num element does not fill number, a show without a thumbnail leaves showThumbURL empty,
    // and a bare captions element does not set hasCCFeed.
    EXPECT_FALSE(list[0]->number);
    EXPECT_EQ(list[0]->showTitle, "");
    EXPECT_EQ(list[0]->showThumbURL, "");
    EXPECT_FALSE(list[1]->hasCCFeed);
    EXPECT_EQ(list[1]->showDesc, "");
    EXPECT_FALSE(list[1]->network);
}

TEST_F(VPPartnerServiceVideosTest, SyndicationFillsBrandAndPartner) {
    Outcome<Episodes> outcome;
    // %BRAND% and %PARTNER% in the template are replaced by the arguments; the absent brand
    // becomes -1 in the recorded target.
    auto syndication = service<VPSyndicationService>("/vp2/orvel/v3/videos/%BRAND%/%PARTNER%/-1/-1/?ak=syndication");
    syndication->syndicationVideosWithBrand(std::nullopt, "3", "x", "y", outcome.success(), outcome.failure());
    // This outcome lives on the stack, so the test must wait here before leaving the scope its
    // callbacks refer to.
    ASSERT_TRUE(ns::testing::runUntil([&] { return outcome.done(); }));
    EXPECT_EQ(onlyRequest("/vp2/orvel/*"), "/vp2/orvel/v3/videos/-1/3/-1/-1/?ak=syndication");
    EXPECT_EQ(outcome.value.size(), 192u);
}
