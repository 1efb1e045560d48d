#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Data.h"
#include "foundation/Object.h"

// libxml2's node type, kept opaque here so that its headers stay inside the reader.
struct _xmlNode;
struct _xmlDoc;

// A node of a parsed reply. Valid only while the reader that handed it out lives.
using VPXMLNode = _xmlNode*;

// Reads one XML reply into a tree and offers lookups by element name. Replies come from the network
// and are untrusted: the parser never touches the network, loads no DTD, expands no entities, and a
// document above kMaxDocumentBytes is refused as not valid.
class VPSimpleXML : public ns::Object {
  public:
    static constexpr std::size_t kMaxDocumentBytes = 32u * 1024u * 1024u;

    static ns::Ref<VPSimpleXML> initWithData(const ns::Data& data);
    static ns::Ref<VPSimpleXML> initWithData(std::string_view bytes);
    ~VPSimpleXML() override;

    bool valid() const { return valid_; }
    VPXMLNode root() const { return root_; }

    // Child nodes in document order, without the nodes named "text".
    std::vector<VPXMLNode> childrenOf(VPXMLNode node) const;
    // The first child whose name is exactly `name`.
    VPXMLNode childOf(VPXMLNode node, std::string_view name) const;
    std::optional<std::string> attrOf(VPXMLNode node, std::string_view name) const;
    // The content of the node's first child; none for an absent or empty node.
    std::optional<std::string> textOf(VPXMLNode node) const;
    // Follows "a/b/c" from `node` by childOf; an empty component finds nothing.
    VPXMLNode nodeFromPath(std::string_view path, VPXMLNode node) const;
    VPXMLNode nodeFromPath(std::string_view path) const { return nodeFromPath(path, root_); }
    std::optional<std::string> textForPath(std::string_view path) const { return textOf(nodeFromPath(path)); }

    // The node's name ("" for an absent node); parsers compare it with the element they expect.
    static std::string_view nameOf(VPXMLNode node);
    static bool isNamed(VPXMLNode node, std::string_view name) { return node && nameOf(node) == name; }

    VPSimpleXML() = default;

  private:
    void parse(std::string_view bytes);

    _xmlDoc* doc_ = nullptr;
    VPXMLNode root_ = nullptr;
    bool valid_ = false;
};
