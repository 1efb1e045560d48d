/*
 * Checks pattern-based date parsing and formatting, and the time zone lookups they rest on. Each
 * case sets a pattern, a locale and a zone, then compares with Unix seconds. Parsing is expected
 * to be strict and answer nothing on a mismatch, trailing text or an impossible date. A formatter
 * with no zone or locale of its own follows the process's default zone and current locale; the
 * fixture resets both after each test that changes them. Other tests share one formatter across
 * threads and set the default zone from another thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/DateFormatter.h"

namespace {

using ns::Date;
using ns::DateFormatter;
using ns::Locale;
using ns::TimeZone;

// Dereferences without a check, so it is only for names the zone database is expected to know.
TimeZone zone(const char* name) { return *TimeZone::named(name); }

// Tests here change the process's default zone and the current locale; put both back afterwards.
class DateFormatterTest : public ::testing::Test {
  protected:
    void TearDown() override {
        TimeZone::resetDefaultTimeZone();
        Locale::setCurrent(std::nullopt);
    }
};

// An empty unix means the text must not parse.
struct ParseCase {
    const char* pattern;
    const char* locale;
    const char* zone;
    const char* text;
    std::optional<double> unix;
};

// When the text carries a zone, such as EST, GMT or -0500, that decides the instant and the
// formatter's zone does not: 20:00 EST on 5 January is 01:00 UTC on the 6th, 1420506000.
TEST(DateFormatter, ParsesThePatternsTheSystemUses) {
    const std::vector<ParseCase> cases = {
        {"EEE, dd MMM yyyy HH:mm:ss z", "en_US_POSIX", "UTC", "Mon, 05 Jan 2015 20:00:00 EST", 1420506000},
        {"EEE, dd MMM yyyy HH:mm:ss z", "en_US_POSIX", "UTC", "Sun, 05 Jul 2015 20:00:00 EDT", 1436140800},
        {"EEE, dd MMM yyyy HH:mm:ss z", "en_US_POSIX", "America/Los_Angeles", "Wed, 21 Oct 2015 07:28:00 GMT",
         1445412480},
        {"EEE, d MMM yyyy HH:mm:ss Z", "en_US_POSIX", "UTC", "Tue, 3 Mar 2015 09:15:00 -0500", 1425392100},
        {"EEE, d MMM yyyy HH:mm:ss Z", "en_US_POSIX", "UTC", "Tue, 3 Mar 2015 14:15:00 +0000", 1425392100},
        {"EEE',' dd MMM yyyy HH':'mm':'ss 'GMT'", "en_US", "GMT", "Wed, 21 Oct 2015 07:28:00 GMT", 1445412480},
        {"yyyyMMdd-HHmm", "en_US", "America/New_York", "20150302-0905", 1425305100},
        {"h:mma", "en_US", "UTC", "8:00PM", 72000},
        {"h:mma", "en_US", "UTC", "8:00", std::nullopt},
        {"MM/dd/yy", "en_US", "UTC", "03/07/15", 1425686400},
        {"MM/dd/yy", "en_US", "UTC", "12/31/49", 2524521600},
        {"MM/dd/yy", "en_US", "UTC", "01/01/50", -631152000},
        {"yyyy-MM-dd'T'HH:mm:ssZZZZZ", "en_US_POSIX", "UTC", "2015-03-07T10:00:00-05:00", 1425740400},
        {"yyyy-MM-dd'T'HH:mm:ssZZZZZ", "en_US_POSIX", "America/New_York", "2015-03-07T10:00:00Z", 1425722400},
    };
    // A time with no date, as with h:mma, lands on 1 January 1970, so 8:00PM in UTC is 72000;
    // without its AM/PM marker the same text fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.text);
        DateFormatter f(c.pattern);
        f.setLocale(Locale(c.locale));
        f.setTimeZone(zone(c.zone));
        // Two-digit years 00 to 49 read as 20xx and 50 to 99 as 19xx: 12/31/49 is in 2049 and
        // 01/01/50 in 1950.
        auto date = f.dateFromString(c.text);
        if (!c.unix) {
            EXPECT_EQ(date, std::nullopt);
            continue;
        }
        ASSERT_TRUE(date);
        EXPECT_DOUBLE_EQ(date->timeIntervalSince1970(), *c.unix);
    }
}

TEST(DateFormatter, Formats) {
    struct Case {
        const char* pattern;
        const char* locale;
        const char* zone;
        double unix;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"EEE, dd MMM yyyy HH:mm:ss z", "en_US_POSIX", "America/New_York", 1420506000, "Mon, 05 Jan 2015 20:00:00 EST"},
        {"EEE, dd MMM yyyy HH:mm:ss z", "en_US_POSIX", "America/New_York", 1436140800, "Sun, 05 Jul 2015 20:00:00 EDT"},
        {"EEE, d MMM yyyy HH:mm:ss Z", "en_US_POSIX", "America/New_York", 1425392100, "Tue, 3 Mar 2015 09:15:00 -0500"},
        {"EEE',' dd MMM yyyy HH':'mm':'ss 'GMT'", "en_US", "GMT", 1445412480, "Wed, 21 Oct 2015 07:28:00 GMT"},
        {"yyyyMMdd-HHmm", "en_US", "America/New_York", 1425305100, "20150302-0905"},
        {"yyyyMMdd", "en_US", "America/New_York", 1425686400, "20150306"},
        {"h:mma", "en_US", "America/New_York", 1425740400, "10:00AM"},
        {"h:mma", "en_US", "UTC", 72000, "8:00PM"},
        {"MM/dd/yy", "en_US", "UTC", 1425686400, "03/07/15"},
        {"MMM d", "en_US", "UTC", 1425686400, "Mar 7"},
        {"EEE", "fr_FR", "UTC", 1425686400, "sam."},
        {"yyyy-MM-dd'T'HH:mm:ssZZZZZ", "en_US_POSIX", "UTC", 1425722400, "2015-03-07T10:00:00Z"},
        {"yyyy-MM-dd'T'HH:mm:ssZZZZZ", "en_US_POSIX", "America/New_York", 1425722400, "2015-03-07T05:00:00-05:00"},
    };
    // One instant gives different text by zone: 00:00 UTC on 7 March is still the 6th in New York,
    // hence 20150306, and ZZZZZ writes Z in UTC but -05:00 in New York.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DateFormatter f(c.pattern);
        f.setLocale(Locale(c.locale));
        f.setTimeZone(zone(c.zone));
        EXPECT_EQ(f.stringFromDate(Date::fromUnix(c.unix)), c.text);
    }
}

TEST(DateFormatter, StrictMismatchIsNil) {
    DateFormatter f("EEE, dd MMM yyyy HH:mm:ss z");
    f.setLocale(Locale::enUSPOSIX());
    // Each text is empty, cut short, padded, out of range, in another format, not valid UTF-8, or
    // holds a NUL byte; the NUL string is built with its length of 30 so the NUL stays inside it.
    const std::vector<std::string> bad = {
        "",
        "Mon, 05 Jan 2015 20:00:00 EST trailing",
        "Mon, 05 Jan 2015",
        "05 Jan 2015 20:00:00 EST",
        "Mon, 05 Foo 2015 20:00:00 EST",
        "Mon, 32 Jan 2015 20:00:00 EST",
        "Mon, 05 Jan 2015 25:00:00 EST",
        "Mon, 05 Jan 2015 20:00:00 XYZ",
        "2015-01-05T20:00:00Z",
        "Mon, 05 Jan 2015 20:00:00 \xFF",
        "\xC3\x28\xA0\xA1",
        std::string("Mon, 05 Jan 2015\0 20:00:00 EST", 30),
    };
    for (const auto& text : bad) {
        SCOPED_TRACE(::testing::PrintToString(text));
        EXPECT_EQ(f.dateFromString(text), std::nullopt);
    }
    DateFormatter day("yyyy-MM-dd");
    day.setTimeZone(TimeZone::utc());
    // Day fields are checked against the month: 30 February fails, while 29 February passes in the
    // leap year 2016.
    EXPECT_EQ(day.dateFromString("2015-02-30"), std::nullopt);
    EXPECT_TRUE(day.dateFromString("2016-02-29"));
}

TEST(DateFormatter, EmptyPatternAnswersNothing) {
    DateFormatter f;
    // With no pattern, formatting gives an empty string and parsing gives nothing.
    EXPECT_EQ(f.stringFromDate(Date(0)), "");
    EXPECT_EQ(f.dateFromString("anything"), std::nullopt);
    f.setDateFormat("yyyy");
    f.setTimeZone(TimeZone::utc());
    // Date(0) is the reference date, which falls in 2001 in UTC.
    EXPECT_EQ(f.stringFromDate(Date(0)), "2001");
    EXPECT_EQ(f.dateFormat(), "yyyy");
}

TEST_F(DateFormatterTest, FollowsTheDefaultZoneUntilOneIsSet) {
    DateFormatter f("HH:mm z");
    f.setLocale(Locale::enUSPOSIX());
    Date date = Date::fromUnix(1425722400);  // 10:00 UTC
    TimeZone::setDefaultTimeZone(zone("America/New_York"));
    // With no zone set, the formatter works in the default then in force, 10:00 UTC being 05:00
    // EST, and timeZone() reports that default.
    EXPECT_EQ(f.stringFromDate(date), "05:00 EST");
    EXPECT_EQ(f.timeZone().name(), "America/New_York");
    TimeZone::setDefaultTimeZone(TimeZone::forSecondsFromGMT(-4 * 3600));
    // A fixed four-hour offset prints as GMT-4, shorter than its zone name GMT-0400.
    EXPECT_EQ(f.stringFromDate(date), "06:00 GMT-4");
    f.setTimeZone(TimeZone::utc());
    TimeZone::setDefaultTimeZone(zone("Asia/Tokyo"));
    // Once set, a zone wins over the default, and UTC prints as GMT.
    EXPECT_EQ(f.stringFromDate(date), "10:00 GMT");
    // Clearing the zone makes the formatter follow the default again, now Tokyo.
    f.setTimeZone(std::nullopt);
    // Outside its home locale a zone without a common abbreviation shows its offset.
    EXPECT_EQ(f.stringFromDate(date), "19:00 GMT+9");
}

TEST_F(DateFormatterTest, CurrentLocaleIsTheDefault) {
    Locale::setCurrent(Locale("fr_FR"));
    DateFormatter f("EEE, dd MMM yyyy HH:mm:ss z");
    f.setTimeZone(TimeZone::utc());
    // With no locale set, the formatter reports the current locale.
    EXPECT_EQ(f.locale().identifier(), "fr_FR");
    // English day and month names do not read in another language.
    EXPECT_EQ(f.dateFromString("Mon, 05 Jan 2015 20:00:00 EST"), std::nullopt);
    f.setLocale(Locale("en_US"));
    EXPECT_TRUE(f.dateFromString("Mon, 05 Jan 2015 20:00:00 EST"));
}

TEST(DateFormatter, SafeFromSeveralThreads) {
    DateFormatter f("yyyyMMdd-HHmm");
    f.setTimeZone(TimeZone::utc());
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // Each thread steps whole minutes from its own start, 1000 minutes apart per
                // thread, so dates never repeat across threads; as the pattern holds minutes, each
                // round trip must return the exact date.
                Date date = Date::fromUnix(1425686400 + 60.0 * (t * 1000 + i));
                auto back = f.dateFromString(f.stringFromDate(date));
                // Mismatches are counted in an atomic and checked once all threads have joined.
                if (!back || *back != date) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(TimeZone, ByNameOffsetAndAbbreviation) {
    Date winter = Date::fromUnix(1420506000), summer = Date::fromUnix(1436140800);
    TimeZone ny = zone("America/New_York");
    EXPECT_EQ(ny.name(), "America/New_York");
    EXPECT_EQ(ny.secondsFromGMT(winter), -5 * 3600);
    EXPECT_EQ(ny.secondsFromGMT(summer), -4 * 3600);
    EXPECT_EQ(ny.abbreviation(winter), "EST");
    EXPECT_EQ(ny.abbreviation(summer), "EDT");
    EXPECT_TRUE(ny.isDaylightSavingTime(summer));
    EXPECT_FALSE(ny.isDaylightSavingTime(winter));
    // Unknown and empty names give no zone.
    EXPECT_EQ(TimeZone::named("Nowhere/Special"), std::nullopt);
    EXPECT_EQ(TimeZone::named(""), std::nullopt);

    struct Case {
        int seconds;
        const char* name;
    };
    // Fixed offsets are named GMT, or GMT with a sign and four digits of hours and minutes (19800
    // seconds is 5 h 30 min); named() reads such names back to the same offset in winter and
    // summer.
    for (auto [seconds, name] : std::vector<Case>{{0, "GMT"}, {-4 * 3600, "GMT-0400"}, {19800, "GMT+0530"}}) {
        SCOPED_TRACE(name);
        TimeZone z = TimeZone::forSecondsFromGMT(seconds);
        EXPECT_EQ(z.name(), name);
        EXPECT_EQ(z.secondsFromGMT(summer), seconds);
        auto again = TimeZone::named(name);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->secondsFromGMT(winter), seconds);
    }
    EXPECT_EQ(TimeZone::named("UTC")->secondsFromGMT(summer), 0);

    // Each abbreviation maps to one zone: EST and EDT both give New York.
    const std::vector<std::pair<const char*, const char*>> abbreviations = {
        {"EST", "America/New_York"},
        {"EDT", "America/New_York"},
        {"PST", "America/Los_Angeles"},
        {"CST", "America/Chicago"},
        {"GMT", "GMT"},
        {"UTC", "UTC"},
    };
    for (auto [abbr, name] : abbreviations) {
        SCOPED_TRACE(abbr);
        auto z = TimeZone::withAbbreviation(abbr);
        ASSERT_TRUE(z);
        EXPECT_EQ(z->name(), name);
    }
    EXPECT_EQ(TimeZone::withAbbreviation("XYZ"), std::nullopt);
}

TEST_F(DateFormatterTest, DefaultZoneIsSettableFromAnyThread) {
    // The default starts as the system zone; the tests that change it reset it afterwards.
    EXPECT_EQ(TimeZone::defaultTimeZone(), TimeZone::systemTimeZone());
    // The change made on another thread is visible here once that thread has joined.
    std::thread([] { TimeZone::setDefaultTimeZone(TimeZone::forSecondsFromGMT(-4 * 3600)); }).join();
    EXPECT_EQ(TimeZone::defaultTimeZone().name(), "GMT-0400");
    // Resetting returns the default to the system zone.
    TimeZone::resetDefaultTimeZone();
    EXPECT_EQ(TimeZone::defaultTimeZone(), TimeZone::systemTimeZone());
}

}  // namespace
