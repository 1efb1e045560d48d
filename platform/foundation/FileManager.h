#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Data.h"
#include "foundation/Date.h"
#include "foundation/Error.h"

namespace ns {

// Error domains and codes of file operations.
inline constexpr const char* kCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr const char* kPOSIXErrorDomain = "NSPOSIXErrorDomain";
namespace fileerror {
inline constexpr long long NoSuchFile = 4;
inline constexpr long long ReadUnknown = 256;
inline constexpr long long ReadNoSuchFile = 260;
inline constexpr long long WriteUnknown = 512;
inline constexpr long long WriteFileExists = 516;
inline constexpr long long WriteNoPermission = 513;
inline constexpr long long WriteOutOfSpace = 640;
}  // namespace fileerror

struct FileAttributes {
    bool isDirectory = false;
    std::uint64_t size = 0;
    Date modificationDate;
};

// One item found by FileManager::enumerate.
struct DirectoryEntry {
    std::string path;          // full path
    std::string relativePath;  // relative to the enumerated folder
    bool isDirectory = false;
    std::uint64_t size = 0;
    Date modificationDate;
};

// File system access. Every operation answers its failure as an ns::Error (a Cocoa-domain code
// with a description, the POSIX error underneath); nothing throws.
class FileManager {
  public:
    static FileManager& defaultManager();

    bool fileExists(const std::string& path, bool* isDirectory = nullptr) const;
    bool createDirectory(const std::string& path, bool withIntermediates = true, Error* error = nullptr);
    // Removes a file or a folder with everything inside it.
    bool removeItem(const std::string& path, Error* error = nullptr);
    std::optional<Data> contentsAtPath(const std::string& path, Error* error = nullptr) const;
    // Writes through a temporary file in the same folder, flushed to disk, then renamed over the
    // target: a reader sees the old content or the new one, never a part.
    bool writeAtomically(const std::string& path, const Data& data, Error* error = nullptr);
    bool writeAtomically(const std::string& path, std::string_view text, Error* error = nullptr);
    // Fails when the destination exists (like the platform).
    bool moveItem(const std::string& from, const std::string& to, Error* error = nullptr);
    bool copyItem(const std::string& from, const std::string& to, Error* error = nullptr);
    // Names of the folder's items, sorted; nullopt when it cannot be read.
    std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path, Error* error = nullptr) const;
    // Every item below the folder, depth first, sorted by name within each folder.
    std::optional<std::vector<DirectoryEntry>> enumerate(const std::string& path, Error* error = nullptr) const;
    std::optional<FileAttributes> attributesOfItem(const std::string& path, Error* error = nullptr) const;
    bool setModificationDate(const std::string& path, Date date, Error* error = nullptr);

    // The application's folders under ns::applicationHome(), created on demand.
    static std::string documentsDirectory();
    static std::string cachesDirectory();
    static std::string temporaryDirectory();
    static std::string preferencesDirectory();
    // A local folder standing in for the iCloud container.
    static std::string ubiquityContainer();

    // "a/b" + "c" -> "a/b/c", without doubling the separator.
    static std::string appendingPathComponent(std::string_view base, std::string_view component);
    static std::string lastPathComponent(std::string_view path);
    static std::string deletingLastPathComponent(std::string_view path);
};

}  // namespace ns
