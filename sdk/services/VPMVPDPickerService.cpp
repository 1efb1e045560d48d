/*
 * Requests the provider picker's presentation over HTTP and reads the XML reply into a
 * VPMVPDPicker. mvpdpickerWithBrand stores the callbacks, appends brand, device, authlevel, id and
 * type to the request URL and sends a GET. parseMVPDPickerResponse then fills the picker from the
 * root's attributes and images.
 */
#include "sdk/services/VPMVPDPickerService.h"

#include "sdk/VPHelpers.h"
#include "sdk/VPOrvelVexloError.h"
#include "sdk/services/VPContentServiceHelpers.h"

ns::Error VPMVPDPickerService::serviceError(std::string_view reason) const {
    return VPOrvelVexloError::mvpdpickerServiceFailed(reason);
}

void VPMVPDPickerService::mvpdpickerWithBrand(const Text& brand, const Text& device, const Text& authLevel,
                                              const Text& pickerID, const Text& type, PickerSuccess success,
                                              Failure failure) {
    storeCallbacks(VPObjectSuccess<VPMVPDPicker>(std::move(success)), std::move(failure));
    if (!request_) request_ = VPHttpRequest::init();
    request_->url = VPAppendQuery(
        request_->url,
        VPQueryString(
            {{"brand", brand}, {"device", device}, {"authlevel", authLevel}, {"id", pickerID}, {"type", type}}));
    request_->responseFormat = "xml";
    sendGET();
}

namespace {

// Picker image paths are run through VPUnescapeHTML; the plain VPImageFromNode result is not.
ns::Ref<VPImage> pickerImage(const VPSimpleXML& xml, VPXMLNode node) {
    auto image = VPImageFromNode(xml, node);
    image->path = VPUnescapeHTML(image->path);
    return image;
}

}  // namespace

// readerOrFail gets no message here. A missing root still delivers an empty picker to succeed, and
// succeed runs before the return value reports xml->valid().
bool VPMVPDPickerService::parseMVPDPickerResponse(const std::optional<ns::Data>& body) {
    auto xml = readerOrFail(body, std::nullopt);
    if (!xml) return false;
    auto picker = ns::make<VPMVPDPicker>();
    VPXMLNode root = xml->root();
    if (root) {
        picker->context = xml->attrOf(root, "context");
        picker->pickerID = xml->attrOf(root, "id");
        picker->type = xml->attrOf(root, "type");
        picker->videoID = xml->attrOf(root, "video");
        if (VPXMLNode image = xml->childOf(root, "image")) picker->image = pickerImage(*xml, image);
        // Every element child of images counts as an image, whatever its tag.
        for (VPXMLNode child : VPElementChildren(*xml, xml->childOf(root, "images")))
            picker->images.push_back(pickerImage(*xml, child));
    }
    succeed(ns::Value(picker));
    return xml->valid();
}
