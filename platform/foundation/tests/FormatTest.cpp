/*
 * Checks ns::format, a printf-style formatter that also takes %@ object specifiers, positional
 * arguments and ns::Value arguments, by comparing its output with exact expected strings. Beyond
 * the usual specifiers, the tests pin down how it behaves on missing, mistyped and malformed
 * input: it answers placeholder text or zeros rather than crashing. It also covers invalid UTF-8,
 * which is copied through unchanged, and width and precision for %@, which count characters rather
 * than bytes.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "foundation/Format.h"

namespace {

using ns::format;

TEST(Format, PlatformSpecifiers) {
    struct Case {
        std::string got;
        std::string expected;
    };
    // Cases to note: "%u" with -1 shows the 32-bit unsigned value, "%*d" takes its width 4 from
    // the argument list, "%2$@" picks arguments by position, and an empty Value prints "(null)".
    const std::vector<Case> cases = {
        {format("%d items", 42), "42 items"},
        {format("%i/%d", -7, 3), "-7/3"},
        {format("%u", 5u), "5"},
        {format("%u", -1), "4294967295"},
        {format("%lu", -1L), "18446744073709551615"},
        {format("%ld", 1234567890123L), "1234567890123"},
        {format("%li", -5L), "-5"},
        {format("%lld %llu", -9LL, 9ULL), "-9 9"},
        {format("%f", 1.5), "1.500000"},
        {format("%.2f", 3.14159), "3.14"},
        {format("%.0f", 2.5), "2"},
        {format("%02d:%02d", 7, 5), "07:05"},
        {format("%02.0f00", 5.0), "0500"},
        {format("%08X", 0xBEEFu), "0000BEEF"},
        {format("%x %X", 255, 255), "ff FF"},
        {format("%s and %s", "cats", std::string("dogs")), "cats and dogs"},
        {format("%c%c", 'o', 'k'), "ok"},
        {format("100%%"), "100%"},
        {format("%5d|%-5d|", 42, 42), "   42|42   |"},
        {format("%+d", 3), "+3"},
        {format("%*d", 4, 7), "   7"},
        {format("%@-%@", std::string("a"), "b"), "a-b"},
        {format("%@", 12), "12"},
        {format("%2$@ %1$@", "world", "hello"), "hello world"},
        {format("%@", ns::Value()), "(null)"},
        {format("%@", ns::Value("text")), "text"},
        {format("%d", ns::Value(17)), "17"},
        {format("%.1f", ns::Value(2.25)), "2.2"},
    };
    // The case index is traced because the cases carry no names of their own.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].got, cases[i].expected);
    }
}

TEST(Format, IntWithoutLengthKeepsLow32Bits) {
    // A 64-bit value read by "%d" shows what the platform's int would hold.
    EXPECT_EQ(format("%d", 4294967297LL), "1");
    // With the l length modifier all 64 bits are kept; 4294967297 is 2^32 + 1, which is why the
    // plain "%d" above shows only the 1.
    EXPECT_EQ(format("%ld", 4294967297LL), "4294967297");
}

TEST(Format, ObjectSpecifierUsesDescription) {
    ns::Value v(ns::Array{ns::Value(1), ns::Value("x")});
    // For arrays and dictionaries, %@ output is the same text that describe() produces.
    EXPECT_EQ(format("%@", v), v.describe());
    ns::Dictionary d{{"k", ns::Value("v")}};
    EXPECT_EQ(format("%@", d), ns::Value(d).describe());
}

TEST(Format, MissingArgumentsNeverCrash) {
    // A missing %@ argument prints "(null)", as does a null char pointer; missing numeric
    // arguments print as zero; "%*d" with nothing supplied takes zero for both the width and the
    // value.
    EXPECT_EQ(format("%@ and %@", "one"), "one and (null)");
    EXPECT_EQ(format("%s", static_cast<const char*>(nullptr)), "(null)");
    EXPECT_EQ(format("%d-%u-%f-%x"), "0-0-0.000000-0");
    EXPECT_EQ(format("%2$@", "only"), "(null)");
    EXPECT_EQ(format("%*d"), "0");
}

TEST(Format, MistypedArgumentsNeverCrash) {
    // Mistyped arguments are converted rather than rejected: a string read by %d gives 0, 3.9 is
    // truncated to 3, an int read by %f becomes 2.0, and NaN read as an integer gives 0.
    EXPECT_EQ(format("%d", "text"), "0");
    EXPECT_EQ(format("%d", 3.9), "3");
    EXPECT_EQ(format("%.1f", 2), "2.0");
    EXPECT_EQ(format("%s", 5), "5");
    EXPECT_EQ(format("%d", std::numeric_limits<double>::quiet_NaN()), "0");
    EXPECT_EQ(format("%d", 1e300), "-1");  // saturated to the largest 64-bit value, then its low 32 bits
}

TEST(Format, MalformedFormatsNeverCrash) {
    // A lone trailing % is dropped, an incomplete or unknown spec such as "%5", "%k" or "%ll" is
    // copied literally, and an enormous width is limited so that the field is 4096 characters,
    // 4095 spaces plus the "1".
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"ends with %", "ends with "}, {"%", ""},      {"%5", "%5"},
        {"%k stays", "%k stays"},      {"%ll", "%ll"}, {"%99999999999d", std::string(4096 - 1, ' ') + "1"},
    };
    for (auto& [fmt, expected] : cases) {
        SCOPED_TRACE(fmt);
        EXPECT_EQ(format(fmt, 1), expected);
    }
}

TEST(Format, BadUtf8PassesThrough) {
    // The invalid bytes pass through unchanged both as arguments and as the format string itself.
    std::string bad = "a\xFF\xC3";
    EXPECT_EQ(format("%@|%s", bad, bad), bad + "|" + bad);
    EXPECT_EQ(format(bad), bad);
}

TEST(Format, WidthOfObjectCountsCharacters) {
    // "é" takes two bytes in UTF-8 but counts as one character, so a width of 5 adds four spaces,
    // and a precision of 2 keeps "hé", which is three bytes.
    EXPECT_EQ(format("%5@|", "é"), "    é|");
    EXPECT_EQ(format("%-3@|", "ab"), "ab |");
    EXPECT_EQ(format("%.2@", "héllo"), "hé");
}

}  // namespace
