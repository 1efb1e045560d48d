/*
 * Tests the XML wrapper that the content services parse with. A document is built once with
 * initWithData and is then either valid, with a root node, or invalid, with a null root. Every
 * lookup (childOf, childrenOf, attrOf, textOf, nodeFromPath, textForPath) returns null or nothing
 * on an invalid document, a null node or a malformed path instead of failing. The tests also cover
 * rejection of bad UTF-8 and oversized input, and the rule that entities are never loaded or
 * expanded.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "sdk/VPSimpleXML.h"

// Zero bytes give an invalid document. Every lookup on it still answers, with null, nothing or an
// empty list.
TEST(VPSimpleXML, ZeroBytesIsNotValid) {
    auto xml = VPSimpleXML::initWithData(ns::Data());
    EXPECT_FALSE(xml->valid());
    EXPECT_EQ(xml->root(), nullptr);
    EXPECT_FALSE(xml->textForPath("a/b"));
    EXPECT_TRUE(xml->childrenOf(xml->root()).empty());
}

TEST(VPSimpleXML, RefusesWhatIsNotAWellFormedUTF8Document) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each body is either not a well-formed document or not valid UTF-8, and each must leave the
    // document invalid with no root.
    std::vector<Case> cases = {
        {"not xml", "hello"},
        {"unclosed", "<a><b></a>"},
        {"invalid utf-8", std::string("<a>\xC3\x28</a>")},
        {"overlong utf-8", std::string("<a>\xC0\xAF</a>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto xml = VPSimpleXML::initWithData(c.bytes);
        EXPECT_FALSE(xml->valid());
        EXPECT_EQ(xml->root(), nullptr);
    }
}

TEST(VPSimpleXML, RefusesADocumentAboveTheSizeCap) {
    // The content alone fills kMaxDocumentBytes, so the seven bytes of the two tags push the whole
    // body past the cap.
    std::string big = "<a>" + std::string(VPSimpleXML::kMaxDocumentBytes, 'x') + "</a>";
    EXPECT_FALSE(VPSimpleXML::initWithData(big)->valid());
}

TEST(VPSimpleXML, ChildrenSkipTextNodesButKeepComments) {
    // childrenOf keeps the comment, listed under the name "comment", and drops the bare text. It
    // also drops the element literally named text, so only three children remain.
    auto xml = VPSimpleXML::initWithData("<r><!-- c --><a/>text<b/><text>element named text</text></r>");
    ASSERT_TRUE(xml->valid());
    auto children = xml->childrenOf(xml->root());
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(VPSimpleXML::nameOf(children[0]), "comment");
    EXPECT_EQ(VPSimpleXML::nameOf(children[1]), "a");
    EXPECT_EQ(VPSimpleXML::nameOf(children[2]), "b");
    EXPECT_TRUE(xml->childrenOf(children[1]).empty());
}

TEST(VPSimpleXML, LookupsByName) {
    auto xml = VPSimpleXML::initWithData(
        "<geo><affiliate id=\"1\">first</affiliate><affiliate id=\"2\"/><server><time>Mon</time></server>"
        "<city></city><wrap><inner>deep <b>text</b></inner></wrap></geo>");
    ASSERT_TRUE(xml->valid());
    // childOf returns the first matching child, the one with id "1", and matches names
    // case-sensitively, so "Affiliate" finds nothing.
    VPXMLNode first = xml->childOf(xml->root(), "affiliate");
    EXPECT_EQ(xml->attrOf(first, "id"), "1");
    EXPECT_FALSE(xml->attrOf(first, "missing"));
    EXPECT_EQ(xml->textOf(first), "first");
    EXPECT_EQ(xml->childOf(xml->root(), "Affiliate"), nullptr);
    EXPECT_EQ(xml->textForPath("server/time"), "Mon");
    EXPECT_EQ(xml->nodeFromPath("server/missing/time"), nullptr);
    EXPECT_FALSE(xml->textForPath("city"));  // an empty element has no text at all
    // The element's text includes the text of nested elements, so "deep " and "text" join into
    // "deep text".
    EXPECT_EQ(xml->textForPath("wrap"), "deep text");
    // A path with a leading, doubled or trailing slash, or an empty path, finds no node rather
    // than being cleaned up.
    for (const char* path : {"/server/time", "server//time", "server/time/", ""}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(xml->nodeFromPath(path), nullptr);
    }
    EXPECT_EQ(xml->nodeFromPath("time", nullptr), nullptr);
    EXPECT_FALSE(xml->attrOf(nullptr, "id"));
    EXPECT_FALSE(xml->textOf(nullptr));
}

TEST(VPSimpleXML, NeverLoadsExternalEntitiesOrExpandsEntities) {
    // The temporary file holds text that would appear only if the external entity were loaded. It
    // is removed before the assertions, so a failing test does not leave it behind.
    auto secret = std::filesystem::temp_directory_path() / "vpsimplexml-secret.txt";
    std::ofstream(secret) << "SECRET";
    // Entity b would expand to a hundred a's. Neither that run nor the file's content may appear
    // in the text, yet the document must still be valid.
    std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY ext SYSTEM \"file://" + secret.string() +
                      "\"><!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                      "<r><x>&ext;</x><y>&b;</y></r>";
    auto xml = VPSimpleXML::initWithData(doc);
    std::filesystem::remove(secret);
    ASSERT_TRUE(xml->valid());
    EXPECT_EQ(xml->textForPath("x").value_or("").find("SECRET"), std::string::npos);
    EXPECT_EQ(xml->textForPath("y").value_or("").find("aaaaaaaaaa"), std::string::npos);
}
