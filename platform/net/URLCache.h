#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Data.h"
#include "foundation/Object.h"
#include "net/URLRequest.h"
#include "net/URLResponse.h"

namespace ns {

// A stored answer: the response and its body.
struct CachedURLResponse {
    URLResponse response;
    Data data;
};

// The URL cache: responses kept in memory and on disk within their capacities, least recently
// used dropped first. Entries are keyed by the request's absolute URL (GET only).
//
// The connection reads it for the cache-data policies (ReturnCacheDataElseLoad,
// ReturnCacheDataDontLoad) and stores successful GET answers in it when the shared cache has room
// and the server does not say "no-store"; it does not judge HTTP freshness itself.
class URLCache : public Object {
  public:
    // `diskPath`: absolute, or relative to the application home's caches folder; empty = memory only.
    URLCache(std::size_t memoryCapacity, std::size_t diskCapacity, std::string diskPath);

    // The process's cache. Until the application installs one it is a cache without capacity.
    static Ref<URLCache> sharedURLCache();
    static void setSharedURLCache(Ref<URLCache> cache);

    virtual std::optional<CachedURLResponse> cachedResponseForRequest(const URLRequest& request);
    virtual void storeCachedResponse(const CachedURLResponse& cached, const URLRequest& request);
    virtual void removeCachedResponseForRequest(const URLRequest& request);
    virtual void removeAllCachedResponses();

    std::size_t memoryCapacity() const;
    std::size_t diskCapacity() const;
    void setMemoryCapacity(std::size_t bytes);
    void setDiskCapacity(std::size_t bytes);
    std::size_t currentMemoryUsage() const;
    std::size_t currentDiskUsage() const;
    const std::string& diskPath() const;

    // Drops the shared cache (a new empty one is made on next use).
    static void resetForTesting();

    ~URLCache() override;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ns
