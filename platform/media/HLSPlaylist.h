#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/URL.h"

namespace av {

// One variant of a master playlist.
struct HLSVariant {
    ns::URL uri;  // resolved against the playlist's URL
    long long bandwidth = 0;
    std::optional<long long> averageBandwidth;
    std::string codecs;
    std::string resolution;
};

// One media segment of a media playlist.
struct HLSSegment {
    ns::URL uri;
    double duration = 0;
    std::int64_t sequence = 0;
    bool discontinuity = false;
};

// An HLS playlist as far as playing it needs: a master playlist (variants) or a media playlist
// (target duration, media sequence, segments, end). Parsing is strict about what it uses — the
// "#EXTM3U" first line, numeric attributes, a URI after each EXTINF/STREAM-INF — and ignores tags
// it does not use.
struct HLSPlaylist {
    bool isMaster = false;
    std::vector<HLSVariant> variants;

    double targetDuration = 0;
    std::int64_t mediaSequence = 0;
    bool endList = false;
    std::string playlistType;  // "VOD", "EVENT" or ""
    std::vector<HLSSegment> segments;

    // Sum of the segment durations.
    double totalDuration() const;
    bool isLive() const { return !isMaster && !endList && playlistType != "VOD"; }

    // nullopt with `error` set (a short reason) when the text is not a playlist.
    static std::optional<HLSPlaylist> parse(std::string_view text, const ns::URL& baseURL, std::string* error);
};

}  // namespace av
