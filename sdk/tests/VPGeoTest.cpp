/*
 * Exercises the geolocation service against the test server. ask() builds the service directly on
 * the geo URL, posts brand, device, type and the optional coordinates or zip, and runs the loop
 * until the single callback lands. serve() swaps in a canned XML reply, and user() builds a user
 * element with a chosen allowed flag and time. The tests check the parsed area answer, affiliate
 * selection, how the server time sets the default time zone and a clock adjustment, the
 * offset-word parser, and failure replies. Failure replies must leave the local cache directory
 * empty.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/DateFormatter.h"
#include "foundation/Locale.h"
#include "foundation/TimeZone.h"
#include "sdk/services/VPGeoService.h"
#include "sdk/tests/SdkTestSupport.h"

namespace {

const char* kGeoPath = "/vp2/ws/utils/2015/geo/video/geolocation";

class VPGeoTest : public SdkTest {
  protected:
    std::shared_ptr<Outcome<ns::Ref<VPGeo>>> ask(std::optional<std::string> lat, std::optional<std::string> lon,
                                                 std::optional<std::string> zip) {
        auto outcome = std::make_shared<Outcome<ns::Ref<VPGeo>>>();
        auto service = VPOrvelVexloService::initWithServicePath<VPGeoService>(server().url(kGeoPath), 10);
        service->getGeoWithBrand("001", "003_2", "gt", lat, lon, zip, outcome->success(), outcome->failure());
        EXPECT_TRUE(ns::testing::runUntil([&] { return outcome->done(); }));
        return outcome;
    }
    // Each call re-registers the POST route, so the latest body answers every later ask. The
    // status defaults to 200.
    void serve(std::string body, int status = 200) {
        server().route("POST", kGeoPath,
                       [body, status](const devserver::Request&) { return devserver::Response::xml(body, status); });
    }
    // Only the allowed attribute and the time text vary. City, zip code, xff and id are fixed.
    static std::string user(const std::string& allowed, const std::string& time) {
        return "<user allowed=\"" + allowed +
               "\" id=\"s1\"><city>C</city><zipcode>10001</zipcode><xff><ip>1.2.3.4</ip>"
               "</xff><time>" +
               time + "</time></user>";
    }
};

}  // namespace

TEST_F(VPGeoTest, SendsAFormAndReadsTheAnswerByArea) {
    struct Case {
        const char* name;
        std::optional<std::string> lat, lon, zip;
        bool allowed;
        std::size_t affiliates;
        std::optional<std::string> tz;
        int offset;
    };
    // No body is served here, so each row depends on the server's own answer for that location.
    // The offset is the default zone after the reply; for example, -0500 gives -5 * 3600 = -18000.
    std::vector<Case> cases = {
        {"new york by zip", std::nullopt, std::nullopt, "10001", true, 3, "-0500", -18000},
        {"san francisco by coordinates", "37.77", "-122.42", "", true, 1, "-0800", -28800},
        {"delhi", std::nullopt, std::nullopt, "110001", false, 0, "+0530", 19800},
        {"london", "51.5", "-0.12", std::nullopt, false, 0, "+0000", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the journal keeps exactly one recorded POST per row.
        server().clearJournal();
        auto outcome = ask(c.lat, c.lon, c.zip);
        ASSERT_EQ(outcome->successes, 1);
        EXPECT_TRUE(outcome->onMainThread);
        const auto& geo = outcome->value;
        EXPECT_EQ(geo->allowed, c.allowed);
        // status mirrors allowed as 1 or 0.
        EXPECT_EQ(geo->status, c.allowed ? 1 : 0);
        EXPECT_EQ(geo->affiliates.size(), c.affiliates);
        EXPECT_EQ(geo->tz, c.tz);
        // The reply's time offset becomes the process-wide default zone, so it is checked after
        // each ask.
        EXPECT_EQ(ns::TimeZone::defaultTimeZone().secondsFromGMT(), c.offset);
        // The server time matches the local clock here, so the adjustment stays within two seconds
        // of zero.
        EXPECT_NEAR(geo->clockAdjust, 0.0f, 2.0f);
        if (!c.allowed) {
            EXPECT_EQ(geo->errorCode, 5002);
        }
        auto journal = server().requests(kGeoPath, "POST");
        ASSERT_EQ(journal.size(), 1u);
        EXPECT_EQ(journal[0].field("type"), "gt");
        // Absent coordinates or zip are expected as empty form fields.
        EXPECT_EQ(journal[0].field("zipcode"), c.zip.value_or(""));
        EXPECT_EQ(journal[0].field("latitude"), c.lat.value_or(""));
    }
}

TEST_F(VPGeoTest, AffiliatesAndTheirEvents) {
    auto outcome = ask(std::nullopt, std::nullopt, "10001");
    const auto& geo = outcome->value;
    ASSERT_EQ(geo->affiliates.size(), 3u);
    EXPECT_EQ(geo->affiliates[0]->affiliateID, "WQIV");
    EXPECT_FALSE(geo->affiliates[0]->event);
    // The root event is the same event as the third affiliate's, while the first affiliate has
    // none.
    ASSERT_TRUE(geo->event);
    EXPECT_EQ(geo->event, geo->affiliates[2]->event);
    EXPECT_EQ(geo->event->refreshInterval, 2);
    EXPECT_EQ(geo->event->refreshUnit, "minutes");
    EXPECT_EQ(geo->affiliates[1]->rank, 2);
    EXPECT_EQ(geo->city, "New York");
    EXPECT_EQ(geo->xff, "127.0.0.1");

    // Index selection is bounded by the three affiliates. Index 1 succeeds, while index 3 fails
    // and leaves nothing selected.
    EXPECT_TRUE(geo->selectAffiliateWithIndex(1));
    EXPECT_EQ(geo->affiliate()->affiliateID, "KQIV");
    EXPECT_FALSE(geo->selectAffiliateWithIndex(3));
    EXPECT_FALSE(geo->affiliate());
    // Selecting by id behaves alike: a known id succeeds, and an unknown one leaves no affiliate
    // selected.
    EXPECT_TRUE(geo->selectAffiliateWithID(std::string("WJQV")));
    EXPECT_FALSE(geo->selectAffiliateWithID(std::string("nope")));
    EXPECT_FALSE(geo->affiliate());
}

TEST_F(VPGeoTest, TimeWordsAndUserFields) {
    struct Case {
        const char* name;
        std::string body;
        int allowedStatus;
        std::optional<std::string> tz;
        std::optional<int> zoneOffset;  // none: the default zone is left as it was
    };
    // Only lower-case true gives status 1. A numeric offset word sets the default zone, e.g. +0530
    // gives 5 * 3600 + 30 * 60 = 19800. A zone name or a single word leaves the preset 3600 in
    // place, yet EST still lands in tz.
    std::vector<Case> cases = {
        {"upper-case TRUE", "<geo>" + user("TRUE", "Mon, 01 Dec 2025 10:00:00 -0400") + "</geo>", 0, "-0400", -14400},
        {"half-hour offset", "<geo>" + user("true", "Mon, 01 Dec 2025 10:00:00 +0530") + "</geo>", 1, "+0530", 19800},
        {"zone name", "<geo>" + user("true", "Mon, 01 Dec 2025 10:00:00 EST") + "</geo>", 1, "EST", std::nullopt},
        {"single word", "<geo>" + user("true", "yesterday") + "</geo>", 1, std::nullopt, std::nullopt},
        {"no user", "<geo/>", 0, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The zone is preset to one hour before each row, so rows that leave it untouched can be
        // told apart.
        ns::TimeZone::setDefaultTimeZone(ns::TimeZone::forSecondsFromGMT(3600));
        serve(c.body);
        auto outcome = ask("", "", "");
        ASSERT_EQ(outcome->successes, 1);
        EXPECT_EQ(outcome->value->status, c.allowedStatus);
        EXPECT_EQ(outcome->value->tz, c.tz);
        EXPECT_EQ(ns::TimeZone::defaultTimeZone().secondsFromGMT(), c.zoneOffset.value_or(3600));
        // Without a user element, city and datetime stay unset.
        if (std::string(c.name) == "no user") {
            EXPECT_FALSE(outcome->value->city);
            EXPECT_FALSE(outcome->value->datetime);
        }
    }
    // A single affiliate directly under the root.
    serve("<geo><affiliate id=\"A\" name=\"N\"><rank>4</rank></affiliate></geo>");
    auto single = ask("", "", "");
    ASSERT_EQ(single->value->affiliates.size(), 1u);
    EXPECT_EQ(single->value->affiliates[0]->rank, 4);
    // A missing dma child stays unset rather than taking a default.
    EXPECT_FALSE(single->value->affiliates[0]->dma);
}

TEST_F(VPGeoTest, ServerTimeIsReadInEnglishWhateverTheLocale) {
    const std::string time = "Mon, 01 Dec 2025 10:00:00 -0400";
    // The expected server date comes from an English POSIX-locale formatter. The service must
    // reach the same date while the current locale is German.
    auto english = ns::DateFormatter::create("EEE, dd MMM yyyy HH:mm:ss z");
    english->setLocale(ns::Locale::enUSPOSIX());
    auto serverDate = english->dateFromString(time);
    ASSERT_TRUE(serverDate);
    serve("<geo>" + user("true", time) + "</geo>");
    ns::Locale::setCurrent(ns::Locale("de_DE"));
    auto outcome = ask("", "", "");
    // The locale is reset right after the ask, before any assertion can stop the test.
    ns::Locale::setCurrent(std::nullopt);
    ASSERT_EQ(outcome->successes, 1);
    // clockAdjust is the local time now minus the server time, within two seconds.
    EXPECT_NEAR(outcome->value->clockAdjust, ns::Date::now().timeIntervalSinceDate(*serverDate), 2.0);
}

TEST_F(VPGeoTest, OffsetWords) {
    struct Case {
        const char* word;
        std::optional<int> seconds;
    };
    // Only a sign plus four digits with minutes under 60 is accepted; -0930 gives -(9 * 3600 + 30
    // * 60) = -34200. A missing sign, a colon, a zone name or 75 minutes all give none.
    std::vector<Case> cases = {{"+0530", 19800},         {"-0500", -18000},      {"+0000", 0},
                               {"-0930", -34200},        {"EST", std::nullopt},  {"0500", std::nullopt},
                               {"+05:30", std::nullopt}, {"+0575", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(VPGeoService::secondsFromOffsetWord(c.word), c.seconds);
    }
}

TEST_F(VPGeoTest, Failures) {
    struct Case {
        const char* name;
        std::string body;
        int status;
        const char* text;
    };
    // Every failure carries code 5000, and the message tells a bad status, an empty body and
    // unparsable XML apart.
    std::vector<Case> cases = {{"status", "x", 500, "Geo service failed"},
                               {"empty", "", 200, "data returned in the response is nil"},
                               {"malformed", "<geo><user>", 200, "Parse failure of Geo response"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serve(c.body, c.status);
        auto outcome = ask("", "", "");
        EXPECT_EQ(outcome->failures, 1);
        EXPECT_EQ(outcome->error->code, 5000);
        EXPECT_EQ(outcome->message, c.text);
    }
    // Failed replies must not leave anything in the local cache directory.
    EXPECT_TRUE(std::filesystem::is_empty(VPLocalCache::getLocalCache()->cacheDir()));
}
