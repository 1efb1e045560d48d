/*
 * Requests the TV providers for a brand, device, tier and station, and turns the XML reply into a
 * VPDistributors. distributorsWithBrand stores the callbacks, fills the request's URL template and
 * sends a GET. The reply body reaches parseDistributorResponse through parseBody, which builds one
 * VPDistributor per "distributor" element under the root.
 */
#include "sdk/services/VPDistributorService.h"

#include "sdk/VPHelpers.h"
#include "sdk/VPOrvelVexloError.h"
#include "sdk/services/VPContentServiceHelpers.h"

ns::Error VPDistributorService::serviceError(std::string_view reason) const {
    return VPOrvelVexloError::distributorServiceFailed(reason);
}

void VPDistributorService::distributorsWithBrand(const Text& brand, const Text& device, const Text& tier,
                                                 const Text& affiliate, DistributorsSuccess success, Failure failure) {
    // The callbacks are stored before sending; VPObjectSuccess casts the delivered value back to
    // VPDistributors.
    storeCallbacks(VPObjectSuccess<VPDistributors>(std::move(success)), std::move(failure));
    if (!request_) request_ = VPHttpRequest::init();
    // Absent or empty values go out as "-1". The device value is computed once because two
    // placeholders take it.
    std::string deviceValue = VPValueOr(device, "-1");
    // The built-in template names the device position "%distributorDEVICE%"; it is the same value.
    request_->url = VPFillEscaped(request_->url, {{"%BRAND%", VPValueOr(brand, "-1")},
                                                  {"%DEVICE%", deviceValue},
                                                  {"%distributorDEVICE%", deviceValue},
                                                  {"%TIER%", VPValueOr(tier, "-1")},
                                                  {"%AFFILIATE%", VPValueOr(affiliate, "-1")}});
    request_->responseFormat = "xml";
    sendGET();
}

bool VPDistributorService::parseDistributorResponse(const std::optional<ns::Data>& body) {
    auto xml = readerOrFail(body, std::nullopt);
    if (!xml) return false;
    auto list = ns::make<VPDistributors>();
    for (VPXMLNode node : VPChildrenNamed(*xml, xml->root(), "distributor"))
        list->distributors.push_back(xmlNodeToDistributor(*xml, node));
    succeed(ns::Value(list));
    // The list has already been passed to succeed, so the return value only reports whether the
    // reader stayed valid.
    return xml->valid();
}

ns::Ref<VPDistributor> VPDistributorService::xmlNodeToDistributor(const VPSimpleXML& xml, VPXMLNode node) {
    auto distributor = ns::make<VPDistributor>();
    distributor->distributorID = xml.attrOf(node, "id");
    distributor->distributorMPVDID = xml.attrOf(node, "mvpdid");
    distributor->distributorTier = xml.attrOf(node, "tier");
    distributor->distributorFWID = xml.attrOf(node, "fwid");
    distributor->name = VPUnescapeHTML(VPChildText(xml, node, "name"));
    VPAppendImages(xml, xml.childOf(node, "thumbnails"), distributor->thumbnails, VPImageAttributes::TypeOnly);
    // A link object is always created, even without a "link" element, so a returned distributor
    // never has a null link.
    distributor->link = ns::make<VPLink>();
    VPXMLNode link = xml.childOf(node, "link");
    distributor->link->type = xml.attrOf(link, "type");
    distributor->link->target = xml.attrOf(link, "target");
    distributor->link->value = VPUnescapeHTML(xml.textOf(link));
    return distributor;
}
