/*
 * Tests the catalogue service and the schedule service against the development server. Each
 * service is given a URL template with %NAME% placeholders, which it fills from the query's
 * arguments. The fixture helpers run one query into an Outcome, wait for it with finish, and
 * return it. parseVideos and parseWith feed raw bodies straight to the parsers, with no request.
 * The tests check how path segments are filled and escaped, which XML elements and attributes the
 * parser reads, the error codes and threads of failures, and replies served from the local cache.
 */
#include <gtest/gtest.h>

#include "foundation/Calendar.h"
#include "foundation/DateFormatter.h"
#include "foundation/Locale.h"
#include "foundation/TimeZone.h"
#include "sdk/services/VPScheduleService.h"
#include "sdk/services/VPVideoService.h"
#include "sdk/tests/ContentTestSupport.h"

namespace {

// Eight placeholders, filled in the order brand, device, type, show, season, video, start, limit.
// Any argument that is absent or empty becomes -1.
const char* kVideos = "/vp2/ws/s/contents/2015/videos/%BRAND%/%DEVICE%/%TYPE%/%SHOW%/%SEASON%/%VIDEO%/%START%/%LIMIT%";
// The schedule service fills only the times, the zone and the station.
const char* kSchedule =
    "/vp2/ws/s/contents/2015/schedule/001/003/%STARTDATE%/%STARTTIME%/%ENDDATE%/%ENDTIME%/%TZONE%/%AFFILIATE%";

using Episodes = std::vector<ns::Ref<VPEpisode>>;
using Text = std::optional<std::string>;

class VPVideoServiceTest : public ContentTest {
  protected:
    // Runs one catalogue query with the outcome's callbacks and fails the test if finish reports
    // that no callback arrived.
    std::shared_ptr<Outcome<Episodes>> videos(Text brand, Text device, Text type, Text show, Text season, Text video,
                                              Text start, Text limit) {
        auto outcome = std::make_shared<Outcome<Episodes>>();
        service<VPVideoService>(kVideos)->videosWithBrand(brand, device, type, show, season, video, start, limit,
                                                          outcome->success(), outcome->failure());
        EXPECT_TRUE(finish(outcome));
        return outcome;
    }
    // Brand 001 and device 003 are fixed, matching the literal segments of kSchedule. The service
    // gets the template already based on the server URL.
    std::shared_ptr<Outcome<Episodes>> schedule(std::optional<ns::Date> from, std::optional<ns::Date> to, Text tz,
                                                Text affiliate) {
        auto outcome = std::make_shared<Outcome<Episodes>>();
        auto url = server().url(kSchedule);
        service<VPScheduleService>(kSchedule)->scheduleWithBrand("001", "003", from, to, tz, affiliate, url,
                                                                 outcome->success(), outcome->failure());
        EXPECT_TRUE(finish(outcome));
        return outcome;
    }
    // Builds a date from components in the current calendar's zone, with seconds at zero. The
    // test's default time zone therefore decides which instant is meant.
    static ns::Date local(int y, int m, int d, int hh, int mm) {
        ns::DateComponents parts;
        parts.year = y;
        parts.month = m;
        parts.day = d;
        parts.hour = hh;
        parts.minute = mm;
        return *ns::Calendar::current().dateFromComponents(parts);
    }
    // Parses an HTTP-style date with a zone abbreviation. The en_US_POSIX locale keeps day and
    // month names readable in any user locale.
    static ns::Date httpDate(const std::string& text) {
        auto formatter = ns::DateFormatter::create("EEE, dd MMM yyyy HH:mm:ss z");
        formatter->setLocale(ns::Locale::enUSPOSIX());
        return *formatter->dateFromString(text);
    }
};

// Sends a body straight to the video parser. Passing nullopt stands for a reply with no data.
Parsed parseVideos(const std::optional<std::string>& body) {
    return parseWith<VPVideoService>(body, [](VPVideoService& s, const auto& d) { return s.parseVideoResponse(d); });
}

// Wraps the given content in one video element under videos; the default attributes set only the
// id V1.
std::string videoXML(const std::string& inner, const std::string& attrs = "id=\"V1\"") {
    return "<videos><video " + attrs + ">" + inner + "</video></videos>";
}

}  // namespace

TEST_F(VPVideoServiceTest, CatalogueReplyFillsTheEpisodeAndItsShow) {
    // No video is given, so that segment becomes -1 while the others keep their values:
    // .../SH1001/2/-1/0/-1.
    auto outcome = videos("001", "003", "lf", "SH1001", "2", std::nullopt, "0", "-1");
    ASSERT_EQ(outcome->successes, 1);
    // A successful reply reaches its callback on the main thread.
    EXPECT_TRUE(outcome->onMainThread);
    EXPECT_EQ(onlyRequest("/vp2/ws/s/contents/2015/videos/*"),
              "/vp2/ws/s/contents/2015/videos/001/003/lf/SH1001/2/-1/0/-1");
    ASSERT_EQ(outcome->value.size(), 8u);  // season 2 of The Harbour, newest first
    const auto& e = *outcome->value.front();
    EXPECT_EQ(e.episodeID, "E10010208");
    EXPECT_EQ(e.workflowID, "WF-E10010208");
    EXPECT_EQ(e.tmsid, "TMS10010208");
    EXPECT_FALSE(e.premium);
    EXPECT_EQ(e.accessLevel, 0);
    EXPECT_EQ(e.type, "lf");
    EXPECT_TRUE(e.title && !e.title->empty());
    EXPECT_NE(e.desc->find("season 2, episode 8"), std::string::npos);
    EXPECT_TRUE(e.thumbURL && e.altThumbURL && e.alt2ThumbURL);
    EXPECT_EQ(e.cshow, "harbour");
    EXPECT_EQ(e.cvideo, "E10010208");
    EXPECT_EQ(e.cgenre, "drama");
    EXPECT_EQ(e.daypart, "series");
    EXPECT_EQ(e.cseason, "harbour-s2");
    EXPECT_TRUE(e.hasCCFeed);
    EXPECT_EQ(e.ccEnabled, "true");
    EXPECT_EQ(e.tvRating, "TV-14");
    EXPECT_EQ(e.tvRatingDesc, "L,V");
    EXPECT_EQ(e.showID, "SH1001");
    EXPECT_EQ(e.showTitle, "The Harbour");
    EXPECT_EQ(e.number, "8");
    EXPECT_EQ(e.season, "2");
    EXPECT_EQ(e.storageID, "ST-E10010208");
    EXPECT_EQ(e.playURL, server().url("/hls/E10010208/master.m3u8"));
    EXPECT_EQ(e.pellixPlayURL, server().url("/pellix/E10010208.json"));
    ASSERT_TRUE(e.airDate && e.availDate && e.expireDate);
    // The availability date is one hour (3600 s) after the air date.
    EXPECT_EQ(e.availDate->timeIntervalSinceDate(*e.airDate), 3600);
    EXPECT_GT(*e.expireDate, *e.airDate);
    // 2,648,000 ms, or 44 min 8 s, read as milliseconds.
    EXPECT_FLOAT_EQ(e.duration, 2648000.f);
    ASSERT_EQ(e.cues.size(), 3u);  // the end-credit cue is never kept
    EXPECT_FLOAT_EQ(e.cues[0]->time, 600.f);
    EXPECT_EQ(e.cues[2]->type, "pr");
    ASSERT_TRUE(e.social && e.social->share);
    EXPECT_EQ(e.social->share->link->value, server().url("/watch/E10010208"));
    EXPECT_EQ(e.social->share->networks->sharingType, "all");
    EXPECT_TRUE(e.highlight);
    ASSERT_TRUE(e.show);
    EXPECT_EQ(e.show->category, "Drama");
    EXPECT_EQ(e.show->brand, "001");
    EXPECT_EQ(e.show->lang, "en");
    // The catalogue's text carries an escaped ampersand, which the reader unescapes.
    EXPECT_NE(e.show->aboutTheShow->find("turning & its"), std::string::npos);
    EXPECT_EQ(e.showThumbURL, e.show->thumbURL);
    // The list's last episode is premium while the first is not, so the flag is read per episode.
    EXPECT_TRUE(outcome->value.back()->premium);
}

TEST_F(VPVideoServiceTest, ValuesAreEscapedOnceWhenFilled) {
    struct Case {
        const char* name;
        Text show, video;
        const char* path;
        std::size_t episodes;
    };
    std::vector<Case> cases = {
        {"nothing given", std::nullopt, std::nullopt, "/-1/-1/-1/-1/-1/-1/-1/-1", 192},
        {"empty values", "", "", "/-1/-1/-1/-1/-1/-1/-1/-1", 192},
        {"three ids joined by commas", std::nullopt, "E10010101,E10050307,C100102",
         "/-1/-1/-1/-1/-1/E10010101%2CE10050307%2CC100102/-1/-1", 3},
        {"a value that would split the path", "SH1001/../x&y=1 z", std::nullopt,
         "/-1/-1/-1/SH1001%2F..%2Fx%26y%3D1%20z/-1/-1/-1/-1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The journal is cleared so that onlyRequest sees only this case's request.
        server().clearJournal();
        // The cache is reset, or a reply cached by an earlier case for the same path would answer
        // without any request.
        VPLocalCache::resetForTesting();
        auto outcome =
            videos(std::nullopt, std::nullopt, std::nullopt, c.show, std::nullopt, c.video, std::nullopt, std::nullopt);
        ASSERT_EQ(outcome->successes, 1);
        EXPECT_EQ(onlyRequest("/vp2/ws/s/contents/2015/videos/*"),
                  std::string("/vp2/ws/s/contents/2015/videos") + c.path);
        EXPECT_EQ(outcome->value.size(), c.episodes);
    }
}

TEST_F(VPVideoServiceTest, ElementVariants) {
    struct Case {
        const char* name;
        std::string xml;
        std::function<void(const VPEpisode&)> check;
    };
    std::vector<Case> cases = {
        {"no show", videoXML("<title>T</title>"),
         [](const VPEpisode& e) {
             EXPECT_FALSE(e.show);
             EXPECT_EQ(e.showTitle, "");
             EXPECT_FALSE(e.showID);
             EXPECT_EQ(e.desc, "");  // unescaped texts are never absent
             EXPECT_FALSE(e.social->share);
         }},
        {"access level 2", videoXML("", "id=\"V\" accesslevel=\"2\""),
         [](const VPEpisode& e) {
             EXPECT_FALSE(e.premium);
             EXPECT_EQ(e.accessLevel, 2);
         }},
        {"access level 1", videoXML("", "accesslevel=\"1\""), [](const VPEpisode& e) { EXPECT_TRUE(e.premium); }},
        {"no access level", videoXML(""),
         [](const VPEpisode& e) {
             EXPECT_FALSE(e.premium);
             EXPECT_EQ(e.accessLevel, 0);
         }},
        {"milliseconds", videoXML("<duration unit=\"millisecond\">1500</duration>"),
         [](const VPEpisode& e) { EXPECT_FLOAT_EQ(e.duration, 1500.f); }},
        {"seconds are not read", videoXML("<duration unit=\"second\">1500</duration>"),
         [](const VPEpisode& e) { EXPECT_FLOAT_EQ(e.duration, 0.f); }},
        {"no unit", videoXML("<duration>1500</duration>"),
         [](const VPEpisode& e) { EXPECT_FLOAT_EQ(e.duration, 0.f); }},
        {"cues", videoXML("<cues><cue type=\"ec\">5</cue><cue type=\"pr\">90000</cue><cue>7</cue><!-- c --></cues>"),
         [](const VPEpisode& e) {
             // The "ec" cue and the cue with no type are dropped and the comment is skipped. The
             // "pr" cue of 90000 becomes a time of 90.
             ASSERT_EQ(e.cues.size(), 1u);
             EXPECT_EQ(e.cues[0]->type, "pr");
             EXPECT_FLOAT_EQ(e.cues[0]->time, 90.f);
         }},
        {"thumbnails",
         videoXML("<thumbnails><t type=\"main\">a</t><t type=\"main\">b</t><t type=\"alt-2\">c</t></thumbnails>"
                  "<show id=\"S\"><thumbnails><t type=\"main\">s1</t><t type=\"main\">s2</t></thumbnails></show>"),
         [](const VPEpisode& e) {
             EXPECT_EQ(e.thumbURL, "b");  // the video's last main wins
             EXPECT_EQ(e.alt2ThumbURL, "c");
             EXPECT_EQ(e.showThumbURL, "s1");  // the show's first
             EXPECT_EQ(e.show->thumbURL, "s1");
         }},
        {"show trackcode replaces the video's",
         videoXML("<trackcode><generic><cshow>v</cshow><cvideo>cv</cvideo><cgenre>g</cgenre></generic></trackcode>"
                  "<show id=\"S\"><trackcode><generic><cshow>s</cshow></generic></trackcode></show>"),
         [](const VPEpisode& e) {
             // The show's trackcode replaces the video's values wholesale: cshow takes the show's
             // value and cgenre is cleared, while cvideo keeps the video's value.
             EXPECT_EQ(e.cshow, "s");
             EXPECT_FALSE(e.cgenre);
             EXPECT_EQ(e.cvideo, "cv");
         }},
        {"asset formats in capitals",
         videoXML("<assets><asset format=\"M3U8\" storageid=\"1\">h</asset>"
                  "<asset format=\"PXSG\" storageid=\"2\">p</asset></assets>"),
         [](const VPEpisode& e) {
             // Asset formats are matched in capitals. The storage id comes from the last asset
             // listed.
             EXPECT_EQ(e.playURL, "h");
             EXPECT_EQ(e.pellixPlayURL, "p");
             EXPECT_EQ(e.storageID, "2");
         }},
        {"zone abbreviation",
         videoXML("<airdates><airdate>Tue, 10 Mar 2015 21:00:00 EDT</airdate></airdates>"
                  "<expiredate>10 March 2015</expiredate>"),
         [](const VPEpisode& e) {
             ASSERT_TRUE(e.airDate);
             // An EDT air date of 21:00 on 10 March 2015 is 01:00 UTC on 11 March, which is
             // 1426035600 s.
             EXPECT_DOUBLE_EQ(e.airDate->timeIntervalSince1970(), 1426035600.0);
             // An expiry date not in the HTTP date form is left absent instead of failing the
             // element.
             EXPECT_FALSE(e.expireDate);
         }},
        {"flags are exact", videoXML("<closedcaption enabled=\"TRUE\"/><highlight>yes</highlight>"),
         [](const VPEpisode& e) {
             // Only the exact lowercase spellings count: "TRUE" gives no caption feed but is kept
             // as text, and "yes" is not a highlight.
             EXPECT_FALSE(e.hasCCFeed);
             EXPECT_EQ(e.ccEnabled, "TRUE");
             EXPECT_FALSE(e.highlight);
         }},
        {"share without its parts", videoXML("<social><share/></social>"),
         [](const VPEpisode& e) {
             // An empty share element still yields a share object whose link and thumbnail have no
             // values.
             ASSERT_TRUE(e.social->share);
             EXPECT_FALSE(e.social->share->link->value);
             EXPECT_FALSE(e.social->share->thumbnail->path);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Parses the case's XML and expects exactly one episode for each case's check.
        auto parsed = parseVideos(c.xml);
        auto episodes = parsed.list<VPEpisode>();
        ASSERT_EQ(episodes.size(), 1u);
        c.check(*episodes[0]);
    }
}

TEST_F(VPVideoServiceTest, RepliesWithoutEpisodes) {
    // Comments and non-video elements are skipped, and a reply that was read counts as returned.
    auto other = parseVideos("<videos><!-- none --><promo/><video id=\"A\"/></videos>");
    EXPECT_EQ(other.list<VPEpisode>().size(), 1u);
    EXPECT_TRUE(other.returned);

    // Not XML: an empty list, but never a reply for the cache.
    auto notXML = parseVideos("<<<not xml");
    // A body that is not XML gives an empty object with no error. Returned stays false, so the
    // reply is not cached.
    EXPECT_FALSE(notXML.error);
    EXPECT_TRUE(notXML.value.isObject());
    EXPECT_TRUE(notXML.list<VPEpisode>().empty());
    EXPECT_FALSE(notXML.returned);

    auto none = parseVideos(std::nullopt);
    // A missing body is the only case here that produces an error: code 2001 with its reason and
    // message.
    ASSERT_TRUE(none.error);
    EXPECT_EQ(none.error->code, 2001);
    EXPECT_EQ(none.reason(), "data is empty or nil");
    EXPECT_EQ(none.message, "data returned in the response is nil");
}

TEST_F(VPVideoServiceTest, ScheduleFillsDatesAndTimesInTheDefaultZone) {
    // The default zone decides how the dates are written in the path.
    ns::TimeZone::setDefaultTimeZone(*ns::TimeZone::named("America/New_York"));
    auto outcome = schedule(local(2015, 3, 2, 9, 5), local(2015, 3, 2, 21, 30), std::nullopt, std::nullopt);
    ASSERT_EQ(outcome->successes, 1);
    // Dates are written as yyyyMMdd and times as HHmm in the default zone. An absent time zone
    // leaves its segment empty, while an absent affiliate becomes -1.
    EXPECT_EQ(onlyRequest("/vp2/ws/s/contents/2015/schedule/*"),
              "/vp2/ws/s/contents/2015/schedule/001/003/20150302/0905/20150302/2130//-1");
    // Programmes at 10:00, 19:00, 20:00 and 21:00 at the first station.
    ASSERT_EQ(outcome->value.size(), 4u);
    // The first programme aired at 10:00 Eastern Standard Time on 2 March 2015.
    EXPECT_EQ(*outcome->value[0]->airDate, httpDate("Mon, 02 Mar 2015 10:00:00 EST"));
    EXPECT_EQ(outcome->value[3]->showID, "SH1001");

    server().clearJournal();
    // An explicit offset and station are placed into the path as given.
    auto sf = schedule(local(2015, 3, 2, 18, 0), local(2015, 3, 3, 0, 0), std::string("-0800"), std::string("KQSF"));
    EXPECT_EQ(onlyRequest("/vp2/ws/s/contents/2015/schedule/*"),
              "/vp2/ws/s/contents/2015/schedule/001/003/20150302/1800/20150303/0000/-0800/KQSF");
    EXPECT_EQ(sf->value.size(), 5u);  // 19:00 to 23:00, Pacific time
}

TEST_F(VPVideoServiceTest, ScheduleReadsOnlyItsVideoElements) {
    // Parses a schedule body directly, with no request.
    auto parsed = parseWith<VPScheduleService>(
        "<schedule><!-- tonight --><video id=\"A\"/><note>x</note><video id=\"B\"/></schedule>",
        [](VPScheduleService& s, const auto& d) { return s.parseScheduleResponse(d); });
    auto episodes = parsed.list<VPEpisode>();
    // Only the two video elements become episodes, in document order; the comment and the note are
    // skipped.
    ASSERT_EQ(episodes.size(), 2u);
    EXPECT_EQ(episodes[1]->episodeID, "B");
}

TEST_F(VPVideoServiceTest, FailuresCarryEachServicesOwnError) {
    // Each case injects a fault into one service and expects that service's own error code. It
    // also expects the thread the failure arrives on and, for an HTTP status, a message that names
    // the URL and the status.
    struct Case {
        const char* name;
        bool schedule;
        devserver::Fault fault;
        long long code;
        bool mainThread;
        bool messageNamesStatus;
    };
    devserver::Fault status503;
    status503.status = 503;
    devserver::Fault reset;
    // Closes the connection before any header is sent, so no status reaches the client.
    reset.breakage = devserver::Fault::Break::CloseBeforeHeaders;
    std::vector<Case> cases = {
        {"videos status", false, status503, 2001, true, true},
        {"schedule status", true, status503, 2004, true, true},
        {"videos reset", false, reset, 2001, false, false},
        {"schedule reset", true, reset, 2004, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes faults left from the previous case before adding this case's one.
        server().clearFaults();
        auto id = server().addFault(
            c.schedule ? "/vp2/ws/s/contents/2015/schedule/*" : "/vp2/ws/s/contents/2015/videos/*", c.fault);
        auto outcome = c.schedule
                           ? schedule(local(2015, 3, 2, 9, 0), local(2015, 3, 2, 10, 0), std::nullopt, std::nullopt)
                           : videos("001", "003", "lf", "SH1002", std::nullopt, std::nullopt, "0", "1");
        ASSERT_EQ(outcome->failures, 1);
        EXPECT_EQ(outcome->error->code, c.code);
        EXPECT_EQ(outcome->onMainThread, c.mainThread);
        // An HTTP status failure arrives on the main thread, and its message starts with the
        // server URL and ends with the status code. A connection reset arrives off the main
        // thread.
        if (c.messageNamesStatus) {
            EXPECT_EQ(outcome->message.substr(outcome->message.size() - 3), "503");
            EXPECT_EQ(outcome->message.rfind(server().baseURL(), 0), 0u);
            EXPECT_EQ(outcome->reason(), outcome->message);
        }
        // The fault is removed so it cannot affect later requests.
        server().removeFault(id);
    }
}

TEST_F(VPVideoServiceTest, AFreshReplyIsServedFromTheCache) {
    // The first query stores its reply in the cache.
    videos("001", "003", "lf", "SH1003", std::nullopt, std::nullopt, "0", "2");
    server().clearJournal();
    // The Outcome is local because the cached reply is delivered before videosWithBrand returns.
    Outcome<Episodes> second;
    service<VPVideoService>(kVideos)->videosWithBrand("001", "003", "lf", "SH1003", std::nullopt, std::nullopt, "0",
                                                      "2", second.success(), second.failure());
    EXPECT_EQ(second.successes, 1);  // before the call returned
    EXPECT_EQ(second.value.size(), 2u);
    // The server journal is empty, which shows the cached reply was used and no request was sent.
    EXPECT_TRUE(server().requests("/vp2/ws/s/contents/2015/videos/*").empty());
}
