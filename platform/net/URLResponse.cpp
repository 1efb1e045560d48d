/*
 * Builds URL responses and, for HTTP, derives the MIME type, charset and expected length from the
 * Content-Type and Content-Length fields. It also maps status codes to short phrases. Two local
 * helpers trim spaces and tabs and lower-case ASCII letters, so header parsing ignores case and
 * surrounding blanks.
 */
#include "net/URLResponse.h"

#include <cstdlib>

namespace ns {

namespace {

// Only spaces and tabs are removed; other whitespace such as CR stays in the result.
std::string trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}

// ASCII only; bytes outside A–Z pass through unchanged.
std::string lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

}  // namespace

URLResponse::URLResponse(URL url, std::optional<std::string> MIMEType, long long expectedContentLength,
                         std::optional<std::string> textEncodingName)
    : url_(std::move(url)),
      mimeType_(std::move(MIMEType)),
      textEncoding_(std::move(textEncodingName)),
      expectedLength_(expectedContentLength) {}

// Starts from a default response, so a missing Content-Type leaves MIME type and encoding nullopt
// and a missing or unusable Content-Length leaves -1.
URLResponse URLResponse::httpResponse(URL url, int statusCode, HTTPHeaders headers) {
    URLResponse r;
    r.url_ = std::move(url);
    r.statusCode_ = statusCode;
    if (auto type = headers.value("Content-Type")) {
        std::string_view t = *type;
        // With no ';' semi is npos and substr takes the whole value. Example: "Text/HTML;
        // Charset=\"UTF-8\"" gives MIME type "text/html" and encoding "utf-8".
        auto semi = t.find(';');
        std::string mime = lower(trim(t.substr(0, semi)));
        // A value that starts with ';' has an empty type, so the MIME type stays nullopt while the
        // charset is still parsed.
        if (!mime.empty()) r.mimeType_ = mime;
        // Walks each ';'-separated parameter; those without '=' or not named charset are skipped,
        // and if charset appears twice the last one wins.
        while (semi != std::string_view::npos) {
            t.remove_prefix(semi + 1);
            semi = t.find(';');
            std::string param = trim(t.substr(0, semi));
            auto eq = param.find('=');
            if (eq != std::string::npos && lower(trim(param.substr(0, eq))) == "charset") {
                std::string value = trim(std::string_view(param).substr(eq + 1));
                // Quotes are stripped only when both ends carry one, so a lone '"' survives.
                if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                    value = value.substr(1, value.size() - 2);
                r.textEncoding_ = lower(value);
            }
        }
    }
    if (auto length = headers.value("Content-Length")) {
        char* end = nullptr;
        long long n = std::strtoll(length->c_str(), &end, 10);
        // end equal to the start means no digits were read, and a negative count is rejected, both
        // leaving -1. Trailing text is not checked: "12abc" gives 12.
        if (end != length->c_str() && n >= 0) r.expectedLength_ = n;
    }
    // Moved last because the lookups above still read from headers.
    r.headers_ = std::move(headers);
    return r;
}

// Listed codes get their own phrase; any other code falls back to a phrase for its hundred.
std::string URLResponse::localizedStringForStatusCode(int statusCode) {
    switch (statusCode) {
        case 100:
            return "continue";
        case 101:
            return "switching protocols";
        case 200:
            return "no error";
        case 201:
            return "created";
        case 202:
            return "accepted";
        case 203:
            return "non-authoritative information";
        case 204:
            return "no content";
        case 205:
            return "reset content";
        case 206:
            return "partial content";
        case 300:
            return "multiple choices";
        case 301:
            return "moved permanently";
        case 302:
            return "found";
        case 303:
            return "see other";
        case 304:
            return "unmodified";
        case 305:
            return "needs proxy";
        case 307:
            return "redirected";
        case 400:
            return "bad request";
        case 401:
            return "unauthorized";
        case 402:
            return "payment required";
        case 403:
            return "forbidden";
        case 404:
            return "not found";
        case 405:
            return "method not allowed";
        case 406:
            return "unacceptable";
        case 407:
            return "proxy authentication required";
        case 408:
            return "request timed out";
        case 409:
            return "conflict";
        case 410:
            return "no longer exists";
        case 411:
            return "length required";
        case 412:
            return "precondition failed";
        case 413:
            return "request too large";
        case 414:
            return "requested URL too long";
        case 415:
            return "unsupported media type";
        case 416:
            return "requested range not satisfiable";
        case 417:
            return "expectation failed";
        case 500:
            return "internal server error";
        case 501:
            return "unimplemented";
        case 502:
            return "bad gateway";
        case 503:
            return "service unavailable";
        case 504:
            return "gateway timed out";
        case 505:
            return "unsupported version";
        default:
            break;
    }
    // Example: 299 gives "success", 418 gives "client error".
    if (statusCode >= 100 && statusCode < 200) return "informational";
    if (statusCode >= 200 && statusCode < 300) return "success";
    if (statusCode >= 300 && statusCode < 400) return "redirected";
    if (statusCode >= 400 && statusCode < 500) return "client error";
    if (statusCode >= 500 && statusCode < 600) return "server error";
    // Codes outside 100–599, including 0 and negatives, also get "server error".
    return "server error";
}

}  // namespace ns
