/*
 * Tests ns::JSON, which parses text into ns::Value and writes values back as compact or pretty
 * text. Parsing keeps the document's key order in dictionaries and classifies numbers as integer
 * or double. Any invalid input answers an empty result and fills an optional ns::Error with the
 * same code, 3840, whatever the cause. Writing maps values JSON cannot represent, such as data,
 * dates, infinity and plain objects, to strings or null, and pretty output parses back to an equal
 * value.
 */
#include <gtest/gtest.h>

#include "foundation/JSON.h"

namespace {

using ns::JSON;
using ns::Value;

TEST(JSON, ParsesEveryTypeInDocumentOrder) {
    ns::Error error;
    // "1e2" becomes a double even though its value is whole, and 18446744073709551615 lies above
    // the int64 range so it is kept as a double, while -9223372036854775808 fits as an integer.
    auto v = JSON::parse(R"({"z": 1, "a": [true, false, null, 1.5, -2, 1e2, "s\u00e9\n"], "m": {"b": {}, "a": []},
                            "big": 18446744073709551615, "neg": -9223372036854775808})",
                         &error);
    ASSERT_TRUE(v) << error.localizedDescription();
    // The keys come back in document order, not sorted; the nested "m" dictionary shows the same
    // with "b" before "a".
    EXPECT_EQ(v->dictionaryPtr()->allKeys(), (std::vector<std::string>{"z", "a", "m", "big", "neg"}));
    const Value& a = (*v)["a"];
    EXPECT_TRUE(a[0].isBool() && a[0].boolValue());
    EXPECT_TRUE(a[2].isNull());
    EXPECT_TRUE(a[3].isDouble());
    EXPECT_TRUE(a[4].isInteger());
    EXPECT_EQ(a[4].integerValue(), -2);
    EXPECT_TRUE(a[5].isDouble());
    EXPECT_EQ(a[6].stringValue(), "s\u00E9\n");
    EXPECT_EQ((*v)["m"].dictionaryPtr()->allKeys(), (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE((*v)["big"].isDouble());
    EXPECT_EQ((*v)["neg"].integerValue(), INT64_MIN);
    // Top-level scalars are accepted, and surrounding whitespace is ignored.
    EXPECT_TRUE(JSON::parse("\"top-level string\""));
    EXPECT_TRUE(JSON::parse(" 3 ")->isInteger());
}

TEST(JSON, InvalidInputAnswersAnError) {
    struct Case {
        const char* name;
        std::string text;
    };
    // Every case must fail with an error rather than crash, including 100000 levels of nested
    // arrays.
    std::vector<Case> cases = {
        {"empty", ""},
        {"garbage", "nope"},
        {"truncated", "{\"a\": [1, 2"},
        {"trailing comma", "[1,]"},
        {"trailing text", "{} x"},
        {"single quotes", "{'a': 1}"},
        {"bad utf-8", "[\"\xC3\x28\"]"},
        {"lone surrogate", "[\"\\ud800\"]"},
        {"bad escape", "[\"\\q\"]"},
        {"control character", "[\"a\x01b\"]"},
        {"too deep", std::string(100000, '[') + std::string(100000, ']')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ns::Error error;
        EXPECT_FALSE(JSON::parse(c.text, &error));
        EXPECT_EQ(error.code, 3840);
        EXPECT_FALSE(error.localizedDescription().empty());
    }
    // The error pointer is optional; parsing without one still just fails.
    EXPECT_FALSE(JSON::parse("[1,"));  // no error slot is fine too
}

TEST(JSON, WritesCompactAndPretty) {
    Value v(ns::Dictionary{{"b", 1}, {"a", ns::Array{true, Value::null(), 2.0, "q\"\\\n"}}, {"e", ns::Dictionary{}}});
    // Insertion order is kept on output, and 2.0 is written with ".0" so it reads back as a double
    // and the round trip below compares equal.
    EXPECT_EQ(JSON::write(v), R"({"b":1,"a":[true,null,2.0,"q\"\\\n"],"e":{}})");
    // Pretty output indents by two spaces, puts ": " between key and value, and still writes an
    // empty dictionary as "{}".
    EXPECT_EQ(JSON::write(v, true),
              "{\n  \"b\": 1,\n  \"a\": [\n    true,\n    null,\n    2.0,\n    \"q\\\"\\\\\\n\"\n  ],\n  \"e\": {}\n}");
    auto back = JSON::parse(JSON::write(v, true));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, v);
}

TEST(JSON, WritesDataDatesAndOddValues) {
    Value v(ns::Array{ns::Data::fromString("hello"), ns::Date::fromUnix(1420488000.25), Value(), 1.0 / 0.0,
                      Value(ns::make<ns::Object>()),
                      "\xFF"
                      "ok"});
    // Data is written as base64 text, the date as a UTC timestamp string with milliseconds; nil,
    // infinity and a plain object all become null, and the invalid byte is replaced by the three
    // bytes shown while "ok" survives.
    EXPECT_EQ(JSON::write(v), "[\"aGVsbG8=\",\"2015-01-05T20:00:00.250Z\",null,null,null,\"\xEF\xBF\xBDok\"]");
}

}  // namespace
