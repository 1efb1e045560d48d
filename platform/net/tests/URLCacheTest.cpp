/*
 * Tests the URL cache's memory and disk tiers, both directly and through URLConnection's cache
 * policies. answer builds a 200 text/plain response with a given body, and request wraps a URL
 * string. NetTest resets the shared cache before and after each test, so stores made here do not
 * carry over.
 */
#include "NetTestSupport.h"

using namespace nettest;

namespace {

ns::CachedURLResponse answer(const std::string& url, const std::string& body) {
    auto u = *ns::URL::URLWithString(url);
    return {ns::URLResponse::httpResponse(u, 200, {{"Content-Type", "text/plain"}}), ns::Data::fromString(body)};
}

ns::URLRequest request(const std::string& url) { return ns::URLRequest(*ns::URL::URLWithString(url)); }

}  // namespace

class URLCacheTest : public NetTest {};

TEST_F(URLCacheTest, KeepsAnswersInMemoryAndOnDiskWithinCapacity) {
    // 1000 bytes of memory and 100000 bytes of disk. The rfind-at-0 check is a prefix test: the
    // disk folder must lie under home().
    auto cache = ns::make<ns::URLCache>(1000, 100000, "URLCacheTest");
    EXPECT_EQ(cache->diskPath().rfind(home(), 0), 0u);
    cache->storeCachedResponse(answer("http://h/a", std::string(300, 'a')), request("http://h/a"));
    cache->storeCachedResponse(answer("http://h/b", std::string(300, 'b')), request("http://h/b"));
    cache->storeCachedResponse(answer("http://h/c", std::string(300, 'c')), request("http://h/c"));
    // Three 300-byte bodies plus their overhead cannot all stay within 1000 bytes of memory, but
    // the disk holds more than their 900 bytes.
    EXPECT_LE(cache->currentMemoryUsage(), 1000u);
    EXPECT_GT(cache->currentDiskUsage(), 900u);

    // Memory dropped the oldest; the disk still has it, with its headers.
    auto a = cache->cachedResponseForRequest(request("http://h/a#frag"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->data.toString(), std::string(300, 'a'));
    EXPECT_EQ(a->response.statusCode(), 200);
    EXPECT_EQ(a->response.MIMEType(), "text/plain");

    // Another cache on the same folder (the next launch) reads the disk store.
    auto again = ns::make<ns::URLCache>(0, 100000, "URLCacheTest");
    EXPECT_TRUE(again->cachedResponseForRequest(request("http://h/b")));

    cache->removeCachedResponseForRequest(request("http://h/b"));
    EXPECT_FALSE(cache->cachedResponseForRequest(request("http://h/b")));
    cache->removeAllCachedResponses();
    EXPECT_FALSE(cache->cachedResponseForRequest(request("http://h/c")));
    EXPECT_EQ(cache->currentMemoryUsage(), 0u);
    EXPECT_EQ(cache->currentDiskUsage(), 0u);
}

TEST_F(URLCacheTest, DiskStoreDropsOldestBeyondCapacity) {
    // Six 700-byte bodies total 4200 bytes against a 2500-byte disk limit. The newest must survive
    // and the oldest must be gone.
    auto cache = ns::make<ns::URLCache>(0, 2500, "Small");
    for (int i = 0; i < 6; ++i) {
        std::string u = "http://h/" + std::to_string(i);
        cache->storeCachedResponse(answer(u, std::string(700, 'x')), request(u));
    }
    EXPECT_LE(cache->currentDiskUsage(), 2500u);
    EXPECT_TRUE(cache->cachedResponseForRequest(request("http://h/5")));
    EXPECT_FALSE(cache->cachedResponseForRequest(request("http://h/0")));
}

TEST_F(URLCacheTest, ConnectionStoresAndServesForTheCacheDataPolicies) {
    // 2 << 20 is 2 MiB of memory and 100 << 20 is 100 MiB of disk.
    ns::URLCache::setSharedURLCache(ns::make<ns::URLCache>(2 << 20, 100 << 20, "Shared"));
    server.setFixture("GET", "/cached.txt", "from the server");
    auto first = load(ns::URLRequest(url("/cached.txt")));
    EXPECT_EQ(first->body, "from the server");

    ns::URLRequest fromCache(url("/cached.txt"), ns::URLRequestCachePolicy::ReturnCacheDataElseLoad);
    auto second = load(fromCache);
    // A cache hit still plays the full response, data, finish sequence, and the server count stays
    // at 1.
    EXPECT_EQ(second->events, (std::vector<std::string>{"response", "data", "finish"}));
    EXPECT_EQ(second->body, "from the server");
    EXPECT_EQ(server.servedCount("/cached.txt"), 1);

    ns::URLCache::sharedURLCache()->removeAllCachedResponses();
    // With the cache emptied, this policy must fail without contacting the server.
    ns::URLRequest offline(url("/cached.txt"), ns::URLRequestCachePolicy::ReturnCacheDataDontLoad);
    auto third = load(offline);
    EXPECT_EQ(third->events, (std::vector<std::string>{"fail"}));
    EXPECT_EQ(server.servedCount("/cached.txt"), 1);

    // "no-store" answers are never kept.
    devserver::Fault noStore;
    // The fault is used here only to add a header to the fixture's answer.
    noStore.headers.set("Cache-Control", "no-store");
    server.addFault("/private.txt", noStore);
    server.setFixture("GET", "/private.txt", "secret");
    load(ns::URLRequest(url("/private.txt")));
    EXPECT_FALSE(ns::URLCache::sharedURLCache()->cachedResponseForRequest(ns::URLRequest(url("/private.txt"))));
}
