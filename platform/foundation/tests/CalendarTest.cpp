/*
 * Checks calendar arithmetic against Unix times, mostly in New York around the start of
 * daylight-saving time on 2015-03-08, a day that lasts 23 hours there. The tests split dates into
 * components and rebuild them, find the start of a day, add units, compare at a granularity and
 * count calendar days. A calendar with no zone of its own follows the process's default zone at
 * each call, so the one test that changes that default uses a fixture that restores it. The last
 * test only requires that non-finite or huge dates neither crash nor throw.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/Calendar.h"

namespace {

using ns::Calendar;
using ns::CalendarUnit;
using ns::ComparisonResult;
using ns::Date;
using ns::TimeZone;

// Each call builds a new calendar, so no check sees a zone change made by another.
Calendar newYork() {
    Calendar c;
    c.setTimeZone(TimeZone::named("America/New_York"));
    return c;
}

// 2015-03-07 10:00 UTC: a Saturday, 05:00 in New York, the day before daylight-saving time begins there.
const Date kSaturday = Date::fromUnix(1425722400);

TEST(Calendar, Components) {
    auto c = newYork().components(kSaturday);
    EXPECT_EQ(c.era, 1);
    EXPECT_EQ(c.year, 2015);
    EXPECT_EQ(c.month, 3);
    EXPECT_EQ(c.day, 7);
    EXPECT_EQ(c.hour, 5);
    EXPECT_EQ(c.minute, 0);
    EXPECT_EQ(c.second, 0);
    // Weekday counts from 1 for Sunday, so Saturday is 7; weekdayOrdinal 1 means this is the first
    // Saturday of the month.
    EXPECT_EQ(c.weekday, 7);
    EXPECT_EQ(c.weekdayOrdinal, 1);

    // 2015-03-08 (Sunday) to 2015-03-14 (Saturday), at noon in New York.
    for (int i = 0; i < 7; ++i) {
        // Step i is i whole days past noon EDT on Sunday the 8th (16:00 UTC), so the weekday
        // should read i + 1.
        Date noon = Date::fromUnix(1425830400 + 86400.0 * i);
        SCOPED_TRACE(i);
        EXPECT_EQ(newYork().component(CalendarUnit::Weekday, noon), i + 1);
    }
    EXPECT_EQ(newYork().component(CalendarUnit::Year, kSaturday), 2015);
}

TEST(Calendar, DateFromComponents) {
    ns::DateComponents parts;
    parts.year = 2015;
    parts.month = 3;
    parts.day = 2;
    parts.hour = 9;
    parts.minute = 5;
    // 09:05 EST on 2 March is 14:05 UTC, 1425305100.
    EXPECT_EQ(newYork().dateFromComponents(parts), Date::fromUnix(1425305100));

    parts.month = 13;  // rolls over into January of the next year
    parts.day = 1;
    parts.hour = 0;
    parts.minute = 0;
    Calendar utc;
    utc.setTimeZone(TimeZone::utc());
    EXPECT_EQ(utc.dateFromComponents(parts), Date::fromUnix(1451606400));  // 2016-01-01 00:00 UTC

    // A quarter second past midnight comes back as 250000000 nanoseconds, and rebuilding from
    // those components keeps the fraction.
    auto round = utc.components(Date::fromUnix(1451606400.25));
    EXPECT_EQ(round.nanosecond, 250000000);
    EXPECT_EQ(utc.dateFromComponents(round), Date::fromUnix(1451606400.25));
}

TEST(Calendar, StartOfDay) {
    // Midnight EST is 05:00 UTC, five hours after the UTC midnight checked below.
    EXPECT_EQ(newYork().startOfDay(kSaturday), Date::fromUnix(1425704400));  // 2015-03-07 00:00 EST
    Calendar utc;
    utc.setTimeZone(TimeZone::utc());
    EXPECT_EQ(utc.startOfDay(kSaturday), Date::fromUnix(1425686400));
}

TEST(Calendar, DateByAdding) {
    struct Case {
        CalendarUnit unit;
        std::int64_t amount;
        double fromUnix, toUnix;
    };
    // 1425747600 is 17:00 UTC, noon EST on the 7th; the Year step spans 366 days because it
    // crosses 29 February 2016.
    const std::vector<Case> cases = {
        // Noon EST on the 7th + 1 day is noon EDT on the 8th: 23 hours later.
        {CalendarUnit::Day, 1, 1425747600, 1425747600 + 23 * 3600},
        {CalendarUnit::Hour, 24, 1425747600, 1425747600 + 24 * 3600},
        {CalendarUnit::Minute, -90, 1425747600, 1425747600 - 90 * 60},
        {CalendarUnit::Second, 5, 1425747600, 1425747605},
        // 31 January + 1 month is the last day of February.
        {CalendarUnit::Month, 1, 1422720000, 1425139200},
        {CalendarUnit::Year, 1, 1425747600, 1457370000},  // noon 2015-03-07 EST -> noon 2016-03-07 EST
        {CalendarUnit::Day, -14, 1425747600, 1425747600 - 14 * 86400},
        {CalendarUnit::Weekday, 3, 1425747600, 1425747600},  // not one of the seven: unchanged
        {CalendarUnit::Day, 0, 1425747600, 1425747600},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        // The Day and Hour cases differ because the day step keeps the local clock time while the
        // hour step adds elapsed time.
        EXPECT_EQ(newYork().dateByAdding(c.unit, c.amount, Date::fromUnix(c.fromUnix)), Date::fromUnix(c.toUnix));
    }
    // A fraction of a second survives a calendar step.
    EXPECT_EQ(newYork().dateByAdding(CalendarUnit::Day, 1, Date(100.5)).referenceSeconds - 100.5, 86400);
}

TEST(Calendar, CompareAtGranularity) {
    // 2015-03-07 23:59:30 and 2015-03-08 00:00:10 in New York.
    Date a = Date::fromUnix(1425790770), b = Date::fromUnix(1425790810);
    struct Case {
        CalendarUnit unit;
        ComparisonResult result;
    };
    const std::vector<Case> cases = {
        {CalendarUnit::Era, ComparisonResult::OrderedSame},
        {CalendarUnit::Year, ComparisonResult::OrderedSame},
        {CalendarUnit::Month, ComparisonResult::OrderedSame},
        {CalendarUnit::Day, ComparisonResult::OrderedAscending},
        {CalendarUnit::Hour, ComparisonResult::OrderedAscending},
        {CalendarUnit::Second, ComparisonResult::OrderedAscending},
        {CalendarUnit::WeekOfYear, ComparisonResult::OrderedAscending},  // compares the full dates
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(unsigned(c.unit));
        EXPECT_EQ(newYork().compare(a, b, c.unit), c.result);
    }
    // Swapping the arguments flips the order.
    EXPECT_EQ(newYork().compare(b, a, CalendarUnit::Day), ComparisonResult::OrderedDescending);
    // 23:59:30 and 23:59:50 fall in the same minute.
    EXPECT_EQ(newYork().compare(a, a.addingTimeInterval(20), CalendarUnit::Minute), ComparisonResult::OrderedSame);
    // An hour earlier is 22:59:30, still the 7th.
    EXPECT_TRUE(newYork().isSameDay(a, a.addingTimeInterval(-3600)));
    EXPECT_FALSE(newYork().isSameDay(a, b));
}

TEST(Calendar, DaysBetweenCountsCalendarDays) {
    struct Case {
        double from, to;
        std::int64_t days;
    };
    const std::vector<Case> cases = {
        {1425790740, 1425790860, 1},  // 23:59 on the 7th to 00:01 on the 8th
        {1425790860, 1425790740, -1},
        {1425704400, 1425790740, 0},              // the same day
        {1425747600, 1425747600 + 47 * 3600, 2},  // across the daylight-saving change
        {1425747600, 1425747600 - 30 * 86400.0, -30},
    };
    // Counts are between local dates, not elapsed time divided by a day: two minutes across
    // midnight is 1, and 47 hours from noon EST on the 7th reaches noon EDT on the 9th, which is
    // 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(newYork().daysBetween(Date::fromUnix(c.from), Date::fromUnix(c.to)), c.days);
    }
}

// Puts the process's default zone back after a test that changes it.
class CalendarDefaultZone : public ::testing::Test {
  protected:
    void TearDown() override { TimeZone::resetDefaultTimeZone(); }
};

TEST_F(CalendarDefaultZone, FollowedAtEachUse) {
    // The calendar is made before either default is set and has no zone of its own, so each call
    // reads the default then in force: 10:00 UTC is 19:00 in Tokyo and 06:00 at four hours behind
    // GMT.
    Calendar c;
    TimeZone::setDefaultTimeZone(*TimeZone::named("Asia/Tokyo"));
    EXPECT_EQ(c.component(CalendarUnit::Hour, kSaturday), 19);
    TimeZone::setDefaultTimeZone(TimeZone::forSecondsFromGMT(-4 * 3600));
    EXPECT_EQ(c.component(CalendarUnit::Hour, kSaturday), 6);
}

TEST(Calendar, RelativeToNow) {
    Calendar c;
    // Uses the real current date and the default zone, stepping by calendar days rather than fixed
    // 24-hour spans.
    Date now = Date::now();
    EXPECT_TRUE(c.isDateInToday(now));
    EXPECT_FALSE(c.isDateInToday(c.dateByAdding(CalendarUnit::Day, 2, now)));
    EXPECT_TRUE(c.isDateInYesterday(c.dateByAdding(CalendarUnit::Day, -1, now)));
    EXPECT_TRUE(c.isDateInTomorrow(c.dateByAdding(CalendarUnit::Day, 1, now)));
}

TEST(Calendar, NonFiniteDatesNeverCrash) {
    Calendar c;
    // 1e300 is finite but far beyond any calendar year; the loop checks no results, so passing
    // means only that no call crashed or threw.
    for (double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 1e300}) {
        Date d(bad);
        c.components(d);
        c.startOfDay(d);
        c.dateByAdding(CalendarUnit::Month, 1, d);
        c.daysBetween(d, Date(0));
        c.compare(d, Date(0), CalendarUnit::Day);
    }
}

}  // namespace
