/*
 * Disk cache of reply bodies in a temporary folder: one body file named by a hash, plus a JSON
 * side file ending in ".info" that holds its "until" expiry and last-modified text. store writes
 * both files and keeps a running byte count. fetch returns a body only while its until lies ahead
 * and records the access as the body's modification time. trimCache deletes the least recently
 * used bodies on a detached thread once the count passes the limit. lock_ guards all shared
 * fields; generation_ lets flush invalidate the startup size scan, and cacheJobRunning_ with
 * jobDone_ lets callers wait for either background job.
 */
#include "sdk/VPLocalCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/Date.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "sdk/VPHelpers.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Reads "EEE, dd MMM yyyy HH:mm:ss GMT" (English names, GMT); anything else gives no date.
std::optional<ns::Date> parseHTTPDate(std::string_view text) {
    // Reads up to maxDigits digits and succeeds only with at least minDigits. Any digits beyond
    // maxDigits are left for the next literal check, which then fails.
    auto takeDigits = [&](std::size_t& pos, int minDigits, int maxDigits, int& out) {
        int n = 0, value = 0;
        while (pos < text.size() && n < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + (text[pos] - '0');
            ++pos;
            ++n;
        }
        out = value;
        return n >= minDigits;
    };
    auto expect = [&](std::size_t& pos, std::string_view lit) {
        if (text.substr(pos, lit.size()) != lit) return false;
        pos += lit.size();
        return true;
    };
    std::size_t pos = 0;
    int weekday = -1;
    // Only the first three characters are matched; the weekday found is not compared with the
    // date.
    for (int i = 0; i < 7; ++i)
        if (text.substr(0, 3) == kWeekdays[i]) weekday = i;
    if (weekday < 0) return std::nullopt;
    pos = 3;
    int day, month = -1, year, hour, minute, second;
    if (!expect(pos, ", ") || !takeDigits(pos, 1, 2, day) || !expect(pos, " ")) return std::nullopt;
    for (int i = 0; i < 12; ++i)
        if (text.substr(pos, 3) == kMonths[i]) month = i;
    if (month < 0) return std::nullopt;
    pos += 3;
    // The final pos check refuses any text after " GMT".
    if (!expect(pos, " ") || !takeDigits(pos, 1, 4, year) || !expect(pos, " ") || !takeDigits(pos, 1, 2, hour) ||
        !expect(pos, ":") || !takeDigits(pos, 1, 2, minute) || !expect(pos, ":") || !takeDigits(pos, 1, 2, second) ||
        !expect(pos, " GMT") || pos != text.size())
        return std::nullopt;
    if (day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm reads the fields as UTC. Example: "Thu, 01 Jan 1970 00:01:40 GMT" gives Unix time
    // 100.
    time_t unix = timegm(&tm);
    return ns::Date::fromUnix(double(unix));
}

std::string formatHTTPDate(ns::Date date) {
    // Seconds are floored, so 100.9 seconds after the epoch prints as "Thu, 01 Jan 1970 00:01:40
    // GMT". Day, hour, minute and second are zero-padded to two digits.
    time_t unix = time_t(std::floor(date.timeIntervalSince1970()));
    std::tm tm{};
    gmtime_r(&unix, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kWeekdays[tm.tm_wday], tm.tm_mday,
                  kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string lowercase(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<std::string> readFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::string out;
    // The buffer starts at the size fstat reports and grows by 4096 bytes whenever it fills. A
    // file that reports size 0 or grows during the read is still read to its end.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) out.resize(std::size_t(st.st_size));
    std::size_t done = 0;
    while (true) {
        if (done == out.size()) out.resize(out.size() + 4096);
        ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A read error ends the loop like end of file, and the bytes read so far are returned;
        // none is returned only when open fails.
        if (n <= 0) break;
        done += std::size_t(n);
    }
    ::close(fd);
    out.resize(done);
    return out;
}

// Returns 0 or the errno of the failure.
int writeFile(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    std::size_t done = 0;
    // write may write fewer bytes than asked, so the loop continues from done, and EINTR retries.
    // On success the result is close's, so an error reported at close also counts as a failure.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int e = errno;
            ::close(fd);
            return e;
        }
        done += std::size_t(n);
    }
    return ::close(fd) == 0 ? 0 : errno;
}

std::optional<std::int64_t> fileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return std::int64_t(st.st_size);
}

// The last access of an entry is its body file's modification time, kept on the runtime's clock.
void fillTimes(struct timespec times[2], ns::Date when) {
    // Access and modification time get the same value, with the fraction turned into nanoseconds.
    // Example: 12.25 gives tv_sec 12 and tv_nsec 250000000.
    double unix = when.timeIntervalSince1970();
    times[0].tv_sec = time_t(std::floor(unix));
    times[0].tv_nsec = long((unix - std::floor(unix)) * 1e9);
    times[1] = times[0];
}
void touch(const std::string& path, ns::Date when) {
    struct timespec times[2];
    fillTimes(times, when);
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}
void touch(int fd, ns::Date when) {
    struct timespec times[2];
    fillTimes(times, when);
    ::futimens(fd, times);
}

// Reads a whole file of known size without a second copy.
bool readAll(int fd, std::vector<std::uint8_t>& out) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    // The size from fstat sizes the buffer once, and a short read trims it. false therefore means
    // only that fstat failed.
    out.resize(std::size_t(st.st_size));
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += std::size_t(n);
    }
    out.resize(done);
    return true;
}

// "until" of a side file; none when the file is missing or is not the JSON object it should be.
std::optional<double> readUntil(const std::string& infoPath) {
    // A 512-byte stack buffer covers the usual side file. A read that fills it exactly falls back
    // to readFile, because the JSON may go on past the buffer.
    char buf[512];
    int fd = ::open(infoPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n <= 0) return std::nullopt;
    std::optional<std::string> longer;
    std::string_view text(buf, std::size_t(n));
    if (std::size_t(n) == sizeof buf) {  // an unusually long side file
        longer = readFile(infoPath);
        if (!longer) return std::nullopt;
        text = *longer;
    }
    // With exceptions turned off, bad JSON gives a discarded value instead of throwing.
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    auto until = json.find("until");
    if (until == json.end() || !until->is_number()) return std::nullopt;
    // Any number is accepted, so the integer until that store writes reads back as a double.
    return until->get<double>();
}

bool hasInfoSuffix(const std::string& name) {
    return name.size() >= 5 && name.compare(name.size() - 5, 5, ".info") == 0;
}

// Never destroyed: operations still running on worker threads at exit use them.
std::mutex& gSharedMutex = *new std::mutex;
ns::Ref<VPLocalCache>& gShared = *new ns::Ref<VPLocalCache>;

}  // namespace

// Created once under gSharedMutex, using the folder "services" and a 600-second minimum freshness.
// flush then empties whatever earlier runs left behind, and its generation bump makes the startup
// scan discard its total.
ns::Ref<VPLocalCache> VPLocalCache::getLocalCache() {
    std::lock_guard guard(gSharedMutex);
    if (!gShared) {
        gShared = initWithCacheDirName("services");
        gShared->setMinFreshSeconds(600);
        gShared->flush();
    }
    return gShared;
}

// The shared cache is swapped out under the lock and waited on outside it. The next getLocalCache
// builds a fresh cache while the old one's job finishes.
void VPLocalCache::resetForTesting() {
    ns::Ref<VPLocalCache> old;
    {
        std::lock_guard guard(gSharedMutex);
        old.swap(gShared);
    }
    if (old) old->waitForBackgroundJob();
}

// cacheJobRunning_ is set under the lock before the scan thread starts, so store starts no trim
// alongside it. The detached thread holds its own reference, which keeps the cache alive until the
// scan ends.
ns::Ref<VPLocalCache> VPLocalCache::initWithCacheDirName(const std::string& name) {
    auto cache = ns::make<VPLocalCache>();
    cache->cacheDir_ = ns::FileManager::appendingPathComponent(ns::FileManager::temporaryDirectory(), name);
    std::error_code ec;
    fs::create_directories(cache->cacheDir_, ec);
    std::lock_guard lock(cache->lock_);
    cache->cacheJobRunning_ = true;
    std::uint64_t generation = cache->generation_;
    std::thread([cache, generation] { cache->initialCacheCheck(generation); }).detach();
    return cache;
}

std::string VPLocalCache::bodyPath(const std::string& hash) const { return cacheDir_ + "/" + hash; }

void VPLocalCache::initialCacheCheck(std::uint64_t generation) {
    std::int64_t sum = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(cacheDir_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Side files are skipped, so the count covers body bytes only. An iteration error ends the
        // walk, and the partial sum is still added.
        if (!it->is_regular_file(ec) || hasInfoSuffix(it->path().filename().string())) continue;
        sum += std::int64_t(it->file_size(ec));
    }
    std::lock_guard lock(lock_);
    // A flush since the count began has emptied the folder and zeroed the count: the sum is stale.
    if (generation == generation_) cacheBytes_ += sum;
    cacheJobRunning_ = false;
    // Wakes any caller blocked in waitForBackgroundJob.
    jobDone_.notify_all();
}

void VPLocalCache::store(const std::optional<ns::Data>& body, const ns::Dictionary& headers, const std::string& hash) {
    // An absent or empty body is never stored.
    if (!body || body->empty()) return;

    std::optional<std::string> lastmod;
    std::optional<ns::Date> date, expires;
    // Header names are matched case-insensitively, and a later duplicate overwrites an earlier
    // one.
    for (const auto& [name, value] : headers) {
        std::string key = lowercase(name);
        if (key == "last-modified")
            lastmod = value.stringValue();
        else if (key == "date")
            date = parseHTTPDate(value.stringValue());
        else if (key == "expires")
            expires = parseHTTPDate(value.stringValue());
    }
    ns::Date now = ns::Date::now();
    long long lifetime = 0;
    // The lifetime is Expires minus Date only when both parse; otherwise it stays 0.
    if (date && expires) lifetime = (long long)std::trunc(expires->timeIntervalSinceDate(*date));
    long long until;
    {
        std::lock_guard lock(lock_);
        // until is in reference seconds, at least minFreshSeconds_ ahead. Example with the shared
        // 600 minimum: Date 12:00:00 and Expires 12:05:00 give 300, so until is now + 600; an
        // Expires two hours out gives now + 7200.
        until = (long long)std::trunc(now.referenceSeconds + double(std::max<long long>(lifetime, minFreshSeconds_)));
    }
    // Without a Last-Modified header, the time of storing is recorded in HTTP date form.
    if (!lastmod) lastmod = formatHTTPDate(now);
    std::string info = nlohmann::json{{"until", until}, {"lastmod", *lastmod}}.dump();

    const std::string path = bodyPath(hash);
    std::lock_guard lock(lock_);
    // The old body's size is subtracted first, so rewriting the same hash does not count its bytes
    // twice. The rest runs under one lock hold, so concurrent stores cannot interleave their size
    // adjustments.
    if (auto old = fileSize(path)) cacheBytes_ -= *old;
    if (writeFile(path, body->view()) == 0) {
        cacheBytes_ += std::int64_t(body->length());
        touch(path, now);
    } else {
        // Whatever was there is gone or unreadable; it no longer counts.
        if (auto left = fileSize(path)) cacheBytes_ += *left;
    }
    // A body without a side file could never be fetched, so it is deleted and its bytes are taken
    // back off the count.
    if (int err = writeFile(path + ".info", info); err != 0) {
        ns::log("Error was code: %d - message: %s", err, std::strerror(err));
        if (::unlink(path.c_str()) == 0) cacheBytes_ -= std::int64_t(body->length());
    }
    // Only one background job runs at a time; a store over the limit while a job runs starts
    // nothing.
    if (!cacheJobRunning_ && cacheBytes_ > maxCacheBytes_) startJobLocked(true);
}

void VPLocalCache::startJobLocked(bool) {
    cacheJobRunning_ = true;
    // The thread holds a strong reference through self, keeping the cache alive until trimCache
    // returns.
    auto self = ns::self(this);
    std::thread([self] { self->trimCache(); }).detach();
}

std::optional<ns::Data> VPLocalCache::get(const std::optional<std::string>& url) {
    if (!url || url->empty()) return std::nullopt;
    // The key is the MD5 of the URL text, so equal URLs share one entry.
    return fetch(url, VPMD5Hash(url));
}

std::optional<ns::Data> VPLocalCache::fetch(const std::optional<std::string>& url, const std::string& hash) {
    if (!url || url->empty()) return std::nullopt;
    const std::string path = bodyPath(hash);
    ns::Date now = ns::Date::now();
    ns::Data body;
    int fd = -1;
    {
        std::lock_guard lock(lock_);
        auto until = readUntil(path + ".info");
        // A missing, malformed or expired side file is a miss. The expired files stay on disk
        // until a trim or flush removes them.
        if (!until || now.referenceSeconds > *until) return std::nullopt;
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return std::nullopt;
        if (!readAll(fd, body.bytes)) {
            ::close(fd);
            return std::nullopt;
        }
    }
    // The touch goes through the open descriptor after the lock is released, so it updates the
    // file that was just read even if the path has been replaced since.
    touch(fd, now);
    ::close(fd);
    return body;
}

void VPLocalCache::trimCache() {
    std::int64_t bytesToFree;
    {
        std::lock_guard lock(lock_);
        // Trims down to two thirds of the limit. Example: limit 900 and count 1000 give 1000 − 594
        // = 406 bytes to free.
        float excess = float(cacheBytes_) - 0.66f * float(maxCacheBytes_);
        bytesToFree = std::int64_t(excess);
    }
    struct Entry {
        std::string path;
        std::int64_t modified;  // nanoseconds
        std::int64_t size;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(cacheDir_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec) || hasInfoSuffix(it->path().filename().string())) continue;
        struct stat st {};
        if (::stat(it->path().c_str(), &st) != 0) continue;
        entries.push_back({it->path().string(), std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                           std::int64_t(st.st_size)});
    }
    // Oldest modification time first, meaning least recently stored or fetched; the stable sort
    // keeps directory order among ties.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.modified < b.modified; });
    std::int64_t removed = 0;
    // Every entry tried counts toward the target, but only successful unlinks reduce cacheBytes_.
    for (const auto& entry : entries) {
        if (bytesToFree <= 0) break;
        if (::unlink(entry.path.c_str()) == 0) removed += entry.size;
        ::unlink((entry.path + ".info").c_str());
        bytesToFree -= entry.size;
    }
    std::lock_guard lock(lock_);
    cacheBytes_ -= removed;
    cacheJobRunning_ = false;
    jobDone_.notify_all();
}

void VPLocalCache::flush() {
    std::lock_guard lock(lock_);
    std::error_code ec;
    // Runs under the lock. Removing and recreating the folder drops every entry, and generation_
    // is bumped so that a startup scan still running discards its total.
    fs::remove_all(cacheDir_, ec);
    fs::create_directories(cacheDir_, ec);
    cacheBytes_ = 0;
    ++generation_;
}

int VPLocalCache::minFreshSeconds() const {
    std::lock_guard lock(lock_);
    return minFreshSeconds_;
}
void VPLocalCache::setMinFreshSeconds(int seconds) {
    std::lock_guard lock(lock_);
    minFreshSeconds_ = seconds;
}
std::int64_t VPLocalCache::maxCacheBytes() const {
    std::lock_guard lock(lock_);
    return maxCacheBytes_;
}
void VPLocalCache::setMaxCacheBytes(std::int64_t bytes) {
    std::lock_guard lock(lock_);
    maxCacheBytes_ = bytes;
}
std::int64_t VPLocalCache::cacheBytes() const {
    std::lock_guard lock(lock_);
    return cacheBytes_;
}
bool VPLocalCache::cacheJobRunning() const {
    std::lock_guard lock(lock_);
    return cacheJobRunning_;
}

bool VPLocalCache::waitForBackgroundJob(double realSeconds) {
    std::unique_lock lock(lock_);
    // Returns true once no job is running, or false if the real-time wait runs out first. The
    // predicate also guards against spurious wakeups.
    return jobDone_.wait_for(lock, std::chrono::duration<double>(realSeconds), [&] { return !cacheJobRunning_; });
}
