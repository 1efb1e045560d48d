/*
 * Fetches a promo record for a video and turns its XML into a VPPromo. promoWithBrand stores the
 * success and failure callbacks, fills the placeholders of the URL held in request_ and sends a
 * GET asking for XML. The reply reaches parsePromoResponse through the parseBody override in the
 * header. That method passes the XML root to xmlNodeToPromo, which sorts the root's element
 * children by their type attribute: an end card goes to readEndCard, and a tune-in entry is read
 * in place. readEndCard dereferences dateFormatter_ for any non-empty air date, so it must be set
 * by then.
 */
#include "sdk/services/VPPromoService.h"

#include "foundation/TextNumbers.h"
#include "sdk/VPHelpers.h"
#include "sdk/VPOrvelVexloError.h"
#include "sdk/services/VPContentServiceHelpers.h"

// Failures of this service are reported as promo-service errors carrying the given reason.
ns::Error VPPromoService::serviceError(std::string_view reason) const {
    return VPOrvelVexloError::promoServiceFailed(reason);
}

// The callbacks are stored before the request is built, so they are in place when sendGET runs.
// Each absent value fills its placeholder with "-1". The filled URL replaces the one in request_,
// so the placeholders must already be in request_->url when this runs.
void VPPromoService::promoWithBrand(const Text& brand, const Text& device, const Text& videoID, const Text& playlistID,
                                    const Text& accessLevel, PromoSuccess success, Failure failure) {
    storeCallbacks(VPObjectSuccess<VPPromo>(std::move(success)), std::move(failure));
    if (!request_) request_ = VPHttpRequest::init();
    // Computed once because two placeholders take the same value; an absent id gives "-1" to both.
    std::string video = VPValueOr(videoID, "-1");
    // The configurations spell the video placeholder both ways; both are filled.
    request_->url = VPFillEscaped(request_->url, {{"%BRAND%", VPValueOr(brand, "-1")},
                                                  {"%DEVICE%", VPValueOr(device, "-1")},
                                                  {"%VIDEO%", video},
                                                  {"%VIDEOID%", video},
                                                  {"%PLAYLISTID%", VPValueOr(playlistID, "-1")},
                                                  {"%ACCESSLEVEL%", VPValueOr(accessLevel, "-1")}});
    request_->responseFormat = "xml";
    sendGET();
}

// Returns false, without calling succeed, when readerOrFail yields no reader. Otherwise it hands
// the built promo to succeed and returns true, without checking xml->valid().
bool VPPromoService::parsePromoResponse(const std::optional<ns::Data>& body) {
    auto xml = readerOrFail(body, std::string("Parse failure of Promo response"));
    if (!xml) return false;
    succeed(ns::Value(xmlNodeToPromo(*xml, xml->root())));
    return true;
}

namespace {

// Appends one image per "thumbnail" child of the owner's "thumbnails" element, in document order.
void appendThumbnails(const VPSimpleXML& xml, VPXMLNode owner, std::vector<ns::Ref<VPImage>>& images) {
    for (VPXMLNode thumb : VPChildrenNamed(xml, xml.childOf(owner, "thumbnails"), "thumbnail"))
        images.push_back(VPImageFromNode(xml, thumb));
}

}  // namespace

// All entries fill one promo. Each "ec" entry sets type and runs readEndCard, which appends to the
// promo's lists. Two end cards therefore merge their trackers, events and videos, while later
// scalars overwrite earlier ones. Each "tunein" entry replaces the tune-in before it, and entries
// of any other type or none are skipped. For example, children typed "ec", "tunein", "x" give a
// promo of type "ec" with a tune-in, and "x" leaves no trace.
ns::Ref<VPPromo> VPPromoService::xmlNodeToPromo(const VPSimpleXML& xml, VPXMLNode root) const {
    auto promo = ns::make<VPPromo>();
    for (VPXMLNode node : VPElementChildren(xml, root)) {
        auto type = xml.attrOf(node, "type");
        if (VPIsExactly(type, "ec")) {
            promo->type = type;
            readEndCard(xml, node, *promo);
        } else if (VPIsExactly(type, "tunein")) {
            auto tunein = ns::make<VPTuneIn>();
            VPXMLNode duration = xml.childOf(node, "duration");
            // Absent duration text is parsed as an empty string.
            tunein->duration = ns::intValue(xml.textOf(duration).value_or(""));
            // The entry names no separate tune-in text; its duration text stands in for it.
            if (duration) tunein->tunein = xml.textOf(duration);
            VPAppendImages(xml, xml.childOf(node, "logos"), tunein->logos, VPImageAttributes::TypeSize);
            promo->tunein = tunein;
        }
    }
    return promo;
}

// Each part of the end card is read only when its element is present, except duration, which is
// always assigned.
void VPPromoService::readEndCard(const VPSimpleXML& xml, VPXMLNode node, VPPromo& promo) const {
    if (VPXMLNode analytics = xml.childOf(node, "analytics")) {
        // Each tracker gets exactly one click, one start and one end record, whether or not those
        // child elements exist.
        for (VPXMLNode trackerNode : VPChildrenNamed(xml, analytics, "tracker")) {
            auto tracker = ns::make<VPTracker>();
            tracker->vendor = xml.attrOf(trackerNode, "vendor");
            auto click = ns::make<VPClick>();
            VPXMLNode clickNode = xml.childOf(trackerNode, "click");
            click->path = xml.textOf(clickNode);
            click->type = xml.attrOf(clickNode, "type");
            tracker->clicks.push_back(click);
            auto start = ns::make<VPStart>();
            start->path = VPChildText(xml, trackerNode, "start");
            tracker->starts.push_back(start);
            auto end = ns::make<VPEnd>();
            end->path = VPChildText(xml, trackerNode, "end");
            tracker->ends.push_back(end);
            promo.trackers.push_back(tracker);
        }
    }
    promo.duration = ns::intValue(VPChildText(xml, node, "duration").value_or(""));
    if (VPXMLNode events = xml.childOf(node, "events")) {
        // Events nest a click inside a click: the outer "click" children of "events" are walked,
        // and path and type come from the first inner "click" of each.
        for (VPXMLNode outer : VPChildrenNamed(xml, events, "click")) {
            auto click = ns::make<VPClick>();
            VPXMLNode inner = xml.childOf(outer, "click");
            click->path = xml.textOf(inner);
            click->type = xml.attrOf(inner, "type");
            promo.events.push_back(click);
        }
    }
    if (VPXMLNode more = xml.childOf(node, "morevideos")) {
        for (VPXMLNode videoNode : VPChildrenNamed(xml, more, "video")) {
            auto video = VPVideo::init();
            // Parsed once and shared by the video and its episode record.
            auto accessLevel = ns::intValue(xml.attrOf(videoNode, "accesslevel").value_or(""));
            video->accessLevel = accessLevel;
            video->mediaId = xml.attrOf(videoNode, "id");
            video->mediaType = xml.attrOf(videoNode, "type");
            video->mediaDescription = VPChildText(xml, videoNode, "description");
            video->mediaDuration = ns::floatValue(VPChildText(xml, videoNode, "duration").value_or(""));
            video->mediaTitle = VPChildText(xml, videoNode, "episodeTitle");

            // The episode mirrors the video's id, type, access level, description, duration and
            // title, and adds the show and episode fields the video lacks.
            auto episode = ns::make<VPEpisode>();
            episode->accessLevel = accessLevel;
            episode->episodeID = video->mediaId;
            episode->type = video->mediaType;
            auto airdate = VPChildText(xml, videoNode, "airdate");
            // Parsed with dateFormatter_ only when non-empty; otherwise airDate keeps its default.
            if (!VPIsEmpty(airdate)) episode->airDate = VPServiceDate(*dateFormatter_, *airdate);
            episode->episodenumber = VPChildText(xml, videoNode, "episodeNumber");
            episode->seasonnumber = VPChildText(xml, videoNode, "seasonNumber");
            episode->desc = video->mediaDescription;
            episode->duration = video->mediaDuration;
            episode->title = video->mediaTitle;
            episode->showTitle = VPChildText(xml, videoNode, "showTitle");
            episode->tvRating = VPChildText(xml, videoNode, "tvrating");
            episode->showPrefix = VPChildText(xml, videoNode, "showPrefix");
            appendThumbnails(xml, videoNode, episode->episodeImages);
            video->episode = episode;
            promo.moreVideos.push_back(video);
        }
    }
    // Unlike moreVideos, the next video keeps every value as raw text, air date included.
    if (VPXMLNode next = xml.childOf(node, "nextvideo")) {
        auto nextVideo = ns::make<VPNextVideo>();
        nextVideo->playlistID = xml.attrOf(next, "playlist");
        nextVideo->videoID = xml.attrOf(next, "id");
        nextVideo->accessLevel = xml.attrOf(next, "accesslevel");
        nextVideo->videoType = xml.attrOf(next, "type");
        nextVideo->episodeTitle = VPChildText(xml, next, "episodeTitle");
        nextVideo->showTitle = VPChildText(xml, next, "showTitle");
        nextVideo->showPrefix = VPChildText(xml, next, "showPrefix");
        appendThumbnails(xml, next, nextVideo->thumbnails);
        nextVideo->airDate = VPChildText(xml, next, "airdate");
        nextVideo->trackCode = VPChildText(xml, next, "trackCode");
        nextVideo->episodeNumber = VPChildText(xml, next, "episodeNumber");
        nextVideo->description = VPChildText(xml, next, "description");
        nextVideo->tvrating = VPChildText(xml, next, "tvrating");
        nextVideo->seasonNumber = VPChildText(xml, next, "seasonNumber");
        nextVideo->duration = VPChildText(xml, next, "duration");
        promo.nextVideo = nextVideo;
    }
    // Size, id and format stay text attributes; the asset path comes from the "asset" child's
    // text.
    if (VPXMLNode widgetNode = xml.childOf(node, "widget")) {
        auto widget = ns::make<VPWidget>();
        widget->width = xml.attrOf(widgetNode, "width");
        widget->height = xml.attrOf(widgetNode, "height");
        widget->widgetID = xml.attrOf(widgetNode, "id");
        widget->format = xml.attrOf(widgetNode, "format");
        widget->asset = ns::make<VPAsset>();
        widget->asset->path = VPChildText(xml, widgetNode, "asset");
        widget->vars = VPChildText(xml, widgetNode, "vars");
        promo.widget = widget;
    }
}
