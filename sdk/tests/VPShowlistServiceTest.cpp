/*
 * Tests the show-list and season services against the test server and through their parsers alone.
 * Two fixture helpers each send one request with brand "001" and device "003" and an optional show
 * id, then wait for the outcome. The tests check how an absent id is written into each URL, the
 * fields parsed from the fixture server's bodies, how VPShow builds its cached sort title and
 * orders shows by it, how per-access-level episode counts are read, and the distinct error codes
 * returned on an HTTP error status.
 */
#include <gtest/gtest.h>

#include "sdk/services/VPSeasonService.h"
#include "sdk/services/VPShowlistService.h"
#include "sdk/tests/ContentTestSupport.h"

namespace {

// Both templates end in %SHOW%, but an absent show id fills them differently: the showlist URL
// gets an empty last segment, while the seasons URL gets -1.
const char* kShowlist = "/vp2/ws/s/contents/2012/showlist/%BRAND%/%DEVICE%/%SHOW%";
const char* kSeasons = "/vp2/ws/s/contents/2012/seasons/%BRAND%/%DEVICE%/%SHOW%";

class VPShowlistServiceTest : public ContentTest {
  protected:
    // Same pattern as the other content fixtures: the outcome is shared and returned even when
    // finish fails, so a test's ASSERT on successes or failures decides whether it goes on.
    std::shared_ptr<Outcome<ns::Ref<VPShows>>> shows(std::optional<std::string> show) {
        auto outcome = std::make_shared<Outcome<ns::Ref<VPShows>>>();
        service<VPShowlistService>(kShowlist)->showsWithBrand("001", "003", show, outcome->success(),
                                                              outcome->failure());
        EXPECT_TRUE(finish(outcome));
        return outcome;
    }
    std::shared_ptr<Outcome<ns::Ref<VPSeasons>>> seasons(std::optional<std::string> show) {
        auto outcome = std::make_shared<Outcome<ns::Ref<VPSeasons>>>();
        service<VPSeasonService>(kSeasons)->seasonsWithBrand("001", "003", show, outcome->success(),
                                                             outcome->failure());
        EXPECT_TRUE(finish(outcome));
        return outcome;
    }
};

// Runs parseShowListResponse directly on a body, with no request made.
Parsed parseShows(const std::string& body) {
    return parseWith<VPShowlistService>(body,
                                        [](VPShowlistService& s, const auto& d) { return s.parseShowListResponse(d); });
}

}  // namespace

TEST_F(VPShowlistServiceTest, AllShowsAndOneShow) {
    auto all = shows(std::nullopt);
    ASSERT_EQ(all->successes, 1);
    // Without a show id the segment is empty.
    EXPECT_EQ(onlyRequest("/vp2/ws/s/contents/2012/showlist/*"), "/vp2/ws/s/contents/2012/showlist/001/003/");
    // The fixture server's full list holds twelve shows, and the first one is checked field by
    // field.
    ASSERT_EQ(all->value->shows.size(), 12u);
    const auto& harbour = *all->value->shows[0];
    EXPECT_EQ(harbour.showID, "SH1001");
    EXPECT_EQ(harbour.showType, "series");
    EXPECT_EQ(harbour.theme, "dark");
    EXPECT_EQ(harbour.brand, "001");
    EXPECT_EQ(harbour.showURL, server().url("/shows/SH1001"));
    EXPECT_EQ(harbour.aboutTheShowSummary, "Port city drama.");
    EXPECT_EQ(harbour.dailyShow, "false");
    EXPECT_EQ(harbour.tuneIn, "Mondays 9|8c");
    ASSERT_EQ(harbour.showImages.size(), 3u);
    EXPECT_EQ(harbour.showImages[2]->type, "poster");
    EXPECT_EQ(harbour.showImages[2]->quality, "high");
    EXPECT_EQ(harbour.thumbURL, server().url("/images/generated/640/360/1e6fa8.png"));  // the "main" one
    // The leading "The" is dropped and the rest is upper-cased, so "The Harbour" sorts as
    // "HARBOUR".
    EXPECT_EQ(harbour.sortTitle(), "HARBOUR");

    server().clearJournal();
    // With an id, the id becomes the last path segment, and only that one show comes back.
    auto one = shows(std::string("SH1005"));
    EXPECT_EQ(onlyRequest("/vp2/ws/s/contents/2012/showlist/*"), "/vp2/ws/s/contents/2012/showlist/001/003/SH1005");
    ASSERT_EQ(one->value->shows.size(), 1u);
    EXPECT_EQ(one->value->shows[0]->title, "Orbit Nine");
}

TEST_F(VPShowlistServiceTest, ShowVariants) {
    // The note element is skipped, so three shows come back from four children. The text
    // a&amp;amp;b is first read by the XML parser as a&amp;b. The service then decodes it once
    // more, giving a&b. A show with no title element gets an empty title rather than none.
    auto parsed = parseShows(
        "<shows><show id=\"A\"/><note/><show id=\"B\"><images/></show>"
        "<show id=\"C\"><images><!-- c --><img type=\"t\">a&amp;amp;b</img></images></show></shows>");
    auto shows = parsed.as<VPShows>();
    ASSERT_EQ(shows->shows.size(), 3u);
    EXPECT_TRUE(shows->shows[0]->showImages.empty());
    EXPECT_EQ(shows->shows[0]->title, "");
    EXPECT_TRUE(shows->shows[1]->showImages.empty());
    ASSERT_EQ(shows->shows[2]->showImages.size(), 1u);
    EXPECT_EQ(shows->shows[2]->showImages[0]->path, "a&b");

    // A body that is not XML yields an empty show list and leaves returned false; no error code is
    // checked here.
    auto notXML = parseShows("nope");
    EXPECT_TRUE(notXML.as<VPShows>()->shows.empty());
    EXPECT_FALSE(notXML.returned);
}

TEST_F(VPShowlistServiceTest, SortTitles) {
    struct Case {
        std::optional<std::string> title;
        std::optional<std::string> sort;
    };
    // "The" is dropped only when it is a whole leading word, in any case. "Theory", "Then" and
    // "Theatre" keep all their letters. A show with no title has no sort title.
    std::vector<Case> cases = {{"THE HARBOUR", "HARBOUR"}, {"The Harbour", "HARBOUR"}, {"Theory", "THEORY"},
                               {"Then", "THEN"},           {"Theatre", "THEATRE"},     {std::nullopt, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.value_or("(none)"));
        VPShow show;
        show.title = c.title;
        EXPECT_EQ(show.sortTitle(), c.sort);
    }
    // The sort title is worked out once and kept. After the title changes to "Zebra", sortTitle
    // still returns "HARBOUR".
    VPShow kept;
    kept.title = "The Harbour";
    kept.sortTitle();
    kept.title = "Zebra";
    EXPECT_EQ(kept.sortTitle(), "HARBOUR");
    VPShow zebra;
    zebra.title = "Zebra";
    // compare orders shows by sort title, so HARBOUR before ZEBRA gives -1, and the reverse gives
    // 1.
    EXPECT_EQ(kept.compare(zebra), -1);
    EXPECT_EQ(zebra.compare(kept), 1);
}

TEST_F(VPShowlistServiceTest, SeasonsWithCountsByAccessLevel) {
    auto outcome = seasons(std::string("SH1001"));
    ASSERT_EQ(outcome->successes, 1);
    ASSERT_EQ(outcome->value->seasons.size(), 2u);
    // The second season in the list is the latest one, season 2, whose eight episodes split 2 and
    // 6 between access levels "0" and "1".
    const auto& latest = *outcome->value->seasons[1];
    EXPECT_EQ(latest.seasonID, "SH1001-S2");
    EXPECT_EQ(latest.number, "2");
    EXPECT_EQ(latest.episodes, 8);
    EXPECT_EQ(latest.episodesForAccessLevels["0"].intValue(), 2);
    EXPECT_EQ(latest.episodesForAccessLevels["1"].intValue(), 6);

    server().clearJournal();
    seasons(std::nullopt);
    EXPECT_EQ(onlyRequest("/vp2/ws/s/contents/2012/seasons/*"), "/vp2/ws/s/contents/2012/seasons/001/003/-1");

    // The count's total attribute gives episodes, 12 here. Each e element is keyed by its
    // accesslevel. The e element with no accesslevel (the 9) is dropped, which leaves two keys.
    // The second level-"1" entry holds the text "x", which reads as 0. The season with no
    // fullepisodes gets 0 episodes and an empty map.
    auto parsed = parseWith<VPSeasonService>(
        "<seasons><season id=\"s\" num=\"1\"><fullepisodes><count total=\"12\"><e accesslevel=\"0\">5</e>"
        "<e accesslevel=\"1\">7</e><e>9</e><e accesslevel=\"1\">x</e></count></fullepisodes></season>"
        "<season id=\"t\"/></seasons>",
        [](VPSeasonService& s, const auto& d) { return s.parseSeasonsResponse(d); });
    auto list = parsed.as<VPSeasons>();
    ASSERT_EQ(list->seasons.size(), 2u);
    EXPECT_EQ(list->seasons[0]->episodes, 12);
    EXPECT_EQ(list->seasons[0]->episodesForAccessLevels.count(), 2u);
    EXPECT_EQ(list->seasons[0]->episodesForAccessLevels["1"].intValue(), 0);  // the later one replaces
    EXPECT_EQ(list->seasons[1]->episodes, 0);
    EXPECT_TRUE(list->seasons[1]->episodesForAccessLevels.empty());
}

TEST_F(VPShowlistServiceTest, ErrorStatusesAreFailuresWithTheirOwnCodes) {
    // A 404 on every content path turns both requests into failures.
    devserver::Fault fault;
    fault.status = 404;
    server().addFault("/vp2/ws/s/contents/2012/*", fault);
    auto list = shows(std::nullopt);
    ASSERT_EQ(list->failures, 1);
    // Each service reports its own code, 2002 for the show list and 2005 for seasons. In both, the
    // message is the request URL followed directly by the status, with no separator.
    EXPECT_EQ(list->error->code, 2002);
    EXPECT_EQ(list->message, server().url("/vp2/ws/s/contents/2012/showlist/001/003/") + "404");
    auto seasonList = seasons(std::string("SH1001"));
    ASSERT_EQ(seasonList->failures, 1);
    EXPECT_EQ(seasonList->error->code, 2005);
    EXPECT_EQ(seasonList->message, server().url("/vp2/ws/s/contents/2012/seasons/001/003/SH1001") + "404");
}
