#include "sdk/services/VPContentServiceHelpers.h"

#include <libxml/tree.h>

#include "foundation/Text.h"
#include "sdk/VPHelpers.h"
#include "sdk/VPHttpOperation.h"

std::string VPValueOr(const std::optional<std::string>& value, std::string_view fallback) {
    return VPIsEmpty(value) ? std::string(fallback) : *value;
}

std::string VPFillEscaped(std::string_view urlTemplate,
                          const std::vector<std::pair<std::string, std::string>>& values) {
    std::string url(urlTemplate);
    for (const auto& [placeholder, value] : values) {
        ns::Dictionary one;
        one.set(placeholder, VPHttpOperation::encodeString(value));
        url = VPReplacePlaceholders(url, one);
    }
    return url;
}

std::string VPQueryString(const std::vector<std::pair<std::string, std::optional<std::string>>>& pairs) {
    std::string query;
    for (const auto& [key, value] : pairs) {
        if (VPIsEmpty(value)) continue;
        if (!query.empty()) query += '&';
        query += key;
        query += '=';
        query += VPHttpOperation::encodeString(*value);
    }
    return query;
}

std::string VPAppendQuery(std::string url, const std::string& query) {
    if (query.empty()) return url;
    url += '?';
    url += query;
    return url;
}

bool VPIsElement(VPXMLNode node) { return node && node->type == XML_ELEMENT_NODE; }

std::vector<VPXMLNode> VPElementChildren(const VPSimpleXML&, VPXMLNode node) {
    std::vector<VPXMLNode> children;
    if (!node) return children;
    for (xmlNode* child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE) children.push_back(child);
    return children;
}

std::vector<VPXMLNode> VPChildrenNamed(const VPSimpleXML&, VPXMLNode node, std::string_view name) {
    std::vector<VPXMLNode> children;
    if (!node) return children;
    for (xmlNode* child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && VPSimpleXML::nameOf(child) == name) children.push_back(child);
    return children;
}

std::optional<std::string> VPChildText(const VPSimpleXML& xml, VPXMLNode node, std::string_view name) {
    if (!node) return std::nullopt;
    return xml.textOf(xml.childOf(node, name));
}

std::optional<ns::Date> VPDateFromText(const ns::DateFormatter& formatter, const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return formatter.dateFromString(*text);
}

ns::Ref<VPImage> VPImageFromNode(const VPSimpleXML& xml, VPXMLNode node, VPImageAttributes attributes) {
    auto image = ns::make<VPImage>();
    image->type = xml.attrOf(node, "type");
    if (attributes != VPImageAttributes::TypeOnly) {
        image->width = xml.attrOf(node, "width");
        image->height = xml.attrOf(node, "height");
    }
    if (attributes == VPImageAttributes::TypeSizeQuality || attributes == VPImageAttributes::TypeSizeQualityOrientation)
        image->quality = xml.attrOf(node, "quality");
    if (attributes == VPImageAttributes::TypeSizeQualityOrientation)
        image->orientation = xml.attrOf(node, "orientation");
    image->path = xml.textOf(node);
    return image;
}

void VPAppendImages(const VPSimpleXML& xml, VPXMLNode imagesNode, std::vector<ns::Ref<VPImage>>& images,
                    VPImageAttributes attributes) {
    // Element children only: a comment in the list is no image.
    for (VPXMLNode child : VPElementChildren(xml, imagesNode))
        images.push_back(VPImageFromNode(xml, child, attributes));
}

ns::Ref<VPLink> VPLinkFromNode(const VPSimpleXML& xml, VPXMLNode node, bool withID) {
    auto link = ns::make<VPLink>();
    link->type = xml.attrOf(node, "type");
    link->external = VPIsExactly(xml.attrOf(node, "external"), "true");
    link->target = xml.attrOf(node, "target");
    if (withID) link->linkID = xml.attrOf(node, "id");
    link->value = xml.textOf(node);
    return link;
}
