/*
 * Fetches the show list and turns each "show" child of the XML root into a VPShow. showsWithBrand
 * fills brand and device, each defaulting to "-1", and the show id into request_'s URL, then sends
 * a GET for XML. The reply reaches parseShowListResponse through parseBody. That method wraps the
 * shows from xmlNodeToShows in a VPShows and delivers it before returning the reader's validity.
 */
#include "sdk/services/VPShowlistService.h"

#include "sdk/VPHelpers.h"
#include "sdk/VPOrvelVexloError.h"
#include "sdk/services/VPContentServiceHelpers.h"

ns::Error VPShowlistService::serviceError(std::string_view reason) const {
    return VPOrvelVexloError::showServiceFailed(reason);
}

void VPShowlistService::showsWithBrand(const std::optional<std::string>& brand,
                                       const std::optional<std::string>& device,
                                       const std::optional<std::string>& showID, ShowsSuccess success,
                                       Failure failure) {
    storeCallbacks(VPObjectSuccess<VPShows>(std::move(success)), std::move(failure));
    if (!request_) request_ = VPHttpRequest::init();
    // Without a show id the segment stays empty: the list of all shows.
    request_->url = VPFillEscaped(request_->url, {{"%BRAND%", VPValueOr(brand, "-1")},
                                                  {"%DEVICE%", VPValueOr(device, "-1")},
                                                  {"%SHOW%", VPValueOr(showID, "")}});
    request_->responseFormat = "xml";
    sendGET();
}

bool VPShowlistService::parseShowListResponse(const std::optional<ns::Data>& body) {
    auto xml = readerOrFail(body, std::nullopt);
    if (!xml) return false;
    auto shows = ns::make<VPShows>();
    shows->shows = xmlNodeToShows(*xml, xml->root());
    succeed(ns::Value(shows));
    // The shows are delivered even when the reader reports the XML invalid; the return value is
    // then false.
    return xml->valid();
}

std::vector<ns::Ref<VPShow>> VPShowlistService::xmlNodeToShows(const VPSimpleXML& xml, VPXMLNode node) {
    std::vector<ns::Ref<VPShow>> shows;
    for (VPXMLNode showNode : VPChildrenNamed(xml, node, "show")) {
        auto show = ns::make<VPShow>();
        show->showID = xml.attrOf(showNode, "id");
        show->showType = xml.attrOf(showNode, "type");
        show->theme = xml.attrOf(showNode, "theme");
        show->showURL = VPChildText(xml, showNode, "url");
        // Free-text fields are HTML-unescaped; id, type, theme, URL and brand are kept as read.
        show->category = VPUnescapeHTML(VPChildText(xml, showNode, "category"));
        show->title = VPUnescapeHTML(VPChildText(xml, showNode, "title"));
        show->trackTitle = VPUnescapeHTML(VPChildText(xml, showNode, "tracktitle"));
        show->desc = VPUnescapeHTML(VPChildText(xml, showNode, "description"));
        show->brand = xml.attrOf(showNode, "brand");
        show->aboutTheShow = VPUnescapeHTML(VPChildText(xml, showNode, "abouttheshow"));
        show->aboutTheShowSummary = VPUnescapeHTML(VPChildText(xml, showNode, "abouttheshowsummary"));
        show->dailyShow = VPUnescapeHTML(VPChildText(xml, showNode, "dailyshow"));
        // Images are read only when an "images" element exists. Then every element child of it is
        // taken, whatever its name, with its path unescaped.
        if (VPXMLNode images = xml.childOf(showNode, "images")) {
            show->showImages.clear();
            for (VPXMLNode child : VPElementChildren(xml, images)) {
                auto image = VPImageFromNode(xml, child);
                image->path = VPUnescapeHTML(image->path);
                show->showImages.push_back(image);
            }
        }
        // Only the first thumbnail whose type is exactly "main" sets thumbURL; without one,
        // thumbURL keeps its default.
        for (VPXMLNode thumb : VPElementChildren(xml, xml.childOf(showNode, "thumbnails"))) {
            if (!VPIsExactly(xml.attrOf(thumb, "type"), "main")) continue;
            show->thumbURL = xml.textOf(thumb);
            break;
        }
        show->tuneIn = VPUnescapeHTML(VPChildText(xml, showNode, "tunein"));
        shows.push_back(show);
    }
    return shows;
}
