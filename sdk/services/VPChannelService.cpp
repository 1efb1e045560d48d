/*
 * Requests a station's live channel list and turns the XML reply into VPLiveChannel records.
 * channelsWithBrand stores the callbacks and the affiliate, fills the request URL's placeholders
 * and sends a GET. The reply body reaches parseChannelResponse through parseBody, which builds one
 * record per channel element with xmlNodeToVideo and reports the list through succeed. Request
 * errors end in fail with a fixed text.
 */
#include "sdk/services/VPChannelService.h"

#include "foundation/TextNumbers.h"
#include "sdk/VPHelpers.h"
#include "sdk/VPOrvelVexloError.h"
#include "sdk/services/VPContentServiceHelpers.h"
#include "sdk/services/VPVideoService.h"

// Base-class hook that wraps a failure reason as a channel-service error.
ns::Error VPChannelService::serviceError(std::string_view reason) const {
    return VPOrvelVexloError::channelServiceFailed(reason);
}

void VPChannelService::channelsWithBrand(const std::optional<std::string>& brand,
                                         const std::optional<std::string>& device,
                                         const std::optional<std::string>& affiliate, ChannelsSuccess success,
                                         Failure failure) {
    // Stored before the request goes out, so the reply or any failure reaches this call's
    // handlers.
    storeCallbacks(VPListSuccess<VPLiveChannel>(std::move(success)), std::move(failure));
    // Kept for parseBody, which hands it to parseChannelResponse when the reply arrives.
    affiliate_ = affiliate;
    // The request is created once and reused on later calls.
    if (!request_) request_ = VPHttpRequest::init();
    // Each placeholder becomes its escaped value, or "-1" when the value is absent; with no
    // device, for example, %DEVICE% is replaced by -1.
    request_->url = VPFillEscaped(request_->url, {{"%BRAND%", VPValueOr(brand, "-1")},
                                                  {"%DEVICE%", VPValueOr(device, "-1")},
                                                  {"%AFFILIATE%", VPValueOr(affiliate, "-1")}});
    request_->responseFormat.reset();
    sendGET();
}

void VPChannelService::requestResponseError(const ns::Ref<VPHttpResponse>&) {
    fail("channel service request failed", "channel service request failed");
}

bool VPChannelService::parseChannelResponse(const std::optional<ns::Data>& body,
                                            const std::optional<std::string>& affiliate) {
    // With no body or an unreadable one, readerOrFail gives nothing and the method returns false.
    auto xml = readerOrFail(body, std::nullopt);
    if (!xml) return false;
    std::vector<ns::Ref<VPLiveChannel>> channels;
    // Only direct children of the root named channel are read, in document order.
    for (VPXMLNode node : VPChildrenNamed(*xml, xml->root(), "channel"))
        channels.push_back(xmlNodeToVideo(*xml, node, affiliate));
    // Success is reported with the channels read, possibly none; the return value is the
    // document's validity.
    succeed(VPListValue(std::move(channels)));
    return xml->valid();
}

ns::Ref<VPLiveChannel> VPChannelService::xmlNodeToVideo(const VPSimpleXML& xml, VPXMLNode node,
                                                        const std::optional<std::string>&) const {
    auto channel = ns::make<VPLiveChannel>();
    channel->channelID = xml.attrOf(node, "id");
    channel->title = VPChildText(xml, node, "title");
    channel->desc = VPChildText(xml, node, "description");
    channel->rating = VPChildText(xml, xml.childOf(node, "tvrating"), "rating");
    channel->workflowID = xml.attrOf(node, "workflowid");
    channel->affiliate = xml.attrOf(node, "aff");
    auto accessLevel = xml.attrOf(node, "accesslevel");
    // premium holds only for the exact text "1", while accessLevel keeps the number: "2" gives
    // premium false and accessLevel 2, and a missing attribute gives false and 0.
    channel->premium = VPIsExactly(accessLevel, "1");
    channel->accessLevel = accessLevel ? ns::intValue(*accessLevel) : 0;
    // The first asset whose format matches sets playURL and the loop stops; with no match playURL
    // stays unset.
    for (VPXMLNode asset : VPChildrenNamed(xml, xml.childOf(node, "assets"), "asset")) {
        // Exactly the capitals: the live stream's format name is not folded here.
        if (!VPIsExactly(xml.attrOf(asset, "format"), "PXSG")) continue;
        channel->playURL = xml.textOf(asset);
        break;
    }
    // Dates are parsed with the service's date formatter, and only when the element is present.
    if (auto expire = VPChildText(xml, node, "expiredate"))
        channel->expireDate = VPServiceDate(*dateFormatter_, *expire);
    if (auto avail = VPChildText(xml, node, "availdate")) channel->availDate = VPServiceDate(*dateFormatter_, *avail);
    // These fields are assigned only when their element has text, so absent ones keep the record's
    // defaults.
    if (auto keywords = VPChildText(xml, node, "keywords")) channel->keywords = keywords;
    if (auto longDescription = VPChildText(xml, node, "longdescription")) channel->longDescription = longDescription;
    if (auto url = VPChildText(xml, node, "url")) channel->url = url;
    if (auto cvideo = xml.textOf(xml.nodeFromPath("trackcode/generic/cvideo", node))) channel->genericCVideo = cvideo;
    // Each element child of thumbnails becomes an image with only its type attribute read.
    for (VPXMLNode thumb : VPElementChildren(xml, xml.childOf(node, "thumbnails")))
        channel->thumbnails.push_back(VPImageFromNode(xml, thumb, VPImageAttributes::TypeOnly));
    channel->social = VPVideoService::xmlNodeToSocial(xml, xml.childOf(node, "social"));
    // A previews object is always attached; without a previews element it keeps its default
    // enabled value and no entries.
    channel->previews = ns::make<VPPreviews>();
    if (VPXMLNode previews = xml.childOf(node, "previews")) {
        // Only the exact text "true" enables previews; "TRUE" or "1" do not.
        channel->previews->enabled = VPIsExactly(xml.attrOf(previews, "enabled"), "true");
        for (VPXMLNode child : VPElementChildren(xml, previews)) {
            auto preview = ns::make<VPPreview>();
            preview->type = xml.attrOf(child, "type");
            preview->refresh = xml.attrOf(child, "refresh");
            preview->url = xml.textOf(child);
            channel->previews->previews.push_back(preview);
        }
    }
    return channel;
}
