/*
 * Generates synthetic HLS streams, on-demand and live, whose MPEG-TS segments carry only ID3 timed
 * metadata naming the asset and slice playing at each point, plus optional filler. vodTimeline and
 * liveTimeline lay content and ad pieces along stream time. vodSegments and the live segment grid
 * cut that time into segments, tagsFor picks each segment's tags, and transportSegment writes PAT,
 * PMT, PCR and one ID3 PES per tag through TsWriter. Every playlist and segment call rebuilds its
 * timeline from the name and options alone, so nothing is kept between requests, and live output
 * depends only on the wall clock through liveNow. Asset ids are hashes of names and indices, so
 * other code can recompute the ids a stream names.
 */
#include "devserver/streams/HlsStreams.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

#include "foundation/Clock.h"
#include "foundation/Crypto.h"

namespace devserver::streams {

namespace {

// liveNow subtracts this from the wall clock, so live stream time, and with it every live segment
// and programme index, counts from this instant.
constexpr double kLiveEpoch = 757382400.0;  // 2025-01-01 00:00 UTC, seconds since 2001-01-01
constexpr double kPtsOrigin = 10.0;         // first PTS of a stream, as encoders commonly start
// PTS and the PCR base are 33-bit fields, so both wrap modulo this.
constexpr std::uint64_t kPtsWrap = 1ull << 33;
// The PAT PID 0 is fixed by MPEG-TS; the PMT sits on its own PID, PCR-only packets on another, and
// the filler and ID3 streams follow.
constexpr int kPatPid = 0x0000;
constexpr int kPmtPid = 0x1000;
constexpr int kPcrPid = 0x0100;
constexpr int kFillerPid = 0x0101;
constexpr int kId3Pid = 0x0102;

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Asset ids are lowercase MD5 hex of a seed, so the playback routes can recompute the ids a stream
// names.
std::string idOf(std::string_view seed) { return lower(ns::md5Hex(seed)); }

// Splits on & without percent-decoding; empty parts are skipped and a key without = gets an empty
// value, so a=1&&b gives (a,1) and (b,empty).
std::vector<std::pair<std::string, std::string>> queryFields(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t pos = 0;
    while (pos <= query.size()) {
        std::size_t amp = query.find('&', pos);
        std::string_view part = query.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
        if (!part.empty()) {
            std::size_t eq = part.find('=');
            out.emplace_back(std::string(part.substr(0, eq)),
                             eq == std::string_view::npos ? std::string() : std::string(part.substr(eq + 1)));
        }
        if (amp == std::string_view::npos) break;
        pos = amp + 1;
    }
    return out;
}

// Succeeds only when the whole text is one finite number; out stays untouched on failure.
bool readNumber(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (*end || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Slice number of an asset time as eight uppercase hex digits; the epsilon keeps a quotient
// landing just under a whole number, such as 36/6, from dropping a slice, and negative times clamp
// to 0: 36 s at 6 s slices gives 00000006.
std::string sliceText(double assetTime, double segment) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08llX",
                  static_cast<unsigned long long>(std::max(0.0, std::floor(assetTime / segment + 1e-9))));
    return buf;
}

std::string format(const char* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// The tags of the segment [start, end) of a timeline: one at its start and one at every asset
// change inside it.
std::vector<TimedTag> tagsFor(const std::vector<Piece>& pieces, char ray, double start, double end, double segment) {
    std::vector<TimedTag> tags;
    for (const auto& p : pieces) {
        double pEnd = p.start + p.duration;
        // Skips pieces that do not overlap the segment, with an epsilon so a piece ending exactly
        // at the segment start is left out.
        if (pEnd <= start + 1e-9 || p.start >= end - 1e-9) continue;
        double at = std::max(start, p.start);
        // Tag time is relative to the segment start and the slice counts from the asset's own
        // offset: with 6 s ads at 0 and 30 and 6 s segments, the content piece from stream 42 has
        // offset 30, so segment [42,48) is tagged at 0 with slice 00000005.
        std::string text =
            p.assetId + "_" + std::string(1, ray) + "_" + sliceText(p.assetOffset + at - p.start, segment);
        tags.push_back({at - start, text});
    }
    return tags;
}

struct Segment {
    double start;
    double duration;
};

// Cuts each piece separately, so no segment spans an ad boundary; a piece's last segment is
// shorter when its length is not a multiple: 25 s at 6 s gives 6, 6, 6, 6, 1.
std::vector<Segment> vodSegments(const std::vector<Piece>& pieces, double segment) {
    std::vector<Segment> out;
    for (const auto& p : pieces) {
        for (double t = 0; t < p.duration - 1e-9; t += segment)
            out.push_back({p.start + t, std::min(segment, p.duration - t)});
    }
    return out;
}

// --- Transport stream writing ---

class TsWriter {
  public:
    // The written packets, each exactly 188 bytes.
    std::string out;

    // One PSI section in a single packet with payload start set; the section must fit in the 183
    // bytes after the pointer field, and the rest is 0xFF stuffing.
    void psi(int pid, const std::vector<std::uint8_t>& section) {
        std::uint8_t pkt[188];
        std::fill(pkt, pkt + 188, 0xFF);
        header(pkt, pid, true, 1);
        pkt[4] = 0;  // pointer field
        std::copy(section.begin(), section.end(), pkt + 5);
        out.append(reinterpret_cast<char*>(pkt), 188);
    }

    // Adaptation-field-only packet carrying the PCR: the 33-bit base in 90 kHz ticks is split over
    // the bytes, six reserved bits are set and the extension is zero.
    void pcr(double seconds) {
        std::uint8_t pkt[188];
        std::fill(pkt, pkt + 188, 0xFF);
        header(pkt, kPcrPid, false, 2);
        pkt[4] = 183;
        pkt[5] = 0x50;  // random access + PCR
        std::uint64_t base = std::uint64_t(std::llround(seconds * 90000.0)) % kPtsWrap;
        pkt[6] = std::uint8_t(base >> 25);
        pkt[7] = std::uint8_t(base >> 17);
        pkt[8] = std::uint8_t(base >> 9);
        pkt[9] = std::uint8_t(base >> 1);
        pkt[10] = std::uint8_t(((base & 1) << 7) | 0x7E);
        pkt[11] = 0;
        out.append(reinterpret_cast<char*>(pkt), 188);
    }

    // Builds one PES, with start code prefix, stream id, length, flags and an optional 5-byte PTS,
    // then splits it over packets, only the first with payload start set.
    void pes(int pid, std::uint8_t streamId, const std::string& payload, std::optional<double> ptsSeconds) {
        std::string p;
        p += '\0';
        p += '\0';
        p += '\1';
        p += char(streamId);
        std::size_t headerData = ptsSeconds ? 5 : 0;
        std::size_t length = 3 + headerData + payload.size();
        if (length > 0xFFFF) length = 0;  // unbounded, as video PES may be
        p += char(length >> 8);
        p += char(length & 0xFF);
        // Marker bits plus data alignment; the next byte says whether a PTS follows.
        p += char(0x84);
        p += char(ptsSeconds ? 0x80 : 0x00);
        p += char(headerData);
        if (ptsSeconds) {
            // PTS in the 5-byte layout: prefix 0010, then its three parts, each followed by a
            // marker bit.
            std::uint64_t pts = std::uint64_t(std::llround(*ptsSeconds * 90000.0)) % kPtsWrap;
            p += char(0x21 | ((pts >> 29) & 0x0E));
            p += char(pts >> 22);
            p += char(((pts >> 14) & 0xFE) | 1);
            p += char(pts >> 7);
            p += char(((pts << 1) & 0xFE) | 1);
        }
        p += payload;
        std::size_t pos = 0;
        bool first = true;
        while (pos < p.size()) {
            std::uint8_t pkt[188];
            std::size_t left = p.size() - pos;
            if (left >= 184) {
                header(pkt, pid, first, 1);
                std::copy(p.begin() + pos, p.begin() + pos + 184, pkt + 4);
                pos += 184;
            } else {
                // The last piece: an adaptation field of stuffing fills the packet.
                header(pkt, pid, first, 3);
                // With 50 bytes left the adaptation field is 133 long, a flags byte plus 132
                // stuffing bytes, and the payload fills bytes 138 to 187; with 183 left the field
                // is only its length byte.
                std::size_t afLength = 183 - left;
                pkt[4] = std::uint8_t(afLength);
                if (afLength > 0) {
                    pkt[5] = 0x00;
                    std::fill(pkt + 6, pkt + 5 + afLength, 0xFF);
                }
                std::copy(p.begin() + pos, p.end(), pkt + 5 + afLength);
                pos = p.size();
            }
            first = false;
            out.append(reinterpret_cast<char*>(pkt), 188);
        }
    }

  private:
    // Continuity counters are per PID and advance only for packets carrying payload, as MPEG-TS
    // requires, so the PCR packets keep their counter.
    void header(std::uint8_t* pkt, int pid, bool unitStart, int adaptationControl) {
        int& cc = continuity_[pid];
        pkt[0] = 0x47;
        pkt[1] = std::uint8_t((unitStart ? 0x40 : 0) | ((pid >> 8) & 0x1F));
        pkt[2] = std::uint8_t(pid & 0xFF);
        pkt[3] = std::uint8_t((adaptationControl << 4) | (cc & 0x0F));
        if (adaptationControl & 1) cc = (cc + 1) & 0x0F;
    }
    std::map<int, int> continuity_;
};

void put16(std::vector<std::uint8_t>& v, unsigned x) {
    v.push_back(std::uint8_t(x >> 8));
    v.push_back(std::uint8_t(x));
}

// Expects the table id and two placeholder length bytes at the front; fills the length, sets the
// syntax and reserved bits, and appends the MPEG CRC computed over everything before it.
void finishSection(std::vector<std::uint8_t>& s) {
    // section_length counts from after its own field to the end of the CRC.
    std::size_t length = s.size() - 3 + 4;
    // For the PAT, 12 bytes before the CRC give a length of 13.
    s[1] = std::uint8_t(0xB0 | ((length >> 8) & 0x0F));
    s[2] = std::uint8_t(length & 0xFF);
    std::uint32_t crc = crc32Mpeg(s.data(), s.size());
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(std::uint8_t(crc >> shift));
}

// PAT mapping program 1 to the PMT PID; 0xE000 and 0xC1 set the reserved bits, with version 0 and
// current.
std::vector<std::uint8_t> patSection() {
    std::vector<std::uint8_t> s = {0x00, 0, 0};
    put16(s, 1);        // transport stream id
    s.push_back(0xC1);  // version 0, current
    s.push_back(0);
    s.push_back(0);
    put16(s, 1);  // program 1
    put16(s, 0xE000 | kPmtPid);
    finishSection(s);
    return s;
}

// Format identifiers for ID3: 0xFFFF and 0xFF each say the format is named by the four-character
// identifier that follows, then the metadata service id.
void appendId3Ids(std::vector<std::uint8_t>& s) {
    put16(s, 0xFFFF);
    for (char c : std::string("ID3 ")) s.push_back(std::uint8_t(c));
    s.push_back(0xFF);
    for (char c : std::string("ID3 ")) s.push_back(std::uint8_t(c));
    s.push_back(0);  // metadata service id
}

// PMT of program 1 with PCR on kPcrPid, a metadata pointer descriptor in the program info, an
// optional ADTS audio stream for the filler, and stream type 0x15 for ID3 with its metadata
// descriptor; the descriptor lengths 15 and 13 must match the bytes appendId3Ids and the following
// pushes add.
std::vector<std::uint8_t> pmtSection(bool filler) {
    std::vector<std::uint8_t> s = {0x02, 0, 0};
    put16(s, 1);  // program number
    s.push_back(0xC1);
    s.push_back(0);
    s.push_back(0);
    put16(s, 0xE000 | kPcrPid);
    // Program info: the metadata pointer descriptor announcing ID3 timed metadata.
    std::vector<std::uint8_t> pointer = {0x25, 15};
    appendId3Ids(pointer);
    // A flags byte, then program number 1, the program the metadata belongs to.
    pointer.push_back(0x1F);
    put16(pointer, 1);
    put16(s, 0xF000 | unsigned(pointer.size()));
    s.insert(s.end(), pointer.begin(), pointer.end());
    if (filler) {
        s.push_back(0x0F);
        put16(s, 0xE000 | kFillerPid);
        put16(s, 0xF000);
    }
    std::vector<std::uint8_t> md = {0x26, 13};
    appendId3Ids(md);
    md.push_back(0x0F);
    s.push_back(0x15);
    put16(s, 0xE000 | kId3Pid);
    put16(s, 0xF000 | unsigned(md.size()));
    s.insert(s.end(), md.begin(), md.end());
    finishSection(s);
    return s;
}

// ID3 syncsafe integer: 7 bits per byte with the top bit clear, so at most 28 bits; 300 becomes 00
// 00 02 2C.
void putSyncsafe(std::string& out, std::size_t v) {
    out += char((v >> 21) & 0x7F);
    out += char((v >> 14) & 0x7F);
    out += char((v >> 7) & 0x7F);
    out += char(v & 0x7F);
}

// ID3v2.4 frame: four-character id, syncsafe body size and two zero flag bytes.
std::string frame(const char* id, const std::string& body) {
    std::string f(id, 4);
    putSyncsafe(f, body.size());
    f += '\0';
    f += '\0';
    f += body;
    return f;
}

}  // namespace

// The ray letter names each variant in URIs and in every tag text, so the same asset yields
// different tags per variant.
const std::vector<Variant>& variants() {
    static const std::vector<Variant> v = {{'a', 800000}, {'b', 1600000}, {'c', 3000000}};
    return v;
}

// A 32-character alphanumeric name is taken as an asset id already and kept as is, case included;
// anything else is hashed.
std::string assetIdForName(std::string_view name) {
    bool plain = name.size() == 32 && std::all_of(name.begin(), name.end(),
                                                  [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    return plain ? std::string(name) : idOf(name);
}

std::string adAssetId(std::string_view name, int index) {
    return idOf(std::string("ad:") + std::string(name) + ":" + std::to_string(index));
}

std::string programAssetId(std::string_view channel, std::int64_t index) {
    return idOf(std::string("live:") + std::string(channel) + ":" + std::to_string(index));
}

// Ads are sorted by content position, stably so equal positions keep query order, clamped into the
// content, and indexed by entry. With 60 s content and ads at 0:6 and 30:6: ad 0 plays 0 to 6,
// content 6 to 36, ad 1 36 to 42, content 42 to 66 from offset 30.
std::vector<Piece> vodTimeline(std::string_view name, const VodOptions& options) {
    std::vector<Piece> pieces;
    std::string content = assetIdForName(name);
    auto ads = options.ads;
    std::stable_sort(ads.begin(), ads.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    double streamTime = 0, contentTime = 0;
    int adIndex = 0;
    for (const auto& [at, length] : ads) {
        double c = std::clamp(at, 0.0, options.duration);
        // Content is emitted only when some comes before the ad, so two ads at one position play
        // back to back.
        if (c > contentTime) {
            pieces.push_back({streamTime, c - contentTime, content, false, contentTime});
            streamTime += c - contentTime;
            contentTime = c;
        }
        if (length > 0) {
            pieces.push_back({streamTime, length, adAssetId(name, adIndex), true, 0});
            streamTime += length;
        }
        ++adIndex;
    }
    if (options.duration > contentTime)
        pieces.push_back({streamTime, options.duration - contentTime, content, false, contentTime});
    return pieces;
}

// Programmes sit on a fixed grid of options.program seconds of live time, each an ad of the
// clamped ad length followed by the programme itself; every programme overlapping [from, to) is
// returned whole, so pieces may reach outside that range.
std::vector<Piece> liveTimeline(std::string_view channel, const LiveOptions& options, double from, double to) {
    std::vector<Piece> pieces;
    if (options.program <= 0 || to <= from) return pieces;
    double ad = std::clamp(options.adLength, 0.0, options.program);
    for (auto index = std::int64_t(std::floor(from / options.program)); index * options.program < to; ++index) {
        double start = double(index) * options.program;
        if (ad > 0) pieces.push_back({start, ad, adAssetId(channel, int(index)), true, 0});
        pieces.push_back({start + ad, options.program - ad, programAssetId(channel, index), false, 0});
    }
    return pieces;
}

double liveNow() { return ns::Clock::wallNow() - kLiveEpoch; }

// Unknown keys and out-of-range values are ignored and leave the defaults; for a repeated key the
// last valid value wins.
VodOptions vodOptionsFromQuery(std::string_view query) {
    VodOptions o;
    for (const auto& [key, value] : queryFields(query)) {
        double v;
        if (key == "duration" && readNumber(value, v) && v > 0 && v <= 86400) o.duration = v;
        if (key == "seg" && readNumber(value, v) && v >= 1 && v <= 60) o.segment = v;
        if (key == "ads") {
            std::size_t pos = 0;
            while (pos < value.size()) {
                std::size_t comma = value.find(',', pos);
                std::string item = value.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
                std::size_t colon = item.find(':');
                // The query is not decoded, so an encoded colon is accepted too.
                if (colon == std::string::npos) colon = item.find("%3A");
                double at, length;
                // Malformed items, negative positions and lengths outside (0, 3600] are skipped
                // without affecting the other items.
                if (colon != std::string::npos && readNumber(item.substr(0, colon), at) &&
                    readNumber(item.substr(item[colon] == ':' ? colon + 1 : colon + 3), length) && at >= 0 &&
                    length > 0 && length <= 3600)
                    o.ads.emplace_back(at, length);
                if (comma == std::string::npos) break;
                pos = comma + 1;
            }
        }
    }
    return o;
}

// window is truncated to a whole count; an ad length over the programme length is clamped later by
// liveTimeline.
LiveOptions liveOptionsFromQuery(std::string_view query) {
    LiveOptions o;
    for (const auto& [key, value] : queryFields(query)) {
        double v;
        if (key == "seg" && readNumber(value, v) && v >= 1 && v <= 60) o.segment = v;
        if (key == "window" && readNumber(value, v) && v >= 1 && v <= 100) o.window = int(v);
        if (key == "program" && readNumber(value, v) && v >= 1) o.program = v;
        if (key == "adlen" && readNumber(value, v) && v >= 0) o.adLength = v;
    }
    return o;
}

// Variant URIs are relative and carry the same query, so the stream options reach each media
// playlist.
std::string masterPlaylist(std::string_view query) {
    std::string suffix = query.empty() ? "" : "?" + std::string(query);
    std::string out = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-INDEPENDENT-SEGMENTS\n";
    for (const auto& v : variants()) {
        out += "#EXT-X-STREAM-INF:BANDWIDTH=" + std::to_string(v.bandwidth) + ",CODECS=\"mp4a.40.2\"\n";
        out += std::string(1, v.ray) + "/index.m3u8" + suffix + "\n";
    }
    return out;
}

// Rebuilds the timeline the same way vodSegment does, so segment numbers here match the segments
// served for the same name and options.
std::string vodMediaPlaylist(std::string_view name, const VodOptions& options, const std::string& uriSuffix) {
    auto segments = vodSegments(vodTimeline(name, options), options.segment);
    std::string out = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    out += "#EXT-X-TARGETDURATION:" + std::to_string(int(std::ceil(options.segment))) + "\n";
    out += "#EXT-X-MEDIA-SEQUENCE:0\n";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        out += format("#EXTINF:%.3f,\n", segments[i].duration);
        out += "seg" + std::to_string(i) + ".ts" + uriSuffix + "\n";
    }
    out += "#EXT-X-ENDLIST\n";
    return out;
}

std::string liveMediaPlaylist(std::string_view channel, const LiveOptions& options, double now,
                              const std::string& uriSuffix) {
    // At now 100 with 6 s segments, floor gives 16, so segment 15 covering 90 to 96 is the newest
    // and a window of 6 starts at 10; before the first segment completes, last is -1 and the list
    // is empty.
    auto last = std::int64_t(std::floor(now / options.segment)) - 1;  // the newest complete segment
    auto first = std::max<std::int64_t>(0, last - options.window + 1);
    std::string out = "#EXTM3U\n#EXT-X-VERSION:3\n";
    out += "#EXT-X-TARGETDURATION:" + std::to_string(int(std::ceil(options.segment))) + "\n";
    // The media sequence equals the absolute segment index, so segment names stay stable as the
    // window slides; there is no end tag because the stream never ends.
    out += "#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first) + "\n";
    for (auto n = first; n <= last; ++n) {
        out += format("#EXTINF:%.3f,\n", options.segment);
        out += "seg" + std::to_string(n) + ".ts" + uriSuffix + "\n";
    }
    return out;
}

std::string vodSegment(std::string_view name, const VodOptions& options, char ray, std::int64_t index) {
    auto pieces = vodTimeline(name, options);
    auto segments = vodSegments(pieces, options.segment);
    // Out-of-range indices give an empty segment.
    if (index < 0 || std::size_t(index) >= segments.size()) return {};
    const auto& s = segments[std::size_t(index)];
    return transportSegment(s.start, tagsFor(pieces, ray, s.start, s.start + s.duration, options.segment));
}

std::string liveSegment(std::string_view channel, const LiveOptions& options, char ray, std::int64_t index) {
    // A segment is served only once its end has passed on the live clock, the same rule the live
    // media playlist applies.
    double now = liveNow();
    if (index < 0 || double(index + 1) * options.segment > now + 1e-9) return {};  // not yet made
    double start = double(index) * options.segment, end = start + options.segment;
    auto pieces = liveTimeline(channel, options, start, end);
    return transportSegment(start, tagsFor(pieces, ray, start, end, options.segment));
}

// ID3v2.4 tag with two frames holding the same text: a TXXX with UTF-8 encoding and description
// sid, and a PRIV whose owner string is followed by the text; the tag size is syncsafe and
// excludes the 10-byte header.
std::string id3Tag(const std::string& text) {
    std::string txxx;
    txxx += '\x03';  // UTF-8
    txxx += "sid";
    txxx += '\0';
    txxx += text;
    std::string priv = "com.quorlo.sid";
    priv += '\0';
    priv += text;
    std::string frames = frame("TXXX", txxx) + frame("PRIV", priv);
    std::string tag = "ID3";
    tag += '\x04';
    tag += '\0';
    tag += '\0';
    putSyncsafe(tag, frames.size());
    return tag + frames;
}

// Packets go PAT, PMT, one PCR at the segment's start time, one ID3 PES per tag at its own PTS,
// then the filler; each call starts a new TsWriter, so continuity counters restart at 0 in every
// segment.
std::string transportSegment(double startTime, const std::vector<TimedTag>& tags, int fillerPackets) {
    TsWriter w;
    w.psi(kPatPid, patSection());
    w.psi(kPmtPid, pmtSection(fillerPackets > 0));
    w.pcr(kPtsOrigin + startTime);
    for (const auto& tag : tags) w.pes(kId3Pid, 0xBD, id3Tag(tag.text), kPtsOrigin + startTime + tag.time);
    if (fillerPackets > 0) {
        // One audio-like PES spread over the filler packets (its bytes are never read).
        std::string payload(std::size_t(fillerPackets) * 184 - 14, '\0');
        w.pes(kFillerPid, 0xC0, payload, kPtsOrigin + startTime);
    }
    return w.out;
}

// CRC-32 as MPEG PSI sections use it: MSB first, polynomial 0x04C11DB7, initial value all ones, no
// reflection and no final XOR.
std::uint32_t crc32Mpeg(const std::uint8_t* data, std::size_t length) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= std::uint32_t(data[i]) << 24;
        for (int b = 0; b < 8; ++b) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

}  // namespace devserver::streams
