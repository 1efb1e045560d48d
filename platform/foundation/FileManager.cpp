/*
 * File operations over POSIX calls. Each failure is reported through an optional Error pointer by
 * fail(), which maps errno to a file error code and attaches the POSIX error underneath. Writes go
 * to a temporary file in the target's folder, which is flushed and renamed into place. A move
 * tries rename first and falls back to a recursive copy followed by removal of the source. Paths
 * are plain strings joined and split by the static path helpers, and the standard folders are
 * created on demand under applicationHome().
 */
#include "foundation/FileManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <random>

#include "foundation/AppHome.h"
#include "foundation/Format.h"

namespace ns {
namespace {

// A Cocoa-domain error with the POSIX error underneath, as the platform reports file failures.
void fail(Error* error, long long code, const std::string& what, const std::string& path, int posix) {
    // A null error means the caller wants only the bool. For "Could not remove" on "/a" with
    // ENOENT, the description is: Could not remove “/a”: followed by strerror's text and a period.
    // A posix of 0 leaves out both the strerror part and the underlying error.
    if (!error) return;
    std::string description = what + " \u201C" + path + "\u201D";
    if (posix) description += std::string(": ") + std::strerror(posix);
    description += ".";
    Error e = Error::withDescription(kCocoaErrorDomain, code, description);
    e.userInfo.set("NSFilePath", path);
    if (posix) {
        auto underlying =
            std::make_shared<Error>(Error::withDescription(kPOSIXErrorDomain, posix, std::strerror(posix)));
        // The underlying error is stored twice: as text in userInfo and as an object in
        // underlying.
        e.userInfo.set(kUnderlyingErrorKey, underlying->describe());
        e.underlying = underlying;
    }
    *error = std::move(e);
}

long long readCode(int posix) {
    // Only a missing path or a non-folder component maps to ReadNoSuchFile; every other errno
    // becomes ReadUnknown.
    return posix == ENOENT || posix == ENOTDIR ? fileerror::ReadNoSuchFile : fileerror::ReadUnknown;
}

long long writeCode(int posix) {
    switch (posix) {
        case ENOENT:
        case ENOTDIR:
            return fileerror::NoSuchFile;
        case EACCES:
        case EPERM:
        case EROFS:
            return fileerror::WriteNoPermission;
        case ENOSPC:
        case EDQUOT:
            return fileerror::WriteOutOfSpace;
        case EEXIST:
            return fileerror::WriteFileExists;
        default:
            return fileerror::WriteUnknown;
    }
}

Date dateOf(const struct stat& st) {
    // Nanoseconds are kept. For example, tv_sec 978307200 with tv_nsec 500000000 gives unix
    // 978307200.5, which is Date 0.5.
    double unix = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
    return Date::fromUnix(unix);
}

// The loop covers short writes and retries on EINTR. On any other error it returns false and
// leaves errno for the caller.
bool writeAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

std::string uniqueSuffix() {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 rng(std::random_device{}());
    // The name combines pid, a per-process counter and a random 32-bit value printed as eight hex
    // digits. For pid 4321 and counter 7 it starts "4321.7.".
    return format("%d.%u.%08X", int(::getpid()), counter.fetch_add(1), unsigned(rng()));
}

// lstat makes a symbolic link be removed itself, never followed. The walk stops at the first
// failure with its errno in posix, so a partial tree can remain.
bool removeRecursive(const std::string& path, int& posix) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        posix = errno;
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        DIR* dir = ::opendir(path.c_str());
        if (!dir) {
            posix = errno;
            return false;
        }
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (!removeRecursive(path + "/" + name, posix)) {
                ::closedir(dir);
                return false;
            }
        }
        ::closedir(dir);
        if (::rmdir(path.c_str()) != 0) {
            posix = errno;
            return false;
        }
        return true;
    }
    if (::unlink(path.c_str()) != 0) {
        posix = errno;
        return false;
    }
    return true;
}

bool copyFile(const std::string& from, const std::string& to, mode_t mode, int& posix) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        posix = errno;
        return false;
    }
    // O_EXCL makes an existing destination fail with EEXIST instead of being overwritten. Masking
    // with 07777 keeps only the permission bits.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
    if (out < 0) {
        posix = errno;
        ::close(in);
        return false;
    }
    std::uint8_t buffer[64 * 1024];
    bool ok = true;
    for (;;) {
        ssize_t r = ::read(in, buffer, sizeof buffer);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || (r > 0 && !writeAll(out, buffer, std::size_t(r)))) {
            posix = errno;
            ok = false;
            break;
        }
        if (r == 0) break;
    }
    ::close(in);
    // close is checked because a write error can first surface there. On any failure the partial
    // destination is unlinked.
    if (::close(out) != 0 && ok) {
        posix = errno;
        ok = false;
    }
    if (!ok) ::unlink(to.c_str());
    return ok;
}

bool copyRecursive(const std::string& from, const std::string& to, int& posix) {
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0) {
        posix = errno;
        return false;
    }
    // A link is recreated pointing at the same target; what it points to is not copied.
    if (S_ISLNK(st.st_mode)) {
        std::string target(4096, '\0');
        ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
        if (n < 0) {
            posix = errno;
            return false;
        }
        // readlink does not add a terminator, so the buffer is cut to the n bytes it returned.
        target.resize(std::size_t(n));
        if (::symlink(target.c_str(), to.c_str()) != 0) {
            posix = errno;
            return false;
        }
        return true;
    }
    if (!S_ISDIR(st.st_mode)) return copyFile(from, to, st.st_mode, posix);
    // The folder is made with the source's permission bits before its contents are copied into it.
    if (::mkdir(to.c_str(), st.st_mode & 07777) != 0) {
        posix = errno;
        return false;
    }
    DIR* dir = ::opendir(from.c_str());
    if (!dir) {
        posix = errno;
        return false;
    }
    bool ok = true;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (!copyRecursive(from + "/" + name, to + "/" + name, posix)) {
            ok = false;
            break;
        }
    }
    ::closedir(dir);
    return ok;
}

std::string applicationFolder(std::string_view name) {
    // The folder is created with intermediates on every call, and the path is returned whatever
    // createDirectory reports.
    std::string path = FileManager::appendingPathComponent(applicationHome(), name);
    FileManager::defaultManager().createDirectory(path, true);
    return path;
}

}  // namespace

FileManager& FileManager::defaultManager() {
    static FileManager manager;
    return manager;
}

bool FileManager::fileExists(const std::string& path, bool* isDirectory) const {
    struct stat st;
    // stat follows links, so a link whose target is missing reports false.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        if (isDirectory) *isDirectory = false;
        return false;
    }
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

bool FileManager::createDirectory(const std::string& path, bool withIntermediates, Error* error) {
    if (path.empty()) {
        fail(error, fileerror::WriteUnknown, "You can\u2019t create a folder without a name", path, 0);
        return false;
    }
    // An existing folder is accepted for an intermediate component. For the last component it is
    // accepted only with withIntermediates, so a plain create fails on a folder that already
    // exists. The error names the full path, not the component that failed.
    auto makeOne = [&](const std::string& p, bool last) -> bool {
        if (::mkdir(p.c_str(), 0755) == 0) return true;
        int e = errno;
        struct stat st;
        if (e == EEXIST && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (withIntermediates || !last))
            return true;
        fail(error, writeCode(e), "Could not create the folder", path, e);
        return false;
    };
    if (!withIntermediates) return makeOne(path, true);
    // Each slash after the first character marks a prefix to make. For "/a/b/c" the prefixes are
    // "/a" and "/a/b", then the whole path; starting at 1 skips the root.
    for (std::size_t pos = 1; pos < path.size(); ++pos) {
        if (path[pos] != '/') continue;
        if (!makeOne(path.substr(0, pos), false)) return false;
    }
    return makeOne(path, true);
}

bool FileManager::removeItem(const std::string& path, Error* error) {
    int posix = 0;
    if (path.empty() || !removeRecursive(path, posix)) {
        // An empty path leaves posix at 0. writeCode(0) gives WriteUnknown, with no underlying
        // error.
        fail(error, posix == ENOENT ? fileerror::NoSuchFile : writeCode(posix), "Could not remove", path, posix);
        return false;
    }
    return true;
}

std::optional<Data> FileManager::contentsAtPath(const std::string& path, Error* error) const {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int e = errno;
        fail(error, readCode(e), "Could not open the file", path, e);
        return std::nullopt;
    }
    struct stat st;
    // Opening a folder read-only succeeds on POSIX, so fstat is what rejects it here.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        fail(error, fileerror::ReadUnknown, "Could not read the folder as a file", path, EISDIR);
        return std::nullopt;
    }
    Data data;
    // The size only reserves space. Reading runs until end of file, so a file that changes size is
    // still read in full.
    if (st.st_size > 0) data.bytes.reserve(std::size_t(st.st_size));
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        ssize_t r = ::read(fd, buffer, sizeof buffer);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            int e = errno;
            ::close(fd);
            fail(error, fileerror::ReadUnknown, "Could not read the file", path, e);
            return std::nullopt;
        }
        if (r == 0) break;
        data.append(buffer, std::size_t(r));
    }
    ::close(fd);
    return data;
}

bool FileManager::writeAtomically(const std::string& path, const Data& data, Error* error) {
    return writeAtomically(path, data.view(), error);
}

bool FileManager::writeAtomically(const std::string& path, std::string_view text, Error* error) {
    if (path.empty()) {
        fail(error, fileerror::NoSuchFile, "Could not write the file", path, ENOENT);
        return false;
    }
    std::string dir = deletingLastPathComponent(path);
    if (dir.empty()) dir = ".";
    // The temporary file sits in the same folder, so the rename stays on one file system and
    // replaces the target in one step. For "/d/f.json" it is "/d/.f.json.tmp." plus
    // uniqueSuffix().
    std::string temp = appendingPathComponent(dir, "." + lastPathComponent(path) + ".tmp." + uniqueSuffix());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        int e = errno;
        fail(error, writeCode(e), "Could not write the file", path, e);
        return false;
    }
    // fsync runs before the rename, so the data is on disk before the name points at it.
    bool ok = writeAll(fd, reinterpret_cast<const std::uint8_t*>(text.data()), text.size()) && ::fsync(fd) == 0;
    // errno is taken now, before close can change it.
    int e = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        fail(error, writeCode(e), "Could not write the file", path, e);
        return false;
    }
    // The rename is durable only once the folder itself is flushed.
    int dirfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd >= 0) {
        ::fsync(dirfd);
        ::close(dirfd);
    }
    return true;
}

bool FileManager::moveItem(const std::string& from, const std::string& to, Error* error) {
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0) {
        int e = errno;
        fail(error, fileerror::NoSuchFile, "Could not move", from, e);
        return false;
    }
    // An existing destination is refused, because rename would otherwise replace it silently.
    if (::lstat(to.c_str(), &st) == 0) {
        fail(error, fileerror::WriteFileExists, "Could not move over the existing item", to, EEXIST);
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    int e = errno;
    // Only a cross-device failure (EXDEV) falls through to copying; every other rename error is
    // final.
    if (e != EXDEV) {
        fail(error, writeCode(e), "Could not move", from, e);
        return false;
    }
    // Across file systems: copy, then remove the original.
    int posix = 0;
    if (!copyRecursive(from, to, posix)) {
        // The partly copied destination is removed before the failure is reported.
        removeRecursive(to, e);
        fail(error, writeCode(posix), "Could not move", from, posix);
        return false;
    }
    return removeItem(from, error);
}

bool FileManager::copyItem(const std::string& from, const std::string& to, Error* error) {
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0) {
        int e = errno;
        fail(error, fileerror::ReadNoSuchFile, "Could not copy", from, e);
        return false;
    }
    // The destination must not exist. copyFile's O_EXCL and mkdir would also fail on it, but this
    // check gives the specific error.
    if (::lstat(to.c_str(), &st) == 0) {
        fail(error, fileerror::WriteFileExists, "Could not copy over the existing item", to, EEXIST);
        return false;
    }
    int posix = 0;
    if (!copyRecursive(from, to, posix)) {
        int ignored = 0;
        removeRecursive(to, ignored);
        fail(error, writeCode(posix), "Could not copy", from, posix);
        return false;
    }
    return true;
}

std::optional<std::vector<std::string>> FileManager::contentsOfDirectory(const std::string& path, Error* error) const {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) {
        int e = errno;
        fail(error, readCode(e), "Could not list the folder", path, e);
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(dir);
    // readdir gives no order, so names are sorted bytewise, without "." and "..".
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::vector<DirectoryEntry>> FileManager::enumerate(const std::string& path, Error* error) const {
    std::vector<DirectoryEntry> out;
    // Recursion by an explicit stack keeps deep trees off the call stack.
    std::vector<std::string> pending{""};
    bool first = true;
    while (!pending.empty()) {
        std::string relative = std::move(pending.back());
        pending.pop_back();
        std::string folder = relative.empty() ? path : appendingPathComponent(path, relative);
        Error listError;
        auto names = contentsOfDirectory(folder, &listError);
        if (!names) {
            // Only a failure to list the top folder is an error; deeper failures just drop that
            // folder.
            if (first) {
                if (error) *error = listError;
                return std::nullopt;
            }
            continue;  // a folder that vanished or is unreadable is skipped
        }
        first = false;
        std::vector<std::string> subfolders;
        for (const auto& name : *names) {
            DirectoryEntry entry;
            entry.relativePath = relative.empty() ? name : relative + "/" + name;
            entry.path = appendingPathComponent(path, entry.relativePath);
            struct stat st;
            // lstat means a link to a folder is listed but not descended into. An item that
            // vanished since the listing is skipped.
            if (::lstat(entry.path.c_str(), &st) != 0) continue;
            entry.isDirectory = S_ISDIR(st.st_mode);
            entry.size = entry.isDirectory ? 0 : std::uint64_t(st.st_size);
            entry.modificationDate = dateOf(st);
            if (entry.isDirectory) subfolders.push_back(entry.relativePath);
            out.push_back(std::move(entry));
        }
        // Subfolders are pushed in reverse, so they are popped and listed in name order.
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) pending.push_back(*it);
    }
    // Depth first, each folder followed by its content.
    std::stable_sort(out.begin(), out.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
        // With '/' ranked as 0, "a/b" sorts before "a-c" and a's contents directly follow "a". In
        // plain byte order '-' (45) precedes '/' (47), and "a-c" would split them.
        return std::lexicographical_compare(a.relativePath.begin(), a.relativePath.end(), b.relativePath.begin(),
                                            b.relativePath.end(), [](char x, char y) {
                                                // '/' sorts before every other character so a folder's items follow it.
                                                unsigned char ux = x == '/' ? 0 : static_cast<unsigned char>(x);
                                                unsigned char uy = y == '/' ? 0 : static_cast<unsigned char>(y);
                                                return ux < uy;
                                            });
    });
    return out;
}

std::optional<FileAttributes> FileManager::attributesOfItem(const std::string& path, Error* error) const {
    struct stat st;
    // stat follows links, unlike enumerate's lstat, so a link reports its target's attributes.
    if (::stat(path.c_str(), &st) != 0) {
        int e = errno;
        fail(error, readCode(e), "Could not read the attributes of", path, e);
        return std::nullopt;
    }
    FileAttributes attributes;
    attributes.isDirectory = S_ISDIR(st.st_mode);
    attributes.size = std::uint64_t(st.st_size);
    attributes.modificationDate = dateOf(st);
    return attributes;
}

bool FileManager::setModificationDate(const std::string& path, Date date, Error* error) {
    double unix = date.timeIntervalSince1970();
    double whole = std::floor(unix);
    struct timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time untouched.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(whole);
    // floor keeps nanoseconds non-negative. 1.25 splits into 1 second and 250000000 ns, and -1.25
    // into -2 and 750000000.
    times[1].tv_nsec = long((unix - whole) * 1e9);
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        int e = errno;
        fail(error, writeCode(e), "Could not set the modification date of", path, e);
        return false;
    }
    return true;
}

std::string FileManager::documentsDirectory() { return applicationFolder("Documents"); }
std::string FileManager::cachesDirectory() { return applicationFolder("Library/Caches"); }
std::string FileManager::temporaryDirectory() { return applicationFolder("tmp"); }
std::string FileManager::preferencesDirectory() { return applicationFolder("Library/Preferences"); }
std::string FileManager::ubiquityContainer() { return applicationFolder("Ubiquity"); }

// Leading slashes are dropped from the component, and trailing ones from the base unless it is a
// lone "/". ("/a/", "/b") gives "/a/b", ("/", "b") gives "/b" and ("", "b") gives "b".
std::string FileManager::appendingPathComponent(std::string_view base, std::string_view component) {
    while (!component.empty() && component.front() == '/') component.remove_prefix(1);
    std::string out(base);
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    if (component.empty()) return out;
    if (!out.empty() && out.back() != '/') out += '/';
    out += component;
    return out;
}

// "/a/b/" gives "b", "/" gives "/" and "b" gives "b".
std::string FileManager::lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos || path.size() == 1) return std::string(path);
    return std::string(path.substr(slash + 1));
}

// "/a/b" gives "/a", "/a" gives "/" and "b" gives "", which writeAtomically turns into ".".
std::string FileManager::deletingLastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return "";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

}  // namespace ns
