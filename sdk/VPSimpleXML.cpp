/*
 * Checks a reply's bytes and parses them with libxml2 into a document owned by the reader. Lookups
 * then walk the tree by name: childOf follows direct children, nodeFromPath chains childOf over
 * slash-separated names, and textOf and attrOf read content without expanding entities. Nodes
 * handed out point into the document freed by the destructor.
 */
#include "sdk/VPSimpleXML.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>

namespace {

// Replies arrive as bytes that the platform first decodes as UTF-8; bytes that do not decode give
// no document at all, so they are refused here before libxml2 sees them.
bool isValidUTF8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        // Fast path over ASCII, eight bytes at a time.
        while (end - p >= 8) {
            // memcpy avoids an unaligned read. A set high bit in any of the eight bytes means one
            // of them is not ASCII, so the loop stops and the byte-by-byte check resumes at the
            // first byte of that word.
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ull) break;
            p += 8;
        }
        if (p >= end) break;
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        std::uint32_t cp;
        // Starting at C2 refuses the C0 and C1 leads, which could only begin overlong two-byte
        // forms. Leads above F4 are refused as well.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence needs extra+1 bytes from p. For example, an E2 lead with only two bytes left
        // gives end-p = 2, which is not more than extra = 2, so the input is refused.
        if (end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i) {
            unsigned char cc = p[i];
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // For example, E2 82 AC yields 0x20AC and passes. ED A0 80 yields 0xD800, a surrogate, and
        // E0 80 80 yields 0 (overlong); both are refused.
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        p += extra + 1;
    }
    return true;
}

// The text beneath a node as libxml2's content reader gives it, except that entity references stay
// unexpanded: a reply's DTD never adds text (nor billions of copies of it).
void gatherText(VPXMLNode node, std::string& out) {
    switch (node->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            if (node->content) out += reinterpret_cast<const char*>(node->content);
            return;
        // Inside an element only text, CDATA and element children are followed, so nested comments
        // and processing instructions add nothing. Their content counts only when such a node is
        // passed in directly.
        case XML_ELEMENT_NODE:
            for (VPXMLNode child = node->children; child; child = child->next)
                if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE ||
                    child->type == XML_ELEMENT_NODE)
                    gatherText(child, out);
            return;
        default:
            return;
    }
}

const char* name(VPXMLNode node) { return node && node->name ? reinterpret_cast<const char*>(node->name) : ""; }

}  // namespace

ns::Ref<VPSimpleXML> VPSimpleXML::initWithData(const ns::Data& data) { return initWithData(data.view()); }

ns::Ref<VPSimpleXML> VPSimpleXML::initWithData(std::string_view bytes) {
    auto reader = ns::make<VPSimpleXML>();
    reader->parse(bytes);
    return reader;
}

VPSimpleXML::~VPSimpleXML() {
    if (doc_) xmlFreeDoc(doc_);
}

void VPSimpleXML::parse(std::string_view bytes) {
    // The size cap also keeps the length within int for the cast below. Refused input leaves
    // valid_ false and root_ null.
    if (bytes.empty() || bytes.size() > kMaxDocumentBytes || !isValidUTF8(bytes)) return;
    // No XML_PARSE_NOENT (entities stay unexpanded), no DTDLOAD/DTDATTR, and no network at all.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    doc_ = xmlReadMemory(bytes.data(), int(bytes.size()), nullptr, "UTF-8", options);
    if (!doc_) return;
    root_ = xmlDocGetRootElement(doc_);
    valid_ = true;
}

std::string_view VPSimpleXML::nameOf(VPXMLNode node) { return name(node); }

std::vector<VPXMLNode> VPSimpleXML::childrenOf(VPXMLNode node) const {
    std::vector<VPXMLNode> out;
    if (!node) return out;
    for (VPXMLNode child = node->children; child; child = child->next) {
        // libxml2 names its text nodes "text", so filtering by name drops the character data
        // between elements.
        if (std::strcmp(name(child), "text") == 0) continue;
        out.push_back(child);
    }
    return out;
}

VPXMLNode VPSimpleXML::childOf(VPXMLNode node, std::string_view wanted) const {
    if (!node) return nullptr;
    for (VPXMLNode child = node->children; child; child = child->next) {
        if (nameOf(child) == wanted) return child;
    }
    return nullptr;
}

std::optional<std::string> VPSimpleXML::attrOf(VPXMLNode node, std::string_view attrName) const {
    if (!node || node->type != XML_ELEMENT_NODE) return std::nullopt;
    for (xmlAttr* attr = node->properties; attr; attr = attr->next) {
        if (nameOf(reinterpret_cast<VPXMLNode>(attr)) != attrName) continue;
        // An attribute's value is its child text (and entity references, which stay unexpanded).
        xmlNode* value = attr->children;
        if (value && !value->next && value->type == XML_TEXT_NODE && value->content)
            return std::string(reinterpret_cast<const char*>(value->content));
        // A value made of several parts is joined by libxml2 into a buffer this code must release
        // with xmlFree. An empty attribute has no children and comes back as "", not as nothing.
        xmlChar* text = xmlNodeListGetString(node->doc, value, 0);
        std::string result = text ? reinterpret_cast<const char*>(text) : "";
        if (text) xmlFree(text);
        return result;
    }
    return std::nullopt;
}

std::optional<std::string> VPSimpleXML::textOf(VPXMLNode node) const {
    if (!node || !node->children) return std::nullopt;
    VPXMLNode first = node->children;
    if ((first->type == XML_TEXT_NODE || first->type == XML_CDATA_SECTION_NODE) && first->content)
        return std::string(reinterpret_cast<const char*>(first->content));
    std::string result;
    // Only the first child is read. For example, <a><b>x</b>y</a> gives "x", not "xy".
    gatherText(first, result);
    return result;
}

VPXMLNode VPSimpleXML::nodeFromPath(std::string_view path, VPXMLNode node) const {
    if (!node) return nullptr;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = path.find('/', start);
        std::string_view component = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        // Paths are taken relative to the node, whose own name is not part of them. "/a" and "a/"
        // each produce an empty component and find nothing.
        if (component.empty()) return nullptr;
        node = childOf(node, component);
        if (!node) return nullptr;
        if (slash == std::string_view::npos) return node;
        start = slash + 1;
    }
}
