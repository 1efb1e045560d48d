/*
 * Checks the rational time type and its ranges. The tests cover rounding seconds into a timescale,
 * the special values (invalid, indefinite and the infinities) and how they order, compare and
 * combine in arithmetic, and the half-open containment of ranges.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "media/Time.h"

using cm::Time;
using cm::TimeRange;

TEST(CMTime, MakeWithSecondsRoundsIntoTheTimescale) {
    struct Case {
        double seconds;
        int timescale;
        long long value;
    };
    // Seconds times timescale is rounded. For example, 2.0004 × 1000 = 2000.4 gives 2000, and
    // -3.25 × 4 gives -13 exactly.
    for (const auto& c : std::vector<Case>{{1.5, 600, 900},
                                           {0.0, 1, 0},
                                           {2.0004, 1000, 2000},
                                           {-3.25, 4, -13},
                                           {7200.0, 1000000000, 7200000000000LL}}) {
        SCOPED_TRACE(c.seconds);
        Time t = Time::makeWithSeconds(c.seconds, c.timescale);
        EXPECT_TRUE(t.isNumeric());
        EXPECT_EQ(t.value(), c.value);
        EXPECT_EQ(t.timescale(), c.timescale);
    }
    EXPECT_FALSE(Time::makeWithSeconds(NAN, 600).isValid());
    EXPECT_TRUE(Time::makeWithSeconds(INFINITY, 600).isPositiveInfinity());
    // A zero timescale gives an invalid time.
    EXPECT_FALSE(Time::make(1, 0).isValid());
}

TEST(CMTime, SecondsOfSpecialTimes) {
    EXPECT_DOUBLE_EQ(Time::make(900, 600).seconds(), 1.5);
    EXPECT_TRUE(std::isnan(Time::invalid().seconds()));
    EXPECT_TRUE(std::isnan(Time::indefinite().seconds()));
    EXPECT_EQ(Time::positiveInfinity().seconds(), INFINITY);
    EXPECT_EQ(Time::negativeInfinity().seconds(), -INFINITY);
    EXPECT_EQ(Time::zero().seconds(), 0.0);
}

TEST(CMTime, CompareAcrossTimescalesAndSpecialTimes) {
    // Comparison is by value across timescales, so 1/2 equals 300/600.
    EXPECT_EQ(Time::compare(Time::make(1, 2), Time::make(300, 600)), 0);
    EXPECT_LT(Time::make(1, 3), Time::make(1, 2));
    // 1 is compared exactly against 0.999999999, not through rounded seconds.
    EXPECT_GT(Time::make(1, 1), Time::make(999999999, 1000000000));
    // -infinity < numbers < +infinity < indefinite < invalid
    std::vector<Time> order = {Time::negativeInfinity(), Time::make(-5, 1),  Time::zero(),   Time::make(5, 1),
                               Time::positiveInfinity(), Time::indefinite(), Time::invalid()};
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(Time::compare(order[i], order[i + 1]), 0);
        EXPECT_GT(Time::compare(order[i + 1], order[i]), 0);
    }
    EXPECT_EQ(Time::invalid(), Time::invalid());
}

TEST(CMTime, AddAndSubtract) {
    Time sum = Time::make(1, 2) + Time::make(1, 3);
    EXPECT_EQ(sum.timescale(), 3);  // the larger timescale, rounded
    // 1/2 + 1/3 is 5/6, or 2.5 units of the resulting timescale of 3. Rounding gives 2/3 or 1, and
    // the 0.2 tolerance admits either.
    EXPECT_NEAR(sum.seconds(), 0.8333, 0.2);
    EXPECT_DOUBLE_EQ((Time::makeWithSeconds(10, 600) - Time::makeWithSeconds(2.5, 600)).seconds(), 7.5);
    EXPECT_DOUBLE_EQ((Time::makeWithSeconds(1.5, 1000000000) + Time::makeWithSeconds(2, 600)).seconds(), 3.5);
    EXPECT_FALSE((Time::invalid() + Time::zero()).isValid());
    EXPECT_TRUE((Time::positiveInfinity() + Time::make(1, 1)).isPositiveInfinity());
    // Opposite infinities cancel into an invalid time.
    EXPECT_FALSE((Time::positiveInfinity() + Time::negativeInfinity()).isValid());
    EXPECT_TRUE((Time::make(1, 1) - Time::positiveInfinity()).isNegativeInfinity());
    EXPECT_TRUE((Time::indefinite() - Time::make(1, 1)).isIndefinite());
}

TEST(CMTime, Ranges) {
    TimeRange r = TimeRange::fromSeconds(10, 5);
    EXPECT_DOUBLE_EQ(r.end().seconds(), 15);
    EXPECT_TRUE(r.containsTime(Time::makeWithSeconds(10, 600)));
    EXPECT_TRUE(r.containsTime(Time::makeWithSeconds(14.99, 600)));
    // Ranges are half-open: the start is included and the end is not.
    EXPECT_FALSE(r.containsTime(Time::makeWithSeconds(15, 600)));
    EXPECT_FALSE(TimeRange::invalid().isValid());
    EXPECT_TRUE(TimeRange::zero().isEmpty());
}
