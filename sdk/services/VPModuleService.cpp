/*
 * Fetches one content module over HTTP and builds a VPModule whose element is a menu, footer,
 * slideshow, tilegroup or surprise-me set. The request entry points build a query string and end
 * in send. send puts the module id into the URL, answers from cache_ when the finished URL is
 * cached, and otherwise sends a VPHttpOperation through the shared VPHttpSync. parseModuleResponse
 * then walks the XML through the xmlNodeTo methods, which share dateFormatter_ for dates. When
 * checksLogos_ is set, checkLogo fetches show logos in slides and edits the parsed models on the
 * main queue.
 */
#include "sdk/services/VPModuleService.h"

#include <stb_image.h>

#include "foundation/Dispatch.h"
#include "foundation/TextNumbers.h"
#include "net/URL.h"
#include "net/URLConnection.h"
#include "net/URLRequest.h"
#include "sdk/VPHelpers.h"
#include "sdk/VPHttpOperation.h"
#include "sdk/VPHttpSync.h"
#include "sdk/VPOrvelVexloError.h"
#include "sdk/services/VPContentServiceHelpers.h"

// Gives this service's failures their module-specific error kind from a reason text.
ns::Error VPModuleService::serviceError(std::string_view reason) const {
    return VPOrvelVexloError::moduleServiceFailed(reason);
}

// Delegates to VPHttpOperation::encodeString, so moduleWithParams escapes keys and values by that
// operation's rule.
std::string VPModuleService::encodeString(std::string_view text) { return VPHttpOperation::encodeString(text); }

// Builds the full query and hands it to send. moduleID is not a query parameter; send substitutes
// it into the URL instead. Some names change on the wire: accessLevel becomes authlevel, startDate
// becomes starttime and endDate becomes endtime.
void VPModuleService::moduleWithBrand(const Text& brand, const Text& device, const Text& moduleID, const Text& type,
                                      const Text& accessLevel, const Text& show, const Text& episode,
                                      const Text& recipe, const Text& person, const Text& clipchannel,
                                      const Text& affiliate, const Text& start, const Text& size, const Text& startDate,
                                      const Text& endDate, const Text& offset, const Text& season, const Text& playlist,
                                      const Text& video, ModuleSuccess success, Failure failure) {
    // Callbacks are stored first because send can answer from the cache and call succeed before it
    // returns.
    storeCallbacks(VPObjectSuccess<VPModule>(std::move(success)), std::move(failure));
    // Every value is escaped once, the offset ("+0100") included.
    std::string query = VPQueryString({{"brand", brand},
                                       {"device", device},
                                       {"type", type},
                                       {"authlevel", accessLevel},
                                       {"show", show},
                                       {"episode", episode},
                                       {"recipe", recipe},
                                       {"person", person},
                                       {"clipchannel", clipchannel},
                                       {"affiliate", affiliate},
                                       {"start", start},
                                       {"size", size},
                                       {"starttime", startDate},
                                       {"endtime", endDate},
                                       {"offset", offset},
                                       {"season", season},
                                       {"playlist", playlist},
                                       {"video", video}});
    send(query, moduleID);
}

// A schedule request. type is fixed to "schedule", and only brand, device, module id, access
// level, affiliate, the two dates and the offset are passed; every other parameter is
// std::nullopt.
void VPModuleService::scheduleModuleWithBrand(const Text& brand, const Text& device, const Text& moduleID,
                                              const Text& accessLevel, const Text& affiliate, const Text& startDate,
                                              const Text& endDate, const Text& offset, ModuleSuccess success,
                                              Failure failure) {
    moduleWithBrand(brand, device, moduleID, std::string("schedule"), accessLevel, std::nullopt, std::nullopt,
                    std::nullopt, std::nullopt, std::nullopt, affiliate, std::nullopt, std::nullopt, startDate, endDate,
                    offset, std::nullopt, std::nullopt, std::nullopt, std::move(success), std::move(failure));
}

// Builds the query from an arbitrary dictionary, in the dictionary's iteration order, instead of
// from fixed parameters. Keys pass through unchanged except for two renames, so {"moduleType":
// "tilegroup", "size": "10"} yields type=tilegroup and size=10 joined by "&".
void VPModuleService::moduleWithParams(const ns::Dictionary& params, const Text& moduleID, ModuleSuccess success,
                                       Failure failure) {
    storeCallbacks(VPObjectSuccess<VPModule>(std::move(success)), std::move(failure));
    std::string query;
    for (const auto& [key, value] : params) {
        // A moduleID entry is dropped from the query; the id used in the URL is the separate
        // moduleID argument.
        if (key == "moduleID") continue;
        std::string name = key == "moduleType" ? "type" : (key == "accessLevel" ? "authlevel" : key);
        // The separator goes in front of every pair after the first, so the query has no leading
        // or trailing "&".
        if (!query.empty()) query += '&';
        query += encodeString(name) + "=" + encodeString(value.stringValue());
    }
    send(query, moduleID);
}

void VPModuleService::send(const std::string& query, const Text& moduleID) {
    if (!request_) request_ = VPHttpRequest::init();
    // The query is appended to the request's current URL, and only then is the id placeholder
    // filled.
    std::string url = VPAppendQuery(request_->url, query);
    // The %ID% placeholder is filled with moduleID, with "-1" as the fallback given to VPValueOr.
    request_->url = VPFillEscaped(url, {{"%ID%", VPValueOr(moduleID, "-1")}});
    request_->method = VPHttpRequest::GET;
    request_->responseFormat = "xml";
    // The cache is keyed by the finished URL, id included. On a hit, the cached body is parsed at
    // once, succeed runs before send returns, and no operation is sent.
    if (auto cached = cache_->get(request_->url)) {
        parseModuleResponse(cached);
        return;
    }
    // On a miss, the operation runs with kModuleTimeout through the shared VPHttpSync instance.
    VPHttpSync::getSharedInstance()->sendOperation(
        VPHttpOperation::initWithRequest(request_, kModuleTimeout, ns::self(this)));
}

// When readerOrFail yields no reader, this returns false without calling succeed. Otherwise it
// delivers the module built from the root and returns true.
bool VPModuleService::parseModuleResponse(const std::optional<ns::Data>& body) {
    auto xml = readerOrFail(body, std::string("Parse failure of Module response"));
    if (!xml) return false;
    succeed(ns::Value(xmlNodeToModule(*xml, xml->root())));
    return true;
}

namespace {

template <class Item, class Container>
ns::Ref<Container> readEntries(const VPSimpleXML& xml, VPXMLNode node) {
    auto container = ns::make<Container>();
    for (VPXMLNode itemNode : VPChildrenNamed(xml, node, "item")) {
        auto item = ns::make<Item>();
        item->status = VPIsExactly(xml.attrOf(itemNode, "status"), "on") ? 1 : 0;
        auto id = xml.attrOf(itemNode, "id");
        auto title = VPChildText(xml, itemNode, "title");
        VPXMLNode link = xml.childOf(itemNode, "link");
        if constexpr (std::is_same_v<Item, VPMenuItem>) {
            item->menuID = id;
            item->title = title;
            VPAppendImages(xml, xml.childOf(itemNode, "images"), item->menuItemImages);
            if (link) item->menuLink = VPLinkFromNode(xml, link);
        } else {
            item->footerID = id;
            item->title = title;
            VPAppendImages(xml, xml.childOf(itemNode, "images"), item->footerImages);
            if (link) item->footerLink = VPLinkFromNode(xml, link);
        }
        container->items.push_back(item);
    }
    return container;
}

}  // namespace

// Root attributes and texts are run through VPUnescapeHTML; the element contents below are not.
ns::Ref<VPModule> VPModuleService::xmlNodeToModule(const VPSimpleXML& xml, VPXMLNode node) const {
    auto module = ns::make<VPModule>();
    module->moduleTitle = VPUnescapeHTML(VPChildText(xml, node, "title"));
    module->moduleName = VPUnescapeHTML(xml.attrOf(node, "name"));
    module->moduleDescription = VPUnescapeHTML(VPChildText(xml, node, "description"));
    module->moduleId = VPUnescapeHTML(xml.attrOf(node, "id"));
    module->moduleType = VPUnescapeHTML(xml.attrOf(node, "type"));
    module->moduleAccent = VPUnescapeHTML(VPChildText(xml, node, "accent"));

    // The element names choose the content, the last one in this order winning.
    if (VPXMLNode menu = xml.childOf(node, "menu")) module->element = readEntries<VPMenuItem, VPMenu>(xml, menu);
    if (VPXMLNode footer = xml.childOf(node, "footer"))
        module->element = readEntries<VPFooterItem, VPFooter>(xml, footer);
    if (VPXMLNode slideshow = xml.childOf(node, "slideshow")) module->element = xmlNodeToSlideshow(xml, slideshow);
    if (VPXMLNode tilegroup = xml.childOf(node, "tilegroup")) module->element = xmlNodeToTilegroup(xml, tilegroup);
    // For example, a module holding both a tilegroup and a surpriseme ends with the surprise-me
    // set as its element, because this check runs last. Its links are read with a false third
    // argument to VPLinkFromNode, unlike the other links in this file.
    if (VPXMLNode surprise = xml.childOf(node, "surpriseme")) {
        auto surpriseMe = ns::make<VPSurpriseMe>();
        VPAppendImages(xml, xml.childOf(surprise, "images"), surpriseMe->surpriseMeImages);
        for (VPXMLNode link : VPChildrenNamed(xml, surprise, "link"))
            surpriseMe->links.push_back(VPLinkFromNode(xml, link, false));
        module->element = surpriseMe;
    }
    return module;
}

// autoplay and loop are true only for the exact text "1", so "true" gives false. slideDelay and
// slideDelayUnit both come from the delay element: its text is the number and its unit attribute
// is the unit.
ns::Ref<VPSlideshow> VPModuleService::xmlNodeToSlideshow(const VPSimpleXML& xml, VPXMLNode node) const {
    auto slideshow = ns::make<VPSlideshow>();
    slideshow->slideshowType = xml.attrOf(node, "type");
    slideshow->autoplay = VPIsExactly(VPChildText(xml, node, "autoplay"), "1");
    VPXMLNode delay = xml.childOf(node, "delay");
    slideshow->slideDelay = ns::intValue(xml.textOf(delay).value_or(""));
    slideshow->slideDelayUnit = xml.attrOf(delay, "unit");
    slideshow->loop = VPIsExactly(VPChildText(xml, node, "loop"), "1");
    for (VPXMLNode slide : VPChildrenNamed(xml, xml.childOf(node, "slides"), "slide"))
        slideshow->slides.push_back(xmlNodeToSlide(xml, slide));
    return slideshow;
}

// Builds one slide. Its show is read with inSlide true, so the show's logo is read, and checkLogo
// runs on it only when checksLogos_ is set.
ns::Ref<VPSlide> VPModuleService::xmlNodeToSlide(const VPSimpleXML& xml, VPXMLNode node) const {
    auto slide = ns::make<VPSlide>();
    slide->slideID = xml.attrOf(node, "id");
    slide->slideAccessLevel = xml.attrOf(node, "accesslevel");
    slide->slideType = xml.attrOf(node, "type");
    slide->position = ns::intValue(VPChildText(xml, node, "pos").value_or(""));
    slide->text = VPChildText(xml, node, "text");
    slide->text2 = VPChildText(xml, node, "text2");
    slide->text3 = VPChildText(xml, node, "text3");
    slide->title = VPChildText(xml, node, "title");
    slide->playbackType = VPChildText(xml, node, "playbacktype");
    VPAppendImages(xml, xml.childOf(node, "images"), slide->slideImages);
    if (VPXMLNode link = xml.childOf(node, "link")) slide->slideLink = VPLinkFromNode(xml, link);
    if (VPXMLNode video = xml.childOf(node, "video")) slide->episode = xmlNodeToEpisode(xml, video);
    if (VPXMLNode showNode = xml.childOf(node, "show")) {
        slide->show = xmlNodeToShow(xml, showNode, true);
        if (checksLogos_) checkLogo(slide, slide->show);
    }
    if (VPXMLNode game = xml.childOf(node, "game")) slide->game = xmlNodeToGame(xml, game);
    return slide;
}

// Checks that data decodes to an image with a nonzero size. The bytes are first matched against
// three leading signatures, compared as unsigned char so that high bytes match. Each match checks
// the length first, so a short buffer is never read past its end.
bool VPModuleService::isDecodableImage(const ns::Data& data) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    std::size_t length = data.length();
    auto startsWith = [&](std::string_view signature) {
        return length >= signature.size() && std::equal(signature.begin(), signature.end(), bytes,
                                                        [](char a, unsigned char b) { return (unsigned char)a == b; });
    };
    // The platform decodes these three; stb would also take formats the device would refuse.
    if (!startsWith("\x89PNG") && !startsWith("\xFF\xD8\xFF") && !startsWith("GIF8")) return false;
    // stbi_load_from_memory takes an int length, so any buffer longer than INT32_MAX is refused
    // before the cast.
    if (length > std::size_t(INT32_MAX)) return false;
    int width = 0, height = 0, channels = 0;
    // Requesting 0 channels decodes the image in its own channel count. Only the success and the
    // dimensions are used, and the pixels are freed at once.
    stbi_uc* pixels = stbi_load_from_memory(bytes, int(length), &width, &height, &channels, 0);
    if (!pixels) return false;
    stbi_image_free(pixels);
    return width > 0 && height > 0;
}

// Works on the already parsed slide and show, and returns at once when there is no logo or no
// path. Every change to the models is made asynchronously on the main queue.
void VPModuleService::checkLogo(const ns::Ref<VPSlide>& slide, const ns::Ref<VPShow>& show) {
    if (!show->logo || !show->logo->path) return;
    auto url = ns::URL::URLWithString(*show->logo->path);
    if (!url) {
        // A path that is no URL can never load.
        ns::dispatch::async(ns::dispatch::main(), [show] { show->logo = nullptr; });
        return;
    }
    // The completion holds the slide and its show until it has run.
    ns::URLConnection::sendAsynchronousRequest(
        ns::URLRequest(*url), ns::dispatch::main(),
        [slide, show](const ns::URLResponse&, const ns::Data& data, const std::optional<ns::Error>& error) {
            // A fetch that succeeds with decodable data keeps the logo and clears both the show
            // and slide titles. An error or undecodable data removes the logo and leaves the
            // titles.
            if (!error && isDecodableImage(data)) {
                show->title.reset();
                slide->title.reset();
            } else {
                show->logo = nullptr;
            }
        });
}

// pagination is true only for "True" or "true". tileTotal falls back to the count attribute:
// count="12" with no total gives a tileCount of 12 and a tileTotal of 12, and with neither
// attribute both keep their defaults.
ns::Ref<VPTilegroup> VPModuleService::xmlNodeToTilegroup(const VPSimpleXML& xml, VPXMLNode node) const {
    auto group = ns::make<VPTilegroup>();
    group->tilegroupTemplate = xml.attrOf(node, "template");
    group->tileflow = xml.attrOf(node, "tileflow");
    group->landscapeFloat = xml.attrOf(node, "landscapefloat");
    group->portraitFloat = xml.attrOf(node, "portraitfloat");
    group->playlistID = xml.attrOf(node, "playlistid");
    group->type = xml.attrOf(node, "type");
    auto pagination = xml.attrOf(node, "pagination");
    group->pagination = VPIsExactly(pagination, "True") || VPIsExactly(pagination, "true");
    if (VPXMLNode title = xml.childOf(node, "title")) group->title = xml.textOf(title);
    // Top-level filters are read with nested false, which allows one level of inner filters.
    if (VPXMLNode filters = xml.childOf(node, "filters")) group->filters = xmlNodeToFilters(xml, filters, false);
    if (VPXMLNode tiles = xml.childOf(node, "tiles")) {
        auto count = xml.attrOf(tiles, "count");
        auto total = xml.attrOf(tiles, "total");
        if (count) group->tileCount = ns::intValue(*count);
        if (total)
            group->tileTotal = ns::intValue(*total);
        else if (count)
            group->tileTotal = ns::intValue(*count);
        for (VPXMLNode tile : VPChildrenNamed(xml, tiles, "tile")) group->tiles.push_back(xmlNodeToTile(xml, tile));
    }
    return group;
}

// Reads a filter set, with nested limiting recursion to one level. A top-level set reads its type
// and each filter's inner filters element, while an inner set reads neither, so deeper filters are
// ignored. selected is true only for the exact text "true".
ns::Ref<VPFilters> VPModuleService::xmlNodeToFilters(const VPSimpleXML& xml, VPXMLNode node, bool nested) {
    auto set = ns::make<VPFilters>();
    if (!nested) set->type = xml.attrOf(node, "type");
    for (VPXMLNode filterNode : VPChildrenNamed(xml, node, "filter")) {
        auto filter = ns::make<VPFilter>();
        filter->name = xml.attrOf(filterNode, "name");
        filter->selected = VPIsExactly(xml.attrOf(filterNode, "selected"), "true");
        filter->value = xml.attrOf(filterNode, "value");
        if (!nested)
            if (VPXMLNode inner = xml.childOf(filterNode, "filters"))
                filter->filters = xmlNodeToFilters(xml, inner, true);
        set->filters.push_back(filter);
    }
    return set;
}

// Tiles read their show with inSlide false, so sfcount and lfcount are read but no logo, and
// checkLogo never runs for tiles.
ns::Ref<VPTile> VPModuleService::xmlNodeToTile(const VPSimpleXML& xml, VPXMLNode node) const {
    auto tile = ns::make<VPTile>();
    tile->tileAccessLevel = xml.attrOf(node, "accesslevel");
    tile->height = xml.attrOf(node, "height");
    tile->width = xml.attrOf(node, "width");
    tile->tileID = xml.attrOf(node, "id");
    tile->type = xml.attrOf(node, "type");
    if (VPXMLNode clip = xml.childOf(node, "clipchannel")) {
        auto channel = ns::make<VPClipChannel>();
        channel->channelID = xml.attrOf(clip, "id");
        channel->count = VPChildText(xml, clip, "count");
        channel->playlist = VPChildText(xml, clip, "playlist");
        channel->title = VPChildText(xml, clip, "title");
        tile->clipChannel = channel;
    }
    VPAppendImages(xml, xml.childOf(node, "images"), tile->tileImages);
    if (VPXMLNode link = xml.childOf(node, "link")) tile->tileLink = VPLinkFromNode(xml, link);
    if (VPXMLNode video = xml.childOf(node, "video")) tile->episode = xmlNodeToEpisode(xml, video);
    if (VPXMLNode show = xml.childOf(node, "show")) tile->show = xmlNodeToShow(xml, show, false);
    if (VPXMLNode game = xml.childOf(node, "game")) tile->game = xmlNodeToGame(xml, game);
    return tile;
}

// Each field is set only when present and keeps the VPEpisode default otherwise. Unlike the
// layout's video reading, the episode number, season number, show id and show url are child
// elements here, and availabledate and houseid are read as well.
ns::Ref<VPEpisode> VPModuleService::xmlNodeToEpisode(const VPSimpleXML& xml, VPXMLNode node) const {
    auto episode = ns::make<VPEpisode>();
    if (auto v = xml.attrOf(node, "accesslevel")) episode->accessLevel = ns::intValue(*v);
    if (auto v = xml.attrOf(node, "id")) episode->episodeID = v;
    if (auto v = xml.attrOf(node, "type")) episode->type = v;
    // dateFormatter_ is dereferenced for every episode, so it must be set before any video is
    // parsed.
    const auto& dates = *dateFormatter_;
    if (auto v = VPChildText(xml, node, "airtime")) episode->airDate = VPServiceDate(dates, *v);
    if (auto v = VPChildText(xml, node, "availabledate")) episode->availDate = VPServiceDate(dates, *v);
    if (auto v = VPChildText(xml, node, "expiredate")) episode->expireDate = VPServiceDate(dates, *v);
    if (auto v = VPChildText(xml, node, "episodenumber")) episode->episodenumber = v;
    if (auto v = VPChildText(xml, node, "seasonnumber")) episode->seasonnumber = v;
    if (auto v = VPChildText(xml, node, "showurl")) episode->showUrl = v;
    if (auto v = VPChildText(xml, node, "showid")) episode->showID = v;
    if (auto v = VPChildText(xml, node, "description")) episode->desc = v;
    if (auto v = VPChildText(xml, node, "duration")) episode->duration = ns::floatValue(*v);
    if (auto v = VPChildText(xml, node, "houseid")) episode->houseid = v;
    if (auto v = VPChildText(xml, node, "showtitle")) episode->showTitle = v;
    if (auto v = VPChildText(xml, node, "title")) episode->title = v;
    if (auto v = VPChildText(xml, node, "tvrating")) episode->tvRating = v;
    return episode;
}

// inSlide switches between two extras: slides get a logo from a logo child, and tiles get the
// sfcount and lfcount numbers. aboutTheShow is always assigned, even when its element is missing.
ns::Ref<VPShow> VPModuleService::xmlNodeToShow(const VPSimpleXML& xml, VPXMLNode node, bool inSlide) {
    auto show = ns::make<VPShow>();
    if (auto v = xml.attrOf(node, "accent")) show->accent = v;
    if (auto v = xml.attrOf(node, "theme")) show->theme = v;
    if (auto v = xml.attrOf(node, "id")) show->showID = v;
    if (auto v = xml.attrOf(node, "type")) show->showType = v;
    if (auto v = xml.attrOf(node, "brand")) show->brand = v;
    if (auto v = VPChildText(xml, node, "title")) show->title = v;
    if (auto v = VPChildText(xml, node, "tracktitle")) show->trackTitle = v;
    if (auto v = VPChildText(xml, node, "tunein")) show->tuneIn = v;
    if (auto v = VPChildText(xml, node, "category")) show->category = v;
    if (auto v = VPChildText(xml, node, "description")) show->desc = v;
    show->aboutTheShow = VPUnescapeHTML(VPChildText(xml, node, "abouttheshow"));
    if (auto v = VPChildText(xml, node, "dailyshow")) show->dailyShow = v;
    if (!inSlide) {
        if (auto v = VPChildText(xml, node, "sfcount")) show->sfCount = ns::intValue(*v);
        if (auto v = VPChildText(xml, node, "lfcount")) show->lfCount = ns::intValue(*v);
    }
    VPAppendImages(xml, xml.childOf(node, "images"), show->showImages);
    if (inSlide)
        if (VPXMLNode logo = xml.childOf(node, "logo")) show->logo = VPImageFromNode(xml, logo);
    return show;
}

// Each game field is copied only when present. The access level stays text, unlike the episode's
// numeric one.
ns::Ref<VPGame> VPModuleService::xmlNodeToGame(const VPSimpleXML& xml, VPXMLNode node) {
    auto game = ns::make<VPGame>();
    if (auto v = xml.attrOf(node, "accesslevel")) game->accessLevel = v;
    if (auto v = xml.attrOf(node, "id")) game->gameID = v;
    if (auto v = xml.attrOf(node, "type")) game->type = v;
    if (auto v = VPChildText(xml, node, "title")) game->title = v;
    return game;
}
