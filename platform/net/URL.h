#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ns {

// A URL as the platform keeps it: the text it was made from (absoluteString) and its components.
// Parsing follows RFC 3986 and refuses text the platform refuses (white space, quotes, angle
// brackets, braces, backslashes, non-ASCII), so templates must be filled before a URL is made.
class URL {
  public:
    // An empty URL (isValid() == false); real URLs come from the factories below.
    URL() = default;

    // nullopt when the text is not a URL.
    static std::optional<URL> URLWithString(std::string_view text);
    // Resolves `text` against `base` (RFC 3986 reference resolution); the result is absolute.
    static std::optional<URL> URLWithStringRelativeToURL(std::string_view text, const URL& base);
    // "file://" + the path, percent-escaped where needed.
    static URL fileURLWithPath(std::string_view path);

    bool isValid() const { return !text_.empty(); }
    const std::string& absoluteString() const { return text_; }
    // Lower-cased scheme ("http"), empty for a relative reference.
    const std::string& scheme() const { return scheme_; }
    const std::string& host() const { return host_; }  // without IPv6 brackets
    std::optional<int> port() const { return port_; }
    // The port, or the scheme's default (80 http/ws, 443 https/wss), or -1.
    int effectivePort() const;
    const std::optional<std::string>& user() const { return user_; }
    const std::optional<std::string>& password() const { return password_; }
    // The path with percent escapes decoded and a trailing slash removed (but "/" stays).
    std::string path() const;
    // The path exactly as written ("" when absent).
    const std::string& percentEncodedPath() const { return path_; }
    // Text after "?" (nullopt when there is no "?"), as written.
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }
    // Everything after "scheme:".
    std::string resourceSpecifier() const;
    // Path, query and fragment as they go on a request line ("/" when the path is empty).
    std::string requestTarget() const;

    std::vector<std::string> pathComponents() const;
    std::string lastPathComponent() const;
    std::string pathExtension() const;
    // Appends one path component (percent-escaped), with a single "/" between.
    URL URLByAppendingPathComponent(std::string_view component) const;

    bool isFileURL() const { return scheme_ == "file"; }
    std::string describe() const { return text_; }

    bool operator==(const URL& other) const { return text_ == other.text_; }
    bool operator!=(const URL& other) const { return !(*this == other); }

  private:
    std::string text_;
    std::string scheme_;
    std::optional<std::string> user_;
    std::optional<std::string> password_;
    std::string host_;
    std::optional<int> port_;
    bool hasAuthority_ = false;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

}  // namespace ns
