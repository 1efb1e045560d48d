/*
 * Fetches a list of videos with a GET whose URL template is filled from the request arguments, and
 * turns the XML reply into VPEpisode records. Each "video" element of the root goes through
 * xmlNodeToVideo, which reads attributes and child elements and passes the nested show and social
 * parts to xmlNodeToShow and xmlNodeToSocial. Analytics codes come from "trackcode/generic"
 * children through a small helper. Dates are read with the service's date formatter.
 */
#include "sdk/services/VPVideoService.h"

#include "foundation/Text.h"
#include "foundation/TextNumbers.h"
#include "sdk/VPHelpers.h"
#include "sdk/VPHttpSync.h"
#include "sdk/VPOrvelVexloError.h"
#include "sdk/services/VPContentServiceHelpers.h"

ns::Error VPVideoService::serviceError(std::string_view reason) const {
    return VPOrvelVexloError::videoServiceFailed(reason);
}

void VPVideoService::videosWithBrand(const std::optional<std::string>& brand, const std::optional<std::string>& device,
                                     const std::optional<std::string>& type, const std::optional<std::string>& show,
                                     const std::optional<std::string>& season, const std::optional<std::string>& video,
                                     const std::optional<std::string>& start, const std::optional<std::string>& limit,
                                     EpisodesSuccess success, Failure failure) {
    storeCallbacks(VPListSuccess<VPEpisode>(std::move(success)), std::move(failure));
    if (!request_) request_ = VPHttpRequest::init();
    // Each placeholder in the URL is replaced by its escaped value. An absent argument becomes
    // "-1", so for example no season fills %SEASON% with -1.
    request_->url = VPFillEscaped(request_->url, {{"%BRAND%", VPValueOr(brand, "-1")},
                                                  {"%DEVICE%", VPValueOr(device, "-1")},
                                                  {"%TYPE%", VPValueOr(type, "-1")},
                                                  {"%SHOW%", VPValueOr(show, "-1")},
                                                  {"%SEASON%", VPValueOr(season, "-1")},
                                                  {"%VIDEO%", VPValueOr(video, "-1")},
                                                  {"%START%", VPValueOr(start, "-1")},
                                                  {"%LIMIT%", VPValueOr(limit, "-1")}});
    request_->responseFormat.reset();
    sendGET();
}

bool VPVideoService::parseVideoResponse(const std::optional<ns::Data>& body) { return parseEpisodeList(body); }

bool VPVideoService::parseEpisodeList(const std::optional<ns::Data>& body) {
    // No custom failure text is passed; when no reader comes back the parse stops and returns
    // false.
    auto xml = readerOrFail(body, std::nullopt);
    if (!xml) return false;
    std::vector<ns::Ref<VPEpisode>> episodes;
    // Only direct children named "video" become episodes, in document order; a root with none
    // gives an empty list.
    for (VPXMLNode node : VPChildrenNamed(*xml, xml->root(), "video")) episodes.push_back(xmlNodeToVideo(*xml, node));
    succeed(VPListValue(std::move(episodes)));
    // A body that is not XML answers with an empty list but is not kept in the cache.
    return xml->valid();
}

namespace {

// The five analytics codes of a "trackcode" element's "generic" children.
struct TrackCodes {
    std::optional<std::string> cshow, cvideo, ccategory, cgenre, cprogram;
    // Set once any "generic" child is seen, so callers can tell no codes apart from codes whose
    // texts are all absent.
    bool found = false;
};

TrackCodes readGeneric(const VPSimpleXML& xml, VPXMLNode trackcode) {
    TrackCodes codes;
    // Each "generic" child overwrites all five fields, so when there are several the last one
    // wins.
    for (VPXMLNode generic : VPChildrenNamed(xml, trackcode, "generic")) {
        codes.found = true;
        codes.cshow = VPChildText(xml, generic, "cshow");
        codes.cvideo = VPChildText(xml, generic, "cvideo");
        codes.ccategory = VPChildText(xml, generic, "ccategory");
        codes.cgenre = VPChildText(xml, generic, "cgenre");
        codes.cprogram = VPChildText(xml, generic, "cprogram");
    }
    return codes;
}

std::optional<std::string> firstMainThumbnail(const VPSimpleXML& xml, VPXMLNode thumbnails) {
    // Returns the text of the first child whose type is exactly "main"; when there is none it
    // gives no value.
    for (VPXMLNode child : VPElementChildren(xml, thumbnails))
        if (VPIsExactly(xml.attrOf(child, "type"), "main")) return xml.textOf(child);
    return std::nullopt;
}

}  // namespace

ns::Ref<VPShow> VPVideoService::xmlNodeToShow(const VPSimpleXML& xml, VPXMLNode node) {
    auto show = ns::make<VPShow>();
    show->showID = xml.attrOf(node, "id");
    show->showType = xml.attrOf(node, "type");
    // Child texts are HTML-unescaped, while attributes such as id, type, brand and lang are kept
    // as given.
    show->category = VPUnescapeHTML(VPChildText(xml, node, "category"));
    show->title = VPUnescapeHTML(VPChildText(xml, node, "title"));
    show->trackTitle = VPUnescapeHTML(VPChildText(xml, node, "tracktitle"));
    show->desc = VPUnescapeHTML(VPChildText(xml, node, "description"));
    show->brand = xml.attrOf(node, "brand");
    show->aboutTheShow = VPUnescapeHTML(VPChildText(xml, node, "abouttheshow"));
    show->dailyShow = VPUnescapeHTML(VPChildText(xml, node, "dailyshow"));
    show->lang = xml.attrOf(node, "lang");
    show->prefix = VPUnescapeHTML(VPChildText(xml, node, "prefix"));
    // The thumbnail is only looked at when a "thumbnails" element exists; otherwise thumbURL is
    // left untouched.
    if (VPXMLNode thumbnails = xml.childOf(node, "thumbnails")) show->thumbURL = firstMainThumbnail(xml, thumbnails);
    show->tuneIn = VPUnescapeHTML(VPChildText(xml, node, "tunein"));
    return show;
}

ns::Ref<VPSocial> VPVideoService::xmlNodeToSocial(const VPSimpleXML& xml, VPXMLNode socialNode) {
    auto social = ns::make<VPSocial>();
    // A missing social node and a missing "share" child both give a VPSocial with no share.
    VPXMLNode shareNode = socialNode ? xml.childOf(socialNode, "share") : nullptr;
    if (!shareNode) return social;
    auto share = ns::make<VPShare>();
    share->caption = VPChildText(xml, shareNode, "caption");
    share->description = VPChildText(xml, shareNode, "description");
    share->link = ns::make<VPLink>();
    share->link->value = VPChildText(xml, shareNode, "link");
    share->name = VPChildText(xml, shareNode, "name");
    share->networks = ns::make<VPNetworks>();
    share->networks->sharingType = xml.attrOf(xml.childOf(shareNode, "networks"), "sharing-type");
    share->thumbnail = ns::make<VPThumbnail>();
    share->thumbnail->path = VPChildText(xml, shareNode, "thumbnail");
    social->share = share;
    return social;
}

ns::Ref<VPEpisode> VPVideoService::xmlNodeToVideo(const VPSimpleXML& xml, VPXMLNode node) const {
    auto episode = ns::make<VPEpisode>();
    episode->episodeID = xml.attrOf(node, "id");
    episode->workflowID = xml.attrOf(node, "workflowid");
    episode->tmsid = xml.attrOf(node, "tmsid");
    auto accessLevel = xml.attrOf(node, "accesslevel");
    // Only the exact text "1" marks a premium video. The numeric level is kept separately, so
    // accesslevel "2" gives premium false and accessLevel 2, and a missing attribute gives 0.
    episode->premium = VPIsExactly(accessLevel, "1");
    episode->accessLevel = accessLevel ? ns::intValue(*accessLevel) : 0;
    episode->title = VPUnescapeHTML(VPChildText(xml, node, "title"));
    episode->desc = VPUnescapeHTML(VPChildText(xml, node, "description"));
    episode->type = xml.attrOf(node, "type");

    // Later thumbnails of the same type overwrite earlier ones; types other than main, alt-1 and
    // alt-2 are ignored.
    for (VPXMLNode thumb : VPElementChildren(xml, xml.childOf(node, "thumbnails"))) {
        auto type = xml.attrOf(thumb, "type");
        if (VPIsExactly(type, "main"))
            episode->thumbURL = xml.textOf(thumb);
        else if (VPIsExactly(type, "alt-1"))
            episode->altThumbURL = xml.textOf(thumb);
        else if (VPIsExactly(type, "alt-2"))
            episode->alt2ThumbURL = xml.textOf(thumb);
    }

    // The video's own codes go in first; cprogram is stored as daypart.
    TrackCodes codes = readGeneric(xml, xml.childOf(node, "trackcode"));
    if (codes.found) {
        episode->cshow = codes.cshow;
        episode->cvideo = codes.cvideo;
        episode->ccategory = codes.ccategory;
        episode->cgenre = codes.cgenre;
        episode->daypart = codes.cprogram;
    }

    VPXMLNode closedCaption = xml.childOf(node, "closedcaption");
    auto ccEnabled = xml.attrOf(closedCaption, "enabled");
    // Only the exact text "true" counts as a feed; the raw attribute is also kept in ccEnabled
    // further down.
    episode->hasCCFeed = VPIsExactly(ccEnabled, "true");
    VPXMLNode tvrating = xml.childOf(node, "tvrating");
    episode->tvRating = VPChildText(xml, tvrating, "rating");
    episode->tvRatingDesc = VPChildText(xml, tvrating, "descriptors");

    VPXMLNode showNode = xml.childOf(node, "show");
    episode->showID = xml.attrOf(showNode, "id");
    episode->showTitle = VPUnescapeHTML(VPChildText(xml, showNode, "title"));
    episode->number = VPChildText(xml, node, "number");
    if (showNode) {
        episode->show = xmlNodeToShow(xml, showNode);
        // Codes under the show then replace cshow, ccategory, cgenre and daypart, so show-level
        // values win; cvideo keeps the video's value.
        TrackCodes showCodes = readGeneric(xml, xml.childOf(showNode, "trackcode"));
        if (showCodes.found) {
            episode->cshow = showCodes.cshow;
            episode->ccategory = showCodes.ccategory;
            episode->cgenre = showCodes.cgenre;
            episode->daypart = showCodes.cprogram;
        }
        if (VPXMLNode thumbnails = xml.childOf(showNode, "thumbnails"))
            episode->showThumbURL = firstMainThumbnail(xml, thumbnails);
    }

    if (VPXMLNode seasonNode = xml.childOf(node, "season")) {
        episode->season = xml.attrOf(seasonNode, "num");
        // When there are several "generic" children, the last cseason wins.
        for (VPXMLNode generic : VPChildrenNamed(xml, xml.childOf(seasonNode, "trackcode"), "generic"))
            episode->cseason = VPChildText(xml, generic, "cseason");
    }

    for (VPXMLNode asset : VPElementChildren(xml, xml.childOf(node, "assets"))) {
        if (VPSimpleXML::nameOf(asset) != "asset") continue;
        // storageID is taken from every "asset" before the format check, so the last asset decides
        // it, with or without a format.
        episode->storageID = xml.attrOf(asset, "storageid");
        auto format = xml.attrOf(asset, "format");
        if (!format) continue;
        // The format is compared case-insensitively: "M3U8" and "m3u8" both fill playURL; unknown
        // formats are skipped.
        std::string lowered = ns::lowercase(*format);
        if (lowered == "m3u8")
            episode->playURL = xml.textOf(asset);
        else if (lowered == "pxsg")
            episode->pellixPlayURL = xml.textOf(asset);
    }

    // dateFormatter_ is dereferenced without a check, so it has to be set before any video is
    // parsed.
    const auto& dates = *dateFormatter_;
    if (auto airDate = VPChildText(xml, xml.childOf(node, "airdates"), "airdate"))
        episode->airDate = VPServiceDate(dates, *airDate);
    if (auto expireDate = VPChildText(xml, node, "expiredate")) episode->expireDate = VPServiceDate(dates, *expireDate);
    if (auto availDate = VPChildText(xml, node, "availdate")) episode->availDate = VPServiceDate(dates, *availDate);
    episode->ccEnabled = ccEnabled;

    VPXMLNode durationNode = xml.childOf(node, "duration");
    // Duration is read only when the unit is exactly "millisecond", and it is stored in
    // milliseconds as given: 90500 becomes 90500.0. Other units leave it unset.
    if (VPIsExactly(xml.attrOf(durationNode, "unit"), "millisecond"))
        episode->duration = float(ns::intValue(xml.textOf(durationNode).value_or("")));

    for (VPXMLNode cue : VPElementChildren(xml, xml.childOf(node, "cues"))) {
        auto type = xml.attrOf(cue, "type");
        auto text = xml.textOf(cue);
        if (!type || *type == "ec" || !text) continue;
        auto record = ns::make<VPCue>();
        record->type = type;
        // Cue times arrive in milliseconds and are stored in seconds: text "1500" gives 1.5.
        record->time = float(ns::floatValue(*text) / 1000.0);
        episode->cues.push_back(record);
    }
    // social is always set, even when the video has no "social" element.
    episode->social = xmlNodeToSocial(xml, xml.childOf(node, "social"));
    episode->highlight = VPIsExactly(VPChildText(xml, node, "highlight"), "true");
    return episode;
}
