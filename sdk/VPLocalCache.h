#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/Data.h"
#include "foundation/Object.h"
#include "foundation/Value.h"

// The on-disk cache of web-service replies: one body file per request, named by the MD5 of its URL,
// with an ".info" side file holding the end of its freshness. Emptied when the process first uses it.
class VPLocalCache : public ns::Object {
  public:
    static ns::Ref<VPLocalCache> getLocalCache();
    static ns::Ref<VPLocalCache> sharedInstance() { return getLocalCache(); }
    // A cache in the temporary directory's folder `name`; counts what is already there.
    static ns::Ref<VPLocalCache> initWithCacheDirName(const std::string& name);

    // Stores a reply's body; an absent or empty body (a 304 included) stores nothing.
    void store(const std::optional<ns::Data>& body, const ns::Dictionary& headers, const std::string& hash);
    // The body when the entry exists and is fresh.
    std::optional<ns::Data> fetch(const std::optional<std::string>& url, const std::string& hash);
    std::optional<ns::Data> get(const std::optional<std::string>& url);
    void flush();

    int minFreshSeconds() const;
    void setMinFreshSeconds(int seconds);
    std::int64_t maxCacheBytes() const;
    void setMaxCacheBytes(std::int64_t bytes);
    std::int64_t cacheBytes() const;
    bool cacheJobRunning() const;
    const std::string& cacheDir() const { return cacheDir_; }

    // Tests: waits (real time) until no background job runs; drops the shared cache.
    bool waitForBackgroundJob(double realSeconds = 10.0);
    static void resetForTesting();

    VPLocalCache() = default;

  private:
    void initialCacheCheck(std::uint64_t generation);
    void trimCache();
    void startJobLocked(bool trim);
    std::string bodyPath(const std::string& hash) const;

    std::string cacheDir_;
    mutable std::mutex lock_;
    std::condition_variable jobDone_;
    int minFreshSeconds_ = 600;
    std::int64_t maxCacheBytes_ = 20971520;
    std::int64_t cacheBytes_ = 0;
    bool cacheJobRunning_ = false;
    // Bumped by every flush, so that a count begun before it adds nothing afterwards.
    std::uint64_t generation_ = 0;
};
