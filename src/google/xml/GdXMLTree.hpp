#pragma once

#include <libxml/tree.h>

#include <memory>
#include <vector>

// The owner of one libxml2 tree: a parsed or built document, or a free-standing
// node. Every node wrapper holds the tree it points into, so no wrapper can
// outlive the nodes it reaches. Nodes unlinked from the tree while wrappers may
// still point at them are retired here and freed with the tree, never earlier.
class GdXMLTree {
public:
    static std::shared_ptr<GdXMLTree> owningDocument(xmlDocPtr document);
    static std::shared_ptr<GdXMLTree> owningNode(xmlNodePtr node);
    static std::shared_ptr<GdXMLTree> owningNamespace(xmlNsPtr ns);

    GdXMLTree() = default;
    ~GdXMLTree();
    GdXMLTree(const GdXMLTree&) = delete;
    GdXMLTree& operator=(const GdXMLTree&) = delete;

    xmlDocPtr document() const { return m_document; }
    xmlNodePtr rootNode() const { return m_node; }
    xmlNsPtr rootNamespace() const { return m_namespace; }

    // `node` must already be unlinked from every parent.
    void retire(xmlNodePtr node);
    // One namespace record, already unlinked from its declaration list.
    void retire(xmlNsPtr ns);

private:
    xmlDocPtr m_document { nullptr };
    xmlNodePtr m_node { nullptr };
    xmlNsPtr m_namespace { nullptr };
    std::vector<xmlNodePtr> m_retiredNodes;
    std::vector<xmlNsPtr> m_retiredNamespaces;
};
