/*
 * Parses URL text into scheme, user info, host, port, path, query and fragment, and keeps the text
 * itself as the URL's identity and absoluteString. Parsing first refuses disallowed characters and
 * malformed percent escapes, then peels components off the text from the outside in. Resolution
 * and path appending both build new text from components and send it back through URLWithString,
 * so each URL they return has passed the same checks. Decoded views such as path() and
 * pathComponents() are computed on every call from the stored encoded path.
 */
#include "net/URL.h"

#include <cstdio>

namespace ns {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character already accepted by isHex; 'a' to 'f' and 'A' to 'F' both map to 10 through
// 15.
int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Characters a URL may hold as written: RFC 3986's unreserved and reserved sets plus "%".
bool isURLChar(unsigned char c) {
    // Control characters, space, DEL and every byte at or above 0x7f, including each byte of
    // multi-byte UTF-8, fall outside the accepted range.
    if (c <= 0x20 || c >= 0x7f) return false;
    switch (c) {
        case '"':
        case '<':
        case '>':
        case '\\':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}':
            return false;
        default:
            return true;
    }
}

// Lowers ASCII letters only; used for the scheme, whose grammar allows nothing else.
std::string lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

std::string percentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The bound ensures both hex digits exist; a "%" without two hex digits after it is copied
        // as is, so "%4" stays "%4" while "%41" becomes "A".
        if (s[i] == '%' && i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2])) {
            out += char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Every other byte becomes an upper-case escape, so "a b" gives "a%20b"; keepSlash decides whether
// "/" stays a separator or becomes "%2F". The three-character escape plus its terminator fills buf
// exactly.
std::string escapePathComponent(std::string_view s, bool keepSlash) {
    std::string out;
    for (unsigned char c : s) {
        bool plain = isAlpha(char(c)) || isDigit(char(c)) || c == '-' || c == '.' || c == '_' || c == '~' || c == '!' ||
                     c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' || c == ',' ||
                     c == ';' || c == '=' || c == ':' || c == '@' || (keepSlash && c == '/');
        if (plain) {
            out += char(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view input) {
    // Example: "/a/b/../c" moves "/a" and then "/b" into out; "/../c" becomes "/c" and erases "/b"
    // from out; "/c" is then appended, giving "/a/c".
    std::string in(input), out;
    while (!in.empty()) {
        if (in.rfind("../", 0) == 0) {
            in.erase(0, 3);
        } else if (in.rfind("./", 0) == 0) {
            in.erase(0, 2);
        } else if (in.rfind("/./", 0) == 0) {
            in.replace(0, 3, "/");
        } else if (in == "/.") {
            in = "/";
        } else if (in.rfind("/../", 0) == 0 || in == "/..") {
            in = in == "/.." ? "/" : in.substr(3);
            // Drops the last output segment; with no slash left, out empties, so ".." cannot climb
            // above the root.
            auto slash = out.rfind('/');
            out.erase(slash == std::string::npos ? 0 : slash);
        } else if (in == "." || in == "..") {
            in.clear();
        } else {
            // Each plain step moves one segment, with its leading slash, from in to out.
            std::size_t start = in[0] == '/' ? 1 : 0;
            auto next = in.find('/', start);
            if (next == std::string::npos) next = in.size();
            out += in.substr(0, next);
            in.erase(0, next);
        }
    }
    return out;
}

}  // namespace

std::optional<URL> URL::URLWithString(std::string_view text) {
    if (text.empty()) return std::nullopt;
    for (unsigned char c : text)
        if (!isURLChar(c)) return std::nullopt;
    // A "%" must start an escape.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '%' && (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))) return std::nullopt;

    URL u;
    u.text_ = std::string(text);
    std::string_view rest = text;

    // Scheme: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":" before any "/", "?" or "#".
    auto colon = rest.find(':');
    // A colon after a "/", "?" or "#" belongs to a path, query or fragment, so "a/b:c" has no
    // scheme.
    auto firstDelim = rest.find_first_of("/?#");
    if (colon != std::string_view::npos && colon > 0 && (firstDelim == std::string_view::npos || colon < firstDelim) &&
        isAlpha(rest[0])) {
        bool ok = true;
        for (std::size_t i = 1; i < colon; ++i) {
            char c = rest[i];
            if (!(isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.')) ok = false;
        }
        // A malformed scheme leaves the whole text as a schemeless reference instead of failing:
        // "1x:y" becomes the path "1x:y".
        if (ok) {
            u.scheme_ = lower(std::string(rest.substr(0, colon)));
            rest.remove_prefix(colon + 1);
        }
    }

    // The fragment is cut first, so a "?" inside it stays part of the fragment.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        u.fragment_ = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (auto q = rest.find('?'); q != std::string_view::npos) {
        u.query_ = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    if (rest.rfind("//", 0) == 0) {
        u.hasAuthority_ = true;
        rest.remove_prefix(2);
        auto slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        // The last "@" splits user info from host, so an earlier "@" stays in the user info.
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            std::string_view userinfo = authority.substr(0, at);
            authority.remove_prefix(at + 1);
            if (auto c = userinfo.find(':'); c != std::string_view::npos) {
                u.user_ = std::string(userinfo.substr(0, c));
                u.password_ = std::string(userinfo.substr(c + 1));
            } else {
                u.user_ = std::string(userinfo);
            }
        }
        std::string_view portText;
        // Brackets mark an IPv6 literal whose colons must not be read as the port separator;
        // anything other than ":port" after "]" is refused.
        if (!authority.empty() && authority[0] == '[') {
            auto close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            u.host_ = std::string(authority.substr(1, close - 1));
            std::string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != ':') return std::nullopt;
                portText = after.substr(1);
            }
        } else {
            // Without brackets the last colon starts the port; "host:" leaves empty port text and
            // no port.
            auto c = authority.rfind(':');
            if (c != std::string_view::npos) {
                portText = authority.substr(c + 1);
                authority = authority.substr(0, c);
            }
            u.host_ = std::string(authority);
        }
        if (!portText.empty()) {
            // Six or more digits are refused before accumulating, so the int never exceeds 99999.
            if (portText.size() > 5) return std::nullopt;
            int port = 0;
            for (char c : portText) {
                if (!isDigit(c)) return std::nullopt;
                port = port * 10 + (c - '0');
            }
            if (port > 65535) return std::nullopt;
            u.port_ = port;
        }
    }
    u.path_ = std::string(rest);
    return u;
}

std::optional<URL> URL::URLWithStringRelativeToURL(std::string_view text, const URL& base) {
    auto ref = URLWithString(text);
    if (!ref) {
        // An empty reference means the base itself (without its fragment).
        if (!text.empty()) return std::nullopt;
        ref = URL();
    }
    // A reference with its own scheme is returned as parsed; with an invalid base a valid
    // schemeless reference is also returned as is, and an empty one yields nullopt.
    if (!base.isValid() || !ref->scheme_.empty()) return ref && ref->isValid() ? ref : std::nullopt;

    std::string out = base.scheme_ + ":";
    auto authorityOf = [](const URL& u) {
        std::string a = "//";
        if (u.user_) {
            a += *u.user_;
            if (u.password_) a += ":" + *u.password_;
            a += "@";
        }
        // host_ is kept without brackets, so a host with a colon is bracketed again to reparse as
        // IPv6.
        a += u.host_.find(':') != std::string::npos ? "[" + u.host_ + "]" : u.host_;
        if (u.port_) a += ":" + std::to_string(*u.port_);
        return a;
    };
    std::string path;
    std::optional<std::string> query;
    if (ref->hasAuthority_) {
        out += authorityOf(*ref);
        path = removeDotSegments(ref->path_);
        query = ref->query_;
    } else {
        if (base.hasAuthority_) out += authorityOf(base);
        // An empty reference path keeps the base path and takes the base query unless the
        // reference has one; the fragment only ever comes from the reference, so "" drops the base
        // fragment.
        if (ref->path_.empty()) {
            path = base.path_;
            query = ref->query_ ? ref->query_ : base.query_;
        } else {
            if (ref->path_[0] == '/') {
                path = removeDotSegments(ref->path_);
            } else {
                std::string merged;
                if (base.hasAuthority_ && base.path_.empty()) {
                    merged = "/" + ref->path_;
                } else {
                    auto slash = base.path_.rfind('/');
                    merged =
                        (slash == std::string::npos ? std::string() : base.path_.substr(0, slash + 1)) + ref->path_;
                }
                path = removeDotSegments(merged);
            }
            query = ref->query_;
        }
    }
    out += path;
    if (query) out += "?" + *query;
    if (ref->fragment_) out += "#" + *ref->fragment_;
    // Reparsing checks the rebuilt text and makes it the result's absoluteString.
    return URLWithString(out);
}

URL URL::fileURLWithPath(std::string_view path) {
    std::string p(path);
    if (p.empty() || p[0] != '/') p = "/" + p;
    auto u = URLWithString("file://" + escapePathComponent(p, true));
    // Falls back to an empty, invalid URL when the escaped text still fails to parse.
    return u ? *u : URL();
}

int URL::effectivePort() const {
    if (port_) return *port_;
    if (scheme_ == "http" || scheme_ == "ws") return 80;
    if (scheme_ == "https" || scheme_ == "wss") return 443;
    return -1;
}

std::string URL::path() const {
    std::string p = percentDecode(path_);
    // "/a/b/" becomes "/a/b", while "/" stays as it is.
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string URL::resourceSpecifier() const {
    if (scheme_.empty()) return text_;
    // A parsed scheme holds no colon and comes before any "/", "?" or "#", so the first colon in
    // the text is the one ending the scheme.
    return text_.substr(text_.find(':') + 1);
}

std::string URL::requestTarget() const {
    std::string t = path_.empty() ? "/" : path_;
    if (query_) t += "?" + *query_;
    return t;
}

// Splits the decoded path, so an escaped "%2F" splits like a real slash; "/a//b" gives "/", "a",
// "b".
std::vector<std::string> URL::pathComponents() const {
    std::vector<std::string> parts;
    std::string p = path();
    if (p.empty()) return parts;
    std::size_t i = 0;
    // A rooted path contributes "/" as its first component; empty segments from repeated slashes
    // are skipped below.
    if (p[0] == '/') {
        parts.emplace_back("/");
        i = 1;
    }
    while (i < p.size()) {
        auto next = p.find('/', i);
        if (next == std::string::npos) next = p.size();
        if (next > i) parts.push_back(p.substr(i, next - i));
        i = next + 1;
    }
    return parts;
}

std::string URL::lastPathComponent() const {
    auto parts = pathComponents();
    return parts.empty() ? std::string() : parts.back();
}

std::string URL::pathExtension() const {
    std::string last = lastPathComponent();
    auto dot = last.rfind('.');
    // A leading dot marks a hidden name rather than an extension, so ".profile" has none, while
    // "x.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0 || last == "/") return {};
    return last.substr(dot + 1);
}

URL URL::URLByAppendingPathComponent(std::string_view component) const {
    // Rebuild from the parts so that query and fragment stay after the new path.
    std::string head = text_;
    // text_ ends with "?query#fragment" exactly as parsed, so cutting each part's length plus its
    // delimiter from the end leaves scheme, authority and path, with the path as the tail of head.
    if (fragment_) head.erase(head.size() - fragment_->size() - 1);
    if (query_) head.erase(head.size() - query_->size() - 1);
    std::size_t pathStart = head.size() - path_.size();
    std::string path = path_;
    if (path.empty() || path.back() != '/') path += "/";
    std::string_view c = component;
    while (!c.empty() && c.front() == '/') c.remove_prefix(1);
    path += escapePathComponent(c, true);
    std::string out = head.substr(0, pathStart) + path;
    if (query_) out += "?" + *query_;
    if (fragment_) out += "#" + *fragment_;
    auto u = URLWithString(out);
    // If the new text fails to parse, the URL is returned unchanged.
    return u ? *u : *this;
}

}  // namespace ns
