/*
 * Caches responses per request in two tiers: a size-bounded memory list ordered by use and an
 * optional directory holding one file per key. Both tiers key on the request URL text without its
 * fragment, and each instance method that touches the tiers holds one mutex, so calls from any
 * thread see one consistent state. A lookup tries memory, then disk; a store replaces the memory
 * entry and writes the file through a temporary name; each tier is trimmed after it grows or its
 * capacity changes. A shared instance, created lazily with no capacity, can be replaced
 * process-wide.
 */
#include "net/URLCache.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <list>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "foundation/FileManager.h"

namespace ns {

namespace fs = std::filesystem;

namespace {

std::string keyFor(const URLRequest& request) {
    std::string url = request.url().absoluteString();
    if (auto hash = url.find('#'); hash != std::string::npos) url.erase(hash);
    return url;
}

// A 64-bit xor-then-multiply hash of the key, printed as 16 hex digits plus ".cache"; if two keys
// collide they share a file, and deserialize's key check turns the other key's file into a miss.
std::string fileNameFor(const std::string& key) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : key) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%016llx.cache", static_cast<unsigned long long>(h));
    return buf;
}

std::size_t sizeOf(const CachedURLResponse& c) {
    // An estimate, not the real footprint: body, URL and header bytes plus a fixed 64 per entry
    // and 4 per header. Because the result is at least 64, a memory capacity of 0 admits no entry.
    std::size_t n = c.data.length() + c.response.url().absoluteString().size() + 64;
    for (const auto& [k, v] : c.response.allHeaderFields()) n += k.size() + v.size() + 4;
    return n;
}

// Length on its own line, the raw bytes, then a newline, so bodies may hold newlines or any byte.
void putString(std::ostream& out, const std::string& s) {
    out << s.size() << '\n';
    out.write(s.data(), std::streamsize(s.size()));
    out << '\n';
}

bool getString(std::istream& in, std::string& s) {
    std::size_t n = 0;
    if (!(in >> n)) return false;
    // Skips the newline after the length and, below, the one after the bytes; a truncated file
    // leaves the stream failed and returns false.
    in.get();
    s.resize(n);
    in.read(s.data(), std::streamsize(n));
    in.get();
    return bool(in);
}

// Layout: magic line, key, URL, a "status length" line, MIME type, encoding, header count, each
// header name and value, then the body; absent MIME type or encoding is written as "".
std::string serialize(const std::string& key, const CachedURLResponse& c) {
    std::ostringstream out;
    out << "QURLCACHE1\n";
    putString(out, key);
    const URLResponse& r = c.response;
    putString(out, r.url().absoluteString());
    out << r.statusCode() << ' ' << r.expectedContentLength() << '\n';
    putString(out, r.MIMEType().value_or(""));
    putString(out, r.textEncodingName().value_or(""));
    out << r.allHeaderFields().size() << '\n';
    for (const auto& [k, v] : r.allHeaderFields()) {
        putString(out, k);
        putString(out, v);
    }
    putString(out, std::string(c.data.view()));
    return out.str();
}

std::optional<CachedURLResponse> deserialize(const std::string& text, const std::string& expectedKey) {
    std::istringstream in(text);
    std::string magic;
    std::getline(in, magic);
    // A different first line, a different key or a short field makes the file a miss rather than
    // an error.
    if (magic != "QURLCACHE1") return std::nullopt;
    std::string key, url, mime, encoding, body;
    if (!getString(in, key) || key != expectedKey || !getString(in, url)) return std::nullopt;
    int status = 0;
    long long length = -1;
    if (!(in >> status >> length)) return std::nullopt;
    in.get();
    if (!getString(in, mime) || !getString(in, encoding)) return std::nullopt;
    std::size_t count = 0;
    if (!(in >> count)) return std::nullopt;
    in.get();
    HTTPHeaders headers;
    for (std::size_t i = 0; i < count; ++i) {
        std::string k, v;
        if (!getString(in, k) || !getString(in, v)) return std::nullopt;
        headers.add(k, v);
    }
    if (!getString(in, body)) return std::nullopt;
    auto u = URL::URLWithString(url);
    CachedURLResponse c;
    // Status 0 marks a non-HTTP response; HTTP responses are rebuilt from URL, status and headers,
    // without passing the stored MIME type, encoding or length.
    if (status != 0) {
        c.response = URLResponse::httpResponse(u ? *u : URL(), status, std::move(headers));
    } else {
        c.response = URLResponse(u ? *u : URL(), mime.empty() ? std::nullopt : std::optional<std::string>(mime), length,
                                 encoding.empty() ? std::nullopt : std::optional<std::string>(encoding));
    }
    c.data = Data::fromString(body);
    return c;
}

}  // namespace

// memoryUsage is the sum of size over lru, and index holds one iterator per lru entry; every
// method below updates the three together.
struct URLCache::Impl {
    mutable std::mutex mutex;
    std::size_t memoryCapacity = 0;
    std::size_t diskCapacity = 0;
    std::string diskPath;
    // Memory store, most recently used first.
    struct Entry {
        std::string key;
        CachedURLResponse cached;
        std::size_t size;
    };
    std::list<Entry> lru;
    std::unordered_map<std::string, std::list<Entry>::iterator> index;
    std::size_t memoryUsage = 0;

    void trimMemory() {
        // Evicts from the back, the least recently used end, until usage fits.
        while (memoryUsage > memoryCapacity && !lru.empty()) {
            memoryUsage -= lru.back().size;
            index.erase(lru.back().key);
            lru.pop_back();
        }
    }

    std::size_t diskUsage() const {
        std::error_code ec;
        std::size_t total = 0;
        // A missing directory counts as empty; every regular file counts, not only ".cache" ones.
        if (diskPath.empty() || !fs::is_directory(diskPath, ec)) return 0;
        for (const auto& e : fs::directory_iterator(diskPath, ec))
            if (e.is_regular_file(ec)) total += std::size_t(e.file_size(ec));
        return total;
    }

    // Oldest files go first until the store fits.
    void trimDisk() {
        std::error_code ec;
        if (diskPath.empty() || !fs::is_directory(diskPath, ec)) return;
        std::vector<std::pair<fs::file_time_type, fs::path>> files;
        std::size_t total = 0;
        for (const auto& e : fs::directory_iterator(diskPath, ec)) {
            if (!e.is_regular_file(ec)) continue;
            total += std::size_t(e.file_size(ec));
            files.emplace_back(e.last_write_time(ec), e.path());
        }
        // Pairs sort by write time first, so the oldest files are removed first; lookups refresh a
        // file's time to keep it longer.
        std::sort(files.begin(), files.end());
        for (const auto& [time, path] : files) {
            if (total <= diskCapacity) break;
            total -= std::size_t(fs::file_size(path, ec));
            fs::remove(path, ec);
        }
    }
};

URLCache::URLCache(std::size_t memoryCapacity, std::size_t diskCapacity, std::string diskPath)
    : impl_(std::make_unique<Impl>()) {
    impl_->memoryCapacity = memoryCapacity;
    impl_->diskCapacity = diskCapacity;
    // A relative disk path is placed under the caches directory; "" turns the disk tier off.
    if (!diskPath.empty() && diskPath[0] != '/')
        diskPath = FileManager::appendingPathComponent(FileManager::cachesDirectory(), diskPath);
    impl_->diskPath = std::move(diskPath);
}

URLCache::~URLCache() = default;

namespace {
// Never destroyed: transfers still running on worker threads at exit read it.
struct SharedCache {
    std::mutex mutex;
    Ref<URLCache> cache;
};
SharedCache& shared() {
    // Heap-allocated and never freed, so no static destructor runs on it at exit.
    static SharedCache* s = new SharedCache();
    return *s;
}
}  // namespace

Ref<URLCache> URLCache::sharedURLCache() {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    // The lazily made default has zero capacities and no disk path, so it stores nothing until
    // replaced.
    if (!s.cache) s.cache = make<URLCache>(0, 0, "");
    return s.cache;
}

void URLCache::setSharedURLCache(Ref<URLCache> cache) {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    s.cache = std::move(cache);
}

// Clearing the slot makes the next sharedURLCache call build a fresh default.
void URLCache::resetForTesting() { setSharedURLCache(nullptr); }

std::optional<CachedURLResponse> URLCache::cachedResponseForRequest(const URLRequest& request) {
    std::string key = keyFor(request);
    std::lock_guard lock(impl_->mutex);
    if (auto it = impl_->index.find(key); it != impl_->index.end()) {
        // splice moves the node to the front without invalidating the iterator kept in index.
        impl_->lru.splice(impl_->lru.begin(), impl_->lru, it->second);
        return it->second->cached;
    }
    // A disk hit is not copied into memory, so every later hit reads the file again.
    if (impl_->diskPath.empty() || impl_->diskCapacity == 0) return std::nullopt;
    fs::path file = fs::path(impl_->diskPath) / fileNameFor(key);
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto cached = deserialize(text, key);
    if (cached) {
        std::error_code ec;
        fs::last_write_time(file, fs::file_time_type::clock::now(), ec);
    }
    return cached;
}

void URLCache::storeCachedResponse(const CachedURLResponse& cached, const URLRequest& request) {
    std::string key = keyFor(request);
    std::size_t size = sizeOf(cached);
    std::lock_guard lock(impl_->mutex);
    // A replaced entry is taken out first so its size leaves memoryUsage.
    if (auto it = impl_->index.find(key); it != impl_->index.end()) {
        impl_->memoryUsage -= it->second->size;
        impl_->lru.erase(it->second);
        impl_->index.erase(it);
    }
    // An entry larger than the whole memory capacity skips memory but may still go to disk.
    if (size <= impl_->memoryCapacity) {
        impl_->lru.push_front({key, cached, size});
        impl_->index[key] = impl_->lru.begin();
        impl_->memoryUsage += size;
        impl_->trimMemory();
    }
    if (!impl_->diskPath.empty() && impl_->diskCapacity > 0) {
        std::string text = serialize(key, cached);
        // Text larger than the whole disk capacity is not written, since it could never fit.
        if (text.size() > impl_->diskCapacity) return;
        std::error_code ec;
        fs::create_directories(impl_->diskPath, ec);
        fs::path file = fs::path(impl_->diskPath) / fileNameFor(key);
        // Writing a ".tmp" file and renaming it means readers never open a half-written ".cache"
        // file; the inner block closes the stream before the rename, and a failed write returns
        // before it.
        fs::path temp = file;
        temp += ".tmp";
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out.write(text.data(), std::streamsize(text.size()));
            if (!out) return;
        }
        fs::rename(temp, file, ec);
        impl_->trimDisk();
    }
}

void URLCache::removeCachedResponseForRequest(const URLRequest& request) {
    std::string key = keyFor(request);
    std::lock_guard lock(impl_->mutex);
    if (auto it = impl_->index.find(key); it != impl_->index.end()) {
        impl_->memoryUsage -= it->second->size;
        impl_->lru.erase(it->second);
        impl_->index.erase(it);
    }
    // Runs even when disk capacity is 0, so files left from a larger capacity are removed too.
    if (!impl_->diskPath.empty()) {
        std::error_code ec;
        fs::remove(fs::path(impl_->diskPath) / fileNameFor(key), ec);
    }
}

void URLCache::removeAllCachedResponses() {
    std::lock_guard lock(impl_->mutex);
    impl_->lru.clear();
    impl_->index.clear();
    impl_->memoryUsage = 0;
    if (!impl_->diskPath.empty()) {
        std::error_code ec;
        // Only ".cache" and ".tmp" files go; other files in the directory stay.
        for (const auto& e : fs::directory_iterator(impl_->diskPath, ec))
            if (e.path().extension() == ".cache" || e.path().extension() == ".tmp") fs::remove(e.path(), ec);
    }
}

std::size_t URLCache::memoryCapacity() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->memoryCapacity;
}
std::size_t URLCache::diskCapacity() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->diskCapacity;
}
void URLCache::setMemoryCapacity(std::size_t bytes) {
    std::lock_guard lock(impl_->mutex);
    impl_->memoryCapacity = bytes;
    // Lowering a capacity trims at once; raising it changes nothing stored.
    impl_->trimMemory();
}
void URLCache::setDiskCapacity(std::size_t bytes) {
    std::lock_guard lock(impl_->mutex);
    impl_->diskCapacity = bytes;
    impl_->trimDisk();
}
std::size_t URLCache::currentMemoryUsage() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->memoryUsage;
}
std::size_t URLCache::currentDiskUsage() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->diskUsage();
}
// Read without the lock because only the constructor sets it.
const std::string& URLCache::diskPath() const { return impl_->diskPath; }

}  // namespace ns
