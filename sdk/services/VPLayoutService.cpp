/*
 * Requests a page layout over HTTP and turns the XML reply into a VPLayout tree. layoutWithBrand
 * stores the caller's callbacks, appends the page parameters to the request URL and sends a GET.
 * parseBody, overridden in the header, routes the reply body to parseLayoutResponse, which builds
 * the layout from the document root with xmlNodeToLayout. That method reads the root's attributes
 * and then each optional section in turn, and hands a live event to xmlNodeToEvent. xmlNodeToEvent
 * builds each event section through readSection and getButtons, and the dates in videos and events
 * go through the shared dateFormatter_.
 */
#include "sdk/services/VPLayoutService.h"

#include "foundation/TextNumbers.h"
#include "sdk/VPHelpers.h"
#include "sdk/VPOrvelVexloError.h"
#include "sdk/services/VPContentServiceHelpers.h"

// As this service's override of the base, this is where its failures get their layout-specific
// error kind from a reason text.
ns::Error VPLayoutService::serviceError(std::string_view reason) const {
    return VPOrvelVexloError::layoutServiceFailed(reason);
}

// Starts one layout request in which each argument becomes one query parameter. Two names change
// on the wire: accessLevel is sent as "authlevel" and pageType as "type". success is wrapped so
// that it receives the parsed VPLayout.
void VPLayoutService::layoutWithBrand(const Text& brand, const Text& device, const Text& accessLevel,
                                      const Text& pageType, const Text& show, const Text& episode,
                                      const Text& clipchannel, const Text& video, const Text& url, const Text& event,
                                      LayoutSuccess success, Failure failure) {
    // Callbacks are stored before anything is sent, so they are in place by the time sendGET runs
    // and a reply or failure comes back.
    storeCallbacks(VPObjectSuccess<VPLayout>(std::move(success)), std::move(failure));
    // The request is created on first use only; a later call keeps the existing request and
    // appends its query to the URL already held there.
    if (!request_) request_ = VPHttpRequest::init();
    // Each value is escaped once, so a value holding "&" or "=" stays one value.
    request_->url = VPAppendQuery(request_->url, VPQueryString({{"brand", brand},
                                                                {"device", device},
                                                                {"authlevel", accessLevel},
                                                                {"type", pageType},
                                                                {"show", show},
                                                                {"episode", episode},
                                                                {"clipchannel", clipchannel},
                                                                {"video", video},
                                                                {"url", url},
                                                                {"event", event}}));
    // Asks for XML, the only format parseLayoutResponse reads.
    request_->responseFormat = "xml";
    sendGET();
}

// When readerOrFail yields no reader, this returns false without calling succeed and passes the
// parse-failure text along. Otherwise it hands the layout built from the document root to succeed
// and returns true.
bool VPLayoutService::parseLayoutResponse(const std::optional<ns::Data>& body) {
    auto xml = readerOrFail(body, std::string("Parse failure of Layout response"));
    if (!xml) return false;
    succeed(ns::Value(xmlNodeToLayout(*xml, xml->root())));
    return true;
}

namespace {

std::optional<std::string> pathText(const VPSimpleXML& xml, VPXMLNode node, std::string_view path) {
    return xml.textOf(xml.nodeFromPath(path, node));
}

}  // namespace

// Builds a fresh VPLayout from the root element. Root attributes and the title go through
// VPUnescapeHTML. Each optional section below is filled only when its element exists, so an absent
// section leaves the layout's default for that member.
ns::Ref<VPLayout> VPLayoutService::xmlNodeToLayout(const VPSimpleXML& xml, VPXMLNode root) const {
    auto layout = ns::make<VPLayout>();
    layout->brand = VPUnescapeHTML(xml.attrOf(root, "brand"));
    layout->build = VPUnescapeHTML(xml.attrOf(root, "build"));
    layout->device = VPUnescapeHTML(xml.attrOf(root, "device"));
    layout->id = VPUnescapeHTML(xml.attrOf(root, "id"));
    layout->name = VPUnescapeHTML(xml.attrOf(root, "name"));
    layout->type = VPUnescapeHTML(xml.attrOf(root, "type"));
    layout->canonicalurl = VPUnescapeHTML(xml.attrOf(root, "canonicalurl"));
    layout->title = VPUnescapeHTML(VPChildText(xml, root, "title"));

    // Metadata gets its own record only when a metadata element exists. Description and keywords
    // come from attributes, while the page title and the og texts come from child elements.
    if (VPXMLNode metadata = xml.childOf(root, "metadata")) {
        auto meta = ns::make<VPLayoutMetadata>();
        meta->metaDescription = VPUnescapeHTML(xml.attrOf(metadata, "description"));
        meta->metaKeywords = VPUnescapeHTML(xml.attrOf(metadata, "keywords"));
        meta->pageTitle = VPUnescapeHTML(VPChildText(xml, metadata, "pagetitle"));
        meta->ogTitle = VPUnescapeHTML(VPChildText(xml, metadata, "ogtitle"));
        meta->ogDescription = VPUnescapeHTML(VPChildText(xml, metadata, "ogdescription"));
        meta->ogUrl = VPUnescapeHTML(VPChildText(xml, metadata, "ogurl"));
        layout->metadata = meta;
    }

    // Font and accent values are stored as read, without VPUnescapeHTML, unlike the root
    // attributes above.
    if (VPXMLNode style = xml.childOf(root, "style")) {
        if (VPXMLNode font = xml.childOf(style, "font")) {
            layout->fontStyle = VPChildText(xml, font, "style");
            layout->fontFace = VPChildText(xml, font, "face");
        }
        if (VPXMLNode background = xml.childOf(style, "background")) {
            if (VPXMLNode color = xml.childOf(background, "color")) layout->backgroundColor = xml.textOf(color);
            // Background images are the image children of background/images, each read with type,
            // size, quality and orientation.
            for (VPXMLNode image : VPChildrenNamed(xml, xml.childOf(background, "images"), "image"))
                layout->backgroundImages.push_back(
                    VPImageFromNode(xml, image, VPImageAttributes::TypeSizeQualityOrientation));
        }
        if (VPXMLNode accent = xml.childOf(style, "accent")) layout->accent = xml.textOf(accent);
    }

    // Track codes sit two levels down, at the path trackcode/generic below the root.
    if (VPXMLNode generic = xml.nodeFromPath("trackcode/generic", root)) {
        layout->genericCShow = VPChildText(xml, generic, "cshow");
        layout->genericCGenre = VPChildText(xml, generic, "cgenre");
        layout->genericCType = VPChildText(xml, generic, "ctype");
    }

    if (VPXMLNode modules = xml.childOf(root, "modules")) {
        // moduleCount is the count attribute as sent, not the number of module elements read
        // below, so the two can differ. A missing attribute reaches intValue as an empty string.
        layout->moduleCount = ns::intValue(xml.attrOf(modules, "count").value_or(""));
        // Each module here carries only its id, type, name, title, page size and images. The menu,
        // tile or slideshow contents that VPModuleService reads are not parsed from a layout.
        for (VPXMLNode node : VPChildrenNamed(xml, modules, "module")) {
            auto module = ns::make<VPModule>();
            module->moduleId = xml.attrOf(node, "id");
            module->moduleType = xml.attrOf(node, "type");
            module->moduleName = xml.attrOf(node, "name");
            module->moduleTitle = VPChildText(xml, node, "title");
            module->modulePageSize = ns::intValue(VPChildText(xml, node, "pagesize").value_or(""));
            VPAppendImages(xml, xml.childOf(node, "images"), module->images);
            layout->modules.push_back(module);
        }
    }

    // Show fields read with an if-initializer are set only when present and keep the VPShow
    // defaults otherwise. The two about texts and the language are always assigned, through
    // VPUnescapeHTML.
    if (VPXMLNode node = xml.childOf(root, "show")) {
        auto show = ns::make<VPShow>();
        if (auto v = xml.attrOf(node, "id")) show->showID = v;
        if (auto v = xml.attrOf(node, "theme")) show->theme = v;
        if (auto v = xml.attrOf(node, "accent")) show->accent = v;
        if (auto v = xml.attrOf(node, "type")) show->showType = v;
        if (auto v = xml.attrOf(node, "brand")) show->brand = v;
        if (auto v = VPChildText(xml, node, "title")) show->title = v;
        if (auto v = VPChildText(xml, node, "tracktitle")) show->trackTitle = v;
        if (auto v = VPChildText(xml, node, "tunein")) show->tuneIn = v;
        if (auto v = VPChildText(xml, node, "category")) show->category = v;
        if (auto v = VPChildText(xml, node, "description")) show->desc = v;
        show->aboutTheShow = VPUnescapeHTML(VPChildText(xml, node, "abouttheshow"));
        show->aboutTheShowSummary = VPUnescapeHTML(VPChildText(xml, node, "abouttheshowsummary"));
        if (auto v = VPChildText(xml, node, "dailyshow")) show->dailyShow = v;
        show->lang = VPUnescapeHTML(VPChildText(xml, node, "language"));
        VPAppendImages(xml, xml.childOf(node, "images"), show->showImages);
        if (VPXMLNode seasons = xml.childOf(node, "seasons")) {
            show->seasons = ns::make<VPSeasons>();
            // Every element child of seasons becomes a season, whatever its tag, and is numbered
            // from its number attribute.
            for (VPXMLNode child : VPElementChildren(xml, seasons)) {
                auto season = ns::make<VPSeason>();
                season->number = xml.attrOf(child, "number");
                show->seasons->seasons.push_back(season);
            }
        }
        // The social record is created for every show, so it exists with no accounts when
        // social/accounts is missing.
        show->social = ns::make<VPSocial>();
        // Each element child of social/accounts is one account, made from its type attribute and
        // its text.
        for (VPXMLNode child : VPElementChildren(xml, xml.nodeFromPath("social/accounts", node))) {
            auto account = ns::make<VPAccount>();
            account->type = xml.attrOf(child, "type");
            account->value = xml.textOf(child);
            show->social->accounts.push_back(account);
        }
        layout->show = show;
    }

    // Deeplinks are direct children of the root and are kept in document order. Their child tags
    // are camel case (linkUrl, storeUrl), unlike most tags in this reply.
    for (VPXMLNode node : VPChildrenNamed(xml, root, "deeplink")) {
        auto link = ns::make<VPDeeplink>();
        link->linkUrl = VPChildText(xml, node, "linkUrl");
        link->platform = VPChildText(xml, node, "platform");
        link->storeUrl = VPChildText(xml, node, "storeUrl");
        layout->deeplinks.push_back(link);
    }

    // The video element becomes the layout's episode. Here the episode number, season number and
    // show id are attributes of video, while VPModuleService::xmlNodeToEpisode reads them as child
    // elements.
    if (VPXMLNode node = xml.childOf(root, "video")) {
        auto episode = ns::make<VPEpisode>();
        // Only accesslevel is converted to a number; the other attributes stay text.
        if (auto v = xml.attrOf(node, "accesslevel")) episode->accessLevel = ns::intValue(*v);
        if (auto v = xml.attrOf(node, "id")) episode->episodeID = v;
        if (auto v = xml.attrOf(node, "episodenumber")) episode->episodenumber = v;
        if (auto v = xml.attrOf(node, "seasonnumber")) episode->seasonnumber = v;
        if (auto v = xml.attrOf(node, "showid")) episode->showID = v;
        if (auto v = xml.attrOf(node, "type")) episode->type = v;
        // dateFormatter_ is dereferenced for each date, so it must be set before a reply with an
        // airtime or expiredate is parsed.
        if (auto v = VPChildText(xml, node, "airtime")) episode->airDate = VPServiceDate(*dateFormatter_, *v);
        if (auto v = VPChildText(xml, node, "expiredate")) episode->expireDate = VPServiceDate(*dateFormatter_, *v);
        if (auto v = VPChildText(xml, node, "description")) episode->desc = v;
        if (auto v = VPChildText(xml, node, "duration")) episode->duration = ns::floatValue(*v);
        if (auto v = VPChildText(xml, node, "showtitle")) episode->showTitle = v;
        if (auto v = VPChildText(xml, node, "showurl")) episode->showUrl = v;
        if (auto v = VPChildText(xml, node, "urltitle")) episode->urlTitle = v;
        if (auto v = VPChildText(xml, node, "url")) episode->url = v;
        if (auto v = VPChildText(xml, node, "showurltitle")) episode->showUrlTitle = v;
        if (auto v = VPChildText(xml, node, "title")) episode->title = v;
        if (auto v = VPChildText(xml, node, "keywords")) episode->keywords = v;
        if (auto v = VPChildText(xml, node, "tvrating")) episode->tvRating = v;
        VPAppendImages(xml, xml.childOf(node, "images"), episode->episodeImages);
        layout->episode = episode;
    }

    if (VPXMLNode event = xml.childOf(root, "event")) layout->event = xmlNodeToEvent(xml, event);
    return layout;
}

// Each button label is the text of its named child. A link record is made only when a link child
// exists, with its text as value and its url attribute as url.
ns::Ref<VPButtons> VPLayoutService::getButtons(VPXMLNode node, const VPSimpleXML& xml) {
    auto buttons = ns::make<VPButtons>();
    if (!node) return buttons;
    buttons->enterEvent = VPChildText(xml, node, "enter_event");
    buttons->watchLive = VPChildText(xml, node, "watch_live");
    buttons->enterBackstage = VPChildText(xml, node, "enter_backstage");
    buttons->ok = VPChildText(xml, node, "ok");
    buttons->eventWebsite = VPChildText(xml, node, "event_website");
    buttons->exitEvent = VPChildText(xml, node, "exit_event");
    buttons->signIn = VPChildText(xml, node, "sign_in");
    buttons->watchBackstage = VPChildText(xml, node, "watch_backstage");
    if (VPXMLNode link = xml.childOf(node, "link")) {
        buttons->link = ns::make<VPLink>();
        buttons->link->value = xml.textOf(link);
        buttons->link->url = xml.attrOf(link, "url");
    }
    return buttons;
}

namespace {

// Builds a section record when its element exists: `fill` sets its texts, and its buttons come
// from the section's first "buttons" child.
template <class Section, class Fill>
ns::Ref<Section> readSection(const VPSimpleXML& xml, VPXMLNode sections, std::string_view name, Fill fill) {
    VPXMLNode node = xml.childOf(sections, name);
    // A missing section yields nullptr, so each VPSections member is null for every section the
    // reply leaves out.
    if (!node) return nullptr;
    auto section = ns::make<Section>();
    fill(*section, node);
    // The requires-expression is checked at compile time, so a section type with no buttons member
    // skips the lookup entirely. Here getButtons is only reached with an existing node, never the
    // empty-record path.
    if constexpr (requires { section->buttons; }) {
        if (VPXMLNode buttons = xml.childOf(node, "buttons"))
            section->buttons = VPLayoutService::getButtons(buttons, xml);
    }
    return section;
}

}  // namespace

// Builds a VPEvent from an event element. Start and end go through VPServiceDate with
// dateFormatter_, so that formatter must be set. The texts are stored as read, without
// VPUnescapeHTML.
ns::Ref<VPEvent> VPLayoutService::xmlNodeToEvent(const VPSimpleXML& xml, VPXMLNode node) const {
    auto event = ns::make<VPEvent>();
    event->eventId = xml.attrOf(node, "id");
    if (auto v = VPChildText(xml, node, "start")) event->eventStart = VPServiceDate(*dateFormatter_, *v);
    if (auto v = VPChildText(xml, node, "end")) event->eventEnd = VPServiceDate(*dateFormatter_, *v);
    event->title = VPChildText(xml, node, "title");
    event->thankyou = VPChildText(xml, node, "thankyou");
    event->welcome = VPChildText(xml, node, "welcome");
    event->accent = VPChildText(xml, node, "accent");

    // The images record exists only when an images element is present; each image is the plain
    // text of its named child.
    if (VPXMLNode images = xml.childOf(node, "images")) {
        auto record = ns::make<VPEventImages>();
        record->background = VPChildText(xml, images, "background");
        record->logo = VPChildText(xml, images, "logo");
        record->headerBackground = VPChildText(xml, images, "header_background");
        record->backstagelogo = VPChildText(xml, images, "backstagelogo");
        record->unsupported = VPChildText(xml, images, "unsupported");
        record->down = VPChildText(xml, images, "down");
        record->comingsoon = VPChildText(xml, images, "comingsoon");
        record->end = VPChildText(xml, images, "end");
        event->images = record;
    }

    VPXMLNode sectionsNode = xml.childOf(node, "sections");
    // With no sections element, the event is returned with its sections member left at its
    // default.
    if (!sectionsNode) return event;
    auto s = ns::make<VPSections>();
    // These lambdas take the record by auto&, so one lambda serves every section type that has the
    // same text members. none leaves a section with only its buttons.
    auto text = [&xml](VPXMLNode section, std::string_view name) { return VPChildText(xml, section, name); };
    auto none = [](auto&, VPXMLNode) {};
    auto text1 = [&](auto& r, VPXMLNode n) { r.text1 = text(n, "text1"); };
    auto text12 = [&](auto& r, VPXMLNode n) {
        r.text1 = text(n, "text1");
        r.text2 = text(n, "text2");
    };
    const VPSimpleXML& x = xml;
    VPXMLNode sn = sectionsNode;
    // Tags must match the reply exactly, and their styles are mixed: "preshow_device" fills
    // preShow, "startedLiveAuth" is camel case and "started_no_backstage" is snake case. For
    // example, a sections element with only a landing child sets landing and leaves every other
    // member null.
    s->landing = readSection<VPLanding>(x, sn, "landing", none);
    s->pre = readSection<VPPre>(x, sn, "pre", [&](VPPre& r, VPXMLNode n) { r.supported = text(n, "supported"); });
    s->preShow = readSection<VPPreShow>(x, sn, "preshow_device", text12);
    s->startedLiveAuth = readSection<VPStartedLiveAuth>(x, sn, "startedLiveAuth", text12);
    s->startedLiveUnauth = readSection<VPStartedLiveUnauth>(x, sn, "startedLiveUnauth", text12);
    s->startedLiveUnsupported = readSection<VPStartedLiveUnsupported>(x, sn, "startedLiveUnsupported", text1);
    s->startedBackstageUnsupported =
        readSection<VPStartedBackstageUnsupported>(x, sn, "startedBackstageUnsupported", none);
    s->startedBackstageAuth = readSection<VPStartedBackstageAuth>(x, sn, "startedBackstageAuth", text1);
    s->startedBackstageUnauth = readSection<VPStartedBackstageUnauth>(x, sn, "startedBackstageUnauth", text1);
    s->startedNoBackstage =
        readSection<VPStartedNoBackstage>(x, sn, "started_no_backstage", [&](VPStartedNoBackstage& r, VPXMLNode n) {
            r.supported = text(n, "supported");
            r.nonSupported = text(n, "non_supported");
        });
    s->introOverlay = readSection<VPIntroOverlay>(x, sn, "intro_overlay", text12);
    s->continueLiveEndBackstage = readSection<VPContinueLiveEndBackstage>(
        x, sn, "continue_live_end_backstage", [&](VPContinueLiveEndBackstage& r, VPXMLNode n) {
            r.visitSiteSignIn = text(n, "visit_site_sign_in");
            r.visitSiteContinueLive = text(n, "visit_site_continue_live");
            // The tag is "visit_site_continue_unsupport" even though the member is
            // visitSiteContinueUnsupported; the two sections below read the same tag.
            r.visitSiteContinueUnsupported = text(n, "visit_site_continue_unsupport");
        });
    s->endLiveContinueBackstage = readSection<VPEndLiveContinueBackstage>(
        x, sn, "end_live_continue_backstage", [&](VPEndLiveContinueBackstage& r, VPXMLNode n) {
            r.visitSiteContinueUnsupported = text(n, "visit_site_continue_unsupport");
            r.visitSiteSignInContinueBackstage = text(n, "visit_site_sign_in_continue_backstage");
            r.visitSiteSignIn = text(n, "visit_site_sign_in");
            r.visitSiteContinueBackstageExitEvent = text(n, "visit_site_continue_backstage_exit_event");
            r.visitSiteContinueLive = text(n, "visit_site_continue_live");
        });
    s->endLiveEndBackstage =
        readSection<VPEndLiveEndBackstage>(x, sn, "end_live_end_backstage", [&](VPEndLiveEndBackstage& r, VPXMLNode n) {
            r.visitSiteContinueUnsupported = text(n, "visit_site_continue_unsupport");
            r.visitSiteSignIn = text(n, "visit_site_sign_in");
            r.visitSiteContinueLive = text(n, "visit_site_continue_live");
        });
    s->endAuth = readSection<VPEndAuth>(x, sn, "endAuth", text1);
    s->endBackstageAuth = readSection<VPEndBackstageAuth>(x, sn, "endBackstageAuth", text1);
    s->endBackstageUnauth = readSection<VPEndBackstageUnauth>(x, sn, "endBackstageUnauth", none);
    s->endBackstageUnsupported = readSection<VPEndBackstageUnsupported>(x, sn, "endBackstageUnsupported", none);
    s->endLiveAuth = readSection<VPEndLiveAuth>(x, sn, "endLiveAuth", text1);
    s->endUnauth = readSection<VPEndUnauth>(x, sn, "endUnauth", none);
    s->endUnsupported = readSection<VPEndUnsupported>(x, sn, "endUnsupported", none);
    event->sections = s;
    return event;
}
