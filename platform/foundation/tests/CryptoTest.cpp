/*
 * Checks the hashing and encoding helpers against known values: MD5 as upper-case hex, Base64 both
 * ways with strict rejection of malformed text, hex in either letter case, and random UUID
 * strings.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "foundation/Crypto.h"
#include "foundation/Regex.h"

namespace {

TEST(Crypto, Md5KnownVectors) {
    // RFC 1321's test suite, in upper-case hex.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (auto& [text, digest] : cases) {
        SCOPED_TRACE(text);
        // The string and Data overloads must give the same digest for the same bytes.
        EXPECT_EQ(ns::md5Hex(text), digest);
        EXPECT_EQ(ns::md5Hex(ns::Data::fromString(text)), digest);
    }
    // Letter case matters: two URLs differing only in case are different keys.
    EXPECT_NE(ns::md5Hex("http://x.com/A"), ns::md5Hex("http://x.com/a"));
}

TEST(Crypto, Base64RoundTrip) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\xFF\xFE", 3), "AP/+"},
    };
    // Covers each padding length, two equals signs, one and none, plus bytes outside ASCII
    // including a zero byte.
    for (auto& [bytes, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ns::base64Encode(bytes), text);
        auto decoded = ns::base64Decode(text);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->toString(), bytes);
    }
}

TEST(Crypto, Base64MalformedIsNil) {
    // Rejected forms: missing or excess padding, characters outside the alphabet, a space or
    // newline, padding first or in the middle, and non-ASCII bytes.
    for (const char* bad :
         {"Zg", "Zg=", "Z===", "Zm9v!A==", "Zm 9v", "Zm9v\n", "=Zm9", "Zg==Zg==", "Zm=v", "\xFF\xFF\xFF\xFF"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ns::base64Decode(bad), std::nullopt);
    }
}

TEST(Crypto, Hex) {
    // Lower case by default; passing true gives upper case.
    EXPECT_EQ(ns::hexEncode(std::string("\x00\x7F\xAB", 3)), "007fab");
    EXPECT_EQ(ns::hexEncode(std::string("\x00\x7F\xAB", 3), true), "007FAB");
    EXPECT_EQ(ns::hexEncode(""), "");
}

TEST(Crypto, UuidFormAndUniqueness) {
    // Upper-case hex in 8-4-4-4-12 groups, with 4 opening the third group and 8, 9, A or B opening
    // the fourth, the form of a random version-4 UUID.
    auto form = ns::Regex::compile("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    ASSERT_TRUE(form);
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string id = ns::uuidString();
        EXPECT_EQ(id.size(), 36u);
        EXPECT_TRUE(form->matches(id)) << id;
        seen.insert(id);
    }
    // The set keeps only distinct ids, so all 100 must differ.
    EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
