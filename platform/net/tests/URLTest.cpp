/*
 * Gtest cases for URL parsing, refusal of malformed text, relative resolution, path appending, and
 * HTTP response header parsing. Each case builds a URL from text and compares its accessors with
 * fixed strings. A null result from URLWithString counts as refusal.
 */
#include <gtest/gtest.h>

#include "net/URL.h"
#include "net/URLResponse.h"

using ns::URL;

TEST(URL, ParsesComponents) {
    // The checks below show absoluteString keeping the text exactly as given and scheme
    // lowercased, while host keeps its case. path is percent-decoded and loses the trailing slash;
    // percentEncodedPath and requestTarget keep both.
    auto u = URL::URLWithString("HTTPS://user:pw@Example.com:8443/a/b%20c/file.m3u8/?x=1&y=#frag");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->absoluteString(), "HTTPS://user:pw@Example.com:8443/a/b%20c/file.m3u8/?x=1&y=#frag");
    EXPECT_EQ(u->scheme(), "https");
    EXPECT_EQ(u->user(), "user");
    EXPECT_EQ(u->password(), "pw");
    EXPECT_EQ(u->host(), "Example.com");
    EXPECT_EQ(u->port(), 8443);
    EXPECT_EQ(u->path(), "/a/b c/file.m3u8");
    EXPECT_EQ(u->percentEncodedPath(), "/a/b%20c/file.m3u8/");
    EXPECT_EQ(u->query(), "x=1&y=");
    EXPECT_EQ(u->fragment(), "frag");
    EXPECT_EQ(u->lastPathComponent(), "file.m3u8");
    EXPECT_EQ(u->pathExtension(), "m3u8");
    EXPECT_EQ(u->requestTarget(), "/a/b%20c/file.m3u8/?x=1&y=");
    // The root shows up as a leading "/" component, the segments are decoded, and the trailing
    // slash adds no empty component.
    EXPECT_EQ(u->pathComponents(), (std::vector<std::string>{"/", "a", "b c", "file.m3u8"}));

    auto deep = URL::URLWithString("quorlo://show/123?autoplay=1");
    ASSERT_TRUE(deep);
    // With a custom scheme, the resource specifier is everything after the colon, and the host
    // still comes from the part after "//".
    EXPECT_EQ(deep->resourceSpecifier(), "//show/123?autoplay=1");
    EXPECT_EQ(deep->host(), "show");

    auto v6 = URL::URLWithString("http://[::1]:8640/x");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host(), "::1");
    EXPECT_EQ(v6->effectivePort(), 8640);
    // With no port in the text, effectivePort falls back to the scheme's default, here 80 for ws.
    EXPECT_EQ(URL::URLWithString("ws://h/x")->effectivePort(), 80);
}

TEST(URL, RefusesWhatThePlatformRefuses) {
    // Every text here must yield null: empty, a space, braces, quotes, a bad percent escape,
    // non-ASCII, an out-of-range or non-numeric port, and an unclosed IPv6 bracket.
    for (const char* text : {"", "http://a b/", "http://x/{{BASE}}", "http://x/\"q\"", "http://x/%zz", "http://x/é",
                             "http://x:99999/", "http://x:12ab/", "http://[::1/"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(URL::URLWithString(text));
    }
}

TEST(URL, ResolvesRelativeReferences) {
    auto base = *URL::URLWithString("http://h/a/b/c.m3u8?q=1");
    struct Case {
        const char* ref;
        const char* expected;
    };
    // Worked cases against the base path /a/b/c.m3u8: "../x" drops c.m3u8 and b, giving /a/x.
    // "?z=2" keeps the path and replaces only the query. An empty reference returns the base
    // unchanged, query included.
    for (const auto& c : std::vector<Case>{{"seg1.ts", "http://h/a/b/seg1.ts"},
                                           {"../x", "http://h/a/x"},
                                           {"/root", "http://h/root"},
                                           {"//other/p", "http://other/p"},
                                           {"?z=2", "http://h/a/b/c.m3u8?z=2"},
                                           {"", "http://h/a/b/c.m3u8?q=1"},
                                           {"https://s/abs", "https://s/abs"},
                                           {"./d/./e/../f", "http://h/a/b/d/f"}}) {
        SCOPED_TRACE(c.ref);
        auto r = URL::URLWithStringRelativeToURL(c.ref, base);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->absoluteString(), c.expected);
    }
}

TEST(URL, AppendsPathComponentsBeforeTheQuery) {
    auto u = *URL::URLWithString("http://h/api?k=v");
    // The component goes in before the query with its space percent-encoded. A leading slash on
    // the component does not double the separator.
    EXPECT_EQ(u.URLByAppendingPathComponent("shows list").absoluteString(), "http://h/api/shows%20list?k=v");
    EXPECT_EQ(URL::URLWithString("http://h/")->URLByAppendingPathComponent("/x").absoluteString(), "http://h/x");
    EXPECT_EQ(URL::fileURLWithPath("/tmp/a b.png").absoluteString(), "file:///tmp/a%20b.png");
}

TEST(URLResponse, TakesTypeEncodingAndLengthFromHeaders) {
    // MIMEType must come out lowercased without parameters, and the charset unquoted and
    // lowercased. Header lookup ignores case but returns the raw value.
    auto r = ns::URLResponse::httpResponse(
        *URL::URLWithString("http://h/x"), 200,
        {{"Content-Type", "Application/JSON; Charset=\"UTF-8\""}, {"Content-Length", "42"}});
    EXPECT_TRUE(r.isHTTP());
    EXPECT_EQ(r.MIMEType(), "application/json");
    EXPECT_EQ(r.textEncodingName(), "utf-8");
    EXPECT_EQ(r.expectedContentLength(), 42);
    EXPECT_EQ(r.valueForHTTPHeaderField("content-type"), "Application/JSON; Charset=\"UTF-8\"");
    EXPECT_EQ(ns::URLResponse::localizedStringForStatusCode(404), "not found");
}
