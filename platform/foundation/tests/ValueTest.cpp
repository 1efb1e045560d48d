/*
 * Checks the text-to-number readers and the Value type: nil versus null, conversions, ordered
 * dictionaries, copy-on-write collections, description text and held objects. Each TEST stands
 * alone. The table-driven test runs every row through intValue, doubleValue and boolValue, with
 * the row's text as the trace label, so a failure names its input.
 */
#include <gtest/gtest.h>

#include "foundation/TextNumbers.h"
#include "foundation/Value.h"

using ns::Value;

TEST(TextNumbers, ReadsNumbersTheWayThePlatformDoes) {
    // Expected results of the three readers for one input text.
    struct Case {
        const char* text;
        int i;
        double d;
        bool b;
    };
    // Rows pin the reading rules. Leading whitespace is skipped, and reading stops at the first
    // character that does not fit. intValue clamps to the 32-bit range, so 99999999999 gives
    // 2147483647. doubleValue takes exponents, so "1e3" is 1000 while intValue stops at 1.
    // boolValue is true for text starting with Y or T (as in "YES" or "true") or with a nonzero
    // integer part, so "0.75", ".5" and "-0" are false.
    const std::vector<Case> cases = {
        {"3rd", 3, 3.0, true},
        {"  42", 42, 42.0, true},
        {"-7", -7, -7.0, true},
        {"+5", 5, 5.0, true},
        {"abc", 0, 0.0, false},
        {"", 0, 0.0, false},
        {"0.75", 0, 0.75, false},
        {"1e3", 1, 1000.0, true},
        {"\t\n 12abc", 12, 12.0, true},
        {"99999999999", 2147483647, 99999999999.0, true},
        {"-99999999999", -2147483647 - 1, -99999999999.0, true},
        {"YES", 0, 0.0, true},
        {"true", 0, 0.0, true},
        {"no", 0, 0.0, false},
        {"00010", 10, 10.0, true},
        {"-0", 0, -0.0, false},
        {".5", 0, 0.5, false},
        {"1.", 1, 1.0, true},
    };
    for (const auto& c : cases) {
        // Labels any failing expectation with the row's text.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ns::intValue(c.text), c.i);
        EXPECT_DOUBLE_EQ(ns::doubleValue(c.text), c.d);
        EXPECT_EQ(ns::boolValue(c.text), c.b);
    }
    // integerValue is 64-bit and saturates: input past INT64_MAX clamps instead of wrapping.
    EXPECT_EQ(ns::integerValue("9223372036854775807999"), INT64_MAX);
    EXPECT_EQ(ns::integerValue("-9223372036854775808"), INT64_MIN);
    // floatValue stops at the 'x' just as the other readers do.
    EXPECT_FLOAT_EQ(ns::floatValue("2.5x"), 2.5f);
}

// Value() is nil (absent) and Value::null() is an explicit null. Both count as nothing, yet they
// compare unequal and describe differently.
TEST(Value, NilAndNullAreDistinct) {
    Value nil;
    Value null = Value::null();
    EXPECT_TRUE(nil.isNil());
    EXPECT_FALSE(nil.isNull());
    EXPECT_TRUE(null.isNull());
    EXPECT_FALSE(null.isNil());
    EXPECT_TRUE(nil.isNothing());
    EXPECT_TRUE(null.isNothing());
    EXPECT_NE(nil, null);
    EXPECT_EQ(nil.describe(), "(null)");
    EXPECT_EQ(null.describe(), "<null>");
}

// Strings follow the text rules above. Numbers convert numerically: 2.9 truncates to 2, true gives
// 1, and 1e300 clamps to 2147483647. Value(1) equals Value(1.0), so equality compares numbers
// across int and double.
TEST(Value, ConversionsFollowTextRulesForStrings) {
    EXPECT_EQ(Value("3rd").intValue(), 3);
    EXPECT_TRUE(Value("Yes").boolValue());
    EXPECT_EQ(Value(2.9).intValue(), 2);
    EXPECT_EQ(Value(true).intValue(), 1);
    EXPECT_EQ(Value(12).stringValue(), "12");
    EXPECT_EQ(Value(Value::null()).intValue(), 0);
    EXPECT_EQ(Value().stringValue(), "");
    EXPECT_EQ(Value(1e300).intValue(), 2147483647);
    EXPECT_EQ(Value(1), Value(1.0));
}

// Setting an existing key keeps its slot, so "b" stays first after set("b", 10). Setting a nil
// Value removes the key, which takes the count from 3 to 2, and a missing key reads as nil.
TEST(Value, DictionaryKeepsInsertionOrderAndReplacesInPlace) {
    ns::Dictionary d{{"b", 1}, {"a", 2}};
    d.set("c", "three");
    d.set("b", 10);
    EXPECT_EQ(d.allKeys(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(d["b"].intValue(), 10);
    EXPECT_TRUE(d["missing"].isNil());
    d.set("a", Value());
    EXPECT_FALSE(d.contains("a"));
    EXPECT_EQ(d.count(), 2u);
}

// Fills 100 keys and removes the 50 even ones. Lookups must still find every odd key, and order
// stays by insertion, so "k1" becomes first.
TEST(Value, LargeDictionaryLookupsStayCorrectAcrossRemovals) {
    ns::Dictionary d;
    for (int i = 0; i < 100; ++i) d.set("k" + std::to_string(i), i);
    for (int i = 0; i < 100; i += 2) d.remove("k" + std::to_string(i));
    EXPECT_EQ(d.count(), 50u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(d.contains("k" + std::to_string(i)), i % 2 == 1) << i;
    }
    EXPECT_EQ(d.allKeys().front(), "k1");
    EXPECT_EQ(d["k99"].intValue(), 99);
}

// The copy b shares storage until mutableArrayPtr is called, so pushing onto b leaves a at 2
// items. An out-of-range index or a key subscript on an array yields nil instead of failing.
TEST(Value, CollectionsAreCopiedOnWrite) {
    Value a(ns::Array{1, 2});
    Value b = a;
    b.mutableArrayPtr()->push_back(3);
    EXPECT_EQ(a.count(), 2u);
    EXPECT_EQ(b.count(), 3u);
    EXPECT_TRUE(a[5].isNil());
    EXPECT_TRUE(a["key"].isNil());
}

// Pins the description format: four spaces of indent per level, "key = value;" entries,
// comma-separated array items, quotes only around strings with spaces, true as 1 and null as
// <null>.
TEST(Value, DescriptionIsDeterministic) {
    Value v(ns::Dictionary{{"name", "Quorlo"},
                           {"list", ns::Array{1, "two words", 2.5}},
                           {"flag", true},
                           {"nothing", Value::null()}});
    EXPECT_EQ(v.describe(),
              "{\n"
              "    name = Quorlo;\n"
              "    list = (\n"
              "        1,\n"
              "        \"two words\",\n"
              "        2.5\n"
              "    );\n"
              "    flag = 1;\n"
              "    nothing = <null>;\n"
              "}");
    // Date(0) describes as 2001-01-01 UTC. Data shows its length and its bytes in hex.
    EXPECT_EQ(Value(ns::Date(0)).describe(), "2001-01-01 00:00:00 +0000");
    EXPECT_EQ(Value(ns::Data::fromString("AB")).describe(), "{length = 2, bytes = 0x4142}");
}

namespace {
// Overrides describe so the test can see that Value hands description to the held object.
struct Thing : ns::Object {
    std::string describe() const override { return "thing"; }
};
}  // namespace

TEST(Value, HoldsObjects) {
    auto t = ns::make<Thing>();
    Value v(t);
    EXPECT_TRUE(v.isObject());
    EXPECT_EQ(v.objectAs<Thing>(), t);
    EXPECT_EQ(v.describe(), "thing");
    // An empty Ref makes a nil Value, not an object Value.
    EXPECT_TRUE(Value(ns::Ref<Thing>()).isNil());
}
