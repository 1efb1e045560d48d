/*
 * Parses HLS playlist text, line by line, into an HLSPlaylist, resolving each URI line against the
 * base URL. Tag lines only set pending state: a duration from EXTINF, a variant from STREAM-INF,
 * or a discontinuity flag. The next URI line consumes that state to make a segment or a variant.
 * After the last line the result is classified. Any variant makes it a master playlist, which must
 * hold no media tags or segments; otherwise it is a media playlist and needs a target duration.
 * Every failure returns nullopt and puts a reason in `error` when one is given.
 */
#include "media/HLSPlaylist.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace av {

namespace {

// Strips spaces, tabs and carriage returns from both ends, so CRLF lines and padded values compare
// equal to the bare tags. Newlines are not stripped, since the text is already split on them.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// substr clamps to the size, so a prefix longer than `s` fails to match instead of throwing.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Accepts only a whole, finite, non-negative number. strtod must consume all of the trimmed text,
// and range errors, inf/nan and negatives are refused. For example, " 6.006 " gives 6.006, while
// "-1" and "10s" give nullopt.
std::optional<double> decimal(std::string_view text) {
    std::string s(trim(text));
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    // Cleared first because strtod sets errno on a range error but never resets it.
    errno = 0;
    double v = std::strtod(s.c_str(), &end);
    if (*end || errno || !std::isfinite(v) || v < 0) return std::nullopt;
    return v;
}

// Digits only, with no sign and no inner spaces. The 18-digit cap keeps atoll inside the long long
// range, whose maximum has 19 digits, so "999999999999999999" is the largest value accepted.
std::optional<long long> integer(std::string_view text) {
    std::string s(trim(text));
    if (s.empty() || s.size() > 18) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    return std::atoll(s.c_str());
}

// NAME=value,NAME="quoted, value" attribute lists.
std::vector<std::pair<std::string, std::string>> attributes(std::string_view list) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t i = 0;
    while (i < list.size()) {
        // Each pass reads one NAME=value pair starting at i. Text with no further '=' is dropped.
        std::size_t eq = list.find('=', i);
        if (eq == std::string_view::npos) break;
        std::string name(trim(list.substr(i, eq - i)));
        std::size_t v = eq + 1;
        std::string value;
        // A quoted value runs to the next quote, so the commas inside it are kept. An unterminated
        // quote ends the parse and drops that pair. After the closing quote, i jumps to the next
        // comma.
        if (v < list.size() && list[v] == '"') {
            std::size_t close = list.find('"', v + 1);
            if (close == std::string_view::npos) break;
            value = std::string(list.substr(v + 1, close - v - 1));
            i = list.find(',', close);
        } else {
            // An unquoted value runs to the next comma or the end, trimmed. For example,
            // BANDWIDTH=800000,CODECS="avc1.4d401e,mp4a.40.2" yields two pairs, the second keeping
            // its comma.
            std::size_t comma = list.find(',', v);
            value = std::string(trim(list.substr(v, comma == std::string_view::npos ? list.size() - v : comma - v)));
            i = comma;
        }
        out.emplace_back(std::move(name), std::move(value));
        // npos means no comma followed, so the list is done; otherwise ++i steps past the comma.
        if (i == std::string_view::npos) break;
        ++i;
    }
    return out;
}

}  // namespace

double HLSPlaylist::totalDuration() const {
    double total = 0;
    for (const auto& s : segments) total += s.duration;
    return total;
}

std::optional<HLSPlaylist> HLSPlaylist::parse(std::string_view text, const ns::URL& baseURL, std::string* error) {
    // Writes the reason only when `error` is non-null; a successful parse leaves `error`
    // untouched.
    auto fail = [&](std::string reason) -> std::optional<HLSPlaylist> {
        if (error) *error = std::move(reason);
        return std::nullopt;
    };
    // A UTF-8 byte-order mark is dropped so that the first line can still match #EXTM3U.
    if (startsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
    HLSPlaylist p;
    bool first = true, sawTarget = false, sawMediaTag = false;
    // Pending tag state waits here for the next URI line.
    double pendingDuration = -1;  // -1: no EXTINF waiting for its URI
    std::optional<HLSVariant> pendingVariant;
    bool pendingDiscontinuity = false;
    std::int64_t sequence = 0;
    bool sequenceSet = false;
    int lineNumber = 0;

    std::size_t pos = 0;
    // Setting pos to size + 1 on the last line lets a final line without a newline be handled. The
    // loop also ends after the empty line that follows a trailing newline.
    while (pos <= text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view line = trim(text.substr(pos, nl == std::string_view::npos ? text.size() - pos : nl - pos));
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++lineNumber;
        // The very first line, once trimmed, must be exactly #EXTM3U. Blank lines before it are
        // not skipped, and empty text fails here too.
        if (first) {
            if (line != "#EXTM3U") return fail("not a playlist: the first line is not #EXTM3U");
            first = false;
            continue;
        }
        if (line.empty()) continue;
        if (line[0] == '#') {
            // The duration is the text before the first comma; the title after it is ignored. For
            // example, "#EXTINF:9.009,intro" gives 9.009. A second EXTINF before a URI overwrites
            // the first.
            if (startsWith(line, "#EXTINF:")) {
                std::string_view rest = line.substr(8);
                auto d = decimal(rest.substr(0, rest.find(',')));
                if (!d) return fail("bad EXTINF duration on line " + std::to_string(lineNumber));
                pendingDuration = *d;
                sawMediaTag = true;
            } else if (startsWith(line, "#EXT-X-TARGETDURATION:")) {
                auto d = decimal(line.substr(22));
                if (!d) return fail("bad EXT-X-TARGETDURATION");
                p.targetDuration = *d;
                sawTarget = sawMediaTag = true;
            } else if (startsWith(line, "#EXT-X-MEDIA-SEQUENCE:")) {
                // Refused once segments exist, because it sets the number of the next segment.
                // Repeated before any segment, the last one wins.
                auto n = integer(line.substr(22));
                if (!n) return fail("bad EXT-X-MEDIA-SEQUENCE");
                if (!p.segments.empty()) return fail("EXT-X-MEDIA-SEQUENCE after the first segment");
                sequence = *n;
                sequenceSet = true;
            } else if (line == "#EXT-X-ENDLIST") {
                p.endList = true;
                sawMediaTag = true;
            } else if (startsWith(line, "#EXT-X-PLAYLIST-TYPE:")) {
                p.playlistType = std::string(trim(line.substr(21)));
            } else if (line == "#EXT-X-DISCONTINUITY") {
                pendingDiscontinuity = true;
            } else if (startsWith(line, "#EXT-X-STREAM-INF:")) {
                HLSVariant v;
                bool haveBandwidth = false;
                for (const auto& [name, value] : attributes(line.substr(18))) {
                    if (name == "BANDWIDTH") {
                        auto n = integer(value);
                        if (!n) return fail("bad BANDWIDTH");
                        v.bandwidth = *n;
                        haveBandwidth = true;
                    } else if (name == "AVERAGE-BANDWIDTH") {
                        v.averageBandwidth = integer(value);
                    } else if (name == "CODECS") {
                        v.codecs = value;
                    } else if (name == "RESOLUTION") {
                        v.resolution = value;
                    }
                }
                if (!haveBandwidth) return fail("EXT-X-STREAM-INF without BANDWIDTH");
                pendingVariant = v;
            }
            // Unknown tags and plain '#' comments are skipped.
            continue;
        }
        // A URI line.
        auto uri = ns::URL::URLWithStringRelativeToURL(line, baseURL);
        if (!uri) return fail("bad URI on line " + std::to_string(lineNumber));
        // A pending variant takes the URI ahead of a pending EXTINF. The EXTINF left over has set
        // sawMediaTag, so the mix is refused after the loop.
        if (pendingVariant) {
            pendingVariant->uri = *uri;
            p.variants.push_back(std::move(*pendingVariant));
            pendingVariant.reset();
        } else if (pendingDuration >= 0) {
            HLSSegment s;
            s.uri = *uri;
            s.duration = pendingDuration;
            // Numbers run on from the sequence, e.g. MEDIA-SEQUENCE:100 then three URIs gives 100,
            // 101, 102.
            s.sequence = sequence++;
            s.discontinuity = pendingDiscontinuity;
            p.segments.push_back(std::move(s));
            pendingDuration = -1;
            pendingDiscontinuity = false;
        } else {
            return fail("URI without EXTINF or EXT-X-STREAM-INF on line " + std::to_string(lineNumber));
        }
    }
    if (first) return fail("empty reply");
    // EXTINF, TARGETDURATION and ENDLIST count as media tags; MEDIA-SEQUENCE and PLAYLIST-TYPE do
    // not.
    if (!p.variants.empty() && (sawMediaTag || !p.segments.empty())) return fail("master and media tags mixed");
    if (!p.variants.empty()) {
        p.isMaster = true;
        return p;
    }
    // Holds even for a media playlist with no segments.
    if (!sawTarget) return fail("media playlist without EXT-X-TARGETDURATION");
    if (pendingDuration >= 0) return fail("EXTINF without URI at the end");
    // With the tag, this is its value, because the tag must precede the first segment. For
    // example, MEDIA-SEQUENCE:7 gives 7 whether or not segments follow. Without the tag it is 0.
    p.mediaSequence = sequenceSet ? p.segments.empty() ? sequence : p.segments.front().sequence : 0;
    return p;
}

}  // namespace av
