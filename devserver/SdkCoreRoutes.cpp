// The client library's core web services: remote configuration, partner configuration and
// geolocation, served from data/config and data/geo.
#include <cmath>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "devserver/DevServer.h"
#include "foundation/Clock.h"
#include "foundation/Date.h"
#include "foundation/Text.h"

namespace {

// Reads the whole file under the server's data directory as raw bytes. A missing or unreadable
// file yields an empty string, which callers cannot tell apart from an existing empty file.
std::string readData(const devserver::DevServer& server, const std::string& relative) {
    std::ifstream in(server.dataDirectory() + "/" + relative, std::ios::binary);
    if (!in) return {};
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Each search resumes just past the text that was inserted, so a replacement that itself contains
// the placeholder is not expanded again. Matches are handled left to right.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

std::string xmlEscape(const std::string& text) { return ns::escapeHTML(text); }

// The back end's clock in the area's offset ("+0530": 5 h 30 min east), written the way the
// services write their times.
std::string serverTime(const std::string& offset, bool paddedDay) {
    static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Only a five-character "+HHMM" or "-HHMM" moves the clock. Any other text leaves it at UTC
    // but is still printed as the zone label. "+0530" gives 5 × 3600 + 30 × 60 = 19800 seconds;
    // "-0800" gives -28800.
    int sign = offset.size() == 5 && offset[0] == '-' ? -1 : 1;
    int seconds = 0;
    if (offset.size() == 5)
        seconds = sign * (std::stoi(offset.substr(1, 2)) * 3600 + std::stoi(offset.substr(3, 2)) * 60);
    // The offset is added to the Unix time before gmtime_r breaks it down, so the fields read as
    // wall-clock time in that offset rather than UTC.
    double unix = ns::Date(ns::Clock::wallNow()).timeIntervalSince1970() + seconds;
    time_t t = time_t(std::floor(unix));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    // paddedDay writes the day of month as "05" instead of "5"; every other field has a fixed
    // width.
    std::snprintf(buf, sizeof buf,
                  paddedDay ? "%s, %02d %s %04d %02d:%02d:%02d %s" : "%s, %d %s %04d %02d:%02d:%02d %s",
                  kDays[tm.tm_wday], tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec, offset.c_str());
    return buf;
}

std::string hostOf(const std::string& base) {
    std::size_t p = base.find("://");
    return p == std::string::npos ? base : base.substr(p + 3);
}

// Fills the template with the current UTC time (unpadded day), the environment label, the partner
// text and the server's base address and host. A missing or empty template gives 500 before any
// substitution.
devserver::Response configReply(const devserver::DevServer& server, const std::string& file,
                                const std::string& environment, const std::string& partner) {
    std::string body = readData(server, "config/" + file);
    if (body.empty()) return devserver::Response::withStatus(500);
    replaceAll(body, "{{SERVER_TIME}}", serverTime("+0000", false));
    replaceAll(body, "{{ENVIRONMENT}}", environment);
    // Only the partner value comes from the request, so it is the one value escaped for XML.
    replaceAll(body, "{{PARTNER}}", xmlEscape(partner));
    replaceAll(body, "{{SECURE_BASE}}", server.baseURL());
    replaceAll(body, "{{HOST}}", hostOf(server.baseURL()));
    return devserver::Response::xml(server.expandBase(body));
}

// One line of geo/areas.txt: the reply file, the offset its times are written in, the postal codes
// it owns, and the latitude/longitude box it covers.
struct Area {
    std::string file;
    std::string offset;
    std::vector<std::string> zips;
    double minLat = 0, maxLat = 0, minLon = 0, maxLon = 0;
};

// Each line holds four whitespace-separated fields: file, offset, comma-separated postal codes,
// and "minLat,maxLat,minLon,maxLon". Blank lines and lines starting with '#' are skipped. A short
// line is not rejected; its missing fields stay empty or zero.
std::vector<Area> loadAreas(const devserver::DevServer& server) {
    std::vector<Area> areas;
    std::istringstream in(readData(server, "geo/areas.txt"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Area area;
        std::string zips, box;
        fields >> area.file >> area.offset >> zips >> box;
        std::istringstream zs(zips);
        for (std::string z; std::getline(zs, z, ',');) area.zips.push_back(z);
        std::sscanf(box.c_str(), "%lf,%lf,%lf,%lf", &area.minLat, &area.maxLat, &area.minLon, &area.maxLon);
        areas.push_back(area);
    }
    return areas;
}

// A postal code, when present, decides alone; coordinates count only without one. The first area
// acts as home and the last as elsewhere. An unlisted "99999" goes to the first area and "1234"
// (not five digits) to the last. A point outside every box goes to the last area, and a request
// with neither code nor coordinates gets the first.
const Area* chooseArea(const std::vector<Area>& areas, const std::string& zip, const std::string& lat,
                       const std::string& lon) {
    if (areas.empty()) return nullptr;
    if (!zip.empty()) {
        for (const auto& area : areas)
            for (const auto& z : area.zips)
                if (z == zip) return &area;
        // Any other five-digit code is somewhere in the home market.
        bool usZip = zip.size() == 5 && zip.find_first_not_of("0123456789") == std::string::npos;
        return usZip ? &areas.front() : &areas.back();
    }
    if (!lat.empty() && !lon.empty()) {
        // Non-numeric text reads as 0 through atof, so it is matched as the point 0,0.
        double la = std::atof(lat.c_str()), lo = std::atof(lon.c_str());
        for (const auto& area : areas)
            if (la >= area.minLat && la <= area.maxLat && lo >= area.minLon && lo <= area.maxLon) return &area;
        return &areas.back();
    }
    return &areas.front();
}

}  // namespace

// Each path is registered with and without a trailing slash. PROD and QA differ only in the
// environment label written into the same template.
QUORLO_DEVSERVER_ROUTES(SdkCore) {
    // Remote configuration: production and QA paths; the query ("?v1") is not checked.
    for (const char* slash : {"", "/"}) {
        server.route(
            "GET", std::string("/vp2/ws/s/config/:version/:brand/:device") + slash,
            [&server](const devserver::Request&) { return configReply(server, "remote-config.xml", "PROD", ""); });
        server.route(
            "GET", std::string("/vp2/ws/config/:version/:brand/:device") + slash,
            [&server](const devserver::Request&) { return configReply(server, "remote-config.xml", "QA", ""); });
    }

    // Partner configuration: the partner's API key is required in "ak".
    auto partner = [&server](const std::string& environment) {
        return [&server, environment](const devserver::Request& request) {
            auto key = request.field("ak");
            // A missing or empty key is refused with 403 before the template is read.
            if (!key || key->empty()) return devserver::Response::withStatus(403);
            // The device path segment is what fills the template's PARTNER placeholder.
            std::string device = request.params.count("device") ? request.params.at("device") : "";
            return configReply(server, "partner-config.xml", environment, device);
        };
    };
    for (const char* slash : {"", "/"}) {
        server.route("GET", std::string("/vp2/orvel/v4/config/:brand/:device") + slash, partner("PROD"));
        server.route("GET", std::string("/qa/vp2/orvel/v4/config/:brand/:device") + slash, partner("QA"));
    }

    // Geolocation: a form POST; the answer depends on the postal code, else the coordinates.
    server.route("POST", "/vp2/ws/utils/2015/geo/video/geolocation", [&server](const devserver::Request& request) {
        // The areas file is read again on every request, so edits to it apply without restarting
        // the server.
        auto areas = loadAreas(server);
        std::string zip = request.field("zipcode").value_or("");
        const Area* area =
            chooseArea(areas, zip, request.field("latitude").value_or(""), request.field("longitude").value_or(""));
        // Only an empty or unreadable areas file leads here; with at least one area, chooseArea
        // always returns one.
        if (!area) return devserver::Response::withStatus(500);
        // A missing area file is not treated as an error here, unlike configReply: the empty body
        // is sent as it is.
        std::string body = readData(server, "geo/" + area->file);
        // The geo reply writes its time in the area's own offset with a two-digit day, where the
        // config replies use UTC and an unpadded day.
        replaceAll(body, "{{TIME}}", serverTime(area->offset, true));
        replaceAll(body, "{{ZIP}}", xmlEscape(zip));
        replaceAll(body, "{{SWID}}", "{7A1C3E55-0B2D-4F6A-9C8E-1D2F3A4B5C6D}");
        replaceAll(body, "{{USERAGENT}}", xmlEscape(request.header("User-Agent").value_or("")));
        return devserver::Response::xml(server.expandBase(body));
    });
}
