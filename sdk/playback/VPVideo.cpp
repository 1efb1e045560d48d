/*
 * Builds on-demand media records from episodes and turns them to and from a JSON text.
 * VPMediaCopyEpisode copies an episode's playback fields into a media item, and initWithEpisode
 * uses it while keeping the episode itself. The JSON form is driven by tables that pair keys with
 * member pointers, so serializing and deserializing walk the same tables and stay in step: a key
 * added to a table is both written and read back. Numbers from a foreign text are made finite and
 * clamped before being narrowed, and cues and dates have their own helpers.
 */
#include "sdk/playback/VPVideo.h"

#include <algorithm>
#include <cmath>

#include "foundation/DateFormatter.h"
#include "foundation/JSON.h"

// The stream URL comes from the episode's pellixPlayURL passed through
// VPMedia::streamURLFromContentURL, not from playURL. With withCues false the media's existing
// cues are left as they were rather than cleared.
void VPMediaCopyEpisode(VPMedia& media, const VPEpisode& episode, bool withCues) {
    media.mediaId = episode.episodeID;
    media.mediaType = episode.type;
    media.contentUrl = VPMedia::streamURLFromContentURL(episode.pellixPlayURL);
    media.accessLevel = episode.accessLevel;
    media.workflowId = episode.workflowID;
    media.storageId = episode.storageID;
    if (withCues) media.cues = episode.cues;
    media.mediaTitle = episode.title;
    media.mediaDescription = episode.desc;
    media.mediaDuration = episode.duration;
    media.mediaRating = episode.tvRating;
    media.mediaThumb = episode.thumbURL;
    // The summary is built by the episode's description() method, so it can differ from desc,
    // which fills mediaDescription.
    media.mediaSummary = episode.description();
}

// A null episode gives a record with no field set and a null episode; otherwise the cues are
// copied as well.
ns::Ref<VPVideo> VPVideo::initWithEpisode(const ns::Ref<VPEpisode>& episode) {
    auto video = init();
    video->episode = episode;
    if (episode) VPMediaCopyEpisode(*video, *episode, true);
    return video;
}

// Without an episode the ads request is made with no episode ID.
void VPVideo::doLocalAds() { requestLocalAds(episode ? episode->episodeID : std::nullopt, false); }

// Takes the items by value and moves them in, so a caller passing an rvalue hands over its vector
// without a copy.
ns::Ref<VPVideos> VPVideos::initWithArray(std::vector<ns::Ref<VPMedia>> items) {
    auto list = ns::make<VPVideos>();
    list->items = std::move(items);
    return list;
}

// --- JSON form ---

namespace {

using Text = std::optional<std::string>;

// Pairs a JSON key with a pointer to an optional text member of VPMedia, so one loop can read or
// write every text field in table order.
struct MediaText {
    const char* key;
    Text VPMedia::*field;
};
// In the order the form writes them; "accessLevel" and "mediaDuration" go between.
const MediaText kMediaHead[] = {
    {"mediaId", &VPMedia::mediaId}, {"mediaType", &VPMedia::mediaType}, {"contentUrl", &VPMedia::contentUrl}};
// Written after accessLevel and before mediaDuration; deserializing reads all three tables the
// same way, so key order only shapes the written text.
const MediaText kMediaMiddle[] = {{"workflowId", &VPMedia::workflowId},
                                  {"storageId", &VPMedia::storageId},
                                  {"mediaTitle", &VPMedia::mediaTitle},
                                  {"mediaDescription", &VPMedia::mediaDescription}};
// Written after mediaDuration; an unset field is left out of the output rather than written as
// null.
const MediaText kMediaTail[] = {{"mediaRating", &VPMedia::mediaRating},
                                {"mediaThumb", &VPMedia::mediaThumb},
                                {"mediaSummary", &VPMedia::mediaSummary},
                                {"brand", &VPMedia::brand},
                                {"device", &VPMedia::device},
                                {"city", &VPMedia::city},
                                {"affiliate", &VPMedia::affiliate},
                                {"latitude", &VPMedia::latitude},
                                {"longitude", &VPMedia::longitude},
                                {"zipcode", &VPMedia::zipcode}};

// The same pairing for VPEpisode texts; both directions walk kEpisodeTexts, so a key added here is
// written and read back.
struct EpisodeText {
    const char* key;
    Text VPEpisode::*field;
};
const EpisodeText kEpisodeTexts[] = {
    {"showID", &VPEpisode::showID},
    {"showTitle", &VPEpisode::showTitle},
    {"showUrlTitle", &VPEpisode::showUrlTitle},
    {"showUrl", &VPEpisode::showUrl},
    {"showPrefix", &VPEpisode::showPrefix},
    {"keywords", &VPEpisode::keywords},
    {"showDesc", &VPEpisode::showDesc},
    {"network", &VPEpisode::network},
    {"episodeID", &VPEpisode::episodeID},
    {"episodenumber", &VPEpisode::episodenumber},
    {"seasonnumber", &VPEpisode::seasonnumber},
    {"workflowID", &VPEpisode::workflowID},
    {"storageID", &VPEpisode::storageID},
    {"title", &VPEpisode::title},
    {"playURL", &VPEpisode::playURL},
    {"pellixPlayURL", &VPEpisode::pellixPlayURL},
    {"thumbURL", &VPEpisode::thumbURL},
    {"altThumbURL", &VPEpisode::altThumbURL},
    {"alt2ThumbURL", &VPEpisode::alt2ThumbURL},
    {"playOnlineURL", &VPEpisode::playOnlineURL},
    {"ccEnabled", &VPEpisode::ccEnabled},
    {"season", &VPEpisode::season},
    {"number", &VPEpisode::number},
    {"desc", &VPEpisode::desc},
    {"tvRating", &VPEpisode::tvRating},
    {"tvRatingDesc", &VPEpisode::tvRatingDesc},
    {"iTunesLink", &VPEpisode::iTunesLink},
    {"cshow", &VPEpisode::cshow},
    {"cvideo", &VPEpisode::cvideo},
    {"ccategory", &VPEpisode::ccategory},
    {"cgenre", &VPEpisode::cgenre},
    {"cseason", &VPEpisode::cseason},
    {"type", &VPEpisode::type},
    {"showThumbURL", &VPEpisode::showThumbURL},
    {"daypart", &VPEpisode::daypart},
    {"tmsid", &VPEpisode::tmsid},
    {"houseid", &VPEpisode::houseid},
    {"urlTitle", &VPEpisode::urlTitle},
    {"url", &VPEpisode::url},
};
// Flags are always written, even when false; on reading, each one is set from the key's
// boolValue().
struct EpisodeFlag {
    const char* key;
    bool VPEpisode::*field;
};
const EpisodeFlag kEpisodeFlags[] = {{"shareable", &VPEpisode::shareable},
                                     {"premium", &VPEpisode::premium},
                                     {"hasCCFeed", &VPEpisode::hasCCFeed},
                                     {"highlight", &VPEpisode::highlight}};
// Dates travel as text in the pattern of jsonDateFormatter and are written only when set.
struct EpisodeDate {
    const char* key;
    std::optional<ns::Date> VPEpisode::*field;
};
const EpisodeDate kEpisodeDates[] = {
    {"airDate", &VPEpisode::airDate}, {"expireDate", &VPEpisode::expireDate}, {"availDate", &VPEpisode::availDate}};

// A fixed pattern with the en_US_POSIX locale keeps day names, month names and digits independent
// of the user's locale, so a text written on one device parses on another. A new formatter is
// built on each call.
ns::Ref<ns::DateFormatter> jsonDateFormatter() {
    auto formatter = ns::DateFormatter::create("EEE, d MMM yyy HH:mm:ss ZZZ");
    formatter->setLocale(ns::Locale::enUSPOSIX());
    return formatter;
}

// An unset value writes no key at all, so reading it back gives nullopt again.
void putText(ns::Dictionary& out, const char* key, const Text& value) {
    if (value) out.set(key, *value);
}

// Strings are taken as they are and numbers become their text form, so an ID written as a number
// still reads back as text; any other kind of value, or a missing key, gives nullopt.
Text textOf(const ns::Value& object, const char* key) {
    const ns::Value& value = object[key];
    if (value.isString()) return *value.stringPtr();
    if (value.isNumber()) return value.stringValue();
    return std::nullopt;
}

// Numbers of a foreign text are kept within what the fields hold.
double finiteNumber(const ns::Value& value, double limit) {
    // NaN and the infinities become 0 and everything else is clamped to ±limit, so the later casts
    // to int, float or long get a value in range; for example 5e12 with limit 1e12 gives 1e12.
    double d = value.doubleValue();
    if (!std::isfinite(d)) return 0;
    return std::clamp(d, -limit, limit);
}

// Null cues are skipped; each written entry has a numeric time and, when set, a type.
ns::Array cuesArray(const std::vector<ns::Ref<VPCue>>& cues) {
    ns::Array out;
    for (const auto& cue : cues) {
        if (!cue) continue;
        ns::Dictionary c;
        c.set("time", double(cue->time));
        putText(c, "type", cue->type);
        out.push_back(ns::Value(std::move(c)));
    }
    return out;
}

// A value that is not an array gives an empty list, and entries that are not objects are skipped;
// times are clamped to ±1e9 before narrowing to float.
std::vector<ns::Ref<VPCue>> cuesFrom(const ns::Value& array) {
    std::vector<ns::Ref<VPCue>> cues;
    if (const ns::Array* list = array.arrayPtr())
        for (const auto& entry : *list) {
            if (!entry.isDictionary()) continue;
            auto cue = ns::make<VPCue>();
            cue->time = float(finiteNumber(entry["time"], 1e9));
            cue->type = textOf(entry, "type");
            cues.push_back(cue);
        }
    return cues;
}

}  // namespace

// The media's fields are written first, then the episode, if there is one, as a nested object
// under "episode" with its own cues; the result is pretty-printed.
std::string VPVideo::serializeVPVideo() const {
    ns::Dictionary out;
    for (const auto& f : kMediaHead) putText(out, f.key, this->*f.field);
    out.set("accessLevel", accessLevel);
    for (const auto& f : kMediaMiddle) putText(out, f.key, this->*f.field);
    out.set("mediaDuration", double(mediaDuration));
    for (const auto& f : kMediaTail) putText(out, f.key, this->*f.field);
    // cues is always written, as an empty array when the media has none.
    out.set("cues", ns::Value(cuesArray(cues)));
    if (episode) {
        auto formatter = jsonDateFormatter();
        ns::Dictionary e;
        // Episode texts come first, then all flags, then only the dates that are set, then the
        // numeric fields.
        for (const auto& f : kEpisodeTexts) putText(e, f.key, (*episode).*f.field);
        for (const auto& f : kEpisodeFlags) e.set(f.key, (*episode).*f.field);
        for (const auto& f : kEpisodeDates)
            if (const auto& date = (*episode).*f.field) e.set(f.key, formatter->stringFromDate(*date));
        e.set("duration", double(episode->duration));
        e.set("calcDuration", double(episode->calcDuration));
        e.set("playedDur", episode->playedDur);
        e.set("accessLevel", episode->accessLevel);
        e.set("cues", ns::Value(cuesArray(episode->cues)));
        out.set("episode", ns::Value(std::move(e)));
    }
    return ns::JSON::write(ns::Value(std::move(out)), true);
}

// Parsing never fails outward: a text that is not a JSON object gives the empty record from
// init(), with no episode.
ns::Ref<VPVideo> VPVideo::deserializeVPVideo(const std::string& text) {
    auto video = init();
    auto parsed = ns::JSON::parse(text);
    if (!parsed || !parsed->isDictionary()) return video;
    const ns::Value& in = *parsed;
    for (const auto& f : kMediaHead) (*video).*f.field = textOf(in, f.key);
    for (const auto& f : kMediaMiddle) (*video).*f.field = textOf(in, f.key);
    for (const auto& f : kMediaTail) (*video).*f.field = textOf(in, f.key);
    // The limits keep the narrowing casts in range: 1e9 fits an int, and 1e12 is used for the
    // float and long fields.
    video->accessLevel = int(finiteNumber(in["accessLevel"], 1e9));
    video->mediaDuration = float(finiteNumber(in["mediaDuration"], 1e12));
    video->cues = cuesFrom(in["cues"]);
    // An episode is created and attached even when the text has no "episode" object, so a record
    // written without an episode reads back with an empty one, not a null one.
    auto episode = ns::make<VPEpisode>();
    const ns::Value& e = in["episode"];
    if (e.isDictionary()) {
        auto formatter = jsonDateFormatter();
        for (const auto& f : kEpisodeTexts) (*episode).*f.field = textOf(e, f.key);
        for (const auto& f : kEpisodeFlags) (*episode).*f.field = e[f.key].boolValue();
        for (const auto& f : kEpisodeDates)
            if (auto date = textOf(e, f.key)) (*episode).*f.field = formatter->dateFromString(*date);
        episode->duration = float(finiteNumber(e["duration"], 1e12));
        episode->calcDuration = float(finiteNumber(e["calcDuration"], 1e12));
        episode->playedDur = long(finiteNumber(e["playedDur"], 1e12));
        episode->accessLevel = int(finiteNumber(e["accessLevel"], 1e9));
        episode->cues = cuesFrom(e["cues"]);
    }
    video->episode = episode;
    return video;
}
