#pragma once

// src/google/xml: the XML document model over libxml2's tree and XPath that
// the GData objects are read from and written to. Start here.

#include "platform/core/Error.hpp"

#include <libxml/tree.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class GdXMLTree;
class GdXMLElement;

inline constexpr const char* kGdXMLErrorDomain = "com.lenscrest.GdXML";

enum class GdXMLNodeKind : unsigned {
    Invalid = 0,
    Document = 1,
    Element = 2,
    Attribute = 3,
    Namespace = 4,
    ProcessingInstruction = 5,
    Comment = 6,
    Text = 7,
    DTD = 8,
    EntityDeclaration = 9,
    AttributeDeclaration = 10,
    ElementDeclaration = 11,
    NotationDeclaration = 12,
};

// One node of a libxml2 tree (element, attribute, namespace, text ...). A
// wrapper either owns its node or borrows it from a tree; either way it keeps
// that tree alive, so a wrapper is valid for as long as it exists.
class GdXMLNode : public std::enable_shared_from_this<GdXMLNode> {
public:
    using NodeList = std::vector<std::shared_ptr<GdXMLNode>>;
    using Namespaces = std::map<std::string, std::string>;

    virtual ~GdXMLNode() = default;

    // New owning nodes; nullptr when libxml2 cannot make the node. Names may
    // carry a namespace as "{uri}:local", resolved when grafted into a tree.
    static std::shared_ptr<GdXMLElement> elementWithName(std::string_view name);
    // An element holding one text child.
    static std::shared_ptr<GdXMLElement> elementWithNameStringValue(std::string_view name, std::string_view stringValue);
    static std::shared_ptr<GdXMLElement> elementWithNameURI(std::string_view name, std::string_view uri);
    static std::shared_ptr<GdXMLNode> attributeWithNameStringValue(std::string_view name, std::string_view stringValue);
    static std::shared_ptr<GdXMLNode> attributeWithNameURIStringValue(std::string_view name, std::string_view uri, std::string_view stringValue);
    static std::shared_ptr<GdXMLNode> textWithStringValue(std::string_view stringValue);
    // An empty name declares the default namespace.
    static std::shared_ptr<GdXMLNode> namespaceWithName(std::string_view name, std::string_view uri);

    // Takes ownership of a free-standing node (or namespace record); an element
    // node gives a GdXMLElement.
    static std::shared_ptr<GdXMLNode> nodeConsumingXMLNode(xmlNodePtr node);
    static std::shared_ptr<GdXMLNode> nodeConsumingXMLNamespace(xmlNsPtr ns);
    // Wraps a node of the tree that `owner` points into.
    static std::shared_ptr<GdXMLNode> nodeBorrowingXMLNode(xmlNodePtr node, const GdXMLNode& owner);

    // "entry" for "atom:entry" and "entry"; "a:" stays "a:".
    static std::string localNameForName(std::string_view name);
    // "atom" for "atom:entry"; nullopt without a colon.
    static std::optional<std::string> prefixForName(std::string_view name);

    GdXMLNodeKind kind() const;
    // The qualified name; a namespace node's prefix ("" for a default namespace).
    const std::string& name() const;
    std::string qualifiedName() const;
    std::string localName() const;
    // The prefix of the node's namespace, "" when there is none.
    std::string prefix() const;
    std::optional<std::string> URI() const;

    // A namespace node's URI, or the node's text content (all descendant text
    // of an element); nullopt without one.
    std::optional<std::string> stringValue() const;
    // Replaces the text content (an element's children) or a namespace's URI.
    void setStringValue(std::string_view value);
    // The node serialised without formatting, trimmed.
    std::optional<std::string> XMLString() const;

    std::size_t childCount() const;
    const NodeList& children() const;
    std::shared_ptr<GdXMLNode> childAtIndex(std::size_t index) const;

    // XPath from this node. Without `namespaces` the node's in-scope
    // declarations are registered, a default namespace under "_def_ns".
    std::optional<NodeList> nodesForXPath(std::string_view xpath, plat::Error* error = nullptr) const;
    std::optional<NodeList> nodesForXPath(std::string_view xpath, const Namespaces& namespaces, plat::Error* error = nullptr) const;

    std::string description() const;
    // A new owning wrapper of the same class around a deep copy of the node.
    std::shared_ptr<GdXMLNode> copy() const;
    // The same node, or the same kind, name and number of children.
    bool isEqual(const GdXMLNode& other) const;

    // A deep copy of the node that the caller owns and must free.
    xmlNodePtr XMLNodeCopy() const;
    xmlNodePtr XMLNode() const { return m_node; }
    xmlNsPtr XMLNamespace() const { return m_namespace; }
    bool shouldFreeXMLNode() const;

    void releaseCachedValues();

    // For GdXMLElement and GdXMLDocument: wrap a node of `tree`.
    static std::shared_ptr<GdXMLNode> wrap(xmlNodePtr node, std::shared_ptr<GdXMLTree> tree);
    static std::shared_ptr<GdXMLNode> wrapNamespace(xmlNsPtr ns, std::shared_ptr<GdXMLTree> tree);
    const std::shared_ptr<GdXMLTree>& tree() const { return m_tree; }

protected:
    GdXMLNode() = default;
    std::optional<NodeList> nodesForXPathImplementation(std::string_view xpath, const Namespaces* namespaces, plat::Error* error) const;

    std::shared_ptr<GdXMLTree> m_tree;
    xmlNodePtr m_node { nullptr };
    xmlNsPtr m_namespace { nullptr };

    mutable std::optional<std::string> m_cachedName;
    mutable std::optional<NodeList> m_cachedChildren;
    mutable std::optional<NodeList> m_cachedAttributes;
};

// A UTF-8 std::string from a libxml2 string; "" for null.
std::string gdStringFromXMLString(const xmlChar* text);
