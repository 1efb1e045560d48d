#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/Date.h"
#include "foundation/DateFormatter.h"
#include "foundation/Object.h"
#include "foundation/Value.h"
#include "sdk/VPSimpleXML.h"
#include "sdk/model/VPImage.h"
#include "sdk/services/VPOrvelVexloService.h"

// What the content services share: filling URLs with escaped values, and the element shapes that
// recur across the replies.

// --- Filling URLs ---

// The value, or `fallback` when it is absent or empty.
std::string VPValueOr(const std::optional<std::string>& value, std::string_view fallback);
// Replaces each placeholder by its value escaped as one URL component, so that a value holding
// "&", "=", "/" or a blank stays one value; placeholders in the given order, one pass each.
std::string VPFillEscaped(std::string_view urlTemplate, const std::vector<std::pair<std::string, std::string>>& values);
// "key=value" pairs of the values present and not empty, escaped, joined by "&"; "" when none.
std::string VPQueryString(const std::vector<std::pair<std::string, std::optional<std::string>>>& pairs);
// "url?query" when the query is not empty, else the URL.
std::string VPAppendQuery(std::string url, const std::string& query);

// --- Reading replies ---

// Whether the node is an element (not a comment, processing instruction or text).
bool VPIsElement(VPXMLNode node);
// Element children only, in document order.
std::vector<VPXMLNode> VPElementChildren(const VPSimpleXML& xml, VPXMLNode node);
// Element children named `name`, in document order.
std::vector<VPXMLNode> VPChildrenNamed(const VPSimpleXML& xml, VPXMLNode node, std::string_view name);
// The text of the first child named `name`; none when there is no such child or it has no text.
std::optional<std::string> VPChildText(const VPSimpleXML& xml, VPXMLNode node, std::string_view name);
// True only when the text is exactly `word`.
inline bool VPIsExactly(const std::optional<std::string>& text, std::string_view word) { return text && *text == word; }
// A date as the services' formatter ("EEE, dd MMM yyyy HH:mm:ss z", "en_US_POSIX") reads it; none
// when it does not parse. The common form with a US zone abbreviation or GMT is read directly (the
// tile groups carry thousands of dates); anything else goes to the formatter.
std::optional<ns::Date> VPServiceDate(const ns::DateFormatter& formatter, std::string_view text);
std::optional<ns::Date> VPDateFromText(const ns::DateFormatter& formatter, const std::optional<std::string>& text);

enum class VPImageAttributes { TypeSizeQuality, TypeSize, TypeSizeQualityOrientation, TypeOnly };
// One image from an element: attributes as asked, `path` the element's text.
ns::Ref<VPImage> VPImageFromNode(const VPSimpleXML& xml, VPXMLNode node,
                                 VPImageAttributes attributes = VPImageAttributes::TypeSizeQuality);
// Every element child of an "images" element (whatever its name) as an image, appended.
void VPAppendImages(const VPSimpleXML& xml, VPXMLNode imagesNode, std::vector<ns::Ref<VPImage>>& images,
                    VPImageAttributes attributes = VPImageAttributes::TypeSizeQuality);
// A "link" element: type, external (exactly "true"), target, id (when asked) and its text.
ns::Ref<VPLink> VPLinkFromNode(const VPSimpleXML& xml, VPXMLNode node, bool withID = true);

// --- Results ---

// A list result as the base's callbacks carry it.
template <class T>
struct VPRecordList : ns::Object {
    std::vector<ns::Ref<T>> items;
};

template <class T>
VPOrvelVexloService::Success VPObjectSuccess(std::function<void(const ns::Ref<T>&)> success) {
    return [success = std::move(success)](const ns::Value& value) {
        if (success) success(value.objectAs<T>());
    };
}

template <class T>
VPOrvelVexloService::Success VPListSuccess(std::function<void(const std::vector<ns::Ref<T>>&)> success) {
    return [success = std::move(success)](const ns::Value& value) {
        if (!success) return;
        auto list = value.objectAs<VPRecordList<T>>();
        success(list ? list->items : std::vector<ns::Ref<T>>());
    };
}

template <class T>
ns::Value VPListValue(std::vector<ns::Ref<T>> items) {
    auto list = ns::make<VPRecordList<T>>();
    list->items = std::move(items);
    return ns::Value(list);
}
