/*
 * Builds a synthetic TV catalogue from catalogue.json and serves it as XML in several reply
 * shapes. Catalogue::load parses the file once per data directory and caches it. Each request then
 * builds a Writer holding the parsed data, the server's base URL and the current time, and every
 * reply is generated from scratch. Episodes are never stored: episodesOf derives them from each
 * show's season sizes, anchored to the previous 21:00 New York evening, so all dates move forward
 * with the clock. Times are written HTTP-date style with US Eastern or Pacific abbreviations from
 * a built-in daylight-saving rule.
 */
#include "devserver/catalogue/Catalogue.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <tuple>

#include "foundation/Text.h"

namespace devserver::catalogue {

namespace {

using json = nlohmann::json;

// --- Time: the back end writes its dates the way the services do, with US zone abbreviations ---

struct Zone {
    int standardOffset = 0;  // seconds east of UTC
    const char* standardName = "GMT";
    const char* daylightName = "GMT";
    bool daylight = false;
};

// Only two zone names are known. Any other name, including an empty one, gives UTC labelled GMT
// with no daylight saving.
Zone zoneNamed(const std::string& name) {
    if (name == "America/New_York") return {-5 * 3600, "EST", "EDT", true};
    if (name == "America/Los_Angeles") return {-8 * 3600, "PST", "PDT", true};
    return {};
}

// Days since 1970-01-01 of a civil date, and back.
long daysFromCivil(int y, unsigned m, unsigned d) {
    // Years are counted from March so that February's leap day falls at the end of a year.
    // 400-year eras of 146097 days keep negative years working. Trace for 1970-01-01: y becomes
    // 1969, era 4, yoe 369, doy 306, doe 135080, and 4 × 146097 + 135080 − 719468 = 0.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + long(doe) - 719468;
}

// Month runs 1–12 and day 1–31, unlike std::tm's zero-based month. weekday is copied straight from
// tm_wday.
struct Civil {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
    int weekday;  // 0 = Sunday
};

// floor sends a fractional time to the earlier whole second. The fields are UTC; callers add an
// offset first when they want local fields.
Civil civilFromUnix(double unix) {
    time_t t = time_t(std::floor(unix));
    std::tm tm{};
    gmtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_wday};
}

// The n-th Sunday (1-based) of a month, as days since the epoch.
long nthSunday(int year, unsigned month, int n) {
    long first = daysFromCivil(year, month, 1);
    // 0 stands for Sunday. For a month starting on a Saturday, weekday is 6, so the first Sunday
    // is (7 − 6) % 7 = 1 day later, on the 2nd, and n = 2 lands on the 9th.
    int weekday = int((first + 4) % 7);  // 1970-01-01 was a Thursday
    // For months before 1970 the remainder of a negative count is negative; adding 7 brings it
    // back into 0–6.
    if (weekday < 0) weekday += 7;
    return first + (7 - weekday) % 7 + (n - 1) * 7;
}

bool isDaylight(double unix, const Zone& zone) {
    if (!zone.daylight) return false;
    // The year comes from the local standard-time date, so an instant a few hours after UTC
    // midnight on the first of January still belongs to the previous local year.
    int year = civilFromUnix(unix + zone.standardOffset).year;
    // From 02:00 standard time on the second Sunday of March to 02:00 daylight time (01:00
    // standard) on the first Sunday of November.
    double start = double(nthSunday(year, 3, 2)) * 86400 + 2 * 3600 - zone.standardOffset;
    double end = double(nthSunday(year, 11, 1)) * 86400 + 1 * 3600 - zone.standardOffset;
    // The range is half-open: an instant exactly at the end is standard time, and the repeated
    // autumn hour counts as standard.
    return unix >= start && unix < end;
}

// New York gives −18000 in winter and −14400 in summer; zones without daylight saving always get
// their standard offset.
int offsetAt(double unix, const Zone& zone) { return zone.standardOffset + (isDaylight(unix, zone) ? 3600 : 0); }

// The shifted fields and the printed label come from the same isDaylight test, so "EDT" always
// goes with a −4 h time and "EST" with −5 h. An unknown zone prints UTC with "GMT".
std::string httpDate(double unix, const Zone& zone) {
    static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    bool daylight = isDaylight(unix, zone);
    Civil c = civilFromUnix(unix + zone.standardOffset + (daylight ? 3600 : 0));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %s", kDays[c.weekday], c.day, kMonths[c.month - 1],
                  c.year, c.hour, c.minute, c.second, daylight ? zone.daylightName : zone.standardName);
    return buf;
}

// Local midnight, in the zone, of the day holding `unix`.
double startOfDay(double unix, const Zone& zone) {
    int offset = offsetAt(unix, zone);
    double local = unix + offset;
    // The offset is taken at unix itself. At 03:00 UTC in a New York winter, local time is 22:00
    // the previous day, so the result is that local midnight, which is 05:00 UTC of the previous
    // UTC day.
    return std::floor(local / 86400) * 86400 - offset;
}

// "20150302" + "0905" read in a fixed offset.
std::optional<double> unixFromParts(const std::string& date, const std::string& time, int offset) {
    // Both parts must be all digits and exactly 8 and 4 characters long; otherwise the result is
    // empty and callers keep their default.
    if (date.size() != 8 || time.size() != 4) return std::nullopt;
    if (date.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    if (time.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    int y = std::stoi(date.substr(0, 4)), m = std::stoi(date.substr(4, 2)), d = std::stoi(date.substr(6, 2));
    int hh = std::stoi(time.substr(0, 2)), mm = std::stoi(time.substr(2, 2));
    if (m < 1 || m > 12 || d < 1 || d > 31 || hh > 23 || mm > 59) return std::nullopt;
    // Local time minus the offset gives UTC: "0905" at offset 19800 ("+0530") is 32700 − 19800 =
    // 12900 seconds, 03:35 UTC that day.
    return double(daysFromCivil(y, unsigned(m), unsigned(d))) * 86400 + hh * 3600 + mm * 60 - offset;
}

// "+0530" -> 19800; none otherwise.
std::optional<int> offsetFromText(const std::string& text) {
    // A sign is required: "0530" or "+530" give none, and "-0800" gives −28800.
    if (text.size() != 5 || (text[0] != '+' && text[0] != '-')) return std::nullopt;
    if (text.find_first_not_of("0123456789", 1) != std::string::npos) return std::nullopt;
    int seconds = std::stoi(text.substr(1, 2)) * 3600 + std::stoi(text.substr(3, 2)) * 60;
    return text[0] == '-' ? -seconds : seconds;
}

std::string yyyymmdd(double unix, int offset) {
    Civil c = civilFromUnix(unix + offset);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", c.year, c.month, c.day);
    return buf;
}

// --- XML writing ---

std::string esc(const std::string& text) { return ns::escapeHTML(text); }

using Attrs = std::vector<std::pair<std::string, std::string>>;

// Only attribute values are escaped; names are written as given. Produces just the opening tag.
std::string open(const std::string& name, const Attrs& attrs = {}) {
    std::string out = "<" + name;
    for (const auto& [k, v] : attrs) out += " " + k + "=\"" + esc(v) + "\"";
    return out + ">";
}

// The text content is escaped, unlike wrap(), which inserts its inner part untouched.
std::string el(const std::string& name, const std::string& text, const Attrs& attrs = {}) {
    return open(name, attrs) + esc(text) + "</" + name + ">";
}

// inner must already be XML, since it is inserted without escaping; callers nest wrap and el
// calls, and module() even passes a hand-built "<filters>" string.
std::string wrap(const std::string& name, const std::string& inner, const Attrs& attrs = {}) {
    return open(name, attrs) + inner + "</" + name + ">";
}

// Non-string values, including numbers and booleans, give the fallback. Catalogue fields read this
// way must therefore be stored as strings, such as "daily": "true".
std::string str(const json& j, const char* key, const std::string& fallback = "") {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// A colour a little different for each number, so generated images differ.
std::string shade(const std::string& color, int n) {
    // Up to six hex digits are read; unreadable text starts from 000000. Red rises by 23 and blue
    // by 11 per step, modulo 256, while green stays put: "000000" with n = 2 gives "2e0016".
    unsigned value = 0;
    std::sscanf(color.c_str(), "%6x", &value);
    unsigned r = (value >> 16) & 0xff, g = (value >> 8) & 0xff, b = value & 0xff;
    r = (r + unsigned(n) * 23) & 0xff;
    b = (b + unsigned(n) * 11) & 0xff;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02x%02x%02x", r, g, b);
    return buf;
}

// The colour is part of the path: base + "/images/generated/640/360/2e0016.png" for a 640×360
// image.
std::string imageURL(const std::string& base, int w, int h, const std::string& color) {
    return base + "/images/generated/" + std::to_string(w) + "/" + std::to_string(h) + "/" + color + ".png";
}

// Titles are picked by an index modulo 16, so they repeat across episodes and clips.
const char* kWords[] = {"Low Tide",   "The Crossing", "Fog Signal", "Dry Dock",    "Open Water", "Night Watch",
                        "Anchor",     "Salt",         "Breakwater", "The Ledger",  "High Water", "Lanterns",
                        "Slack Tide", "Landfall",     "Bearings",   "The Manifest"};

}  // namespace

// --- The model ---

struct Episode {
    std::string id;
    std::string showId;
    int season = 0;
    int number = 0;
    // Clips leave season and number at 0 and use playlist instead.
    bool clip = false;
    std::string playlist;
    // All three are Unix seconds; avail and expire are derived from air in episodesOf.
    double air = 0, avail = 0, expire = 0;
    // 0 is free and 1 is locked, as seasons() counts them; the last two episodes of a show's
    // latest season are the free ones.
    int accessLevel = 0;
    int durationMs = 0;
    std::string title;
    std::string description;
    // A hex colour without '#', passed to imageURL for the episode's images.
    std::string color;
};

struct Catalogue::Impl {
    // The whole parsed catalogue.json, read through operator[] on a const object.
    json data;
    // A copy of data["shows"] in file order, the order every listing keeps unless it sorts.
    std::vector<json> shows;

    // Linear search by id; the first match wins, and an unknown id gives nullptr.
    const json* show(const std::string& id) const {
        for (const auto& s : shows)
            if (str(s, "id") == id) return &s;
        return nullptr;
    }
    Zone stationZone(const json& station) const { return zoneNamed(str(station, "zone")); }
    // Same lookup over data["stations"], searched in file order.
    const json* station(const std::string& id) const {
        for (const auto& s : data["stations"])
            if (str(s, "id") == id) return &s;
        return nullptr;
    }

    // 21:00 New York time on the day before `now`: the last evening the network aired anything new.
    static double anchor(double now) {
        Zone ny = zoneNamed("America/New_York");
        // At any moment of a New York day, the result is 21:00 on the previous local day.
        return startOfDay(now, ny) - 86400 + 21 * 3600;
    }

    // Rebuilt on every call from the show's "seasons" array of episode counts and its "clips"
    // count. From id "SH1001" the digits are "1001": season 2 episode 3 becomes "E10010203", and
    // clip 4 becomes "C100104".
    std::vector<Episode> episodesOf(const json& s, double now) const {
        std::vector<Episode> out;
        std::string id = str(s, "id");
        std::string digits = id.substr(2);
        bool daily = str(s, "daily") == "true";
        const auto& seasons = s["seasons"];
        int count = int(seasons.size());
        double base = anchor(now);
        for (int si = 0; si < count; ++si) {
            int n = seasons[std::size_t(si)].get<int>();
            for (int e = 1; e <= n; ++e) {
                Episode ep;
                char buf[32];
                std::snprintf(buf, sizeof buf, "E%s%02d%02d", digits.c_str(), si + 1, e);
                ep.id = buf;
                ep.showId = id;
                ep.season = si + 1;
                ep.number = e;
                double step = daily ? 86400 : 7 * 86400;
                // Within a season each episode airs one step after the previous: a day for daily
                // shows, a week otherwise. The last episode of the latest season airs at the
                // anchor, or two days before it for weekly shows. Each older season shifts back
                // 364 days, whole weeks, so weekdays line up. For a weekly show with two seasons
                // of 10, S2E10 airs at anchor − 2 days, S2E9 a week earlier, and S1E10 364 days
                // before S2E10.
                ep.air = base - (n - e) * step - (count - 1 - si) * 364.0 * 86400 - (daily ? 0 : 2 * 86400);
                // An episode becomes available an hour after it airs and expires 120 days after
                // airing.
                ep.avail = ep.air + 3600;
                ep.expire = ep.air + 120.0 * 86400;
                bool latestSeason = si == count - 1;
                // Only the last two episodes of the latest season are free: with 10 episodes, 9
                // and 10. A one-episode latest season is entirely free.
                ep.accessLevel = latestSeason && e >= n - 1 ? 0 : 1;
                // Daily episodes last 43 minutes. Weekly ones last 44 minutes plus e seconds, so
                // each has a distinct duration, e.g. 2643000 ms for episode 3.
                ep.durationMs = daily ? 2580000 : 2640000 + e * 1000;
                // Season 1 episode 1 takes word (0 × 7 + 1) % 16 = 1; season 2 episode 9 wraps to
                // (7 + 9) % 16 = 0.
                ep.title = kWords[(si * 7 + e) % 16];
                ep.description = str(s, "title") + ", season " + std::to_string(si + 1) + ", episode " +
                                 std::to_string(e) + ": " + ep.title + ".";
                // Steps of si × 16 + e keep episode colours distinct within a show; clips use 100
                // + c so they differ from episodes.
                ep.color = shade(str(s, "color"), si * 16 + e);
                out.push_back(ep);
            }
        }
        int clips = s.value("clips", 0);
        for (int c = 1; c <= clips; ++c) {
            Episode ep;
            char buf[32];
            std::snprintf(buf, sizeof buf, "C%s%02d", digits.c_str(), c);
            ep.id = buf;
            ep.showId = id;
            ep.clip = true;
            // Odd-numbered clips go to "highlights", even-numbered ones to "extras".
            ep.playlist = c % 2 ? "highlights" : "extras";
            // One clip every two days going back from the anchor. Clips are available as soon as
            // they air and expire a year later.
            ep.air = base - (c - 1) * 2.0 * 86400;
            ep.avail = ep.air;
            ep.expire = ep.air + 365.0 * 86400;
            ep.durationMs = 60000 + c * 15000;
            ep.title = std::string(c % 2 ? "Highlight: " : "Extra: ") + kWords[(c * 5) % 16];
            ep.description = "A clip of " + str(s, "title") + ".";
            ep.color = shade(str(s, "color"), 100 + c);
            out.push_back(ep);
        }
        return out;
    }

    // Shows in file order; within each show, season episodes first, then clips. Everything is
    // regenerated on every call.
    std::vector<Episode> allEpisodes(double now) const {
        std::vector<Episode> out;
        for (const auto& s : shows) {
            auto eps = episodesOf(s, now);
            out.insert(out.end(), eps.begin(), eps.end());
        }
        return out;
    }

    // Regenerates each show's episodes until the id turns up; an unknown id gives nullopt.
    std::optional<Episode> episode(const std::string& id, double now) const {
        for (const auto& s : shows)
            for (auto& ep : episodesOf(s, now))
                if (ep.id == id) return ep;
        return std::nullopt;
    }

    // The episodes of the show's latest season, newest first.
    std::vector<Episode> latestOf(const json& s, double now) const {
        std::vector<Episode> out;
        // The latest season's number equals the count of seasons, since seasons are numbered from
        // 1.
        int latest = int(s["seasons"].size());
        for (auto& ep : episodesOf(s, now))
            if (!ep.clip && ep.season == latest) out.push_back(ep);
        std::sort(out.begin(), out.end(), [](const Episode& a, const Episode& b) { return a.air > b.air; });
        return out;
    }
};

// --- Replies ---

namespace {

// Reply builder for one request. c is the parsed catalogue, base prefixes every generated link,
// and now is the Unix time every generated date derives from.
struct Writer {
    const Catalogue::Impl& c;
    std::string base;
    double now;

    std::string network() const { return str(c.data["network"], "brand"); }
    std::string code() const { return str(c.data["network"], "code"); }
    // Every writer date is New York time, whatever a station's own zone is.
    Zone ny() const { return zoneNamed("America/New_York"); }

    std::string thumbnails(const Episode& ep) const {
        return wrap("thumbnails", el("thumbnail", imageURL(base, 640, 360, ep.color), {{"type", "main"}}) +
                                      el("thumbnail", imageURL(base, 320, 180, ep.color), {{"type", "alt-1"}}) +
                                      el("thumbnail", imageURL(base, 160, 90, ep.color), {{"type", "alt-2"}}));
    }

    std::string showImages(const json& s) const {
        std::string color = str(s, "color");
        return wrap("images", el("image", imageURL(base, 1280, 720, color),
                                 {{"type", "hero"}, {"width", "1280"}, {"height", "720"}, {"quality", "high"}}) +
                                  el("image", imageURL(base, 640, 360, color),
                                     {{"type", "hero"}, {"width", "640"}, {"height", "360"}, {"quality", "low"}}) +
                                  el("image", imageURL(base, 400, 600, color),
                                     {{"type", "poster"}, {"width", "400"}, {"height", "600"}, {"quality", "high"}}));
    }

    // cvideo is supplied by the caller; video() passes the episode id.
    std::string generic(const json& s, const std::string& cvideo) const {
        return wrap("trackcode", wrap("generic", el("cshow", str(s, "cshow")) + el("cvideo", cvideo) +
                                                     el("ccategory", str(s, "category")) +
                                                     el("cgenre", str(s, "cgenre")) + el("cprogram", str(s, "type"))));
    }

    std::string share(const std::string& caption, const std::string& link, const std::string& thumb) const {
        return wrap("social",
                    wrap("share", el("caption", caption) + el("description", "Watch on Quorlo") + el("link", link) +
                                      el("name", "Quorlo Television") +
                                      wrap("networks", "", {{"sharing-type", "all"}}) + el("thumbnail", thumb)));
    }

    // The "video" element of the videos and schedule replies.
    std::string video(const Episode& ep, std::optional<double> airOverride = std::nullopt) const {
        const json& s = *c.show(ep.showId);
        // The override lets schedule replies show the slot time as the air date, while
        // availability and expiry keep the episode's own values.
        double air = airOverride.value_or(ep.air);
        // tmsid drops the leading letter of the id: "E10010203" becomes "TMS10010203".
        std::string out = open("video", {{"id", ep.id},
                                         {"type", ep.clip ? "sf" : "lf"},
                                         {"accesslevel", std::to_string(ep.accessLevel)},
                                         {"workflowid", "WF-" + ep.id},
                                         {"tmsid", "TMS" + ep.id.substr(1)}});
        out += el("title", ep.title) + el("description", ep.description) + thumbnails(ep);
        out += generic(s, ep.id);
        out += wrap("closedcaption", "", {{"enabled", ep.clip ? "false" : "true"}});
        out += wrap("tvrating", el("rating", str(s, "rating")) + el("descriptors", str(s, "descriptors")));
        out += wrap(
            "show",
            el("title", str(s, "title")) + el("category", str(s, "category")) + el("tracktitle", str(s, "cshow")) +
                el("description", str(s, "description")) + el("abouttheshow", str(s, "about")) +
                el("dailyshow", str(s, "daily")) +
                wrap("thumbnails", el("thumbnail", imageURL(base, 640, 360, str(s, "color")), {{"type", "main"}})) +
                el("tunein", str(s, "tunein")) + generic(s, ep.id),
            {{"id", ep.showId}, {"type", str(s, "type")}, {"brand", network()}, {"lang", str(s, "lang")}});
        // Episode number and season appear only for full episodes, never for clips.
        if (!ep.clip) {
            out += el("number", std::to_string(ep.number));
            out += wrap(
                "season",
                wrap("trackcode", wrap("generic", el("cseason", str(s, "cshow") + "-s" + std::to_string(ep.season)))),
                {{"num", std::to_string(ep.season)}});
        }
        out += wrap(
            "assets",
            el("asset", base + "/hls/" + ep.id + "/master.m3u8", {{"format", "m3u8"}, {"storageid", "ST-" + ep.id}}) +
                el("asset", base + "/pellix/" + ep.id + ".json", {{"format", "pxsg"}, {"storageid", "ST-" + ep.id}}));
        out += wrap("airdates", el("airdate", httpDate(air, ny())));
        out += el("expiredate", httpDate(ep.expire, ny())) + el("availdate", httpDate(ep.avail, ny()));
        out += el("duration", std::to_string(ep.durationMs), {{"unit", "millisecond"}});
        if (!ep.clip) {
            // Ad cues sit at fixed 10 and 23 minutes. The "ec" cue comes 30 seconds before the end
            // and "pr" at the end: a 2644000 ms episode gets 2614000 and 2644000.
            out += wrap("cues", el("cue", "600000", {{"type", "ad"}}) + el("cue", "1380000", {{"type", "ad"}}) +
                                    el("cue", std::to_string(ep.durationMs - 30000), {{"type", "ec"}}) +
                                    el("cue", std::to_string(ep.durationMs), {{"type", "pr"}}));
        }
        out += share(ep.title, base + "/watch/" + ep.id, imageURL(base, 640, 360, ep.color));
        // True only for free full episodes.
        out += el("highlight", ep.accessLevel == 0 && !ep.clip ? "true" : "false");
        return out + "</video>";
    }

    // The "video" element of module tiles and slides.
    std::string tileVideo(const Episode& ep, std::optional<double> airOverride = std::nullopt) const {
        const json& s = *c.show(ep.showId);
        std::string inner = el("airtime", httpDate(airOverride.value_or(ep.air), ny())) +
                            el("availabledate", httpDate(ep.avail, ny())) + el("expiredate", httpDate(ep.expire, ny()));
        if (!ep.clip)
            inner += el("episodenumber", std::to_string(ep.number)) + el("seasonnumber", std::to_string(ep.season));
        inner += el("showurl", base + "/shows/" + ep.showId) + el("showid", ep.showId) +
                 el("description", ep.description) + el("duration", std::to_string(ep.durationMs / 1000)) +
                 el("houseid", "H" + ep.id) + el("showtitle", str(s, "title")) + el("title", ep.title) +
                 el("tvrating", str(s, "rating"));
        return wrap("video", inner,
                    {{"accesslevel", std::to_string(ep.accessLevel)}, {"id", ep.id}, {"type", ep.clip ? "sf" : "lf"}});
    }

    // withCounts adds the clip count as sfcount and the sum of season sizes as lfcount; seasons
    // [10, 12] give 22. withLogo adds a logo image.
    std::string tileShow(const json& s, bool withCounts, bool withLogo) const {
        std::string inner = el("title", str(s, "title")) + el("tracktitle", str(s, "cshow")) +
                            el("tunein", str(s, "tunein")) + el("category", str(s, "category")) +
                            el("description", str(s, "description")) + el("abouttheshow", str(s, "about")) +
                            el("dailyshow", str(s, "daily"));
        if (withCounts) {
            int lf = 0;
            for (const auto& n : s["seasons"]) lf += n.get<int>();
            inner += el("sfcount", std::to_string(s.value("clips", 0))) + el("lfcount", std::to_string(lf));
        }
        inner += showImages(s);
        if (withLogo) {
            // One show's logo is not an image, so the slide keeps its title.
            std::string logo = str(s, "id") == "SH1003" ? base + "/catalogue/broken-logo.png"
                                                        : imageURL(base, 300, 100, str(s, "color"));
            inner += el("logo", logo, {{"type", "logo"}, {"width", "300"}, {"height", "100"}, {"quality", "high"}});
        }
        return wrap("show", inner,
                    {{"accent", "#" + str(s, "color")},
                     {"theme", str(s, "theme")},
                     {"id", str(s, "id")},
                     {"type", str(s, "type")},
                     {"brand", network()}});
    }

    std::string tileImages(const std::string& color) const {
        return wrap("images", el("image", imageURL(base, 640, 360, color),
                                 {{"type", "tile"}, {"width", "640"}, {"height", "360"}, {"quality", "high"}}) +
                                  el("image", imageURL(base, 320, 180, color),
                                     {{"type", "tile"}, {"width", "320"}, {"height", "180"}, {"quality", "low"}}));
    }

    // type marks the tile as "video", "clip" or "schedule"; the override only changes the airtime
    // shown.
    std::string videoTile(const Episode& ep, const std::string& type = "video",
                          std::optional<double> airOverride = std::nullopt) const {
        return wrap(
            "tile",
            tileImages(ep.color) +
                el("link", ep.id, {{"type", "video"}, {"target", "player"}, {"external", "false"}, {"id", ep.id}}) +
                tileVideo(ep, airOverride),
            {{"accesslevel", std::to_string(ep.accessLevel)},
             {"height", "180"},
             {"width", "320"},
             {"id", "T-" + ep.id},
             {"type", type}});
    }

    std::string showTile(const json& s) const {
        return wrap(
            "tile",
            tileImages(str(s, "color")) +
                el("link", str(s, "id"),
                   {{"type", "show"}, {"target", "show"}, {"external", "false"}, {"id", str(s, "id")}}) +
                tileShow(s, true, false),
            {{"accesslevel", "0"}, {"height", "600"}, {"width", "400"}, {"id", "T-" + str(s, "id")}, {"type", "show"}});
    }

    // Always points at the show's highlights playlist. shade step 200 keeps its colour apart from
    // the show's episode and clip tiles.
    std::string clipChannelTile(const json& s) const {
        std::string id = str(s, "id");
        return wrap(
            "tile",
            wrap("clipchannel",
                 el("count", std::to_string(s.value("clips", 0))) + el("playlist", "PL-" + id + "-highlights") +
                     el("title", str(s, "title") + " Clips"),
                 {{"id", "CC-" + id}}) +
                tileImages(shade(str(s, "color"), 200)) +
                el("link", "CC-" + id,
                   {{"type", "clipchannel"}, {"target", "clips"}, {"external", "false"}, {"id", "CC-" + id}}),
            {{"accesslevel", "0"}, {"height", "180"}, {"width", "320"}, {"id", "T-CC-" + id}, {"type", "clipchannel"}});
    }

    // Returns the half-open range [from, to) of tile indexes. start is clamped into 0..total. A
    // missing, empty, non-numeric or negative size means all. With total 10: start 8 size 5 gives
    // [8, 10), and start 12 gives [10, 10), an empty page.
    static std::pair<int, int> page(const Fields& q, int total) {
        auto number = [&](const char* key, int fallback) {
            auto it = q.find(key);
            if (it == q.end() || it->second.empty()) return fallback;
            try {
                return std::stoi(it->second);
            } catch (...) {
                return fallback;
            }
        };
        int start = std::clamp(number("start", 0), 0, total);
        int size = number("size", total);
        if (size < 0) size = total;
        return {start, std::min(total, start + size)};
    }

    std::string tilegroup(const std::string& id, const std::string& title, const std::vector<std::string>& tiles,
                          const Fields& q, const Attrs& attrs, const std::string& filters = "") const {
        auto [from, to] = page(q, int(tiles.size()));
        std::string inner;
        for (int i = from; i < to; ++i) inner += tiles[std::size_t(i)];
        // count is the size of this page and total the size of the full list; optional filters XML
        // sits between the title and the tiles.
        std::string group =
            el("title", title) + filters +
            wrap("tiles", inner, {{"count", std::to_string(to - from)}, {"total", std::to_string(tiles.size())}});
        return wrap("tilegroup", group, attrs);
    }

    // Every module reply carries the XML declaration and one module element whose id and name are
    // both the module id.
    std::string envelope(const std::string& id, const std::string& type, const std::string& title,
                         const std::string& content) const {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
               wrap("module",
                    el("title", title) + el("description", title + " on Quorlo") + el("accent", "#1e6fa8") + content,
                    {{"id", id}, {"type", type}, {"name", id}});
    }

    std::string entries(const char* kind, const json& list) const {
        std::string items;
        for (const auto& entry : list) {
            std::string id = entry[0], title = entry[1], target = entry[2];
            bool external = target.rfind("https://", 0) == 0;
            items += wrap(
                "item",
                el("title", title) +
                    wrap("images", el("image", imageURL(base, 64, 64, shade("1e6fa8", int(items.size() % 7))),
                                      {{"type", "icon"}, {"width", "64"}, {"height", "64"}, {"quality", "high"}})) +
                    el("link", target,
                       {{"type", external ? "web" : "page"},
                        {"target", target},
                        {"external", external ? "true" : "false"},
                        {"id", id}}),
                {{"status", "on"}, {"id", id}});
        }
        return wrap(kind, items);
    }

    // Walks whole local days in the station's zone, starting the day before from's day and
    // stopping at to or 15 days after from. Each grid slot ("HH:MM") is placed on each day. Every
    // slot starting in [from, to) becomes the newest episode of its show's latest season, with air
    // replaced by the slot start. Slots naming an unknown show, or one with no latest-season
    // episodes, are skipped.
    std::vector<Episode> scheduleFor(const json& station, double from, double to) const {
        Zone zone = c.stationZone(station);
        std::vector<Episode> out;
        // At most a fortnight of days; the grid repeats every day.
        for (double day = startOfDay(from, zone) - 86400; day < to && day < from + 15 * 86400; day += 86400) {
            // Re-snapping from local noon keeps each day at local midnight when an 86400-second
            // step crosses a daylight-saving change, which would otherwise land an hour off.
            double midnight = startOfDay(day + 12 * 3600, zone);
            for (const auto& slot : c.data["grid"]) {
                std::string time = str(slot, "time");
                // Hours and minutes come from fixed positions: "20:30" on midnight M starts at M +
                // 73800.
                double start = midnight + std::stoi(time.substr(0, 2)) * 3600 + std::stoi(time.substr(3, 2)) * 60;
                if (start < from || start >= to) continue;
                const json* s = c.show(str(slot, "show"));
                if (!s) continue;
                auto latest = c.latestOf(*s, now);
                if (latest.empty()) continue;
                Episode ep = latest.front();
                ep.air = start;
                out.push_back(ep);
            }
        }
        return out;
    }

    // An unrecognised id gives nullopt, which the route turns into 404.
    std::optional<std::string> module(const std::string& id, const Fields& q) const {
        auto field = [&](const char* key) {
            auto it = q.find(key);
            return it == q.end() ? std::string() : it->second;
        };
        if (id == "menu-main") return envelope(id, "menu", "Menu", entries("menu", c.data["menu"]));
        if (id == "footer-main") return envelope(id, "footer", "Footer", entries("footer", c.data["footer"]));
        if (id == "slideshow-home") {
            std::string slides;
            int pos = 1;
            // Five fixed shows in fixed order. pos 1 autoplays and the rest need a tap; each slide
            // shows the show's newest latest-season episode.
            for (const char* showId : {"SH1001", "SH1005", "SH1003", "SH1007", "SH1011"}) {
                const json& s = *c.show(showId);
                Episode ep = c.latestOf(s, now).front();
                std::string inner =
                    el("pos", std::to_string(pos)) + el("text", str(s, "tunein")) + el("text2", str(s, "category")) +
                    el("text3", str(s, "rating")) + el("title", str(s, "title")) +
                    el("playbacktype", pos == 1 ? "autoplay" : "tap") + tileImages(str(s, "color")) +
                    el("link", showId, {{"type", "show"}, {"target", "show"}, {"external", "false"}, {"id", showId}}) +
                    tileVideo(ep) + tileShow(s, false, true);
                // A show with a "game" key gets every entry of data["games"] with that id attached
                // to its slide.
                if (s.contains("game")) {
                    const std::string game = str(s, "game");
                    for (const auto& g : c.data["games"])
                        if (str(g, "id") == game)
                            inner +=
                                wrap("game", el("title", str(g, "title")),
                                     {{"accesslevel", str(g, "accesslevel")}, {"id", game}, {"type", str(g, "type")}});
                }
                slides += wrap("slide", inner,
                               {{"id", "SL" + std::to_string(pos)},
                                {"accesslevel", std::to_string(ep.accessLevel)},
                                {"type", "show"}});
                ++pos;
            }
            std::string content = wrap("slideshow",
                                       el("autoplay", "1") + el("delay", "5000", {{"unit", "millisecond"}}) +
                                           el("loop", "1") + wrap("slides", slides),
                                       {{"type", "hero"}});
            return envelope(id, "slideshow", "Featured", content);
        }
        if (id == "tg-featured-shows" || id == "tg-all-shows") {
            std::vector<std::string> tiles;
            // Copied so that sorting for the all-shows list leaves the catalogue's file order
            // alone; the featured list keeps file order.
            std::vector<json> shows = c.shows;
            if (id == "tg-all-shows")
                std::sort(shows.begin(), shows.end(),
                          [](const json& a, const json& b) { return str(a, "title") < str(b, "title"); });
            for (const auto& s : shows) tiles.push_back(showTile(s));
            return envelope(id, "tilegroup", "Shows",
                            tilegroup(id, id == "tg-all-shows" ? "All Shows" : "Featured Shows", tiles, q,
                                      {{"template", id == "tg-all-shows" ? "B" : "A"},
                                       {"tileflow", "horizontal"},
                                       {"landscapefloat", "left"},
                                       {"pagination", "true"},
                                       {"type", "show"}}));
        }
        if (id == "tg-clip-channels") {
            std::vector<std::string> tiles;
            for (const auto& s : c.shows)
                if (s.value("clips", 0) > 0) tiles.push_back(clipChannelTile(s));
            return envelope(id, "tilegroup", "Clip Channels",
                            tilegroup(id, "Clip Channels", tiles, q,
                                      {{"template", "C"}, {"pagination", "True"}, {"type", "clipchannel"}}));
        }
        if (id == "tg-latest-episodes" || id == "tg-bench-500") {
            std::vector<Episode> eps;
            for (const auto& ep : c.allEpisodes(now))
                if (!ep.clip || id == "tg-bench-500") eps.push_back(ep);
            std::sort(eps.begin(), eps.end(), [](const Episode& a, const Episode& b) { return a.air > b.air; });
            std::vector<std::string> tiles;
            if (id == "tg-bench-500") {
                // Always 500 tiles, cycling through the newest-first list, so episodes repeat once
                // the list runs out.
                for (int i = 0; i < 500; ++i) tiles.push_back(videoTile(eps[std::size_t(i) % eps.size()]));
            } else {
                // At most the 24 newest full episodes.
                for (std::size_t i = 0; i < eps.size() && i < 24; ++i) tiles.push_back(videoTile(eps[i]));
            }
            return envelope(
                id, "tilegroup", "Latest Episodes",
                tilegroup(id, "Latest Episodes", tiles, q,
                          {{"template", "D"}, {"tileflow", "horizontal"}, {"pagination", "true"}, {"type", "video"}}));
        }
        if (id == "tg-show-episodes" || id == "tg-show-clips") {
            const json* s = c.show(field("show"));
            // An unknown or missing show gives an empty tile group rather than nothing, so the
            // route still answers 200 here.
            if (!s)
                return envelope(id, "tilegroup", "Episodes", wrap("tilegroup", wrap("tiles", "", {{"count", "0"}})));
            auto eps = c.episodesOf(*s, now);
            std::vector<std::string> tiles;
            std::string filters;
            if (id == "tg-show-episodes") {
                int seasons = int((*s)["seasons"].size());
                // The season defaults to the latest. Non-numeric text keeps the latest, while a
                // number with no season gives no tiles and no selected filter.
                int chosen = seasons;
                if (!field("season").empty()) {
                    try {
                        chosen = std::stoi(field("season"));
                    } catch (...) {
                    }
                }
                // Season filters run newest first, with the chosen one marked selected.
                for (int n = seasons; n >= 1; --n)
                    filters += wrap("filter", "",
                                    {{"name", "Season " + std::to_string(n)},
                                     {"selected", n == chosen ? "true" : "false"},
                                     {"value", std::to_string(n)}});
                filters = wrap("filters", filters, {{"type", "season"}});
                for (const auto& ep : eps)
                    if (!ep.clip && ep.season == chosen) tiles.push_back(videoTile(ep));
            } else {
                // The playlist defaults to "highlights". Any name other than the two known ones
                // gives no tiles and no selected filter.
                std::string playlist = field("playlist").empty() ? "highlights" : field("playlist");
                // Each playlist filter nests the same newest/oldest sort filters; the string is
                // raw XML that wrap inserts unescaped.
                std::string sort =
                    "<filters>" + wrap("filter", "", {{"name", "Newest"}, {"selected", "true"}, {"value", "newest"}}) +
                    wrap("filter", "", {{"name", "Oldest"}, {"selected", "false"}, {"value", "oldest"}}) + "</filters>";
                for (const char* name : {"highlights", "extras"})
                    filters += wrap("filter", sort,
                                    {{"name", name == std::string("highlights") ? "Highlights" : "Extras"},
                                     {"selected", playlist == name ? "true" : "false"},
                                     {"value", name}});
                filters = wrap("filters", filters, {{"type", "playlist"}});
                for (const auto& ep : eps)
                    if (ep.clip && ep.playlist == playlist) tiles.push_back(videoTile(ep, "clip"));
            }
            return envelope(id, "tilegroup", str(*s, "title"),
                            tilegroup(id, str(*s, "title"), tiles, q,
                                      {{"template", "E"},
                                       {"tileflow", "vertical"},
                                       {"portraitfloat", "left"},
                                       {"pagination", "true"},
                                       {"playlistid", "PL-" + str(*s, "id")},
                                       {"type", id == "tg-show-episodes" ? "video" : "clip"}},
                                      filters));
        }
        if (id == "tg-schedule") {
            const json* station = c.station(field("affiliate"));
            // A missing or unknown affiliate falls back to the first station in the file.
            if (!station) station = &c.data["stations"][0];
            Zone zone = c.stationZone(*station);
            // The "offset" field must be "+HHMM" or "-HHMM"; otherwise the station's own offset at
            // the current moment is used.
            int offset = offsetFromText(field("offset")).value_or(offsetAt(now, zone));
            std::string startText = field("starttime"), endText = field("endtime");
            // The default window is the station's current local day.
            double from = startOfDay(now, zone), to = from + 86400;
            // "YYYYMMDDHHMM" in the caller's offset.
            if (startText.size() == 12)
                if (auto t = unixFromParts(startText.substr(0, 8), startText.substr(8), offset)) from = *t;
            // Times are "YYYYMMDDHHMM" read in that offset. A malformed value keeps its default
            // bound, and an end before the start just yields no slots.
            if (endText.size() == 12)
                if (auto t = unixFromParts(endText.substr(0, 8), endText.substr(8), offset)) to = *t;
            std::vector<std::string> tiles;
            // The slot time is passed as the override, so each tile's airtime shows the schedule
            // slot.
            for (const auto& ep : scheduleFor(*station, from, to)) tiles.push_back(videoTile(ep, "schedule", ep.air));
            return envelope(id, "schedule", "Schedule",
                            tilegroup(id, str(*station, "name"), tiles, q, {{"template", "S"}, {"type", "schedule"}}));
        }
        if (id == "surprise") {
            std::string links;
            // Lists every show as a link, in file order, for the client to choose from.
            for (const auto& s : c.shows)
                links += el("link", str(s, "id"), {{"type", "show"}, {"target", "show"}, {"external", "false"}});
            return envelope(
                id, "surpriseme", "Surprise Me",
                wrap(
                    "surpriseme",
                    wrap("images", el("image", imageURL(base, 400, 400, "f0b400"),
                                      {{"type", "button"}, {"width", "400"}, {"height", "400"}, {"quality", "high"}})) +
                        links));
        }
        return std::nullopt;
    }

    static std::string doc(const std::string& body) { return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body; }

    // The page type comes from "type", defaulting to "home"; a type with no layout also falls back
    // to "home". The layout's "modules" entries are [type, id, title] arrays, and tilegroup
    // modules announce page size 12. The show and video sections are added only on those page
    // types, when the id resolves.
    std::string layout(const Fields& q) const {
        auto field = [&](const char* key) {
            auto it = q.find(key);
            return it == q.end() ? std::string() : it->second;
        };
        std::string type = field("type").empty() ? "home" : field("type");
        const json& layouts = c.data["layouts"];
        if (!layouts.contains(type)) type = "home";
        const json& page = layouts[type];
        std::string inner = el("title", str(page, "title"));
        inner += wrap("metadata",
                      el("pagetitle", "Quorlo &amp; friends: " + str(page, "title")) +
                          el("ogdescription", "Watch Quorlo Television") + el("ogtitle", str(page, "title")) +
                          el("ogurl", base + "/" + type),
                      {{"description", "Quorlo Television " + str(page, "title")}, {"keywords", "quorlo,tv," + type}});
        inner += wrap("style",
                      wrap("font", el("style", "regular") + el("face", "Quorlo Sans")) +
                          wrap("background", el("color", "#101820") +
                                                 wrap("images", el("image", imageURL(base, 1920, 1080, "101820"),
                                                                   {{"type", "background"},
                                                                    {"width", "1920"},
                                                                    {"height", "1080"},
                                                                    {"quality", "high"},
                                                                    {"orientation", "landscape"}}) +
                                                                    el("image", imageURL(base, 1080, 1920, "101820"),
                                                                       {{"type", "background"},
                                                                        {"width", "1080"},
                                                                        {"height", "1920"},
                                                                        {"quality", "high"},
                                                                        {"orientation", "portrait"}}))) +
                          el("accent", "#1e6fa8"));
        // Only show pages look up a show; an unknown id leaves the tracking fields empty and adds
        // no show section.
        const json* show = type == "show" ? c.show(field("show")) : nullptr;
        inner +=
            wrap("trackcode", wrap("generic", el("cshow", show ? str(*show, "cshow") : "") +
                                                  el("cgenre", show ? str(*show, "cgenre") : "") + el("ctype", type)));
        std::string modules;
        for (const auto& m : page["modules"]) {
            // Each entry must hold at least three strings: module type, id and title.
            std::string mtype = m[0], mid = m[1], mtitle = m[2];
            modules +=
                wrap("module",
                     el("title", mtitle) + el("pagesize", mtype == "tilegroup" ? "12" : "0") +
                         wrap("images", el("image", imageURL(base, 64, 64, "1e6fa8"),
                                           {{"type", "icon"}, {"width", "64"}, {"height", "64"}, {"quality", "high"}})),
                     {{"id", mid}, {"type", mtype}, {"name", mid}});
        }
        if (type == "shows") {
            modules += wrap("module", el("title", "Clip Channels") + el("pagesize", "12"),
                            {{"id", "tg-clip-channels"}, {"type", "tilegroup"}, {"name", "tg-clip-channels"}});
        }
        // The count includes the clip-channel module added to the shows page.
        std::size_t count = page["modules"].size() + (type == "shows" ? 1 : 0);
        inner += wrap("modules", modules, {{"count", std::to_string(count)}});
        if (show) {
            std::string seasons;
            // Seasons are listed newest first. With an unsigned counter the loop stops after
            // season 1, and a show with no seasons lists none.
            for (std::size_t n = (*show)["seasons"].size(); n >= 1; --n)
                seasons += wrap("season", "", {{"number", std::to_string(n)}});
            inner += wrap(
                "show",
                el("title", str(*show, "title")) + el("tracktitle", str(*show, "cshow")) +
                    el("tunein", str(*show, "tunein")) + el("category", str(*show, "category")) +
                    el("description", str(*show, "description")) + el("abouttheshow", str(*show, "about")) +
                    el("abouttheshowsummary", str(*show, "summary")) + el("dailyshow", str(*show, "daily")) +
                    el("language", str(*show, "lang")) + showImages(*show) + wrap("seasons", seasons) +
                    wrap("social",
                         wrap("accounts", el("account", "@" + str(*show, "cshow"), {{"type", "twitter"}}) +
                                              el("account", "quorlo." + str(*show, "cshow"), {{"type", "facebook"}}))),
                {{"id", str(*show, "id")},
                 {"theme", str(*show, "theme")},
                 {"accent", "#" + str(*show, "color")},
                 {"type", str(*show, "type")},
                 {"brand", network()}});
        }
        inner += wrap("deeplink", el("linkUrl", code() + "://" + type) + el("platform", "ios") +
                                      el("storeUrl", base + "/store/ios"));
        inner += wrap("deeplink", el("linkUrl", code() + "://" + type) + el("platform", "android") +
                                      el("storeUrl", base + "/store/android"));
        if (type == "video") {
            // An unknown video id adds no video section; the page is still returned.
            if (auto ep = c.episode(field("video"), now)) {
                const json& s = *c.show(ep->showId);
                inner += wrap(
                    "video",
                    el("airtime", httpDate(ep->air, ny())) + el("expiredate", httpDate(ep->expire, ny())) +
                        el("description", ep->description) + el("duration", std::to_string(ep->durationMs / 1000)) +
                        el("showtitle", str(s, "title")) + el("showurl", base + "/shows/" + ep->showId) +
                        el("urltitle", ep->title) + el("url", base + "/watch/" + ep->id) +
                        el("showurltitle", str(s, "cshow")) + el("title", ep->title) +
                        el("keywords", str(s, "category")) + el("tvrating", str(s, "rating")) + tileImages(ep->color),
                    {{"accesslevel", std::to_string(ep->accessLevel)},
                     {"id", ep->id},
                     {"episodenumber", std::to_string(ep->number)},
                     {"seasonnumber", std::to_string(ep->season)},
                     {"showid", ep->showId},
                     {"type", ep->clip ? "sf" : "lf"}});
            }
        }
        // The event section appears only on the event page.
        if (type == "event") inner += event();
        return doc(wrap("layout", inner,
                        {{"brand", network()},
                         {"build", "2025.1"},
                         {"device", field("device")},
                         {"id", "LY-" + type},
                         {"name", type},
                         {"type", type},
                         {"canonicalurl", base + "/" + type}}));
    }

    // Only the landing section's buttons carry the extra link.
    std::string buttons(bool withLink) const {
        std::string inner = el("enter_event", "Enter Event") + el("watch_live", "Watch Live") +
                            el("enter_backstage", "Go Backstage") + el("ok", "OK") +
                            el("event_website", "Event Website") + el("exit_event", "Exit Event") +
                            el("sign_in", "Sign In") + el("watch_backstage", "Watch Backstage");
        if (withLink) inner += el("link", "More", {{"url", base + "/events/harbour-lights"}});
        return wrap("buttons", inner);
    }

    std::string event() const {
        const json& e = c.data["event"];
        // The event starts at 20:00 New York time, "startsInDays" days after today (default 1),
        // and lasts "hours" hours (default 2).
        double start = startOfDay(now, ny()) + e.value("startsInDays", 1) * 86400.0 + 20 * 3600;
        double end = start + e.value("hours", 2) * 3600.0;
        // Each image's colour step is the length of its name, so the eight images differ.
        std::string images;
        for (const char* name :
             {"background", "logo", "header_background", "backstagelogo", "unsupported", "down", "comingsoon", "end"})
            images += el(name, imageURL(base, 640, 360, shade("f0b400", int(std::string(name).size()))));
        // The text pairs become child elements in the given order, followed by the buttons when
        // asked.
        auto section = [&](const char* name, std::vector<std::pair<const char*, const char*>> texts, bool withButtons) {
            std::string inner;
            for (auto& [k, v] : texts) inner += el(k, v);
            if (withButtons) inner += buttons(std::string(name) == "landing");
            return wrap(name, inner);
        };
        std::string sections =
            section("landing", {}, true) + section("pre", {{"supported", "The festival starts soon."}}, true) +
            section("preshow_device", {{"text1", "Pre-show"}, {"text2", "Starts in minutes"}}, true) +
            section("startedLiveAuth", {{"text1", "You are watching live"}, {"text2", "Enjoy the show"}}, true) +
            section("startedLiveUnauth",
                    {{"text1", "Sign in to watch live"}, {"text2", "Your provider unlocks the stream"}}, true) +
            section("startedLiveUnsupported", {{"text1", "Not available in your area"}}, false) +
            section("startedBackstageUnsupported", {}, true) +
            section("startedBackstageAuth", {{"text1", "Backstage now"}}, true) +
            section("startedBackstageUnauth", {{"text1", "Sign in to go backstage"}}, true) +
            section("started_no_backstage", {{"supported", "Live now"}, {"non_supported", "Not on this device"}},
                    true) +
            section("intro_overlay", {{"text1", "Swipe for cameras"}, {"text2", "Tap to switch"}}, true) +
            section("continue_live_end_backstage",
                    {{"visit_site_sign_in", "Sign in on the web"},
                     {"visit_site_continue_live", "Keep watching live"},
                     {"visit_site_continue_unsupport", "Visit the site"}},
                    true) +
            section("end_live_continue_backstage",
                    {{"visit_site_continue_unsupport", "Visit the site"},
                     {"visit_site_sign_in_continue_backstage", "Sign in for backstage"},
                     {"visit_site_sign_in", "Sign in on the web"},
                     {"visit_site_continue_backstage_exit_event", "Stay backstage or leave"},
                     {"visit_site_continue_live", "Live has ended"}},
                    true) +
            section("end_live_end_backstage",
                    {{"visit_site_continue_unsupport", "Visit the site"},
                     {"visit_site_sign_in", "Sign in on the web"},
                     {"visit_site_continue_live", "It's over"}},
                    true) +
            section("endAuth", {{"text1", "Thanks for watching"}}, true) +
            section("endBackstageAuth", {{"text1", "Backstage has closed"}}, true) +
            section("endBackstageUnauth", {}, true) + section("endBackstageUnsupported", {}, true) +
            section("endLiveAuth", {{"text1", "The live stream has ended"}}, true) + section("endUnauth", {}, true) +
            section("endUnsupported", {}, true);
        return wrap("event",
                    el("start", httpDate(start, ny())) + el("end", httpDate(end, ny())) + el("title", str(e, "title")) +
                        el("thankyou", str(e, "thankyou")) + el("welcome", str(e, "welcome")) +
                        el("accent", str(e, "accent")) + wrap("images", images) + wrap("sections", sections),
                    {{"id", str(e, "id")}});
    }

    // An empty showId lists every show; an unknown id gives an empty list.
    std::string showList(const std::string& showId) const {
        std::string out;
        for (const auto& s : c.shows) {
            if (!showId.empty() && str(s, "id") != showId) continue;
            out += wrap(
                "show",
                el("url", base + "/shows/" + str(s, "id")) + el("category", str(s, "category")) +
                    el("title", str(s, "title")) + el("tracktitle", str(s, "cshow")) +
                    el("description", str(s, "description")) + el("abouttheshow", str(s, "about")) +
                    el("abouttheshowsummary", str(s, "summary")) + el("dailyshow", str(s, "daily")) + showImages(s) +
                    wrap("thumbnails",
                         el("thumbnail", imageURL(base, 320, 180, str(s, "color")), {{"type", "alt"}}) +
                             el("thumbnail", imageURL(base, 640, 360, str(s, "color")), {{"type", "main"}})) +
                    el("tunein", str(s, "tunein")),
                {{"id", str(s, "id")}, {"type", str(s, "type")}, {"theme", str(s, "theme")}, {"brand", network()}});
        }
        return doc(wrap("shows", out));
    }

    // An unknown show gives nullopt, for which the route substitutes an empty seasons document.
    std::optional<std::string> seasons(const std::string& showId) const {
        const json* s = c.show(showId);
        if (!s) return std::nullopt;
        std::string out;
        auto eps = c.episodesOf(*s, now);
        for (std::size_t n = 1; n <= (*s)["seasons"].size(); ++n) {
            // Free (level 0) and locked episodes are counted per season; clips never count.
            int free = 0, locked = 0;
            for (const auto& ep : eps)
                if (!ep.clip && ep.season == int(n)) (ep.accessLevel == 0 ? free : locked)++;
            out += wrap("season",
                        wrap("fullepisodes", wrap("count",
                                                  el("episodes", std::to_string(free), {{"accesslevel", "0"}}) +
                                                      el("episodes", std::to_string(locked), {{"accesslevel", "1"}}),
                                                  {{"total", std::to_string(free + locked)}})),
                        {{"id", showId + "-S" + std::to_string(n)}, {"num", std::to_string(n)}});
        }
        return doc(wrap("seasons", out));
    }

    // "-1" turns off the show, season or video filter. video is a comma-separated list of ids.
    std::string videos(const std::string& show, const std::string& season, const std::string& video, int start,
                       int limit) const {
        std::vector<Episode> eps;
        std::vector<std::string> ids;
        if (video != "-1") {
            std::stringstream ss(video);
            for (std::string id; std::getline(ss, id, ',');) ids.push_back(id);
        }
        for (const auto& ep : c.allEpisodes(now)) {
            if (show != "-1" && ep.showId != show) continue;
            // Any season filter also drops every clip.
            if (season != "-1" && (ep.clip || std::to_string(ep.season) != season)) continue;
            if (!ids.empty() && std::find(ids.begin(), ids.end(), ep.id) == ids.end()) continue;
            eps.push_back(ep);
        }
        // With explicit ids, results keep the catalogue's order, not the order asked for.
        // Otherwise they are sorted newest first.
        if (ids.empty())
            std::sort(eps.begin(), eps.end(), [](const Episode& a, const Episode& b) { return a.air > b.air; });
        std::string out;
        // A negative start becomes 0 and a negative limit means to the end. A start past the end
        // gives count 0 with the full total.
        int from = std::max(0, start);
        int to = limit < 0 ? int(eps.size()) : std::min(int(eps.size()), from + limit);
        for (int i = from; i < to; ++i) out += video_(eps[std::size_t(i)]);
        return doc(wrap("videos", out,
                        {{"count", std::to_string(std::max(0, to - from))}, {"total", std::to_string(eps.size())}}));
    }
    std::string video_(const Episode& ep) const { return video(ep); }

    // Dates are "YYYYMMDD" and times "HHMM", read in tz when it is "+HHMM" or "-HHMM", else in the
    // station's current offset. A bad start gives the station's local day; a bad end gives one day
    // after the start.
    std::string schedule(const std::string& startDate, const std::string& startTime, const std::string& endDate,
                         const std::string& endTime, const std::string& tz, const std::string& affiliate) const {
        const json* station = c.station(affiliate);
        if (!station) station = &c.data["stations"][0];
        Zone zone = c.stationZone(*station);
        int offset = offsetFromText(tz).value_or(offsetAt(now, zone));
        double from = unixFromParts(startDate, startTime, offset).value_or(startOfDay(now, zone));
        double to = unixFromParts(endDate, endTime, offset).value_or(from + 86400);
        std::string out;
        for (const auto& ep : scheduleFor(*station, from, to)) out += video(ep, ep.air);
        return doc(wrap("schedule", out, {{"affiliate", str(*station, "id")}}));
    }

    // "-1" or an empty affiliate lists every station's channels; otherwise only the matching
    // station's.
    std::string channels(const std::string& affiliate) const {
        std::string out;
        for (const auto& station : c.data["stations"]) {
            if (affiliate != "-1" && !affiliate.empty() && str(station, "id") != affiliate) continue;
            for (const auto& ch : station["channels"]) {
                std::string id = str(ch, "id"), color = str(ch, "color");
                // Availability is pinned to the request time, 30 days before to a year after now,
                // so a live channel always reads as currently available.
                out += wrap(
                    "channel",
                    el("title", str(ch, "title")) + el("description", str(ch, "description")) +
                        wrap("tvrating", el("rating", "TV-PG")) +
                        wrap("assets", el("asset", base + "/hls/live/" + id + "/master.m3u8", {{"format", "M3U8"}}) +
                                           el("asset", base + "/pellix/live/" + id + ".json", {{"format", "PXSG"}})) +
                        el("expiredate", httpDate(now + 365 * 86400.0, ny())) +
                        el("availdate", httpDate(now - 30 * 86400.0, ny())) +
                        el("keywords", "live,local," + str(station, "id")) +
                        el("longdescription", str(ch, "description") + " " + str(station, "name") + ".") +
                        el("url", base + "/live/" + id) +
                        wrap("trackcode", wrap("generic", el("cvideo", "live-" + id))) +
                        wrap("thumbnails", el("thumbnail", imageURL(base, 640, 360, color), {{"type", "main"}}) +
                                               el("thumbnail", imageURL(base, 300, 100, color), {{"type", "logo"}})) +
                        share(str(ch, "title"), base + "/live/" + id, imageURL(base, 640, 360, color)) +
                        wrap("previews",
                             el("preview", imageURL(base, 320, 180, color), {{"type", "image"}, {"refresh", "60"}}),
                             {{"enabled", "true"}}),
                    {{"id", id},
                     {"workflowid", "WF-" + id},
                     {"aff", str(station, "id")},
                     {"accesslevel", str(ch, "accesslevel")}});
            }
        }
        return doc(wrap("channels", out));
    }

    std::string game(const std::string& gameId, const std::string& showId) const {
        for (const auto& g : c.data["games"]) {
            // With gameId "-1", the first game whose "show" matches showId is returned; otherwise
            // the first game with that id. No match gives an empty games document.
            if (gameId != "-1" ? str(g, "id") != gameId : str(g, "show") != showId) continue;
            std::string id = str(g, "id");
            // The colour step is the character code of the id's last character.
            std::string color = shade("ff6f61", int(id.back()));
            return doc(wrap(
                "games",
                wrap("game",
                     wrap("adtarget", wrap(code() + "dvas", el("cvideo", "game-" + id)) +
                                          wrap("freewheel", el("cid", "fw-" + id))) +
                         wrap("assets", el("asset", base + "/games/" + id + "/index.html",
                                           {{"format", "html5"}, {"lang", "en"}}) +
                                            el("asset", base + "/games/" + id + "/es/index.html",
                                               {{"format", "html5"}, {"lang", "es"}})) +
                         el("config", base + "/games/" + id + "/config.json") +
                         el("description", str(g, "description")) + el("keywords", "game," + str(g, "type")) +
                         el("longdescription", str(g, "long")) + el("orientation", str(g, "orientation")) +
                         el("sponsored", str(g, "sponsored")) +
                         wrap("thumbnails", el("thumbnail", imageURL(base, 320, 180, color),
                                               {{"type", "small"}, {"width", "320"}, {"height", "180"}}) +
                                                el("thumbnail", imageURL(base, 640, 360, color),
                                                   {{"type", "large"}, {"width", "640"}, {"height", "360"}})) +
                         el("title", str(g, "title")) + wrap("trackcode", wrap("generic", el("cvideo", "game-" + id))),
                     {{"type", str(g, "type")}, {"id", id}, {"accesslevel", str(g, "accesslevel")}})));
        }
        return doc("<games/>");
    }

    // For a known video, the other full episodes of its show are used; otherwise every full
    // episode. They are sorted newest first.
    std::string promo(const std::string& videoId) const {
        auto current = c.episode(videoId, now);
        std::vector<Episode> others;
        if (current) {
            for (const auto& ep : c.episodesOf(*c.show(current->showId), now))
                if (!ep.clip && ep.id != current->id) others.push_back(ep);
        } else {
            for (const auto& ep : c.allEpisodes(now))
                if (!ep.clip) others.push_back(ep);
        }
        std::sort(others.begin(), others.end(), [](const Episode& a, const Episode& b) { return a.air > b.air; });
        std::string tracker = wrap("tracker",
                                   el("click", base + "/beacon/promo/click?v=" + videoId, {{"type", "endcard"}}) +
                                       el("start", base + "/beacon/promo/start?v=" + videoId) +
                                       el("end", base + "/beacon/promo/end?v=" + videoId),
                                   {{"vendor", "quorlo"}});
        std::string more;
        // At most the three newest become "more videos".
        for (std::size_t i = 0; i < others.size() && i < 3; ++i) {
            const Episode& ep = others[i];
            const json& s = *c.show(ep.showId);
            more += wrap("video",
                         el("description", ep.description) + el("duration", std::to_string(ep.durationMs / 1000)) +
                             el("episodeTitle", ep.title) + el("airdate", httpDate(ep.air, ny())) +
                             el("episodeNumber", std::to_string(ep.number)) +
                             el("seasonNumber", std::to_string(ep.season)) + el("showTitle", str(s, "title")) +
                             el("tvrating", str(s, "rating")) + el("showPrefix", "") +
                             wrap("thumbnails",
                                  el("thumbnail", imageURL(base, 640, 360, ep.color),
                                     {{"type", "main"}, {"width", "640"}, {"height", "360"}, {"quality", "high"}})),
                         {{"accesslevel", std::to_string(ep.accessLevel)}, {"id", ep.id}, {"type", "lf"}});
        }
        std::string endcard =
            wrap("analytics", tracker) + el("duration", "15") +
            wrap("events",
                 wrap("click", el("click", base + "/beacon/promo/event?v=" + videoId, {{"type", "endcard"}}))) +
            wrap("morevideos", more);
        // The next video is the newest of them; with none, the end card has no next video.
        if (!others.empty()) {
            const Episode& next = others.front();
            const json& s = *c.show(next.showId);
            endcard += wrap("nextvideo",
                            el("episodeTitle", next.title) + el("showTitle", str(s, "title")) + el("showPrefix", "") +
                                el("description", next.description) + el("tvrating", str(s, "rating")) +
                                el("seasonNumber", std::to_string(next.season)) +
                                el("duration", std::to_string(next.durationMs / 1000)) +
                                el("airdate", httpDate(next.air, ny())) + el("trackCode", str(s, "cshow")) +
                                el("episodeNumber", std::to_string(next.number)) +
                                wrap("thumbnails",
                                     el("thumbnail", imageURL(base, 640, 360, next.color),
                                        {{"type", "main"}, {"width", "640"}, {"height", "360"}, {"quality", "high"}})),
                            {{"type", "lf"},
                             {"playlist", "PL-" + next.showId},
                             {"id", next.id},
                             {"accesslevel", std::to_string(next.accessLevel)}});
        }
        endcard += wrap("widget", el("asset", base + "/widgets/endcard.html") + el("vars", "video=" + videoId),
                        {{"width", "640"}, {"height", "360"}, {"id", "W-endcard"}, {"format", "html"}});
        std::string tunein = el("duration", "5") +
                             wrap("logos", el("logo", imageURL(base, 300, 100, "1e6fa8"),
                                              {{"type", "network"}, {"width", "300"}, {"height", "100"}}) +
                                               el("logo", imageURL(base, 150, 50, "1e6fa8"),
                                                  {{"type", "network-small"}, {"width", "150"}, {"height", "50"}}));
        return doc(
            wrap("promos", wrap("promo", endcard, {{"type", "ec"}}) + wrap("promo", tunein, {{"type", "tunein"}})));
    }

    // "-1" lists every provider; otherwise only those whose tier text matches exactly.
    std::string distributors(const std::string& tier) const {
        std::string out;
        for (const auto& p : c.data["providers"]) {
            if (tier != "-1" && str(p, "tier") != tier) continue;
            std::string color = str(p, "color");
            out += wrap("distributor",
                        el("name", str(p, "name")) +
                            wrap("thumbnails",
                                 el("thumbnail", imageURL(base, 300, 100, color), {{"type", "light"}}) +
                                     el("thumbnail", imageURL(base, 300, 100, shade(color, 5)), {{"type", "dark"}})) +
                            el("link", base + "/signin/" + str(p, "mvpdid") + "?a=1&amp;b=2",
                               {{"type", "mvpd"}, {"target", "_self"}}),
                        {{"id", str(p, "id")},
                         {"mvpdid", str(p, "mvpdid")},
                         {"tier", str(p, "tier")},
                         {"fwid", str(p, "fwid")}});
        }
        return doc(wrap("distributors", out));
    }

    // authlevel "1" makes the context "protected". type defaults to "default", and a non-empty id
    // adds a video attribute.
    std::string picker(const Fields& q) const {
        auto field = [&](const char* key) {
            auto it = q.find(key);
            return it == q.end() ? std::string() : it->second;
        };
        std::string images;
        for (const auto& [w, h, quality] :
             std::vector<std::tuple<int, int, const char*>>{{1280, 720, "high"}, {640, 360, "low"}})
            images += el("image", imageURL(base, w, h, "003366"),
                         {{"type", "background"},
                          {"width", std::to_string(w)},
                          {"height", std::to_string(h)},
                          {"quality", quality}});
        Attrs attrs{{"context", field("authlevel") == "1" ? "protected" : "browse"},
                    {"id", "MP-" + (field("type").empty() ? "default" : field("type"))},
                    {"type", field("type").empty() ? "default" : field("type")}};
        if (!field("id").empty()) attrs.push_back({"video", field("id")});
        return doc(wrap("mvpdpicker",
                        el("image", imageURL(base, 600, 200, "003366"),
                           {{"type", "header"}, {"width", "600"}, {"height", "200"}, {"quality", "high"}}) +
                            wrap("images", images),
                        attrs));
    }

    std::string support() const {
        const json& sup = c.data["support"];
        // Categories are [value, label] pairs, and value "1" is preselected.
        std::string options;
        for (const auto& opt : sup["categories"])
            options += el("option", opt[1].get<std::string>(),
                          opt[0] == "1" ? Attrs{{"value", opt[0]}, {"selected", "true"}} : Attrs{{"value", opt[0]}});
        // A disabled option is always appended after the catalogue's categories.
        options += el("option", "Retired topic", {{"value", "9"}, {"disabled", "true"}});
        std::string form = wrap("input", "", {{"id", "name"}}) + wrap("select", options, {{"id", "category"}}) +
                           wrap("input", "", {{"id", "email"}}) +
                           el("textarea", "Tell us what happened", {{"id", "message"}});
        std::string issues;
        // Topics are [id, title, description] arrays; an issue with no topics has no topics
        // element.
        for (const auto& issue : sup["issues"]) {
            std::string topics;
            for (const auto& t : issue["topics"])
                topics += wrap("topic", el("title", t[1].get<std::string>()) + el("desc", t[2].get<std::string>()),
                               {{"id", t[0]}, {"status", "active"}});
            std::string inner = el("title", str(issue, "title"));
            if (!issue["topics"].empty()) inner += wrap("topics", topics);
            issues += wrap("issue", inner, {{"id", str(issue, "id")}, {"status", "active"}});
        }
        // The ticket template's placeholders in braces are sent as literal text, for the client to
        // fill.
        return doc(wrap("support",
                        wrap("feedback",
                             wrap("form", form, {{"id", "feedback"}}) +
                                 el("ticket", "brand={brand};device={device};category={category};message={message}"),
                             {{"url", base + "/support/feedback"}}) +
                            wrap("help", issues)));
    }
};

}  // namespace

// A Writer is built for this call only; base and unixNow feed every generated link and date.
std::optional<std::string> Catalogue::moduleXML(const std::string& id, const Fields& query, const std::string& base,
                                                double unixNow) const {
    return Writer{*impl_, base, unixNow}.module(id, query);
}

Catalogue::Catalogue(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Catalogue::~Catalogue() = default;

// Results are cached per data directory for the life of the process under one static mutex, so
// later edits to catalogue.json are not seen. A missing or unparsable file returns nullptr and is
// not cached, so the next call tries again.
std::shared_ptr<const Catalogue> Catalogue::load(const std::string& dataDirectory) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const Catalogue>> loaded;
    std::lock_guard lock(mutex);
    if (auto it = loaded.find(dataDirectory); it != loaded.end()) return it->second;
    std::ifstream in(dataDirectory + "/catalogue/catalogue.json");
    if (!in) return nullptr;
    auto impl = std::make_unique<Impl>();
    try {
        impl->data = json::parse(in);
    } catch (const json::exception&) {
        return nullptr;
    }
    // The shows are copied once here, so Impl's lookups and listings iterate a vector instead of
    // the JSON.
    for (const auto& s : impl->data["shows"]) impl->shows.push_back(s);
    std::shared_ptr<const Catalogue> catalogue(new Catalogue(std::move(impl)));
    loaded[dataDirectory] = catalogue;
    return catalogue;
}

}  // namespace devserver::catalogue

// --- Routes ---

#include "devserver/DevServer.h"
#include "foundation/Clock.h"
#include "foundation/Date.h"

namespace devserver::catalogue {

// Hands the route code below the Impl behind a Catalogue through its impl_ member.
struct Routes {
    static const Catalogue::Impl& impl(const Catalogue& catalogue) { return *catalogue.impl_; }
};

namespace {

// Converts the clock's reading to Unix seconds by adding the library's reference-to-Unix constant.
double unixNow() { return ns::Clock::wallNow() + ns::Date::kReferenceToUnix; }

// Escapes of '%' plus two hex digits are decoded: "a%2Fb" becomes "a/b". An incomplete or non-hex
// escape such as "%4" or "%zz" is kept as written, and '+' stays '+'.
std::string decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit((unsigned char)text[i + 1]) &&
            std::isxdigit((unsigned char)text[i + 2])) {
            out += char(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The decoded segments of the path after `prefix`, empty ones kept.
std::vector<std::string> segmentsAfter(const std::string& path, const std::string& prefix) {
    std::vector<std::string> out;
    // The prefix is skipped by length only, not compared. ".../showlist/br/dev/" gives ["br",
    // "dev", ""], and nothing after the prefix gives one empty segment. Splitting before decoding
    // keeps a "%2F" inside its segment.
    std::string rest = path.substr(std::min(path.size(), prefix.size()));
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t slash = rest.find('/', start);
        if (slash == std::string::npos) slash = rest.size();
        out.push_back(decode(rest.substr(start, slash - start)));
        start = slash + 1;
    }
    return out;
}

Fields queryFields(const Request& r) {
    Fields fields;
    for (const auto& [k, v] : r.fields()) fields.emplace(k, v);
    return fields;
}

// The whole text must be a number: "12" gives 12, while "12x", "" or an out-of-range value give
// the fallback.
int toInt(const std::string& text, int fallback) {
    try {
        std::size_t used = 0;
        int v = std::stoi(text, &used);
        return used == text.size() ? v : fallback;
    } catch (...) {
        return fallback;
    }
}

std::string param(const Request& r, const char* name) {
    auto it = r.params.find(name);
    return it == r.params.end() ? std::string() : it->second;
}

// The partner replies: the partner's own video shape.
std::string partnerVideo(const Writer& w, const Episode& ep, std::optional<double> air = std::nullopt) {
    const json& s = *w.c.show(ep.showId);
    std::string inner =
        el("title", ep.title) + el("desc", ep.description) + el("thumb", imageURL(w.base, 640, 360, ep.color));
    if (!ep.clip) inner += el("season", std::to_string(ep.season)) + el("number", std::to_string(ep.number));
    inner += el("duration", std::to_string(ep.durationMs / 1000));
    if (!ep.clip) inner += wrap("captions", "<cc/>");
    // A schedule entry passes its slot time, which then replaces the availability date.
    inner += el("tvrating", str(s, "rating")) + el("availdate", httpDate(air.value_or(ep.avail), w.ny())) +
             el("expiredate", httpDate(ep.expire, w.ny()));
    inner += wrap("show",
                  el("desc", str(s, "description")) + el("name", str(s, "title")) +
                      el("thumb", imageURL(w.base, 640, 360, str(s, "color"))) + el("network", "Quorlo Television"),
                  {{"id", ep.showId}});
    return wrap("video", inner, {{"id", ep.id}});
}

}  // namespace

}  // namespace devserver::catalogue

QUORLO_DEVSERVER_ROUTES(Catalogue) {
    using namespace devserver;
    using namespace devserver::catalogue;
    // Each request reads the catalogue (kept after the first read) and the clock.
    auto writer = [&server]() -> std::optional<Writer> {
        auto catalogue = Catalogue::load(server.dataDirectory());
        // A catalogue that cannot be loaded makes every catalogue route answer 500.
        if (!catalogue) return std::nullopt;
        return Writer{Routes::impl(*catalogue), server.baseURL(), unixNow()};
    };
    // Wraps a builder into a route handler: 500 without a catalogue, 404 when the builder returns
    // nullopt, and the XML body otherwise.
    auto answer = [writer](auto make) {
        return [writer, make](const Request& r) -> Response {
            auto w = writer();
            if (!w) return Response::withStatus(500);
            std::optional<std::string> body = make(*w, r);
            if (!body) return Response::withStatus(404);
            return Response::xml(std::move(*body));
        };
    };

    server.route("GET", "/api/ws/presentation/v1/layout",
                 answer([](const Writer& w, const Request& r) -> std::optional<std::string> {
                     return w.layout(queryFields(r));
                 }));
    server.route("GET", "/api/ws/presentation/v1/module/:id",
                 answer([](const Writer& w, const Request& r) { return w.module(param(r, "id"), queryFields(r)); }));
    server.route("GET", "/api/ws/presentation/v1/mvpdpicker",
                 answer([](const Writer& w, const Request& r) -> std::optional<std::string> {
                     return w.picker(queryFields(r));
                 }));

    // The show list's show segment is empty for the list of all shows.
    server.route("GET", "/vp2/ws/s/contents/2012/showlist/*",
                 answer([](const Writer& w, const Request& r) -> std::optional<std::string> {
                     auto parts = segmentsAfter(r.path, "/vp2/ws/s/contents/2012/showlist/");
                     // "brand/device" lists all shows, and "brand/device/SH1001" only that show. A
                     // trailing slash makes a third, empty segment, which also lists all.
                     if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
                     return w.showList(parts.size() == 3 ? parts[2] : "");
                 }));
    server.route("GET", "/vp2/ws/s/contents/2012/seasons/:brand/:device/:show",
                 answer([](const Writer& w, const Request& r) -> std::optional<std::string> {
                     // An unknown show gets an empty seasons document instead of 404.
                     return w.seasons(param(r, "show")).value_or(Writer::doc("<seasons/>"));
                 }));
    server.route("GET", "/vp2/ws/s/contents/2015/videos/:brand/:device/:types/:show/:season/:video/:start/:limit",
                 answer([](const Writer& w, const Request& r) -> std::optional<std::string> {
                     // Segments that are not whole numbers make start 0 and limit −1, which means
                     // all.
                     return w.videos(param(r, "show"), param(r, "season"), param(r, "video"),
                                     toInt(param(r, "start"), 0), toInt(param(r, "limit"), -1));
                 }));
    // The time zone segment may be empty; brand and device segments are optional.
    server.route("GET", "/vp2/ws/s/contents/2015/schedule/*",
                 answer([](const Writer& w, const Request& r) -> std::optional<std::string> {
                     auto parts = segmentsAfter(r.path, "/vp2/ws/s/contents/2015/schedule/");
                     // Only 6 or 8 segments are accepted. With 8 the first two (brand, device) are
                     // skipped, so i is 2; with 6, i is 0.
                     if (parts.size() != 8 && parts.size() != 6) return std::nullopt;
                     // The order is start date, start time, end date, end time, zone, affiliate.
                     std::size_t i = parts.size() - 6;
                     return w.schedule(parts[i], parts[i + 1], parts[i + 2], parts[i + 3], parts[i + 4], parts[i + 5]);
                 }));
    auto channels = answer([](const Writer& w, const Request& r) -> std::optional<std::string> {
        std::string affiliate = param(r, "affiliate");
        // Without an affiliate segment every station is listed.
        return w.channels(affiliate.empty() ? "-1" : affiliate);
    });
    server.route("GET", "/vp2/ws/s/contents/2015/channels/:brand/:device", channels);
    server.route("GET", "/vp2/ws/s/contents/2015/channels/:brand/:device/:affiliate", channels);
    server.route("GET", "/vp2/ws/s/contents/2020/games/:brand/:device/:game/:show",
                 answer([](const Writer& w, const Request& r) -> std::optional<std::string> {
                     return w.game(param(r, "game"), param(r, "show"));
                 }));
    server.route("GET", "/vp2/ws/presentation/2013/promo/:brand/:device/:video/:playlist/:access",
                 answer([](const Writer& w, const Request& r) -> std::optional<std::string> {
                     return w.promo(param(r, "video"));
                 }));
    server.route("GET", "/vp2/ws/s/presentation/2018/distributors/:brand/:device/:tier/:affiliate",
                 answer([](const Writer& w, const Request& r) -> std::optional<std::string> {
                     return w.distributors(param(r, "tier"));
                 }));
    server.route("GET", "/vp2/ws/utils/2015/support/:brand/:device",
                 answer([](const Writer& w, const Request&) -> std::optional<std::string> { return w.support(); }));

    // The ticket desk's verdicts: a ticket without text is refused (400, code 17), one that asks
    // for the desk's outage ("#outage") meets it (503, code 99), anything else is filed (201).
    server.route("POST", "/vp2/ws/utils/2013/support/ticket/create", [](const Request& r) {
        std::string ticket = r.field("ticket").value_or("");
        std::string brand = r.field("brand").value_or("");
        std::string verdict;
        // Brand is checked first (code 12), then empty text (code 17), then "#outage" (code 99). A
        // filed ticket's id comes from its length alone: ten characters give 10 × 7919 % 100000 =
        // 79190, "TCK-79190". The status is an attribute of the XML.
        if (brand.empty())
            verdict = wrap("response", el("error", "brand is required", {{"code", "12"}}), {{"status", "400"}});
        else if (ticket.empty())
            verdict = wrap("response", el("error", "ticket text is missing", {{"code", "17"}}), {{"status", "400"}});
        else if (ticket.find("#outage") != std::string::npos)
            verdict = wrap("response", el("error", "ticket desk unavailable", {{"code", "99"}}), {{"status", "503"}});
        else
            verdict = wrap("response", "",
                           {{"status", "201"}, {"id", "TCK-" + std::to_string(ticket.size() * 7919 % 100000)}});
        return Response::xml(Writer::doc(wrap("support", verdict)));
    });

    // The partner's video list and schedule (any version of the path); the API key is required.
    auto partner = [writer](bool scheduleReply) {
        return [writer, scheduleReply](const Request& r) -> Response {
            // The key is checked before the catalogue is loaded; a missing or empty "ak" gives
            // 401.
            if (r.field("ak").value_or("").empty()) return Response::withStatus(401);
            auto w = writer();
            if (!w) return Response::withStatus(500);
            std::string out;
            if (scheduleReply) {
                const json& station = w->c.data["stations"][0];
                Zone zone = w->c.stationZone(station);
                // tz is in whole hours: "-5" gives −18000, and non-numeric text means UTC.
                int offset = toInt(param(r, "tz"), 0) * 3600;
                // from and to are "YYYYMMDD" at midnight in that offset. A malformed from gives
                // the first station's current local day.
                double from = unixFromParts(param(r, "from"), "0000", offset).value_or(startOfDay(w->now, zone));
                double to = unixFromParts(param(r, "to"), "0000", offset).value_or(from + 86400);
                // An end that is not after the start becomes a one-day window.
                if (to <= from) to = from + 86400;
                for (const auto& ep : w->scheduleFor(station, from, to)) out += partnerVideo(*w, ep, ep.air);
            } else {
                // Dates here are UTC midnights. A missing or malformed bound leaves that side
                // open.
                double from = unixFromParts(param(r, "start"), "0000", 0).value_or(-1e18);
                // One day is added, so episodes available during the "on" day itself are included.
                double to = unixFromParts(param(r, "on"), "0000", 0).value_or(1e18) + 86400;
                // Filtering is by availability time, not air time, and clips are included.
                for (const auto& ep : w->c.allEpisodes(w->now))
                    if (ep.avail >= from && ep.avail < to) out += partnerVideo(*w, ep);
            }
            return Response::xml(Writer::doc(wrap("videos", out)));
        };
    };
    for (const char* slash : {"", "/"}) {
        server.route("GET", std::string("/vp2/orvel/:version/videos/:brand/:device/:start/:on") + slash,
                     partner(false));
        server.route("GET", std::string("/vp2/orvel/:version/schedule/:brand/:device/:from/:to/:tz") + slash,
                     partner(true));
    }

    // A logo address whose body is no image.
    server.route("GET", "/catalogue/broken-logo.png",
                 [](const Request&) { return Response::text("this is not an image", "image/png"); });
}
