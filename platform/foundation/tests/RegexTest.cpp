/*
 * Tests ns::Regex. compile returns an optional, and an engaged one answers whole-text and anywhere
 * matching, numbered groups, all matches and $-template replacement. Offsets are byte counts into
 * UTF-8 text. Invalid UTF-8 must still give matches that stay inside the input.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/Regex.h"

namespace {

// Each pattern is malformed, so compile must return nullopt and must also fill the error string.
TEST(Regex, InvalidPatternIsNil) {
    for (const char* bad : {"(", "[a-", "a{2,1}", "*", "(?<name", "\\"}) {
        SCOPED_TRACE(bad);
        std::string error;
        EXPECT_EQ(ns::Regex::compile(bad, {}, &error), std::nullopt);
        EXPECT_FALSE(error.empty());
    }
}

// matches needs the whole text and search accepts any part, so "a123" tells them apart; "é+" must
// repeat a multibyte character as one unit.
TEST(Regex, WholeMatchIsAnchored) {
    struct Case {
        const char* pattern;
        const char* text;
        bool whole, anywhere;
    };
    const std::vector<Case> cases = {
        {"[0-9]+", "123", true, true}, {"[0-9]+", "a123", false, true}, {"^[a-z]+$", "abc", true, true},
        {"é+", "ééé", true, true},     {"x", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.text);
        auto re = ns::Regex::compile(c.pattern);
        ASSERT_TRUE(re);
        EXPECT_EQ(re->matches(c.text), c.whole);
        EXPECT_EQ(re->search(c.text), c.anywhere);
    }
    auto ci = ns::Regex::compile("hello", {.caseInsensitive = true});
    ASSERT_TRUE(ci);
    EXPECT_TRUE(ci->matches("HeLLo"));
}

// "size: " is six bytes, so "640x480" starts at 6 with length 7. The unused optional group and an
// out-of-range index both give nullopt rather than an empty string.
TEST(Regex, FirstMatchWithGroups) {
    auto re = ns::Regex::compile("(\\d+)x(\\d+)(px)?");
    ASSERT_TRUE(re);
    EXPECT_EQ(re->groupCount(), 3u);
    auto m = re->firstMatch("size: 640x480 and 1x2px");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->text(), "640x480");
    EXPECT_EQ(m->offset(), 6u);
    EXPECT_EQ(m->length(), 7u);
    EXPECT_EQ(m->group(1), "640");
    EXPECT_EQ(m->group(2), "480");
    EXPECT_EQ(m->group(3), std::nullopt);  // took no part
    EXPECT_EQ(m->group(9), std::nullopt);
    EXPECT_EQ(re->firstMatch("nothing"), std::nullopt);
}

// Each é is two UTF-8 bytes, so "bb" starts at byte 5 rather than at character 3.
TEST(Regex, OffsetsAreBytesOfUtf8) {
    auto re = ns::Regex::compile("b+");
    ASSERT_TRUE(re);
    auto m = re->firstMatch("éé bb");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->offset(), 5u);
    EXPECT_EQ(m->text(), "bb");
}

// In templates $0 is the whole match and a backslash makes the next $ literal. With two groups,
// "$12" reads as group 1 followed by a literal 2. "x*" matches empty at all four positions of
// "abc".
TEST(Regex, AllMatchesAndReplace) {
    auto re = ns::Regex::compile("(\\w+)@(\\w+)");
    ASSERT_TRUE(re);
    auto all = re->allMatches("a@b, c@d; e@f");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].text(), "e@f");
    EXPECT_EQ(re->replaceAll("a@b, c@d", "$2 at $1"), "b at a, d at c");
    EXPECT_EQ(re->replaceAll("a@b", "\\$1=$0"), "$1=a@b");
    EXPECT_EQ(re->replaceAll("a@b", "$12"), "a2");  // only existing groups take more digits
    EXPECT_EQ(re->replaceAll("none", "x"), "none");

    auto empty = ns::Regex::compile("x*");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->replaceAll("abc", "-"), "-a-b-c-");
}

// Every match over invalid bytes must end within the input, and a pattern holding a bad byte must
// still compile to nullopt.
TEST(Regex, BadUtf8NeverCrashes) {
    auto re = ns::Regex::compile(".");
    ASSERT_TRUE(re);
    for (std::string bad : {"\xFF", "a\xC3", "\xED\xA0\x80z"}) {
        auto all = re->allMatches(bad);
        EXPECT_FALSE(all.empty());
        for (const auto& m : all) EXPECT_LE(m.offset() + m.length(), bad.size());
        re->replaceAll(bad, "x");
    }
    EXPECT_EQ(ns::Regex::compile("\xFF(").has_value(), false);
}

}  // namespace
