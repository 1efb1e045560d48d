#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The back end's generated HLS streams: on-demand streams of a fixed length, live channels as a
// sliding window over the back end's clock, and the MPEG-TS segments they list. Segments carry no
// picture or sound, only what a player needs to follow the stream: a PAT, a PMT, a PCR giving the
// segment's start and one ID3 tag (a PES of stream type 0x15) at the start of the segment and at
// every asset change inside it.
//
// Every ID3 tag names the stream-session asset playing at its time as the text
//     <asset id: 32 characters>_<ray letter>_<slice: 8 upper-case hex digits>
// in a TXXX frame (description "sid") and, as bytes, in a PRIV frame (owner "com.quorlo.sid").
// The ray letter is the variant ("a" for the first variant listed, "b", "c"); the slice is the
// position inside the asset, in whole slices of the segment length.
//
// URLs (query fields are optional and passed on to every playlist and segment of the stream):
//   /streams/vod/<name>/master.m3u8?duration=600&seg=6&ads=0:30,300:60
//   /streams/vod/<name>/<ray>/index.m3u8, /streams/vod/<name>/<ray>/seg<N>.ts
//   /streams/live/<channel>/master.m3u8?seg=6&window=6&program=1800&adlen=0
//   /streams/live/<channel>/<ray>/index.m3u8, /streams/live/<channel>/<ray>/seg<N>.ts
//   the same under /hls/<name>/... and /hls/live/<channel>/... (the sample catalogue's asset URLs)
//   /streams/unplayable/master.m3u8 (a stream whose playlist lists no segment)
//   /streams/garbage/master.m3u8 (a reply that is not a playlist)
namespace devserver::streams {

// One asset of a stream's timeline (stream seconds; ads stitched in).
struct Piece {
    double start = 0;
    double duration = 0;
    std::string assetId;  // 32 characters
    bool isAd = false;
    // Seconds of this asset already played when the piece starts (content resumed after an ad).
    double assetOffset = 0;
};

struct VodOptions {
    double duration = 600;  // content seconds, ads excluded
    double segment = 6;     // longest segment
    // Stitched ad breaks: (content time, length), in content order.
    std::vector<std::pair<double, double>> ads;
};

struct LiveOptions {
    double segment = 6;
    int window = 6;         // segments listed
    double program = 1800;  // one asset per programme
    double adLength = 0;    // stitched ad at the start of every programme
};

// The variants every stream offers, best last: ray letter and bandwidth (bits per second).
struct Variant {
    char ray;
    int bandwidth;
};
const std::vector<Variant>& variants();

// The 32-character id of an asset name: the name itself when it already is 32 letters and
// digits, else the MD5 of the name in lower-case hex.
std::string assetIdForName(std::string_view name);
// The id of the ad stitched as break `index` of stream `name`.
std::string adAssetId(std::string_view name, int index);
// The id of programme `index` of live channel `channel`.
std::string programAssetId(std::string_view channel, std::int64_t index);

// An on-demand stream's timeline.
std::vector<Piece> vodTimeline(std::string_view name, const VodOptions& options);
// A live channel's timeline between two stream times (seconds since the live epoch).
std::vector<Piece> liveTimeline(std::string_view channel, const LiveOptions& options, double from, double to);
// Seconds since the live epoch (2025-01-01 00:00 UTC) on the back end's clock.
double liveNow();

// Options read from a query string; unknown or unreadable fields keep their defaults.
VodOptions vodOptionsFromQuery(std::string_view query);
LiveOptions liveOptionsFromQuery(std::string_view query);

std::string masterPlaylist(std::string_view query);
// `uriSuffix` is appended to each segment URI (the stream's query, with its "?").
std::string vodMediaPlaylist(std::string_view name, const VodOptions& options, const std::string& uriSuffix);
std::string liveMediaPlaylist(std::string_view channel, const LiveOptions& options, double now,
                              const std::string& uriSuffix);
// The bytes of segment `index` (the N of seg<N>.ts); empty when there is no such segment.
std::string vodSegment(std::string_view name, const VodOptions& options, char ray, std::int64_t index);
std::string liveSegment(std::string_view channel, const LiveOptions& options, char ray, std::int64_t index);

// The building blocks, for tests and benchmarks that need transport streams of their own.
struct TimedTag {
    double time;       // seconds from the segment's start
    std::string text;  // "<asset>_<ray>_<slice>"
};
// A v2.4 ID3 tag with a TXXX and a PRIV frame holding `text`.
std::string id3Tag(const std::string& text);
// A segment: PAT, PMT, a PCR at `startTime`, then one ID3 PES per tag (PTS = start + time, on the
// 90 kHz clock offset by 10 s), then `fillerPackets` packets of an audio-like PES on its own PID.
std::string transportSegment(double startTime, const std::vector<TimedTag>& tags, int fillerPackets = 0);
// The MPEG-2 CRC-32 of PSI sections.
std::uint32_t crc32Mpeg(const std::uint8_t* data, std::size_t length);

}  // namespace devserver::streams
