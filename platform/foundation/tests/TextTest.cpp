/*
 * Tests the ns text helpers over UTF-8 std::string: case mapping, trimming, splitting, replacing,
 * insensitive search and comparison, grapheme and UTF-16 measuring and cutting, hex scanning,
 * percent and HTML escaping, UTF-8 repair and link detection. Positions come in bytes, UTF-16
 * units or graphemes, and the cases pin down which unit each helper uses. kBadUtf8 is shared
 * across tests to require that every helper returns on invalid input.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/Text.h"

namespace {

using Strings = std::vector<std::string>;

// Every Unicode-aware helper must survive text that is not UTF-8.
const std::vector<std::string> kBadUtf8 = {"\xFF",         "abc\xC3",    "\xE2\x82",
                                           "\xED\xA0\x80", "x\xC0\xAFy", std::string("a\0b", 3)};

// "straße" uppercases to "STRASSE", one letter longer. capitalized keeps ß and raises only the
// first letter of each word, treating tabs and newlines as word breaks.
TEST(Text, CaseMapping) {
    struct Case {
        std::string in, lower, upper, capital;
    };
    const std::vector<Case> cases = {
        {"Hello World", "hello world", "HELLO WORLD", "Hello World"},
        {"hELLO wORLD", "hello world", "HELLO WORLD", "Hello World"},
        {"ÉCOLE été", "école été", "ÉCOLE ÉTÉ", "École Été"},
        {"straße", "straße", "STRASSE", "Straße"},
        {"istanbul", "istanbul", "ISTANBUL", "Istanbul"},  // no Turkish dotted I, whatever the locale
        {"one\ttwo\nthree", "one\ttwo\nthree", "ONE\tTWO\nTHREE", "One\tTwo\nThree"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ns::lowercase(c.in), c.lower);
        EXPECT_EQ(ns::uppercase(c.in), c.upper);
        EXPECT_EQ(ns::capitalized(c.in), c.capital);
    }
}

// trimWhitespace strips spaces and tabs but stops at newlines, so "\t\n x \n" keeps both of its
// newlines; "\r\n" counts only as newlines.
TEST(Text, Trimming) {
    struct Case {
        std::string in, whitespace, whitespaceAndNewlines;
    };
    const std::vector<Case> cases = {
        {"  a b  ", "a b", "a b"},
        {"\t\n x \n", "\n x \n", "x"},
        {"\xC2\xA0nbsp\xE2\x80\x83", "nbsp", "nbsp"},  // no-break space, em space
        {"\r\n", "\r\n", ""},
        {"   ", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ns::trimWhitespace(c.in), c.whitespace);
        EXPECT_EQ(ns::trimWhitespaceAndNewlines(c.in), c.whitespaceAndNewlines);
    }
}

// split keeps empty fields and gives one empty field for empty input; an empty separator splits
// nothing. The character splitters break at each single character, so "\n\n" yields an empty
// field.
TEST(Text, Splitting) {
    EXPECT_EQ(ns::split("a,,b", ","), (Strings{"a", "", "b"}));
    EXPECT_EQ(ns::split("", ","), (Strings{""}));
    EXPECT_EQ(ns::split("abc", ""), (Strings{"abc"}));
    EXPECT_EQ(ns::split("a::b::", "::"), (Strings{"a", "b", ""}));
    EXPECT_EQ(ns::split("-0400", " "), (Strings{"-0400"}));
    EXPECT_EQ(ns::splitByCharacters("a,b;c", ",;"), (Strings{"a", "b", "c"}));
    EXPECT_EQ(ns::splitByCharacters("a–b", "–"), (Strings{"a", "b"}));
    EXPECT_EQ(ns::splitByWhitespaceAndNewlines("a b\n\nc"), (Strings{"a", "b", "", "c"}));
    EXPECT_EQ(ns::join({"a", "b", "c"}, ", "), "a, b, c");
}

// Replaced text is not scanned again, so replacing "a" with "aa" turns three letters into six; an
// empty pattern changes nothing.
TEST(Text, ReplaceAllAndAffixes) {
    EXPECT_EQ(ns::replaceAll("%BRAND%/%BRAND%", "%BRAND%", "x"), "x/x");
    EXPECT_EQ(ns::replaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(ns::replaceAll("abc", "", "x"), "abc");
    EXPECT_TRUE(ns::hasPrefix("http://x", "http"));
    EXPECT_FALSE(ns::hasPrefix("http", "http://"));
    EXPECT_FALSE(ns::hasPrefix("abc", ""));  // the empty prefix is never a prefix, as on the platform
    EXPECT_TRUE(ns::hasSuffix("file.png", ".png"));
    EXPECT_FALSE(ns::hasSuffix("abc", ""));
}

// Plain contains is exact except that composed and decomposed forms are treated as the same.
// containsInsensitive also folds case and accents. An empty needle is found by neither. compare
// gives -1, 0 or 1, and "abc" sorts before "ABD" once case is ignored.
TEST(Text, InsensitiveContainsAndCompare) {
    struct Case {
        std::string text, needle;
        bool plain, insensitive;
    };
    const std::vector<Case> cases = {
        {"Café Society", "cafe", false, true},
        {"CAFÉ", "café", false, true},
        {"New Episodes", "episodes", false, true},
        {"New episodes", "episodes", true, true},
        {"Résumé", "RESUME", false, true},
        {"cafe\xCC\x81", "café", true, true},  // decomposed and composed forms are the same text
        {"abc", "", false, false},
        {"abc", "abcd", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.needle);
        EXPECT_EQ(ns::contains(c.text, c.needle), c.plain);
        EXPECT_EQ(ns::containsInsensitive(c.text, c.needle), c.insensitive);
    }
    EXPECT_EQ(ns::compare("abc", "ABD", ns::CompareOptions::CaseInsensitive), -1);
    EXPECT_EQ(ns::compare("b", "a"), 1);
    EXPECT_EQ(
        ns::compare("Élan", "elan", ns::CompareOptions::CaseInsensitive | ns::CompareOptions::DiacriticInsensitive), 0);
    EXPECT_TRUE(ns::equalsIgnoringCase("MiXeD", "mixed"));
}

// In "e\xCC\x81te" the accent is its own UTF-16 unit but not its own grapheme, giving 3 graphemes
// and 4 units. The emoji takes two units, and the flag is one grapheme of four units.
// graphemePrefix never splits a grapheme.
TEST(Text, GraphemesAndUtf16) {
    struct Case {
        std::string text;
        std::size_t graphemes, utf16;
        std::string firstTwo;
    };
    const std::vector<Case> cases = {
        {"hello", 5, 5, "he"},
        {"e\xCC\x81te", 3, 4, "e\xCC\x81t"},                                               // e + combining acute
        {"\xF0\x9F\x98\x80x", 2, 3, "\xF0\x9F\x98\x80x"},                                  // an emoji outside the BMP
        {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7!", 2, 5, "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7!"},  // a flag
        {"", 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ns::graphemeCount(c.text), c.graphemes);
        EXPECT_EQ(ns::utf16Length(c.text), c.utf16);
        EXPECT_EQ(ns::graphemePrefix(c.text, 2), c.firstTwo);
    }
    EXPECT_EQ(ns::graphemePrefix("abc", 10), "abc");
    EXPECT_EQ(ns::graphemePrefix("abc", 0), "");
}

// s is 4 units: a at 0, the pair at 1–2, b at 3. A range ending inside the pair, or a start at its
// second half, drops that half. Index 3 is byte 5 (1 + 4).
TEST(Text, Utf16Cutting) {
    const std::string s =
        "a\xF0\x9F\x98\x80"
        "b";  // a, U+1F600 (two units), b
    EXPECT_EQ(ns::utf16Substring(s, 0, 1), "a");
    EXPECT_EQ(ns::utf16Substring(s, 1, 2), "\xF0\x9F\x98\x80");
    EXPECT_EQ(ns::utf16Substring(s, 0, 2), "a");  // the cut through the pair drops its half
    EXPECT_EQ(ns::utf16Substring(s, 2), "b");
    EXPECT_EQ(ns::utf16Substring(s, 3), "b");
    EXPECT_EQ(ns::utf16Substring(s, 10), "");
    EXPECT_EQ(ns::utf16IndexToByteOffset(s, 3), 5u);
    EXPECT_EQ(ns::byteOffsetToUtf16Index(s, 5), 3u);
}

// scanHexInt skips leading whitespace and an optional 0x or 0X, then reads hex digits up to the
// first other character. It fails only when neither a prefix nor a digit was read, so a lone "0x"
// succeeds with 0. Nine F's give 0xFFFFFFFF.
TEST(Text, ScanHex) {
    struct Case {
        std::string text;
        bool ok;
        std::uint32_t value;
    };
    const std::vector<Case> cases = {
        {"ff", true, 255},   {"  0x1A", true, 26}, {"\n0XfF zz", true, 255},
        {"12g", true, 0x12}, {"zz", false, 0},     {"", false, 0},
        {"0x", true, 0},     {"0xg", true, 0},     {"FFFFFFFFF", true, 0xFFFFFFFF},
        {"#fff", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint32_t value = 7;
        EXPECT_EQ(ns::scanHexInt(c.text, value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
    std::uint64_t big = 0;
    EXPECT_TRUE(ns::scanHexLongLong("0x1234567890abcdef", big));
    EXPECT_EQ(big, 0x1234567890abcdefULL);
}

// The legacy form escapes only characters never allowed in a URL, keeping delimiters and %. The
// component form also escapes delimiters. Both escape non-ASCII text per UTF-8 byte. Decoding
// fails on a bare or malformed % or on bytes that are not UTF-8, and it leaves "+" as is.
TEST(Text, PercentEscaping) {
    struct Case {
        std::string text, legacy, component;
    };
    const std::vector<Case> cases = {
        {"a b", "a%20b", "a%20b"},
        {"http://x.com/p?a=1&b=2#f", "http://x.com/p?a=1&b=2#f", "http%3A%2F%2Fx.com%2Fp%3Fa%3D1%26b%3D2%23f"},
        {"!*'();:@&=+$,/?%#[]", "!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
        {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"-._~", "-._~", "-._~"},
        {"é", "%C3%A9", "%C3%A9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ns::addPercentEscapes(c.text), c.legacy);
        EXPECT_EQ(ns::percentEncodeComponent(c.text), c.component);
        EXPECT_EQ(ns::removePercentEscapes(c.component), c.text);
    }
    EXPECT_EQ(ns::removePercentEscapes("100%"), std::nullopt);
    EXPECT_EQ(ns::removePercentEscapes("%zz"), std::nullopt);
    EXPECT_EQ(ns::removePercentEscapes("%FF"), std::nullopt);  // not UTF-8
    EXPECT_EQ(ns::removePercentEscapes("a+b"), "a+b");
}

// unescapeHTML handles named, decimal and hex references in a single pass. Unknown names,
// malformed references, &#0; and 1114112 (one past the highest code point) stay as written.
TEST(Text, HtmlEscaping) {
    EXPECT_EQ(ns::escapeHTML("<a href=\"x\">Tom & Jerry's</a>"),
              "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;");
    const std::vector<std::pair<std::string, std::string>> unescape = {
        {"Tom &amp; Jerry&nbsp;&lt;b&gt;", "Tom & Jerry <b>"},
        {"&quot;hi&quot; &apos;x&#39; &#x27;", "\"hi\" 'x' '"},
        {"&#233;t&#xE9;", "été"},
        {"&amp;lt;", "&lt;"},  // one pass: an escaped entity stays an entity
        {"&unknown; & &#xZZ; &#0; &", "&unknown; & &#xZZ; &#0; &"},
        {"&#1114112;", "&#1114112;"},
    };
    for (auto& [in, out] : unescape) {
        SCOPED_TRACE(in);
        EXPECT_EQ(ns::unescapeHTML(in), out);
    }
}

// repairUTF8 swaps the bad byte for a three-byte replacement sequence and returns valid text
// unchanged.
TEST(Text, Utf8ValidationAndRepair) {
    EXPECT_TRUE(ns::isValidUTF8("plain"));
    EXPECT_TRUE(ns::isValidUTF8("été \xF0\x9F\x98\x80"));
    EXPECT_TRUE(ns::isValidUTF8(""));
    EXPECT_FALSE(ns::isValidUTF8("\xFF"));
    EXPECT_FALSE(ns::isValidUTF8("\xED\xA0\x80"));  // an encoded surrogate
    EXPECT_FALSE(ns::isValidUTF8("\xC0\xAF"));      // overlong
    EXPECT_EQ(ns::repairUTF8("a\xFF"
                             "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(ns::repairUTF8("ok"), "ok");
    for (const auto& bad : kBadUtf8) EXPECT_TRUE(ns::isValidUTF8(ns::repairUTF8(bad)));
}

// Most calls here only have to return. The checks that remain require lowercase to keep non-empty
// input non-empty and both counts to see at least one unit. The embedded-NUL entry is valid UTF-8,
// so the guard skips its percent round trip.
TEST(Text, BadUtf8NeverCrashes) {
    for (const auto& bad : kBadUtf8) {
        SCOPED_TRACE(::testing::PrintToString(bad));
        EXPECT_FALSE(ns::lowercase(bad).empty() && !bad.empty());
        ns::uppercase(bad);
        ns::capitalized(bad);
        ns::trimWhitespaceAndNewlines(bad);
        ns::splitByCharacters(bad, "\xFF,");
        ns::containsInsensitive(bad, "a");
        ns::compare(bad, "a", ns::CompareOptions::CaseInsensitive);
        EXPECT_GE(ns::graphemeCount(bad), 1u);
        EXPECT_LE(ns::graphemePrefix(bad, 1).size(), bad.size());
        EXPECT_GE(ns::utf16Length(bad), 1u);
        ns::utf16Substring(bad, 1, 1);
        ns::detectLinks(bad + " www.x.com");
        if (!ns::isValidUTF8(bad)) {
            EXPECT_EQ(ns::removePercentEscapes(ns::percentEncodeComponent(bad)), std::nullopt);
        }
    }
}

TEST(Text, LinkDetection) {
    struct Case {
        std::string text;
        std::vector<std::string> urls;
    };
    const std::vector<Case> cases = {
        {"Visit http://example.com/a?b=1 now", {"http://example.com/a?b=1"}},
        {"see www.example.com.", {"http://www.example.com"}},
        {"(https://x.org/path_(1)) and HTTPS://Y.COM, ok", {"https://x.org/path_(1)", "HTTPS://Y.COM"}},
        {"no links here, just www and http: words", {}},
        {"mail@www.example.com is not a link start", {}},
        {"http:// alone", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> urls;
        for (const auto& link : ns::detectLinks(c.text)) urls.push_back(link.url);
        EXPECT_EQ(urls, c.urls);
    }
    // Bytes differ from UTF-16 units before the link: the emoji is 4 bytes, é is 2 and the two
    // spaces are 1 each, so 8 bytes. The link is all ASCII, so both lengths are 9.
    auto links = ns::detectLinks("\xF0\x9F\x98\x80 é www.a.com");
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].location, 5u);  // emoji (2) + space + é + space
    EXPECT_EQ(links[0].length, 9u);
    EXPECT_EQ(links[0].byteOffset, 8u);
    EXPECT_EQ(links[0].byteLength, 9u);
}

}  // namespace

// A surrogate such as 0xD800, and any value above 0x10FFFF, cannot be encoded, so the same three
// replacement bytes are appended instead.
TEST(Text, AppendUTF8EncodesCodePointsAndReplacesInvalidOnes) {
    struct Case {
        std::uint32_t codePoint;
        std::string utf8;
    };
    const std::vector<Case> cases = {
        {0x41, "A"},
        {0xE9, "\xC3\xA9"},
        {0x20AC, "\xE2\x82\xAC"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0xD800, "\xEF\xBF\xBD"},
        {0x110000, "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePoint);
        std::string out;
        ns::appendUTF8(out, c.codePoint);
        EXPECT_EQ(out, c.utf8);
    }
}
