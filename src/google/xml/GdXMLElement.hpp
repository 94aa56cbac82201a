#pragma once

#include "src/google/xml/GdXMLNode.hpp"

// An element node: children, attributes, namespace declarations, lookup by
// qualified name and by namespace URI. Nodes handed in are copied into the
// tree; nodes handed out borrow from it.
class GdXMLElement : public GdXMLNode {
public:
    using ElementList = std::vector<std::shared_ptr<GdXMLElement>>;

    // Parses the text and keeps a copy of its root element.
    static std::shared_ptr<GdXMLElement> createWithXMLString(std::string_view xml, plat::Error* error = nullptr);

    // The element's own declarations, leaving out the "xml" prefix.
    NodeList namespaces() const;
    void setNamespaces(const NodeList& namespaces);
    void addNamespace(const GdXMLNode& ns);

    // Appends a copy of `child` (an attribute goes to addAttribute) and
    // resolves its names against the declarations in scope here.
    void addChild(const GdXMLNode& child);
    void removeChild(const GdXMLNode& child);

    ElementList elementsForName(std::string_view qualifiedName) const;
    ElementList elementsForLocalName(std::string_view localName, std::string_view uri) const;

    const NodeList& attributes() const;
    // Keeps an existing attribute of the same name.
    void addAttribute(const GdXMLNode& attribute);
    std::shared_ptr<GdXMLNode> attributeForXMLNode(xmlAttrPtr attribute) const;
    std::shared_ptr<GdXMLNode> attributeForName(std::string_view name) const;
    std::shared_ptr<GdXMLNode> attributeForLocalName(std::string_view localName, std::string_view uri) const;

    // The prefix bound to `uri` here or above ("" for a default namespace).
    std::optional<std::string> resolvePrefixForNamespaceURI(std::string_view uri) const;

    // Gives `node` and its subtree the namespaces their names ask for, as seen
    // from `graftingToTreeNode`, and drops declarations that repeat one in
    // scope there. Declarations taken out are retired to `tree`.
    static void fixUpNamespacesForNode(xmlNodePtr node, xmlNodePtr graftingToTreeNode, GdXMLTree* tree);

private:
    friend class GdXMLNode;
    GdXMLElement() = default;

    void retire(xmlNodePtr node);
};
