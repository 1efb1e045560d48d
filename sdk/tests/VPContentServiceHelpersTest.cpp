/*
 * Checks that VPServiceDate reads service dates exactly as a fixed-format en_US_POSIX formatter
 * does, and that the URL helpers fill placeholders, build query strings and append them with the
 * expected escaping.
 */
#include <gtest/gtest.h>

#include "foundation/DateFormatter.h"
#include "foundation/Locale.h"
#include "foundation/testing/Testing.h"
#include "sdk/services/VPContentServiceHelpers.h"

namespace {

class VPContentServiceHelpersTest : public ns::testing::Test {};

}  // namespace

// The direct reading of the common form must agree with the formatter on every text.
TEST_F(VPContentServiceHelpersTest, ServiceDatesReadAsTheFormatterReadsThem) {
    auto formatter = ns::DateFormatter::create("EEE, dd MMM yyyy HH:mm:ss z");
    formatter->setLocale(ns::Locale::enUSPOSIX());
    // The texts mix ordinary dates with forms the pattern may not accept: a numeric offset, an
    // unknown zone, a long month name, missing parts, an empty string, hour 24 and no seconds.
    // Whatever the formatter returns for each, VPServiceDate must return the same.
    const char* texts[] = {
        "Tue, 10 Mar 2015 21:00:00 EDT",
        "Mon, 05 Jan 2015 20:00:00 EST",
        "Sat, 29 Feb 2020 06:30:15 PST",
        "Wed, 31 Dec 2025 23:59:59 GMT",
        "Thu, 01 Jan 1970 00:00:00 UTC",
        "Sun, 09 Mar 2025 01:59:59 CST",
        "Fri, 11 Jul 2025 12:00:00 MDT",
        "Sat, 28 Feb 2015 10:00:00 PDT",
        "Tue, 10 Mar 2015 21:00:00 +0100",
        "Tue, 10 Mar 2015 21:00:00 XYZ",
        "Tue, 10 March 2015 21:00:00 EDT",
        "10 Mar 2015",
        "",
        "Tue, 10 Mar 2015 24:00:00 EDT",
        "Tue, 10 Mar 2015 21:00 EDT",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(VPServiceDate(*formatter, text), formatter->dateFromString(text));
    }
    // 21:00 EDT (UTC-4) on 10 Mar 2015 is 01:00 UTC on 11 Mar, 1426035600 seconds after the epoch.
    EXPECT_DOUBLE_EQ(VPServiceDate(*formatter, "Tue, 10 Mar 2015 21:00:00 EDT")->timeIntervalSince1970(), 1426035600.0);
}

TEST_F(VPContentServiceHelpersTest, FillingEscapesEachValueOnce) {
    // Every occurrence of a placeholder gets the escaped value, and inserted text is not escaped
    // again: 50% becomes 50%25, not 50%2525.
    EXPECT_EQ(VPFillEscaped("/a/%X%/%Y%/%X%", {{"%X%", "a b&c"}, {"%Y%", "50%"}}), "/a/a%20b%26c/50%25/a%20b%26c");
    // Unset and empty values are left out, and an = inside a value is escaped.
    EXPECT_EQ(VPQueryString({{"a", std::string("1")}, {"b", std::nullopt}, {"c", std::string("")}, {"d", "x=y"}}),
              "a=1&d=x%3Dy");
    // A ? is added only when the query is non-empty.
    EXPECT_EQ(VPAppendQuery("/p", ""), "/p");
    EXPECT_EQ(VPAppendQuery("/p", "a=1"), "/p?a=1");
}
