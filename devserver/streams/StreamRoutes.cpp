// The HLS streams the players play: on-demand and live playlists with their generated segments,
// and the broken streams that failure paths need.
#include <cstdlib>
#include <string>

#include "devserver/DevServer.h"
#include "devserver/streams/HlsStreams.h"

namespace {

using devserver::Request;
using devserver::Response;
namespace streams = devserver::streams;

constexpr const char* kPlaylistType = "application/vnd.apple.mpegurl";
constexpr const char* kSegmentType = "video/mp2t";

bool knownRay(const std::string& ray) {
    if (ray.size() != 1) return false;
    for (const auto& v : streams::variants())
        if (v.ray == ray[0]) return true;
    return false;
}

// "seg<N>.ts" -> N; -1 otherwise.
long long segmentIndex(const std::string& file) {
    if (file.size() < 7 || file.compare(0, 3, "seg") != 0 || file.compare(file.size() - 3, 3, ".ts") != 0) return -1;
    std::string digits = file.substr(3, file.size() - 6);
    if (digits.empty() || digits.size() > 12) return -1;
    for (char c : digits)
        if (c < '0' || c > '9') return -1;
    return std::atoll(digits.c_str());
}

std::string suffix(const Request& r) { return r.query.empty() ? "" : "?" + r.query; }

Response segmentReply(std::string bytes) {
    if (bytes.empty()) return Response::withStatus(404);
    return Response::text(std::move(bytes), kSegmentType);
}

// On-demand and live streams under two prefixes. Later routes win: the playlists are registered
// after the segment pattern that would match them, and the live prefix after the on-demand one
// (under "/hls" the live prefix is itself a path segment of the on-demand pattern).
void installStreams(devserver::DevServer& server, const std::string& vod, const std::string& live) {
    server.route("GET", vod + "/:name/master.m3u8",
                 [](const Request& r) { return Response::text(streams::masterPlaylist(r.query), kPlaylistType); });
    server.route("GET", vod + "/:name/:ray/:file", [](const Request& r) {
        const std::string& ray = r.params.at("ray");
        long long index = segmentIndex(r.params.at("file"));
        if (!knownRay(ray) || index < 0) return Response::withStatus(404);
        auto options = streams::vodOptionsFromQuery(r.query);
        return segmentReply(streams::vodSegment(r.params.at("name"), options, ray[0], index));
    });
    server.route("GET", vod + "/:name/:ray/index.m3u8", [](const Request& r) {
        if (!knownRay(r.params.at("ray"))) return Response::withStatus(404);
        auto options = streams::vodOptionsFromQuery(r.query);
        return Response::text(streams::vodMediaPlaylist(r.params.at("name"), options, suffix(r)), kPlaylistType);
    });

    server.route("GET", live + "/:channel/master.m3u8",
                 [](const Request& r) { return Response::text(streams::masterPlaylist(r.query), kPlaylistType); });
    server.route("GET", live + "/:channel/:ray/:file", [](const Request& r) {
        const std::string& ray = r.params.at("ray");
        long long index = segmentIndex(r.params.at("file"));
        if (!knownRay(ray) || index < 0) return Response::withStatus(404);
        auto options = streams::liveOptionsFromQuery(r.query);
        return segmentReply(streams::liveSegment(r.params.at("channel"), options, ray[0], index));
    });
    server.route("GET", live + "/:channel/:ray/index.m3u8", [](const Request& r) {
        if (!knownRay(r.params.at("ray"))) return Response::withStatus(404);
        auto options = streams::liveOptionsFromQuery(r.query);
        return Response::text(
            streams::liveMediaPlaylist(r.params.at("channel"), options, streams::liveNow(), suffix(r)), kPlaylistType);
    });
}

}  // namespace

// The streams' own paths, and the "/hls" paths the sample catalogue gives its assets.
QUORLO_DEVSERVER_ROUTES(HlsStreams) {
    installStreams(server, "/streams/vod", "/streams/live");
    installStreams(server, "/hls", "/hls/live");
    server.route("GET", "/streams/unplayable/master.m3u8", [](const Request&) {
        return Response::text(
            "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:6\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-ENDLIST\n",
            kPlaylistType);
    });
    server.route("GET", "/streams/garbage/master.m3u8", [](const Request&) {
        return Response::text("<html><body>Service unavailable</body></html>\n", kPlaylistType);
    });
}
