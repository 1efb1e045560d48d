/*
 * Finds the application's resources folder, its Info.plist dictionary and its localized string
 * tables, and answers lookups in them. Every public accessor takes the bundle mutex, then calls
 * locateLocked, which does the search once and caches folder and info until resetForTesting.
 * String tables load lazily through tableLocked, which decodes UTF-16 or UTF-8 text by its
 * byte-order mark and hands it to StringsParser. Every failure to read gives an empty result and a
 * log line, never an error to the caller.
 */
#include "foundation/Bundle.h"

#include <unistd.h>

#include <cstdlib>

#include "foundation/FileManager.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "foundation/Text.h"

namespace ns {
namespace {

// The folder holding the running executable, from /proc/self/exe; empty when the link cannot be
// read.
std::string executableFolder() {
    std::string buffer(4096, '\0');
    // readlink writes no terminating NUL, so the buffer is cut to the returned length below; one
    // byte is held back from the limit.
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    buffer.resize(std::size_t(n));
    return FileManager::deletingLastPathComponent(buffer);
}

// UTF-16 (by its byte-order mark) to UTF-8; nullopt on a broken surrogate pair or an odd length.
std::optional<std::string> utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    // Each UTF-16 unit is two bytes, so an odd count cannot be decoded.
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](std::size_t i) {
        auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? std::uint32_t(a << 8 | b) : std::uint32_t(b << 8 | a);
    };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        std::uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate needs a following unit; one in the last position fails.
            if (i + 2 >= bytes.size()) return std::nullopt;
            std::uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // Example: D83D then DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        }
        appendUTF8(out, u);
    }
    return out;
}

// Strict UTF-8 check: rejects bad lead bytes, truncated sequences, overlong forms, surrogates and
// code points above 0x10FFFF.
bool validUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        unsigned c = *p;
        // extra is the number of continuation bytes the lead byte announces; -1 for a continuation
        // or invalid byte used as a lead.
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        // end - p <= extra means fewer than extra bytes follow the lead, so the sequence is cut
        // off.
        if (extra < 0 || end - p <= extra) return false;
        // 0x3F >> extra keeps the lead byte's payload bits: 0x1F for two-byte, 0x0F for
        // three-byte, 0x07 for four-byte sequences.
        std::uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        static const std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // kMin rejects overlong encodings: C0 80 decodes to 0, below the 0x80 a two-byte form must
        // reach.
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        p += extra + 1;
    }
    return true;
}

class StringsParser {
  public:
    explicit StringsParser(std::string_view text) : s_(text) {}

    std::optional<std::map<std::string, std::string>> parse(std::string* error) {
        std::map<std::string, std::string> table;
        for (;;) {
            // skip fails only on an unterminated comment; the end of text after white space ends
            // the table normally.
            if (!skip()) return failed(error);
            if (pos_ >= s_.size()) break;
            std::string key, value;
            if (!token(key)) return failed(error);
            if (!skip()) return failed(error);
            if (pos_ < s_.size() && s_[pos_] == ';') {
                // `"key";` stands for `"key" = "key";`.
                ++pos_;
                table[key] = key;
                continue;
            }
            if (pos_ >= s_.size() || s_[pos_] != '=') return fail(error, "expected '=' after a key");
            ++pos_;
            if (!skip()) return failed(error);
            if (!token(value)) return failed(error);
            if (!skip()) return failed(error);
            if (pos_ >= s_.size() || s_[pos_] != ';') return fail(error, "expected ';' after a value");
            ++pos_;
            // A repeated key keeps the last value.
            table[std::move(key)] = std::move(value);
        }
        return table;
    }

  private:
    // Records a message unless an earlier, more specific one is already set, then reports.
    std::optional<std::map<std::string, std::string>> fail(std::string* error, const std::string& message) {
        if (error_.empty()) error_ = message;
        return failed(error);
    }
    std::optional<std::map<std::string, std::string>> failed(std::string* error) {
        // The line is counted at the failure position, so it is the line where parsing stopped.
        if (error) *error = format("%@ on line %d", error_, line());
        return std::nullopt;
    }
    int line() const {
        int n = 1;
        for (std::size_t i = 0; i < pos_ && i < s_.size(); ++i) n += s_[i] == '\n';
        return n;
    }
    // Always returns false so helpers can write return setError(...).
    bool setError(const std::string& message) {
        if (error_.empty()) error_ = message;
        return false;
    }

    // Skips white space and comments; false on an unterminated comment.
    bool skip() {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '*') {
                auto end = s_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) return setError("unterminated comment");
                pos_ = end + 2;
            } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
                // A // comment runs to the end of its line or of the text.
                auto end = s_.find('\n', pos_);
                pos_ = end == std::string_view::npos ? s_.size() : end + 1;
            } else {
                break;
            }
        }
        return true;
    }

    // Characters allowed in an unquoted token.
    static bool bareChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
               c == '$' || c == ':' || c == '/' || c == '-';
    }

    bool token(std::string& out) {
        if (pos_ >= s_.size()) return setError("unexpected end of text");
        if (s_[pos_] == '"') return quoted(out);
        std::size_t start = pos_;
        while (pos_ < s_.size() && bareChar(s_[pos_])) ++pos_;
        // Any other character, such as a stray quote in the wrong place or a comma, is reported as
        // it stands.
        if (pos_ == start) return setError(format("unexpected character '%@'", std::string(1, s_[pos_])));
        out.assign(s_.substr(start, pos_ - start));
        return true;
    }

    static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool quoted(std::string& out) {
        ++pos_;  // opening quote
        // Holds a \U high surrogate until the next \U escape supplies its low half; zero means
        // none is pending.
        std::uint32_t pendingHigh = 0;
        while (pos_ < s_.size()) {
            char c = s_[pos_++];
            if (c == '"') {
                // A string may not end, nor any other character follow, while a high surrogate
                // waits for its pair.
                if (pendingHigh) return setError("unpaired surrogate in \\U escape");
                return true;
            }
            if (c != '\\') {
                if (pendingHigh) return setError("unpaired surrogate in \\U escape");
                out += c;
                continue;
            }
            // A backslash as the last character ends the loop and gives "unterminated string".
            if (pos_ >= s_.size()) break;
            char e = s_[pos_++];
            if (e == 'U' || e == 'u') {
                std::uint32_t unit = 0;
                int digits = 0;
                // Takes up to four hex digits; fewer are accepted, so \U41 is U+0041.
                while (digits < 4 && pos_ < s_.size() && hex(s_[pos_]) >= 0) {
                    unit = unit * 16 + std::uint32_t(hex(s_[pos_++]));
                    ++digits;
                }
                if (digits == 0) return setError("malformed \\U escape");
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    if (pendingHigh) return setError("unpaired surrogate in \\U escape");
                    pendingHigh = unit;
                    continue;
                }
                if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    if (!pendingHigh) return setError("unpaired surrogate in \\U escape");
                    // Example: \UD83D\UDE00 gives U+1F600, appended as four UTF-8 bytes.
                    appendUTF8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00));
                    pendingHigh = 0;
                    continue;
                }
                if (pendingHigh) return setError("unpaired surrogate in \\U escape");
                appendUTF8(out, unit);
                continue;
            }
            if (pendingHigh) return setError("unpaired surrogate in \\U escape");
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'a':
                    out += '\a';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'v':
                    out += '\v';
                    break;
                case '0':
                case '1':
                case '2':
                case '3':
                case '4':
                case '5':
                case '6':
                case '7': {
                    unsigned v = unsigned(e - '0');
                    // An octal escape takes one to three digits; the value is masked to a byte and
                    // appended as a code point, so \101 is "A" and \351 becomes U+00E9 in two
                    // UTF-8 bytes.
                    for (int i = 0; i < 2 && pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '7'; ++i)
                        v = v * 8 + unsigned(s_[pos_++] - '0');
                    appendUTF8(out, v & 0xFF);
                    break;
                }
                default:
                    out += e;
                    break;  // \" \\ \' and any other character stand for themselves
            }
        }
        return setError("unterminated string");
    }

    // Views the caller's text, which must outlive the parser.
    std::string_view s_;
    std::size_t pos_ = 0;
    std::string error_;
};

}  // namespace

Bundle& Bundle::mainBundle() {
    // Allocated once and never destroyed.
    static Bundle* bundle = new Bundle();
    return *bundle;
}

Bundle::Bundle() = default;

void Bundle::locateLocked() const {
    if (located_) return;
    // Set before the search, so a failed search is not retried until resetForTesting.
    located_ = true;
    // Cleared so that a repeated locate after a reset starts from nothing, string tables included.
    resourcePath_.clear();
    info_.clear();
    tables_.clear();
    auto& fm = FileManager::defaultManager();
    // A non-empty QUORLO_RESOURCES is used as it is, without checking that it exists.
    if (const char* env = std::getenv("QUORLO_RESOURCES"); env && *env) {
        resourcePath_ = env;
    } else {
        // Walks up from the executable's folder and takes the first "resources" directory found;
        // stops after "/" or when the folder is empty.
        for (std::string dir = executableFolder(); !dir.empty();) {
            std::string candidate = FileManager::appendingPathComponent(dir, "resources");
            bool isDirectory = false;
            if (fm.fileExists(candidate, &isDirectory) && isDirectory) {
                resourcePath_ = candidate;
                break;
            }
            if (dir == "/") break;
            dir = FileManager::deletingLastPathComponent(dir);
        }
    }
    if (resourcePath_.empty()) return;
    std::string infoPath = FileManager::appendingPathComponent(resourcePath_, "Info.plist");
    // A missing Info.plist leaves the info empty without a log line; an unreadable one or one
    // whose root is not a dictionary is logged.
    if (!fm.fileExists(infoPath)) return;
    Error error;
    auto info = PropertyList::readFile(infoPath, &error);
    if (info && info->dictionaryPtr()) {
        info_ = *info->dictionaryPtr();
    } else {
        log("Bundle: ignoring unreadable %@: %@", infoPath,
            info ? std::string("the root is not a dictionary") : error.localizedDescription());
    }
}

std::string Bundle::resourcePath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    locateLocked();
    return resourcePath_;
}

Dictionary Bundle::infoDictionary() const {
    std::lock_guard<std::mutex> lock(mutex_);
    locateLocked();
    return info_;
}

Value Bundle::objectForInfoDictionaryKey(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    locateLocked();
    return info_[key];
}

std::optional<std::string> Bundle::bundleIdentifier() const {
    return objectForInfoDictionaryKey("CFBundleIdentifier").optString();
}

std::optional<std::string> Bundle::pathForResource(std::string_view name, std::string_view type,
                                                   std::string_view subdirectory) const {
    // resourcePath takes the lock itself, so this method runs without holding it.
    std::string root = resourcePath();
    if (root.empty() || name.empty()) return std::nullopt;
    std::string file(name);
    if (!type.empty()) {
        // The type may be given with or without its leading dot: "png" and ".png" both give
        // name.png.
        if (type.front() != '.') file += '.';
        file += type;
    }
    // A name that climbs out of the resources folder finds nothing.
    if (file.find("..") != std::string::npos || subdirectory.find("..") != std::string_view::npos) return std::nullopt;
    std::string folder = subdirectory.empty() ? root : FileManager::appendingPathComponent(root, subdirectory);
    std::string path = FileManager::appendingPathComponent(folder, file);
    bool isDirectory = false;
    // Directories are not returned as resources.
    if (!FileManager::defaultManager().fileExists(path, &isDirectory) || isDirectory) return std::nullopt;
    return path;
}

// Caller must hold mutex_ and have called locateLocked. The entry is created before loading, so a
// table that fails to load stays cached as empty and is not read again until resetForTesting; map
// entries keep their address, so the returned reference survives later inserts.
const std::map<std::string, std::string>& Bundle::tableLocked(const std::string& table) const {
    if (auto it = tables_.find(table); it != tables_.end()) return it->second;
    auto& entry = tables_[table];
    if (resourcePath_.empty()) return entry;
    std::string path = FileManager::appendingPathComponent(resourcePath_, table + ".strings");
    if (!FileManager::defaultManager().fileExists(path)) return entry;
    auto data = FileManager::defaultManager().contentsAtPath(path);
    if (!data) {
        log("Bundle: cannot read string table %@", path);
        return entry;
    }
    std::string_view bytes = data->view();
    std::optional<std::string> text;
    // FF FE marks little-endian and FE FF big-endian UTF-16; the mark itself is not decoded.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        text = utf16ToUtf8(bytes.substr(2), false);
    } else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
               static_cast<unsigned char>(bytes[1]) == 0xFF) {
        text = utf16ToUtf8(bytes.substr(2), true);
    } else {
        // A UTF-8 byte-order mark is dropped; text without any mark must be valid UTF-8.
        if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
        if (validUtf8(bytes)) text = std::string(bytes);
    }
    if (!text) {
        log("Bundle: string table %@ is not valid UTF-8 or UTF-16; using an empty table", path);
        return entry;
    }
    std::string error;
    auto parsed = parseStrings(*text, &error);
    if (!parsed) {
        log("Bundle: cannot parse string table %@ (%@); using an empty table", path, error);
        return entry;
    }
    entry = std::move(*parsed);
    return entry;
}

std::string Bundle::localizedString(std::string_view key, std::string_view value, std::string_view table) const {
    std::lock_guard<std::mutex> lock(mutex_);
    locateLocked();
    // An empty table name means "Localizable", read from Localizable.strings.
    const auto& entries = tableLocked(table.empty() ? std::string("Localizable") : std::string(table));
    if (auto it = entries.find(std::string(key)); it != entries.end()) return it->second;
    // A missing key gives the supplied value, or the key itself when that value is empty.
    return value.empty() ? std::string(key) : std::string(value);
}

std::optional<std::map<std::string, std::string>> Bundle::parseStrings(std::string_view text, std::string* error) {
    return StringsParser(text).parse(error);
}

void Bundle::resetForTesting() {
    std::lock_guard<std::mutex> lock(mutex_);
    // locateLocked clears the cached folder, info and tables and searches again at once, with the
    // environment as it is now.
    located_ = false;
    locateLocked();
}

}  // namespace ns
