/*
 * Edits and queries element nodes of a libxml2 tree through GdXMLElement wrappers. Anything
 * grafted in (children, attributes, namespace declarations) is copied into the element's tree. It
 * then passes through the namespace fix-up in the anonymous namespace, which turns names still
 * written as "p:local" or "{uri}:local" into real namespace links and drops declarations that
 * repeat one already in scope. Removed nodes and declarations go to the shared GdXMLTree through
 * retire rather than being freed at once, because other wrappers may still point at them; without
 * a tree they are freed directly. Each mutator calls releaseCachedValues before touching the node,
 * so cached names, children and attributes are rebuilt on the next read.
 */
#include "src/google/xml/GdXMLElement.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/Xml.hpp"
#include "src/google/xml/GdXMLDocument.hpp"
#include "src/google/xml/GdXMLTree.hpp"

#include <unordered_map>

namespace {

using NamespaceSubstitutionMap = std::unordered_map<xmlNsPtr, xmlNsPtr>;

// Reinterprets the string's bytes for libxml2; the pointer is valid only while `text` is alive and
// unchanged.
const xmlChar* xmlText(const std::string& text)
{
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

// Only these two node types carry a name and an ns link that the fix-up can rewrite; text,
// comments and the rest are left alone.
bool isElementOrAttribute(xmlNodePtr node)
{
    return node && (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE);
}

// Builds the unresolved form of a namespaced name, e.g. uri "urn:x" and local "item" give
// "{urn:x}:item", which fixQualifiedNamesForNode later splits back apart.
std::string bracedName(std::string_view uri, std::string_view localName)
{
    return plat::format("{%.*s}:%.*s", int(uri.size()), uri.data(), int(localName.size()), localName.data());
}

// The URI a prefix stands for at `node`. The "xml" prefix is bound by
// definition; asking libxml2 for it would add a declaration to a node that is
// outside any document.
std::optional<std::string> namespaceURIForPrefix(xmlNodePtr node, const std::string& prefix)
{
    if (prefix == "xml")
        return std::string(reinterpret_cast<const char*>(XML_XML_NAMESPACE));
    // Walks from `node` up through its ancestors; a prefix bound by no declaration, or one with no
    // URI, gives nullopt.
    xmlNsPtr ns = xmlSearchNs(node->doc, node, xmlText(prefix));
    if (!ns || !ns->href)
        return std::nullopt;
    return gdStringFromXMLString(ns->href);
}

void retireNamespace(xmlNsPtr ns, GdXMLTree* tree)
{
    // With a tree the record is kept until the tree goes, since element and attribute ns links may
    // still point at it; without one it is freed at once.
    if (tree)
        tree->retire(ns);
    else
        xmlFreeNs(ns);
}

// Takes `ns` out of the node's own declaration list.
void deleteNamespacePtr(xmlNsPtr ns, xmlNodePtr node, GdXMLTree* tree)
{
    // The predecessor is tracked so the match can be unlinked from the singly linked nsDef list;
    // an `ns` that is not on this node leaves the list untouched.
    xmlNsPtr previous = nullptr;
    for (xmlNsPtr current = node->nsDef; current; previous = current, current = current->next) {
        if (current != ns)
            continue;
        if (previous)
            previous->next = current->next;
        else
            node->nsDef = current->next;
        retireNamespace(current, tree);
        return;
    }
}

void fixQualifiedNamesForNode(xmlNodePtr node, xmlNodePtr target)
{
    // Names already linked to a namespace, and nameless nodes, need nothing.
    if (node->ns || !node->name)
        return;
    std::string name = gdStringFromXMLString(node->name);
    // Splits at the last colon so a braced prefix keeps the colons of its URI: "{urn:x}:item"
    // gives prefix "{urn:x}" and local name "item".
    auto colon = name.rfind(':');
    std::optional<std::string> prefix;
    std::string localName = name;
    if (colon != std::string::npos) {
        // A name ending in a colon, such as "p:", is left unchanged.
        if (colon + 1 == name.size())
            return;
        // A leading colon (":item") yields no prefix but still drops the colon from the local
        // name.
        if (colon > 0)
            prefix = name.substr(0, colon);
        localName = name.substr(colon + 1);
    }

    xmlNsPtr ns = nullptr;
    // A braced prefix names a URI that must already be declared at or above the target; whatever
    // prefix that declaration uses is the one the node gets.
    if (prefix && prefix->size() > 2 && prefix->front() == '{' && prefix->back() == '}') {
        std::string uri = prefix->substr(1, prefix->size() - 2);
        ns = xmlSearchNsByHref(target->doc, target, xmlText(uri));
    }
    // An attribute without a prefix stays in no namespace: a default
    // namespace never applies to attributes.
    if (!ns && (prefix || node->type != XML_ATTRIBUTE_NODE))
        ns = xmlSearchNs(target->doc, target, prefix ? xmlText(*prefix) : nullptr);
    // With nothing in scope the node keeps its raw name, so "p:item" stays a plain name until a
    // later graft resolves it.
    if (!ns)
        return;
    xmlSetNs(node, ns);
    // The prefix is dropped from the stored name only once the ns link carries it, so
    // qualifiedName rebuilds "p:item" from the two.
    xmlNodeSetName(node, xmlText(localName));
}

void fixDuplicateNamespacesForNode(xmlNodePtr node, xmlNodePtr target, NamespaceSubstitutionMap& map, GdXMLTree* tree)
{
    // Only elements declare namespaces; attributes just have their ns link redirected below.
    if (node->type == XML_ELEMENT_NODE) {
        xmlNsPtr ns = node->nsDef;
        while (ns) {
            // `next` is read first because deleteNamespacePtr unlinks and may free `ns`.
            xmlNsPtr next = ns->next;
            xmlNsPtr found = ns->href ? xmlSearchNsByHref(target->doc, target, ns->href) : nullptr;
            // A declaration is redundant only when the graft point already sees the same URI under
            // the same prefix; found == ns happens when the target is this very node, as in
            // setNamespaces, and keeps the declaration.
            if (found && found != ns && xmlStrEqual(found->prefix, ns->prefix)) {
                // Recorded so this node and every node visited after it in the same call swap the
                // dropped record for the one in scope.
                map[ns] = found;
                deleteNamespacePtr(ns, node, tree);
            }
            ns = next;
        }
    }
    if (node->ns) {
        auto substitute = map.find(node->ns);
        if (substitute != map.end())
            node->ns = substitute->second;
    }
}

void fixUpNamespacesForNode(xmlNodePtr node, xmlNodePtr target, NamespaceSubstitutionMap& map, GdXMLTree* tree)
{
    if (!isElementOrAttribute(node))
        return;
    // Names are resolved before duplicates are dropped, so a name may first link to a declaration
    // that the next step then replaces through the map.
    fixQualifiedNamesForNode(node, target);
    fixDuplicateNamespacesForNode(node, target, map, tree);
    if (node->type != XML_ELEMENT_NODE)
        return;
    // Children and attributes share one map, so a declaration dropped on an ancestor is
    // substituted throughout its subtree.
    for (xmlNodePtr child = node->children; child; child = child->next)
        fixUpNamespacesForNode(child, target, map, tree);
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next)
        fixUpNamespacesForNode(reinterpret_cast<xmlNodePtr>(attribute), target, map, tree);
}

}

void GdXMLElement::fixUpNamespacesForNode(xmlNodePtr node, xmlNodePtr graftingToTreeNode, GdXMLTree* tree)
{
    // A fresh map for each graft keeps substitutions from one call out of the next.
    NamespaceSubstitutionMap map;
    ::fixUpNamespacesForNode(node, graftingToTreeNode, map, tree);
}

std::shared_ptr<GdXMLElement> GdXMLElement::createWithXMLString(std::string_view xml, plat::Error* error)
{
    auto document = GdXMLDocument::createWithXMLString(xml, error);
    if (!document)
        return nullptr;
    xmlNodePtr root = xmlDocGetRootElement(document->XMLDocument());
    // Text that parses but has no root element gives an error of code -1.
    if (!root) {
        if (error)
            *error = plat::Error(kGdXMLErrorDomain, -1);
        return nullptr;
    }
    // The root is copied into no document, so the copy stays valid after the local `document`
    // pointer is dropped.
    return std::static_pointer_cast<GdXMLElement>(nodeConsumingXMLNode(xmlDocCopyNode(root, nullptr, 1)));
}

void GdXMLElement::retire(xmlNodePtr node)
{
    if (m_tree)
        m_tree->retire(node);
    else
        xmlFreeNode(node);
}

GdXMLNode::NodeList GdXMLElement::namespaces() const
{
    NodeList list;
    if (!m_node)
        return list;
    for (xmlNsPtr ns = m_node->nsDef; ns; ns = ns->next) {
        // The implicit "xml" binding is never listed, even when a declaration for it appears in
        // nsDef.
        if (ns->prefix && xmlStrEqual(ns->prefix, reinterpret_cast<const xmlChar*>("xml")))
            continue;
        list.push_back(wrapNamespace(ns, m_tree));
    }
    return list;
}

void GdXMLElement::setNamespaces(const NodeList& namespaces)
{
    if (!m_node)
        return;
    releaseCachedValues();
    // Names below may still refer to the old declarations, so they are
    // retired rather than freed.
    while (xmlNsPtr ns = m_node->nsDef) {
        m_node->nsDef = ns->next;
        retireNamespace(ns, m_tree.get());
    }
    for (const auto& ns : namespaces) {
        // Null entries and wrappers that are not namespaces are skipped; each kept one is
        // re-created as a new declaration on this element, not shared with the wrapper.
        if (ns && ns->XMLNamespace())
            xmlNewNs(m_node, ns->XMLNamespace()->href, ns->XMLNamespace()->prefix);
    }
    // Names in the subtree written as "p:local" can now bind to the new declarations.
    fixUpNamespacesForNode(m_node, m_node, m_tree.get());
}

void GdXMLElement::addNamespace(const GdXMLNode& ns)
{
    if (!m_node || !ns.XMLNamespace())
        return;
    releaseCachedValues();
    xmlNewNs(m_node, ns.XMLNamespace()->href, ns.XMLNamespace()->prefix);
    // Running the fix-up over the whole element lets names written with the new prefix link to it.
    fixUpNamespacesForNode(m_node, m_node, m_tree.get());
}

void GdXMLElement::addChild(const GdXMLNode& child)
{
    if (!m_node)
        return;
    // Attributes and namespace declarations are not tree children, so they go to their own adders.
    if (child.kind() == GdXMLNodeKind::Attribute) {
        addAttribute(child);
        return;
    }
    if (child.kind() == GdXMLNodeKind::Namespace) {
        addNamespace(child);
        return;
    }
    xmlNodePtr source = child.XMLNode();
    if (!source || child.kind() == GdXMLNodeKind::Document || child.kind() == GdXMLNodeKind::Invalid) {
        plat::logWarning("GdXMLElement: only elements, text and similar nodes can be added as children");
        return;
    }
    releaseCachedValues();
    // Deep copy into this element's document, so the caller's node is left untouched.
    xmlNodePtr copy = xmlDocCopyNode(source, m_node->doc, 1);
    if (!copy)
        return;
    // xmlAddChild may merge a text node into its neighbour and free the copy.
    xmlNodePtr added = xmlAddChild(m_node, copy);
    if (!added) {
        xmlFreeNode(copy);
        return;
    }
    // Resolution runs from this element, so declarations on it and on its ancestors apply to the
    // copy.
    fixUpNamespacesForNode(added, m_node, m_tree.get());
}

void GdXMLElement::removeChild(const GdXMLNode& child)
{
    xmlNodePtr node = child.XMLNode();
    // Only a node whose parent is this element can be removed; that includes this element's own
    // attributes. Anything else is ignored.
    if (!m_node || !node || node->parent != m_node)
        return;
    // Document, namespace and declaration nodes are ignored.
    if (node->type != XML_ELEMENT_NODE && node->type != XML_ATTRIBUTE_NODE && node->type != XML_TEXT_NODE
        && node->type != XML_CDATA_SECTION_NODE && node->type != XML_COMMENT_NODE && node->type != XML_PI_NODE)
        return;
    releaseCachedValues();
    xmlUnlinkNode(node);
    // Wrappers (the argument among them) may still point at the node; it is
    // freed with the tree.
    retire(node);
}

GdXMLElement::ElementList GdXMLElement::elementsForName(std::string_view qualifiedName) const
{
    ElementList result;
    if (!m_node)
        return result;
    // A prefix bound in scope switches to URI matching: "p:item" with p bound to "urn:x" becomes
    // elementsForLocalName("item", "urn:x"). An unbound prefix falls through to comparing the
    // literal qualified name.
    if (auto prefix = prefixForName(qualifiedName)) {
        if (auto uri = namespaceURIForPrefix(m_node, *prefix))
            return elementsForLocalName(localNameForName(qualifiedName), *uri);
    }
    for (xmlNodePtr child = m_node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        auto wrapper = std::static_pointer_cast<GdXMLElement>(wrap(child, m_tree));
        // name() is the qualified form, prefix plus local name, so an element in a default
        // namespace matches by its bare name.
        if (wrapper->name() == qualifiedName)
            result.push_back(std::move(wrapper));
    }
    return result;
}

GdXMLElement::ElementList GdXMLElement::elementsForLocalName(std::string_view localName, std::string_view uri) const
{
    ElementList result;
    if (!m_node || !m_node->children)
        return result;
    std::string uriText(uri);
    std::string localText(localName);
    std::string braced = bracedName(uri, localName);

    // The URI as seen from this element decides what a match looks like: linked to that
    // declaration with the bare local name, or, when the URI is undeclared, unlinked and still
    // named in braced form, e.g. "{urn:x}:item".
    xmlNsPtr expectedNamespace = xmlSearchNsByHref(m_node->doc, m_node, xmlText(uriText));
    const std::string& expectedName = expectedNamespace ? localText : braced;

    for (xmlNodePtr child = m_node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        xmlNsPtr childExpectedNamespace = expectedNamespace;
        const std::string* childExpectedName = &expectedName;
        // A child that declares namespaces itself may bind the URI to a different record, so the
        // lookup is repeated from the child.
        if (child->nsDef) {
            xmlNsPtr found = xmlSearchNsByHref(child->doc, child, xmlText(uriText));
            if (found != expectedNamespace) {
                childExpectedNamespace = found;
                childExpectedName = found ? &localText : &braced;
            }
        }
        // Compares ns record pointers, not URIs, so declarations of the same URI at different
        // levels are told apart.
        if (child->ns == childExpectedNamespace && child->name
            && xmlStrEqual(child->name, xmlText(*childExpectedName)))
            result.push_back(std::static_pointer_cast<GdXMLElement>(wrap(child, m_tree)));
    }
    return result;
}

const GdXMLNode::NodeList& GdXMLElement::attributes() const
{
    // Built once and reused; the returned reference stays valid only until a call that releases
    // cached values.
    if (!m_cachedAttributes) {
        NodeList list;
        if (m_node && m_node->type == XML_ELEMENT_NODE) {
            for (xmlAttrPtr attribute = m_node->properties; attribute; attribute = attribute->next)
                list.push_back(wrap(reinterpret_cast<xmlNodePtr>(attribute), m_tree));
        }
        m_cachedAttributes = std::move(list);
    }
    return *m_cachedAttributes;
}

void GdXMLElement::addAttribute(const GdXMLNode& attribute)
{
    xmlNodePtr source = attribute.XMLNode();
    if (!m_node || !source || source->type != XML_ATTRIBUTE_NODE)
        return;
    releaseCachedValues();

    // A source with no namespace is dropped if any attribute has the same raw name; a namespaced
    // one is dropped only if that name already carries the same URI.
    for (xmlAttrPtr existing = m_node->properties; existing; existing = existing->next) {
        if (!xmlStrEqual(existing->name, source->name))
            continue;
        if (!source->ns)
            return;
        if (existing->ns && xmlStrEqual(existing->ns->href, source->ns->href))
            return;
    }

    xmlNsPtr ns = nullptr;
    if (source->ns && source->ns->href) {
        // Reuses a declaration in scope for the URI, otherwise declares it on this element with
        // the source's prefix.
        ns = xmlSearchNsByHref(m_node->doc, m_node, source->ns->href);
        if (!ns)
            ns = xmlNewNs(m_node, source->ns->href, source->ns->prefix);
    }
    // Copies the value rather than the node, so the source attribute and its tree are not touched.
    xmlChar* value = xmlNodeGetContent(source);
    xmlAttrPtr added = xmlNewNsProp(m_node, ns, source->name, value);
    if (value)
        xmlFree(value);
    if (added)
        fixUpNamespacesForNode(reinterpret_cast<xmlNodePtr>(added), m_node, m_tree.get());
}

std::shared_ptr<GdXMLNode> GdXMLElement::attributeForXMLNode(xmlAttrPtr attribute) const
{
    // Going through the cached list returns the same wrapper for repeated lookups of one
    // attribute.
    for (const auto& wrapper : attributes()) {
        if (wrapper->XMLNode() == reinterpret_cast<xmlNodePtr>(attribute))
            return wrapper;
    }
    return nullptr;
}

std::shared_ptr<GdXMLNode> GdXMLElement::attributeForName(std::string_view name) const
{
    if (!m_node)
        return nullptr;
    std::string nameText(name);
    for (xmlAttrPtr attribute = m_node->properties; attribute; attribute = attribute->next) {
        // The raw stored name is tried first; this catches unresolved names like "p:id" and
        // attributes with no namespace.
        if (xmlStrEqual(attribute->name, xmlText(nameText)))
            return attributeForXMLNode(attribute);
    }
    auto prefix = prefixForName(name);
    if (!prefix)
        return nullptr;
    // When the prefix is unbound, only an attribute with no namespace and the same local name
    // matches.
    auto uri = namespaceURIForPrefix(m_node, *prefix);
    std::string localName = localNameForName(name);
    for (xmlAttrPtr attribute = m_node->properties; attribute; attribute = attribute->next) {
        if (!xmlStrEqual(attribute->name, xmlText(localName)))
            continue;
        if (uri ? (attribute->ns && xmlStrEqual(attribute->ns->href, xmlText(*uri))) : !attribute->ns)
            return attributeForXMLNode(attribute);
    }
    return nullptr;
}

std::shared_ptr<GdXMLNode> GdXMLElement::attributeForLocalName(std::string_view localName, std::string_view uri) const
{
    if (!m_node)
        return nullptr;
    std::string localText(localName);
    std::string uriText(uri);
    for (xmlAttrPtr attribute = m_node->properties; attribute; attribute = attribute->next) {
        // A linked attribute is preferred; the braced raw name catches one that was added before
        // its URI was declared.
        if (xmlStrEqual(attribute->name, xmlText(localText)) && attribute->ns
            && xmlStrEqual(attribute->ns->href, xmlText(uriText)))
            return attributeForXMLNode(attribute);
    }
    std::string braced = bracedName(uri, localName);
    for (xmlAttrPtr attribute = m_node->properties; attribute; attribute = attribute->next) {
        if (!attribute->ns && xmlStrEqual(attribute->name, xmlText(braced)))
            return attributeForXMLNode(attribute);
    }
    return nullptr;
}

std::optional<std::string> GdXMLElement::resolvePrefixForNamespaceURI(std::string_view uri) const
{
    if (!m_node)
        return std::nullopt;
    std::string uriText(uri);
    xmlNsPtr ns = xmlSearchNsByHref(m_node->doc, m_node, xmlText(uriText));
    if (!ns)
        return std::nullopt;
    // A default namespace has no prefix and comes back as the empty string.
    return gdStringFromXMLString(ns->prefix);
}
