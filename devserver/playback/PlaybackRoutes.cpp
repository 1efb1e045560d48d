// The playback road's web services: entitlement, play manifest (XML and JSON), ads, and the
// stream-session asset information and ping. They answer from the stream generator's timelines,
// so the assets a stream's timed metadata names are the ones the asset service knows.
//
// Video ids that ask for the failure paths:
//   "REFUSED-..."  the provider did not authorise the viewer (entitlement and manifest)
//   "EXPIRED-..."  the session has expired: an answer with an "errors" element
//   "NOKEY-..."    an entitlement without a session key; a manifest without any stream
//   "UNPLAYABLE-..." a manifest whose stream lists no segment
//   "SHORT-..."    a one-minute stream from the stream-session URL
//   "FAIL-..."     status 500 (entitlement, manifest and ads)
//   "NOADS-..."    an ads answer without breaks; "BADADS-..." an ads answer that is not XML
// Ping session ids: "FAIL" (status 500), "STOP" (next_time -1), "NOBODY" (an empty reply).
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "devserver/DevServer.h"
#include "devserver/streams/HlsStreams.h"
#include "foundation/Format.h"

namespace {

using devserver::Request;
using devserver::Response;
namespace streams = devserver::streams;

// Stitched on-demand streams: 60 s of content with 6 s ads at content 0 and 30.
constexpr const char* kVodQuery = "duration=60&seg=6&ads=0:6,30:6";
// Live streams: 60 s programmes, each opening with a 6 s ad.
constexpr const char* kLiveQuery = "seg=6&window=6&program=60&adlen=6";
// Programme length the asset service assumes for live channels; it must match the program value in
// kLiveQuery, because live asset ids are derived from the programme index at this spacing.
constexpr double kLiveProgram = 60;

// What the asset-info service reports for one asset id: the video or channel name it belongs to,
// whether it is an ad, and its length in seconds.
struct AssetRecord {
    std::string name;
    bool isAd = false;
    double duration = 0;
};

// Process-wide record of the assets the stream generator can name, filled as manifests and
// stream-session playlists are served; each member locks the mutex before touching either map.
struct Registry {
    std::mutex mutex;
    // Keyed by asset id: on-demand content ids and their ad ids, stored explicitly.
    std::map<std::string, AssetRecord> assets;
    // Live channels by name; their asset ids are not stored but recomputed in find, since they
    // change with every programme.
    std::map<std::string, bool> liveChannels;

    // Registers the content id plus ad ids for indices 0 to 9, each 6 s, covering the ad indices
    // vodTimeline assigns for up to ten ad entries; calling again for the same name overwrites the
    // records, for example with a new duration.
    void addVod(const std::string& name, double duration) {
        std::lock_guard lock(mutex);
        assets[streams::assetIdForName(name)] = {name, false, duration};
        for (int i = 0; i < 10; ++i) assets[streams::adAssetId(name, i)] = {name, true, 6};
    }
    void addLive(const std::string& channel) {
        std::lock_guard lock(mutex);
        liveChannels[channel] = true;
    }
    // Stored ids are checked first, then every live channel is tried against programme and ad ids
    // for programme indices from 600 before to 5 after the current one; with 60 s programmes that
    // reaches ten hours back and five minutes ahead, and an older id is reported unknown.
    std::optional<AssetRecord> find(const std::string& id) {
        std::lock_guard lock(mutex);
        if (auto it = assets.find(id); it != assets.end()) return it->second;
        // Current programme index on the same live clock and programme grid that liveTimeline
        // uses.
        auto now = std::int64_t(std::floor(streams::liveNow() / kLiveProgram));
        for (const auto& [channel, _] : liveChannels)
            for (auto k = now - 600; k <= now + 5; ++k) {
                // A programme record lasts the programme minus its opening 6 s ad, so 54 s with
                // kLiveQuery.
                if (streams::programAssetId(channel, k) == id) return AssetRecord{channel, false, kLiveProgram - 6};
                // Live ad ids are keyed by the programme index, as liveTimeline keys them.
                if (streams::adAssetId(channel, int(k)) == id) return AssetRecord{channel, true, 6};
            }
        return std::nullopt;
    }
};

// Function-local static, so the registry is built on first use and shared by every route here.
Registry& registry() {
    static Registry r;
    return r;
}

// True when text starts with prefix; rfind from position 0 can only match at the start.
bool hasPrefix(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Escapes the four characters that matter in element text and double-quoted attributes;
// apostrophes pass unchanged, so the result must not go inside single-quoted attributes.
std::string xmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

// Video types that get a live channel in the manifest; any other type, including an empty one, is
// treated as on-demand.
bool isLiveType(const std::string& type) { return type == "lv" || type == "eventMedia" || type == "previewEventMedia"; }

// The error block placed inside an entitlement or manifest answer; the code goes in unescaped, and
// the callers here pass only 403.
std::string errorsElement(const std::string& code, const std::string& message) {
    return "<errors><error code=\"" + code + "\"/><errorlist><message>" + xmlEscape(message) +
           "</message></errorlist></errors>";
}

// The failure prefixes are checked in order: FAIL- wins over every other prefix, then EXPIRED-; a
// video both REFUSED- and NOKEY- gets no key and an unauthorised flag. The token value refused
// also withholds authorisation, whatever the video id.
Response entitlement(const Request& r) {
    std::string video = r.field("video_id").value_or("");
    std::string token = r.field("token").value_or("");
    if (hasPrefix(video, "FAIL-")) return Response::withStatus(500);
    if (hasPrefix(video, "EXPIRED-"))
        return Response::xml("<entitlement>" + errorsElement("403", "Your session has expired") + "</entitlement>");
    bool authorized = !hasPrefix(video, "REFUSED-") && token != "refused";
    std::string body = "<entitlement>";
    if (!hasPrefix(video, "NOKEY-")) body += "<pellix><sessionKey>sk-" + xmlEscape(video) + "</sessionKey></pellix>";
    body += std::string("<adobe><isauthorized>") + (authorized ? "true" : "false") + "</isauthorized></adobe>";
    return Response::xml(body + "</entitlement>");
}

// One ad break holding one creative whose asset id is the ad id vodTimeline gives that index, so
// the manifest's ads match the stream's timed metadata; times are truncated to whole seconds, and
// break 0 is typed pre, any other mid.
std::string adBreakXML(int num, double start, double end, const std::string& base, const std::string& video) {
    std::string creative = "<creative id=\"CR-" + std::to_string(num) +
                           "\" onPlayEndAutoContinue=\"true\" type=\"video\" "
                           "pellixid=\"" +
                           streams::adAssetId(video, num) + "\"><duration>" + std::to_string(int(end - start)) +
                           "</duration><start>" + std::to_string(int(start)) + "</start><end>" +
                           std::to_string(int(end)) + "</end></creative>";
    (void)base;
    return "<adbreak type=\"" + std::string(num == 0 ? "pre" : "mid") + "\" num=\"" + std::to_string(num) +
           "\"><start>" + std::to_string(int(start)) + "</start><end>" + std::to_string(int(end)) +
           "</end><adgroup type=\"commercial\">" + creative + "</adgroup></adbreak>";
}

// Builds the manifest body; the FAIL- status is answered by the route before this is called. Every
// answer that is not EXPIRED- ends with the entitlement block, NOKEY- ones included.
std::string manifestXML(const devserver::DevServer& server, const Request& r) {
    std::string video = r.field("video_id").value_or("");
    std::string type = r.field("video_type").value_or("");
    std::string token = r.field("token").value_or("");
    if (hasPrefix(video, "EXPIRED-"))
        return "<playmanifest>" + errorsElement("403", "Your session has expired") + "</playmanifest>";
    bool authorized = !hasPrefix(video, "REFUSED-") && token != "refused";
    std::string base = server.baseURL();
    std::string body = "<playmanifest><user id=\"U-1\"/>";
    // No asset element at all, so there is no stream to play.
    if (hasPrefix(video, "NOKEY-")) {
        body += "<video><title>" + xmlEscape(video) + "</title></video>";
    } else if (isLiveType(type)) {
        // Registering the channel lets the asset service resolve its programme and ad ids from now
        // on.
        registry().addLive(video);
        body += "<channel accesslevel=\"1\" id=\"" + xmlEscape(video) + "\" workflowid=\"WF-" + xmlEscape(video) +
                "\"><assets><asset>" + xmlEscape(base + "/streams/live/" + video + "/master.m3u8?" + kLiveQuery) +
                "</asset></assets><trackcode><nielsen><ctype>content</ctype></nielsen></trackcode></channel>";
    } else {
        // UNPLAYABLE- videos all point at one fixed playlist path rather than a per-video stream.
        std::string url = hasPrefix(video, "UNPLAYABLE-")
                              ? base + "/streams/unplayable/master.m3u8"
                              : base + "/streams/vod/" + video + "/master.m3u8?" + kVodQuery;
        // The 60 matches duration in kVodQuery, so the asset service reports the content length
        // the stream uses.
        registry().addVod(video, 60);
        body += "<video><assets><asset>" + xmlEscape(url) +
                "</asset></assets><tvrating><rating>TV-PG</rating>"
                "</tvrating><title>" +
                xmlEscape(video) + "</title></video>";
        // Break times are stream times: the preroll runs 0 to 6, which shifts the ad at content 30
        // to stream 36 to 42, matching vodTimeline for kVodQuery.
        body += "<adlist>" + adBreakXML(0, 0, 6, base, video) + adBreakXML(1, 36, 42, base, video) + "</adlist>";
    }
    body += "<entitlement><pellix sid=\"S-" + xmlEscape(video) + "\"><host>" + xmlEscape(base) +
            "</host><sessionKey>sk-" + xmlEscape(video) + "</sessionKey></pellix><adobe><isauthorized>" +
            (authorized ? "true" : "false") +
            "</isauthorized></adobe><system><ipaddress>127.0.0.1</ipaddress></system></entitlement>";
    return body + "</playmanifest>";
}

// One 15 s creative with its own 15 s generated stream and beacon URLs under
// base/beacon/<event>/<id>; the id goes into attributes unescaped.
std::string creativeXML(const std::string& base, const std::string& id, bool withAsset) {
    std::string out = "<creative id=\"" + id + "\" onPlayEndAutoContinue=\"true\" type=\"video\" renditionid=\"R-" +
                      id + "\"><duration>15</duration>";
    if (withAsset) out += "<asset>" + xmlEscape(base + "/streams/vod/" + id + "/master.m3u8?duration=15") + "</asset>";
    out +=
        "<format>m3u8</format><height>720</height><width>1280</width><affiliate>false</affiliate>"
        "<info><advertiser>Acme</advertiser><category>Retail</category></info>"
        "<analytics><tracker vendor=\"quorlo\"><start>" +
        xmlEscape(base + "/beacon/start/" + id) + "</start><firstquartile>" + xmlEscape(base + "/beacon/q1/" + id) +
        "</firstquartile><mid>" + xmlEscape(base + "/beacon/mid/" + id) + "</mid><thirdquartile>" +
        xmlEscape(base + "/beacon/q3/" + id) + "</thirdquartile><end>" + xmlEscape(base + "/beacon/end/" + id) +
        "</end><click type=\"clickthrough\">" + xmlEscape(base + "/beacon/click/" + id) +
        "</click></tracker></analytics></creative>";
    return out;
}

// FAIL- gives status 500, BADADS- a truncated body and NOADS- an empty list; any other video gets
// three breaks and one logo creative.
Response ads(const devserver::DevServer& server, const Request& r) {
    std::string video = r.field("video").value_or("");
    if (hasPrefix(video, "FAIL-")) return Response::withStatus(500);
    if (hasPrefix(video, "BADADS-")) return Response::xml("<adlist><adbreak");
    if (hasPrefix(video, "NOADS-")) return Response::xml("<adlist/>");
    std::string base = server.baseURL();
    std::string body = "<adlist>";
    // Break kinds by index; each creative id is the video with -AD and the index appended, so
    // V-AD1 for the second break of video V.
    const char* types[] = {"pre", "mid", "pr"};
    for (int i = 0; i < 3; ++i) {
        std::string id = video + "-AD" + std::to_string(i);
        body += "<adbreak type=\"" + std::string(types[i]) + "\" num=\"" + std::to_string(i) + "\">";
        // The first break's group is labelled bb, the others pod.
        body += "<adgroup type=\"commercial\" label=\"" + std::string(i == 0 ? "bb" : "pod") + "\">" +
                creativeXML(base, id, true) + "</adgroup>";
        body += "<analytics><tracker vendor=\"quorlo\"><start>" + xmlEscape(base + "/beacon/break/" + id) +
                "</start></tracker></analytics></adbreak>";
    }
    // The logo creative sits outside the breaks, in its own ads element.
    body += "<ads>" + creativeXML(base, video + "-LOGO", true) + "</ads>";
    return Response::xml(body + "</adlist>");
}

// An unknown id still gets a JSON body, with error set, rather than an error status.
Response assetInfo(const devserver::DevServer& server, const std::string& id) {
    auto record = registry().find(id);
    if (!record) return Response::json("{\"error\": true, \"msg\": \"unknown asset " + id + "\"}");
    // Slices are 6 s, matching the seg value of both stream queries, so max_slice is the slice
    // count rounded up: 54 s gives 9, 60 s gives 10.
    double slice = 6;
    std::string json = ns::format(
        "{\"asset\": \"%@\", \"owner\": \"quorlo\", \"duration\": %.1f, \"max_slice\": %d, \"slice_dur\": %.1f, "
        "\"thumb_prefix\": \"%@\", \"is_ad\": %@, \"desc\": \"%@\", \"rates\": [800000, 1600000, 3000000], "
        "\"tv_rating\": 4, \"movie_rating\": 0, \"rating_flags\": 0}",
        id, record->duration, int(std::ceil(record->duration / slice)), slice, server.baseURL() + "/thumbs/" + id,
        std::string(record->isAd ? "true" : "false"), (record->isAd ? "Ad of " : "Programme ") + record->name);
    return Response::json(json);
}

}  // namespace

// The lambdas capture server by reference, so it must outlive the routes registered here.
QUORLO_DEVSERVER_ROUTES(Playback) {
    server.route("POST", "/vp2/ws-secure/entitlement/2016/authorize", [](const Request& r) { return entitlement(r); });
    server.route("POST", "/vp2/ws-secure/entitlement/2016/playmanifest", [&server](const Request& r) {
        // FAIL- is answered here, before any manifest is built or any asset registered.
        if (hasPrefix(r.field("video_id").value_or(""), "FAIL-")) return Response::withStatus(500);
        return Response::xml(manifestXML(server, r));
    });
    server.route("POST", "/vp2/ws-secure/entitlement/2016/playmanifest/json", [](const Request& r) {
        std::string video = r.field("video_id").value_or("");
        if (hasPrefix(video, "FAIL-")) return Response::withStatus(500);
        // The JSON manifest carries only the id and session key, inserted unescaped.
        return Response::json("{\"video_id\": \"" + video + "\", \"sessionKey\": \"sk-" + video + "\"}");
    });
    server.route("POST", "/vp2/ws/ads/2014/lf", [&server](const Request& r) { return ads(server, r); });
    server.route("GET", "/player/assetinfo/:file", [&server](const Request& r) {
        std::string file = r.params.at("file");
        // Only names ending in .json are served; the asset id is the name without that extension.
        if (file.size() < 5 || file.compare(file.size() - 5, 5, ".json") != 0) return Response::withStatus(404);
        return assetInfo(server, file.substr(0, file.size() - 5));
    });
    server.route("GET", "/session/ping/:file", [](const Request& r) {
        std::string sid = r.params.at("file");
        // Drops the last five characters, the extension, from any name longer than five, so both
        // FAIL.json and S-FAIL.json reach the checks below.
        if (sid.size() > 5) sid = sid.substr(0, sid.size() - 5);
        if (sid == "S-FAIL" || sid == "FAIL") return Response::withStatus(500);
        if (sid == "S-STOP" || sid == "STOP") return Response::json("{\"next_time\": -1}");
        if (sid == "S-NOBODY" || sid == "NOBODY") return Response::json("");
        // Otherwise the next ping is due 30 s after the reported playhead with a fixed .4
        // fraction: pt=100 gives 130.4, and a missing or non-numeric pt counts as 0.
        long long pt = std::atoll(r.field("pt").value_or("0").c_str());
        return Response::json("{\"next_time\": " + std::to_string(pt + 30) + ".4}");
    });
    // The stream form of a catalogue video's stream-session URL: its master playlist, whose
    // variants are the video's generated stream.
    server.route("GET", "/pellix/:file", [&server](const Request& r) {
        std::string file = r.params.at("file");
        // At least one character must come before .m3u8; the id is the rest of the name.
        if (file.size() < 6 || file.compare(file.size() - 5, 5, ".m3u8") != 0) return Response::withStatus(404);
        std::string id = file.substr(0, file.size() - 5);
        // "SHORT-..." videos last a minute; the others as their query says (600 s by default).
        double duration = hasPrefix(id, "SHORT-") ? 60 : streams::vodOptionsFromQuery(r.query).duration;
        // Registered before answering, so the asset service knows the content and ad ids this
        // stream's metadata names.
        registry().addVod(id, duration);
        // Only the duration is forwarded to the variant URLs.
        std::string query = "?duration=" + std::to_string(int(duration));
        std::string out = "#EXTM3U\n#EXT-X-VERSION:3\n";
        // Variant URIs are absolute, unlike masterPlaylist's relative ones, since this playlist is
        // served outside the stream path.
        for (const auto& v : streams::variants())
            out += "#EXT-X-STREAM-INF:BANDWIDTH=" + std::to_string(v.bandwidth) + ",CODECS=\"mp4a.40.2\"\n" +
                   server.baseURL() + "/hls/" + id + "/" + std::string(1, v.ray) + "/index.m3u8" + query + "\n";
        return Response::text(out, "application/vnd.apple.mpegurl");
    });
    // The catalogue's live channels are known to the asset service from the start.
    try {
        // Any failure to read or parse the file, or a missing stations, channels or id key, is
        // swallowed; channels then become known only when a manifest asks for them.
        std::ifstream in(server.dataDirectory() + "/catalogue/catalogue.json");
        auto catalogue = nlohmann::json::parse(in);
        for (const auto& station : catalogue.at("stations"))
            for (const auto& channel : station.at("channels")) registry().addLive(channel.at("id").get<std::string>());
    } catch (const std::exception&) {
    }
}
