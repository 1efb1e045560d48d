/*
 * Helpers shared by the content services, in two groups: building request URLs from templates and
 * optional values, and reading element shapes that recur in the XML replies. Every value is
 * escaped through VPHttpOperation before it goes into a template or a query. The readers walk the
 * raw libxml child lists, keep only element nodes, and take attributes and text through
 * VPSimpleXML. Dates go first to a hand-written reader for the fixed 29-character form, and to the
 * formatter only when that reader returns none.
 */
#include "sdk/services/VPContentServiceHelpers.h"

#include <libxml/tree.h>

#include "foundation/Text.h"
#include "sdk/VPHelpers.h"
#include "sdk/VPHttpOperation.h"

std::string VPValueOr(const std::optional<std::string>& value, std::string_view fallback) {
    // Absent and empty values both take the fallback, so callers can pass an optional straight
    // through.
    return VPIsEmpty(value) ? std::string(fallback) : *value;
}

std::string VPFillEscaped(std::string_view urlTemplate,
                          const std::vector<std::pair<std::string, std::string>>& values) {
    std::string url(urlTemplate);
    for (const auto& [placeholder, value] : values) {
        // A fresh single-entry dictionary per pair makes the replacements run in the listed order,
        // each pass working on the previous pass's result.
        ns::Dictionary one;
        one.set(placeholder, VPHttpOperation::encodeString(value));
        url = VPReplacePlaceholders(url, one);
    }
    return url;
}

std::string VPQueryString(const std::vector<std::pair<std::string, std::optional<std::string>>>& pairs) {
    std::string query;
    for (const auto& [key, value] : pairs) {
        // An absent or empty value drops its key too: ("a","1"), ("b",none), ("c","3") gives
        // "a=1&c=3". Keys are appended unescaped.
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
    // A null node yields an empty list, so a childOf lookup that found nothing can be passed
    // straight in.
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
    // A missing parent gives none here; a missing child is left to childOf and textOf.
    if (!node) return std::nullopt;
    return xml.textOf(xml.childOf(node, name));
}

namespace {

// The bounds test runs before any indexing, so a short string is never read past its end; on
// false, `value` is untouched.
bool twoDigits(std::string_view text, std::size_t at, int& value) {
    if (at + 2 > text.size() || text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9')
        return false;
    value = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
}

// Days since 1970-01-01, negative before it. The year is shifted to start in March so the leap day
// comes last, days are counted within a 400-year era of 146097 days, and 719468 rebases the count
// to 1970. Trace for 1970-01-01: y=1969, era=4, yoe=369, doy=306, doe=135080, and
// 4*146097+135080-719468 = 0.
long daysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// "Tue, 10 Mar 2015 21:00:00 EDT": exactly the pattern's form, a real calendar date whose weekday
// matches, and a zone whose offset is fixed by its abbreviation. Anything else: none.
std::optional<ns::Date> readCommonForm(std::string_view t) {
    // Index 0 is Thursday because day 0, 1970-01-01, was a Thursday.
    static constexpr std::string_view kDays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
    static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Only these abbreviations are accepted, each with one fixed offset in seconds east of UTC.
    static constexpr std::pair<std::string_view, int> kZones[] = {
        {"GMT", 0},         {"UTC", 0},         {"EST", -5 * 3600}, {"EDT", -4 * 3600}, {"CST", -6 * 3600},
        {"CDT", -5 * 3600}, {"MST", -7 * 3600}, {"MDT", -6 * 3600}, {"PST", -8 * 3600}, {"PDT", -7 * 3600}};
    // "EEE, dd MMM yyyy HH:mm:ss zzz" is 29 characters.
    if (t.size() != 29 || t[3] != ',' || t[4] != ' ' || t[7] != ' ' || t[11] != ' ' || t[16] != ' ' || t[19] != ':' ||
        t[22] != ':' || t[25] != ' ')
        return std::nullopt;
    int day, hour, minute, second, century, year2;
    if (!twoDigits(t, 5, day) || !twoDigits(t, 12, century) || !twoDigits(t, 14, year2) || !twoDigits(t, 17, hour) ||
        !twoDigits(t, 20, minute) || !twoDigits(t, 23, second))
        return std::nullopt;
    int month = 0;
    while (month < 12 && kMonths[month] != t.substr(8, 3)) ++month;
    if (month == 12) return std::nullopt;
    int offset = 0;
    bool zoneFound = false;
    for (const auto& [name, seconds] : kZones)
        if (name == t.substr(26, 3)) {
            offset = seconds;
            zoneFound = true;
        }
    if (!zoneFound) return std::nullopt;
    int year = century * 100 + year2;
    static constexpr int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // February allows 29 in the table, and the leap test then rejects 29 February in common years;
    // 1900 is not leap, 2000 is.
    if (day < 1 || day > kMonthDays[month] || (month == 1 && day == 29 && !leap) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    long days = daysFromCivil(year, month + 1, day);
    // The double modulo keeps negative day counts in 0..6. A weekday that disagrees with the date
    // rejects the whole string.
    if (kDays[((days % 7) + 7) % 7] != t.substr(0, 3)) return std::nullopt;
    // Subtracting the offset turns local time into UTC: 21:00:00 EDT (offset -14400) adds four
    // hours and gives 01:00 UTC on the next day.
    double unix = double(days) * 86400 + hour * 3600 + minute * 60 + second - offset;
    return ns::Date::fromUnix(unix);
}

}  // namespace

std::optional<ns::Date> VPServiceDate(const ns::DateFormatter& formatter, std::string_view text) {
    // A string the fast reader rejects, such as one ending in "+0000", still gets the formatter's
    // parse.
    if (auto date = readCommonForm(text)) return date;
    return formatter.dateFromString(text);
}

std::optional<ns::Date> VPDateFromText(const ns::DateFormatter& formatter, const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return VPServiceDate(formatter, *text);
}

ns::Ref<VPImage> VPImageFromNode(const VPSimpleXML& xml, VPXMLNode node, VPImageAttributes attributes) {
    auto image = ns::make<VPImage>();
    image->type = xml.attrOf(node, "type");
    // Each level adds to the one before: TypeOnly reads type, TypeSize adds width and height,
    // TypeSizeQuality adds quality, and TypeSizeQualityOrientation adds orientation.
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
    // Only the exact text "true" sets external; "TRUE", "1" or a missing attribute give false.
    link->external = VPIsExactly(xml.attrOf(node, "external"), "true");
    link->target = xml.attrOf(node, "target");
    if (withID) link->linkID = xml.attrOf(node, "id");
    link->value = xml.textOf(node);
    return link;
}
