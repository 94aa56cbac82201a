/*
 * Each factory hands a fresh tree one libxml2 root to own: a document, a free-standing node or a
 * namespace record. The destructor frees that root together with every node and namespace record
 * retired into the tree. Wrappers share the tree, so nothing retired is freed before the last
 * wrapper goes.
 */
#include "src/google/xml/GdXMLTree.hpp"

std::shared_ptr<GdXMLTree> GdXMLTree::owningDocument(xmlDocPtr document)
{
    auto tree = std::make_shared<GdXMLTree>();
    tree->m_document = document;
    return tree;
}

std::shared_ptr<GdXMLTree> GdXMLTree::owningNode(xmlNodePtr node)
{
    auto tree = std::make_shared<GdXMLTree>();
    tree->m_node = node;
    return tree;
}

std::shared_ptr<GdXMLTree> GdXMLTree::owningNamespace(xmlNsPtr ns)
{
    auto tree = std::make_shared<GdXMLTree>();
    tree->m_namespace = ns;
    return tree;
}

GdXMLTree::~GdXMLTree()
{
    // Retired nodes may still point at the document (its name dictionary), so
    // they go first.
    for (auto node : m_retiredNodes) {
        // An attribute node is an xmlAttr record, so it is freed through xmlFreeProp rather than
        // xmlFreeNode.
        if (node->type == XML_ATTRIBUTE_NODE)
            xmlFreeProp(reinterpret_cast<xmlAttrPtr>(node));
        else
            xmlFreeNode(node);
    }
    if (m_node) {
        if (m_node->type == XML_ATTRIBUTE_NODE)
            xmlFreeProp(reinterpret_cast<xmlAttrPtr>(m_node));
        else
            xmlFreeNode(m_node);
    }
    if (m_document)
        xmlFreeDoc(m_document);
    // Namespace records are freed last, after every node and the document.
    for (auto ns : m_retiredNamespaces)
        xmlFreeNs(ns);
    if (m_namespace)
        xmlFreeNs(m_namespace);
}

void GdXMLTree::retire(xmlNodePtr node)
{
    if (node)
        m_retiredNodes.push_back(node);
}

void GdXMLTree::retire(xmlNsPtr ns)
{
    if (ns) {
        // Clearing next cuts the record off from the list it came from, so it carries no link to
        // records freed elsewhere.
        ns->next = nullptr;
        m_retiredNamespaces.push_back(ns);
    }
}
