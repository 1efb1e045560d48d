/*
 * Checks the on-disk response cache: where it lives, how long an entry stays fresh, what its side
 * file records, how its byte count is kept and how it trims when over its limit. Every test starts
 * and ends with resetForTesting, so the shared instance and its folder begin empty. Each test also
 * waits for the background job started at creation before using the cache. Entries are stored
 * under the MD5 of their URL, as put does, and read back by URL through get, which returns the
 * body only while the entry is fresh.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/Date.h"
#include "foundation/FileManager.h"
#include "foundation/JSON.h"
#include "foundation/Regex.h"
#include "foundation/testing/Testing.h"
#include "sdk/VPHelpers.h"
#include "sdk/VPLocalCache.h"

namespace {

class VPLocalCacheTest : public ns::testing::Test {
  protected:
    void SetUp() override {
        ns::testing::Test::SetUp();
        VPLocalCache::resetForTesting();
        cache = VPLocalCache::getLocalCache();
        // Creation starts a background job that counts the bytes already stored, so tests wait for
        // it before checking any count.
        ASSERT_TRUE(cache->waitForBackgroundJob());
    }
    void TearDown() override {
        VPLocalCache::resetForTesting();
        ns::testing::Test::TearDown();
    }
    // Stores body under the MD5 of url, the same key that the cache's get derives from the URL.
    void put(const std::string& url, const std::string& body, ns::Dictionary headers = {}) {
        cache->store(ns::Data::fromString(body), headers, VPMD5Hash(url));
    }
    // Gives the cached data as text, or nullopt when the cache has no fresh entry.
    std::optional<std::string> get(const std::string& url) {
        auto body = cache->get(url);
        return body ? std::optional<std::string>(body->toString()) : std::nullopt;
    }
    ns::Ref<VPLocalCache> cache;
};

}  // namespace

TEST_F(VPLocalCacheTest, LivesInTheTemporaryServicesFolderAndStartsEmpty) {
    EXPECT_EQ(cache->cacheDir(),
              ns::FileManager::appendingPathComponent(ns::FileManager::temporaryDirectory(), "services"));
    EXPECT_TRUE(std::filesystem::is_directory(cache->cacheDir()));
    EXPECT_EQ(cache->cacheBytes(), 0);
    EXPECT_EQ(cache->minFreshSeconds(), 600);
    // A 600 s default freshness and a limit of 20971520 bytes, which is 20 × 1024 × 1024.
    EXPECT_EQ(cache->maxCacheBytes(), 20971520);
}

TEST_F(VPLocalCacheTest, FreshnessFollowsDateAndExpires) {
    struct Case {
        const char* name;
        ns::Dictionary headers;
        double freshFor;
    };
    // Expires minus Date gives the freshness when both can be read and Expires is later; otherwise
    // the 600 s default holds. Header names match regardless of case, as the lowercase date shows.
    std::vector<Case> cases = {
        {"one hour", {{"Date", "Mon, 01 Dec 2025 10:00:00 GMT"}, {"Expires", "Mon, 01 Dec 2025 11:00:00 GMT"}}, 3600},
        {"date only", {{"date", "Mon, 01 Dec 2025 10:00:00 GMT"}}, 600},
        {"expires before date",
         {{"Date", "Mon, 01 Dec 2025 10:00:00 GMT"}, {"Expires", "Mon, 01 Dec 2025 09:00:00 GMT"}},
         600},
        {"unreadable dates", {{"Date", "yesterday"}, {"Expires", "tomorrow"}}, 600},
        {"none", {}, 600},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate URL per case keeps the cases from replacing each other's entries.
        std::string url = "http://127.0.0.1/case/" + std::to_string(i++);
        put(url, "body", c.headers);
        // Advancing freshFor − 1 s keeps the entry fresh, and 2 s more passes the end by 1 s. For
        // the one-hour case that is 3599 s, then 3601 s.
        ns::testing::advance(c.freshFor - 1);
        EXPECT_EQ(get(url), "body");
        ns::testing::advance(2);
        EXPECT_FALSE(get(url));
        // A stale entry stays on disk until it is replaced, trimmed or flushed.
        EXPECT_TRUE(std::filesystem::exists(cache->cacheDir() + "/" + VPMD5Hash(url)));
        EXPECT_TRUE(std::filesystem::exists(cache->cacheDir() + "/" + VPMD5Hash(url) + ".info"));
    }
}

TEST_F(VPLocalCacheTest, SideFileHoldsTheEndOfFreshnessAndTheLastModification) {
    struct Case {
        const char* name;
        ns::Dictionary headers;
        std::optional<std::string> lastmod;  // none: the time of storing
    };
    std::vector<Case> cases = {
        {"with Last-Modified", {{"Last-Modified", "Sun, 30 Nov 2025 08:00:00 GMT"}}, "Sun, 30 Nov 2025 08:00:00 GMT"},
        {"without", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string url = std::string("http://a/side/") + c.name;
        put(url, "body", c.headers);
        std::ifstream in(cache->cacheDir() + "/" + VPMD5Hash(url) + ".info");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto info = ns::JSON::parse(text);
        ASSERT_TRUE(info && info->isDictionary());
        ASSERT_TRUE((*info)["until"].isInteger());
        // With no Date or Expires header, until is the store time plus the 600 s default, in whole
        // seconds.
        EXPECT_EQ((*info)["until"].integerValue(), (long long)(ns::Date::now().referenceSeconds + 600));
        ASSERT_TRUE((*info)["lastmod"].isString());
        if (c.lastmod) {
            EXPECT_EQ((*info)["lastmod"].stringValue(), *c.lastmod);
        } else {
            // Written as the Date and Expires headers are read, so that it could be read back.
            auto pattern =
                ns::Regex::compile("[A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} GMT");
            EXPECT_TRUE(pattern->matches((*info)["lastmod"].stringValue()));
        }
    }
}

TEST_F(VPLocalCacheTest, NothingIsStoredWithoutABody) {
    // A missing body, and an empty body with response-code 304, both leave nothing on disk, not
    // even a side file.
    cache->store(std::nullopt, {}, VPMD5Hash(std::string("http://a/none")));
    cache->store(ns::Data(), {{"response-code", 304}}, VPMD5Hash(std::string("http://a/304")));
    EXPECT_FALSE(get("http://a/none"));
    EXPECT_FALSE(get("http://a/304"));
    EXPECT_EQ(cache->cacheBytes(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(cache->cacheDir()));
}

TEST_F(VPLocalCacheTest, ReplacingAnEntryCountsOnlyTheNewBody) {
    put("http://a/x", std::string(1000, 'a'));
    put("http://a/y", std::string(10, 'b'));
    put("http://a/x", std::string(300, 'c'));
    // 1000 + 10 bytes are stored, then x is replaced by 300. The old 1000 is taken off, giving
    // 310.
    EXPECT_EQ(cache->cacheBytes(), 310);
    EXPECT_EQ(get("http://a/x"), std::string(300, 'c'));
}

TEST_F(VPLocalCacheTest, AbsentOrEmptyURLGivesNothing) {
    EXPECT_FALSE(cache->get(std::nullopt));
    EXPECT_FALSE(cache->get(std::string()));
    EXPECT_FALSE(cache->fetch(std::string(), VPMD5Hash(std::string())));
}

TEST_F(VPLocalCacheTest, UnreadableSideFileIsStale) {
    put("http://a/x", "body");
    // Cutting the side file to 3 bytes leaves JSON that cannot be read, which counts as stale
    // although the body is intact.
    std::filesystem::resize_file(cache->cacheDir() + "/" + VPMD5Hash(std::string("http://a/x")) + ".info", 3);
    EXPECT_FALSE(get("http://a/x"));
}

TEST_F(VPLocalCacheTest, FlushEmptiesTheFolder) {
    put("http://a/x", "body");
    cache->flush();
    // The folder itself stays for later stores.
    EXPECT_TRUE(std::filesystem::is_directory(cache->cacheDir()));
    EXPECT_TRUE(std::filesystem::is_empty(cache->cacheDir()));
    EXPECT_EQ(cache->cacheBytes(), 0);
}

TEST_F(VPLocalCacheTest, CreationCountsWhatIsThereThenTheFlushZeroesIt) {
    put("http://a/x", std::string(500, 'x'));
    VPLocalCache::resetForTesting();
    // A cache created over an existing folder counts the 500 bytes on disk once its background job
    // ends. The shared instance from getLocalCache starts again at 0.
    auto counted = VPLocalCache::initWithCacheDirName("services");
    ASSERT_TRUE(counted->waitForBackgroundJob());
    EXPECT_EQ(counted->cacheBytes(), 500);

    VPLocalCache::resetForTesting();
    auto fresh = VPLocalCache::getLocalCache();
    ASSERT_TRUE(fresh->waitForBackgroundJob());
    EXPECT_EQ(fresh->cacheBytes(), 0);
}

TEST_F(VPLocalCacheTest, TrimRemovesTheLeastRecentlyReadEntries) {
    // Five 200-byte entries one second apart fill the 1000-byte limit exactly without causing a
    // trim.
    cache->setMaxCacheBytes(1000);
    for (int i = 0; i < 5; ++i) {
        put("http://a/" + std::to_string(i), std::string(200, 'x'));
        ns::testing::advance(1);
    }
    // Reading entry 0 makes it the most recently used.
    EXPECT_TRUE(get("http://a/0"));
    ns::testing::advance(1);
    put("http://a/5", std::string(200, 'x'));  // 1200 bytes > 1000: one trim down to about 660
    ASSERT_TRUE(cache->waitForBackgroundJob());
    // Going from 1200 bytes to 660 or fewer takes three 200-byte entries out, leaving 600. Entry 0
    // was read last and entry 5 is new, so entries 1 and 2 are among those removed, side files
    // included.
    EXPECT_LE(cache->cacheBytes(), 660);
    EXPECT_TRUE(get("http://a/0"));
    EXPECT_TRUE(get("http://a/5"));
    EXPECT_FALSE(get("http://a/1"));
    EXPECT_FALSE(get("http://a/2"));
    EXPECT_FALSE(std::filesystem::exists(cache->cacheDir() + "/" + VPMD5Hash(std::string("http://a/1")) + ".info"));
}
