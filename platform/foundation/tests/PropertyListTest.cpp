/*
 * Tests ns::PropertyList, which writes ns::Value trees as XML property-list text and reads them
 * back. sample() builds a dictionary covering every storable type together with text that needs
 * escaping, Unicode keys and nested key order; the round-trip and file tests compare against it.
 * Other tests pin the exact output layout, whole-second UTC dates over a wide range, lenient
 * reading of other writers' input, and rejection of malformed or entity-bearing documents with one
 * corrupt-error code. The rest cover refusal of values a property list cannot hold, and file
 * writes that leave the existing file unchanged when the value is refused.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/FileManager.h"
#include "foundation/PropertyList.h"
#include "foundation/testing/Testing.h"

namespace {

using ns::Dictionary;
using ns::PropertyList;
using ns::Value;

ns::Value sample() {
    Dictionary inner{{"z", 1}, {"a", 2}};
    // The string needs XML escaping, and 9007199254740993 is 2^53 + 1, which a double cannot hold
    // exactly, so it survives only if integers stay integers.
    return Value(Dictionary{{"string", "a < b & c > d"},
                            {"integer", -42},
                            {"big", 9007199254740993LL},
                            {"real", 0.1},
                            {"yes", true},
                            {"no", false},
                            {"date", ns::Date::fromUnix(1420488000)},
                            {"data", ns::Data::fromString(std::string("\x00\x01\xFFhello", 8))},
                            {"empty string", ""},
                            {"empty array", ns::Array{}},
                            {"empty dict", Dictionary{}},
                            {"array", ns::Array{1, "two", 3.5, ns::Array{Value(inner)}}},
                            {"unicode \u00E9\u4E2D\U0001F600", "line\nbreak\r\ttab"},
                            {"inner", inner}});
}

TEST(PropertyList, RoundTripsEveryTypeAndKeepsOrder) {
    Value value = sample();
    ns::Error error;
    auto data = PropertyList::write(value, &error);
    ASSERT_TRUE(data) << error.localizedDescription();
    auto back = PropertyList::read(*data, &error);
    ASSERT_TRUE(back) << error.localizedDescription();
    EXPECT_EQ(*back, value);
    // Key order survives the trip at the top level and inside "inner", where "z" stays before "a".
    EXPECT_EQ(back->dictionaryPtr()->allKeys(), value.dictionaryPtr()->allKeys());
    EXPECT_EQ((*back)["inner"].dictionaryPtr()->allKeys(), (std::vector<std::string>{"z", "a"}));
    // The kind of each value is kept, so integer, real and boolean are not merged.
    EXPECT_TRUE((*back)["integer"].isInteger());
    EXPECT_TRUE((*back)["real"].isDouble());
    EXPECT_TRUE((*back)["yes"].isBool());
}

TEST(PropertyList, WritesThePlatformLayout) {
    auto data =
        PropertyList::write(Value(Dictionary{{"k", "v"}, {"n", 1}, {"list", ns::Array{true}}, {"e", Dictionary{}}}));
    ASSERT_TRUE(data);
    // The layout is exact: XML header and doctype lines, one tab per nesting level, an empty
    // dictionary as a self-closing element, and a final newline.
    EXPECT_EQ(data->toString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\">\n"
              "<dict>\n"
              "\t<key>k</key>\n"
              "\t<string>v</string>\n"
              "\t<key>n</key>\n"
              "\t<integer>1</integer>\n"
              "\t<key>list</key>\n"
              "\t<array>\n"
              "\t\t<true/>\n"
              "\t</array>\n"
              "\t<key>e</key>\n"
              "\t<dict/>\n"
              "</dict>\n"
              "</plist>\n");
}

TEST(PropertyList, DatesAreWholeSecondsInUtc) {
    auto data = PropertyList::write(Value(ns::Date::fromUnix(1420488000.75)));
    ASSERT_TRUE(data);
    // The .75 of a second is dropped on writing, so the date reads back as whole seconds.
    EXPECT_NE(data->toString().find("<date>2015-01-05T20:00:00Z</date>"), std::string::npos);
    auto back = PropertyList::read(*data);
    ASSERT_TRUE(back && back->isDate());
    EXPECT_EQ(back->datePtr()->timeIntervalSince1970(), 1420488000.0);
    // Before the reference date and before 1970 too.
    for (double unix : {-86400.0 * 365 * 100, 0.0, 978307199.0, 4102444800.0}) {
        SCOPED_TRACE(unix);
        auto again = PropertyList::read(*PropertyList::write(Value(ns::Date::fromUnix(unix))));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->datePtr()->timeIntervalSince1970(), unix);
    }
}

TEST(PropertyList, ReadsWhatOtherWritersProduce) {
    // Inputs this writer never produces: a hex integer padded with spaces, a leading plus,
    // "-infinity", an exponent, CDATA, named and numeric entities, base64 split across lines,
    // fractional seconds, and a duplicated key.
    const char* text = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<!-- a comment -->
<dict>
    <key>hex</key><integer> 0x1F </integer>
    <key>plus</key><integer>+7</integer>
    <key>inf</key><real>-infinity</real>
    <key>exp</key><real>1.5e3</real>
    <key>cdata</key><string><![CDATA[<raw> & text]]></string>
    <key>entity</key><string>&lt;&#233;&gt;</string>
    <key>data</key><data>
        aGVs
        bG8=
    </data>
    <key>frac</key><date>2015-01-05T20:00:00.5Z</date>
    <key>dup</key><string>first</string>
    <key>dup</key><string>last</string>
</dict>
</plist>)";
    ns::Error error;
    auto v = PropertyList::read(std::string_view(text), &error);
    ASSERT_TRUE(v) << error.localizedDescription();
    EXPECT_EQ((*v)["hex"].integerValue(), 31);
    EXPECT_EQ((*v)["plus"].integerValue(), 7);
    EXPECT_TRUE(std::isinf((*v)["inf"].doubleValue()));
    EXPECT_EQ((*v)["exp"].doubleValue(), 1500.0);
    EXPECT_EQ((*v)["cdata"].stringValue(), "<raw> & text");
    EXPECT_EQ((*v)["entity"].stringValue(), "<\u00E9>");
    EXPECT_EQ((*v)["data"].dataPtr()->toString(), "hello");
    // Fractional seconds are kept when read, even though writing drops them.
    EXPECT_EQ((*v)["frac"].datePtr()->timeIntervalSince1970(), 1420488000.5);
    // For a repeated key the last value wins; ten key elements with "dup" twice leave 9 entries.
    EXPECT_EQ((*v)["dup"].stringValue(), "last");
    EXPECT_EQ(v->count(), 9u);
}

TEST(PropertyList, MalformedDocumentsAnswerErrors) {
    struct Case {
        const char* name;
        std::string text;
    };
    // head leaves the plist element open, so each case supplies its own body and closing tag.
    const std::string head = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    // Entity declarations in a DOCTYPE are rejected whether internal or external, and so are NUL
    // bytes, invalid UTF-8, loose text and keys or values without partners.
    std::vector<Case> cases = {
        {"empty", ""},
        {"not xml", "hello"},
        {"truncated", head + "<dict><key>a</key><string>b"},
        {"unknown element", head + "<foo/></plist>"},
        {"key without value", head + "<dict><key>a</key></dict></plist>"},
        {"value without key", head + "<dict><string>a</string></dict></plist>"},
        {"bad integer", head + "<integer>12abc</integer></plist>"},
        {"integer overflow", head + "<integer>99999999999999999999999</integer></plist>"},
        {"bad real", head + "<real>one</real></plist>"},
        {"bad date", head + "<date>2015-13-05T20:00:00Z</date></plist>"},
        {"date without zone", head + "<date>2015-01-05T20:00:00</date></plist>"},
        {"bad base64", head + "<data>!!!!</data></plist>"},
        {"text in array", head + "<array>loose<string>a</string></array></plist>"},
        {"element in string", head + "<string>a<b/>c</string></plist>"},
        {"two roots", head + "<string>a</string><string>b</string></plist>"},
        {"empty plist", head + "</plist>"},
        {"true with content", head + "<true>1</true></plist>"},
        {"bad utf-8", head + "<string>\xC3\x28</string></plist>"},
        {"nul byte", std::string(head + "<string>a") + '\0' + "b</string></plist>"},
        {"internal entity",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e \"boom\">]><plist><string>&e;</string></plist>"},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e SYSTEM "
         "\"file:///etc/passwd\">]><plist><string>&e;</string></plist>"},
    };
    std::string deep = head;
    for (int i = 0; i < 5000; ++i) deep += "<array>";
    for (int i = 0; i < 5000; ++i) deep += "</array>";
    // 5000 nested arrays must be refused with an error rather than read.
    cases.push_back({"too deep", deep + "</plist>"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ns::Error error;
        auto v = PropertyList::read(std::string_view(c.text), &error);
        EXPECT_FALSE(v);
        // Every kind of malformed input shares the one corrupt-document code.
        EXPECT_EQ(error.code, ns::kPropertyListReadCorruptError);
        EXPECT_FALSE(error.localizedDescription().empty());
    }
}

TEST(PropertyList, RefusesValuesItCannotCarry) {
    struct Case {
        const char* name;
        Value value;
        bool compliant;
    };
    // isCompliant is false for nil, null and plain objects at any depth, yet true for control
    // characters, invalid UTF-8 and out-of-range dates, which write still refuses; write checks
    // more than isCompliant does.
    std::vector<Case> cases = {
        {"nil", Value(), false},
        {"null", Value::null(), false},
        {"object", Value(ns::make<ns::Object>()), false},
        {"null in array", Value(ns::Array{1, Value::null()}), false},
        {"object deep in dict", Value(Dictionary{{"a", Dictionary{{"b", ns::Array{Value(ns::make<ns::Object>())}}}}}),
         false},
        {"control character", Value("bell\x07"), true},
        {"bad utf-8", Value("\xFF\xFE"), true},
        {"date after 9999", Value(ns::Date::fromUnix(253402300800.0)), true},
        {"date before year 0", Value(ns::Date::fromUnix(-62167219201.0)), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PropertyList::isCompliant(c.value), c.compliant);
        ns::Error error;
        EXPECT_FALSE(PropertyList::write(c.value, &error));
        // Every refused value reports the same write-invalid code.
        EXPECT_EQ(error.code, ns::kPropertyListWriteInvalidError);
    }
    EXPECT_TRUE(PropertyList::isCompliant(sample()));
    // The first and last writable dates come back as they went.
    for (double unix : {-62167219200.0, 253402300799.0}) {
        auto data = PropertyList::write(Value(ns::Date::fromUnix(unix)));
        ASSERT_TRUE(data);
        auto back = PropertyList::read(*data);
        ASSERT_TRUE(back && back->datePtr());
        EXPECT_DOUBLE_EQ(back->datePtr()->timeIntervalSince1970(), unix);
    }
}

class PropertyListFileTest : public ns::testing::Test {};

TEST_F(PropertyListFileTest, WritesAndReadsFiles) {
    std::string path = ns::FileManager::appendingPathComponent(home(), "x.plist");
    ASSERT_TRUE(PropertyList::writeFile(sample(), path));
    auto back = PropertyList::readFile(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, sample());
    ns::Error error;
    EXPECT_FALSE(PropertyList::readFile(path + ".missing", &error));
    // A missing file reports the file layer's read code, not a property-list code.
    EXPECT_EQ(error.code, ns::fileerror::ReadNoSuchFile);
    // A refused value leaves the file as it was.
    EXPECT_FALSE(PropertyList::writeFile(Value::null(), path, &error));
    EXPECT_EQ(*PropertyList::readFile(path), sample());
}

}  // namespace
