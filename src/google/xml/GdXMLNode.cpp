/*
 * Wraps libxml2 nodes and namespace records in GdXMLNode objects that share a GdXMLTree, builds
 * free-standing nodes, reads and writes their names and values, and evaluates XPath against them.
 * A wrapper holds either m_node or m_namespace, and the accessors check m_namespace first. Factory
 * methods create nodes outside any document and pass them to nodeConsumingXMLNode, whose tree then
 * owns them, while wrap and nodeBorrowingXMLNode reuse an existing tree. Name, child and attribute
 * lists are cached lazily and dropped by releaseCachedValues before a change.
 */
#include "src/google/xml/GdXMLNode.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/Xml.hpp"
#include "src/google/xml/GdXMLElement.hpp"
#include "src/google/xml/GdXMLTree.hpp"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cstring>

namespace {

const xmlChar* xmlText(const std::string& text)
{
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

// The prefix is stripped first: name "p:item" with uri "urn:x" gives "{urn:x}:item", the raw form
// the element fix-up later resolves.
std::string bracedName(std::string_view uri, std::string_view name)
{
    return plat::format("{%.*s}:%s", int(uri.size()), uri.data(), GdXMLNode::localNameForName(name).c_str());
}

// Strips leading and trailing spaces, tabs, CR and LF only; any other character counts as content.
std::string trimmed(std::string text)
{
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t begin = 0;
    while (begin < text.size() && isSpace(text[begin]))
        ++begin;
    std::size_t end = text.size();
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// XPath hands out namespace nodes as private copies whose `next` points at the
// element they belong to; they die with the node set. Find the declaration they
// stand for, so the wrapper can borrow a record that lives in the tree.
xmlNsPtr declarationForXPathNamespace(xmlNsPtr copy)
{
    auto element = reinterpret_cast<xmlNodePtr>(copy->next);
    if (!element || element->type != XML_ELEMENT_NODE)
        return nullptr;
    // Searches the element and its element ancestors, nearest first, for a record with the same
    // prefix and URI; gives null when none matches.
    for (xmlNodePtr node = element; node && node->type == XML_ELEMENT_NODE; node = node->parent) {
        for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next) {
            if (xmlStrEqual(ns->prefix, copy->prefix) && xmlStrEqual(ns->href, copy->href))
                return ns;
        }
    }
    return nullptr;
}

// Silences libxml2's structured error output during evaluation; the failure is still read back
// from context->lastError.
void ignoreXPathError(void*, xmlErrorPtr) { }

}

std::string gdStringFromXMLString(const xmlChar* text)
{
    // A null libxml2 string, such as an absent prefix, becomes the empty string, so callers see no
    // difference between null and empty.
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

std::shared_ptr<GdXMLNode> GdXMLNode::wrap(xmlNodePtr node, std::shared_ptr<GdXMLTree> tree)
{
    if (!node)
        return nullptr;
    std::shared_ptr<GdXMLNode> wrapper;
    // Element nodes get a GdXMLElement so callers can static_pointer_cast the result; every other
    // type is a plain GdXMLNode.
    if (node->type == XML_ELEMENT_NODE)
        wrapper = std::shared_ptr<GdXMLElement>(new GdXMLElement());
    else
        wrapper = std::shared_ptr<GdXMLNode>(new GdXMLNode());
    wrapper->m_node = node;
    wrapper->m_tree = std::move(tree);
    return wrapper;
}

std::shared_ptr<GdXMLNode> GdXMLNode::wrapNamespace(xmlNsPtr ns, std::shared_ptr<GdXMLTree> tree)
{
    if (!ns)
        return nullptr;
    // Namespace records are not xmlNode structures, so they go in m_namespace and m_node stays
    // null.
    auto wrapper = std::shared_ptr<GdXMLNode>(new GdXMLNode());
    wrapper->m_namespace = ns;
    wrapper->m_tree = std::move(tree);
    return wrapper;
}

std::shared_ptr<GdXMLNode> GdXMLNode::nodeConsumingXMLNode(xmlNodePtr node)
{
    if (!node)
        return nullptr;
    // The wrapper shares the tree that GdXMLTree::owningNode returns for `node`; shouldFreeXMLNode
    // is true only for the wrapper of that tree's root.
    return wrap(node, GdXMLTree::owningNode(node));
}

std::shared_ptr<GdXMLNode> GdXMLNode::nodeConsumingXMLNamespace(xmlNsPtr ns)
{
    if (!ns)
        return nullptr;
    return wrapNamespace(ns, GdXMLTree::owningNamespace(ns));
}

std::shared_ptr<GdXMLNode> GdXMLNode::nodeBorrowingXMLNode(xmlNodePtr node, const GdXMLNode& owner)
{
    // Uses the owner's tree rather than creating one for `node`.
    return wrap(node, owner.m_tree);
}

std::shared_ptr<GdXMLElement> GdXMLNode::elementWithName(std::string_view name)
{
    plat::ensureXmlInitialized();
    std::string text(name);
    // Created with no namespace; a name like "p:item" or "{urn:x}:item" stays raw until
    // fixUpNamespacesForNode resolves it at graft time.
    xmlNodePtr node = xmlNewNode(nullptr, xmlText(text));
    return std::static_pointer_cast<GdXMLElement>(nodeConsumingXMLNode(node));
}

std::shared_ptr<GdXMLElement> GdXMLNode::elementWithNameStringValue(std::string_view name, std::string_view stringValue)
{
    auto element = elementWithName(name);
    if (!element)
        return nullptr;
    std::string text(stringValue);
    xmlNodePtr textNode = xmlNewText(xmlText(text));
    if (!textNode)
        return nullptr;
    // If the text cannot be attached it is freed, null is returned, and the new element goes with
    // its wrapper.
    if (!xmlAddChild(element->m_node, textNode)) {
        xmlFreeNode(textNode);
        return nullptr;
    }
    return element;
}

std::shared_ptr<GdXMLElement> GdXMLNode::elementWithNameURI(std::string_view name, std::string_view uri)
{
    // Encodes the URI into the name: ("p:item", "urn:x") gives "{urn:x}:item". The prefix is
    // dropped, and whatever prefix is declared where the element is grafted is used.
    return elementWithName(bracedName(uri, name));
}

std::shared_ptr<GdXMLNode> GdXMLNode::attributeWithNameStringValue(std::string_view name, std::string_view stringValue)
{
    plat::ensureXmlInitialized();
    std::string nameText(name);
    std::string valueText(stringValue);
    xmlAttrPtr attribute = xmlNewProp(nullptr, xmlText(nameText), xmlText(valueText));
    return nodeConsumingXMLNode(reinterpret_cast<xmlNodePtr>(attribute));
}

std::shared_ptr<GdXMLNode> GdXMLNode::attributeWithNameURIStringValue(std::string_view name, std::string_view uri, std::string_view stringValue)
{
    return attributeWithNameStringValue(bracedName(uri, name), stringValue);
}

std::shared_ptr<GdXMLNode> GdXMLNode::textWithStringValue(std::string_view stringValue)
{
    plat::ensureXmlInitialized();
    std::string text(stringValue);
    return nodeConsumingXMLNode(xmlNewText(xmlText(text)));
}

std::shared_ptr<GdXMLNode> GdXMLNode::namespaceWithName(std::string_view name, std::string_view uri)
{
    plat::ensureXmlInitialized();
    std::string prefix(name);
    std::string href(uri);
    // An empty name makes a default namespace declaration, which has a null prefix.
    xmlNsPtr ns = xmlNewNs(nullptr, xmlText(href), prefix.empty() ? nullptr : xmlText(prefix));
    return nodeConsumingXMLNamespace(ns);
}

std::string GdXMLNode::localNameForName(std::string_view name)
{
    // Splits at the first colon; a trailing colon keeps the name whole, so "p:item" gives "item"
    // but "p:" gives "p:".
    auto colon = name.find(':');
    if (colon != std::string_view::npos && colon + 1 < name.size())
        return std::string(name.substr(colon + 1));
    return std::string(name);
}

std::optional<std::string> GdXMLNode::prefixForName(std::string_view name)
{
    // Any colon gives a prefix, even an empty one: ":item" gives "", while "item" gives nullopt.
    auto colon = name.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    return std::string(name.substr(0, colon));
}

GdXMLNodeKind GdXMLNode::kind() const
{
    // A namespace wrapper is reported as such before m_node is looked at, since it has none.
    if (m_namespace)
        return GdXMLNodeKind::Namespace;
    if (!m_node)
        return GdXMLNodeKind::Invalid;
    switch (m_node->type) {
    case XML_DOCUMENT_NODE:
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DOCUMENT_FRAG_NODE:
    case XML_HTML_DOCUMENT_NODE:
#ifdef LIBXML_DOCB_ENABLED
    case XML_DOCB_DOCUMENT_NODE:
#endif
        return GdXMLNodeKind::Document;
    case XML_ELEMENT_NODE:
        return GdXMLNodeKind::Element;
    case XML_ATTRIBUTE_NODE:
        return GdXMLNodeKind::Attribute;
    case XML_NAMESPACE_DECL:
        return GdXMLNodeKind::Namespace;
    case XML_PI_NODE:
    case XML_XINCLUDE_START:
    case XML_XINCLUDE_END:
        return GdXMLNodeKind::ProcessingInstruction;
    case XML_COMMENT_NODE:
        return GdXMLNodeKind::Comment;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
        return GdXMLNodeKind::Text;
    case XML_DTD_NODE:
        return GdXMLNodeKind::DTD;
    case XML_ENTITY_REF_NODE:
    case XML_ENTITY_NODE:
    case XML_ENTITY_DECL:
        return GdXMLNodeKind::EntityDeclaration;
    case XML_ATTRIBUTE_DECL:
        return GdXMLNodeKind::AttributeDeclaration;
    case XML_ELEMENT_DECL:
        return GdXMLNodeKind::ElementDeclaration;
    case XML_NOTATION_NODE:
        return GdXMLNodeKind::NotationDeclaration;
    default:
        return GdXMLNodeKind::Invalid;
    }
}

std::string GdXMLNode::qualifiedName() const
{
    if (m_namespace)
        return gdStringFromXMLString(m_namespace->prefix);
    if (!m_node)
        return {};
    // Rebuilt from the ns link and the stored name, e.g. prefix "p" and name "item" give "p:item";
    // a default-namespace or unlinked node gives its stored name alone, and a namespace record's
    // name is its prefix.
    bool hasNamespace = (m_node->type == XML_ELEMENT_NODE || m_node->type == XML_ATTRIBUTE_NODE) && m_node->ns;
    if (hasNamespace && m_node->ns->prefix)
        return gdStringFromXMLString(m_node->ns->prefix) + ":" + gdStringFromXMLString(m_node->name);
    return gdStringFromXMLString(m_node->name);
}

const std::string& GdXMLNode::name() const
{
    // Cached until releaseCachedValues, so changes made directly through libxml2 are not seen
    // before that.
    if (!m_cachedName)
        m_cachedName = qualifiedName();
    return *m_cachedName;
}

std::string GdXMLNode::localName() const
{
    if (m_namespace)
        return gdStringFromXMLString(m_namespace->prefix);
    if (!m_node)
        return {};
    // Applies localNameForName to the stored name, so an unresolved "p:item" still reports "item".
    return localNameForName(gdStringFromXMLString(m_node->name));
}

std::string GdXMLNode::prefix() const
{
    if (m_node && (m_node->type == XML_ELEMENT_NODE || m_node->type == XML_ATTRIBUTE_NODE) && m_node->ns)
        return gdStringFromXMLString(m_node->ns->prefix);
    return {};
}

std::optional<std::string> GdXMLNode::URI() const
{
    if (m_node && (m_node->type == XML_ELEMENT_NODE || m_node->type == XML_ATTRIBUTE_NODE) && m_node->ns && m_node->ns->href)
        return gdStringFromXMLString(m_node->ns->href);
    return std::nullopt;
}

std::optional<std::string> GdXMLNode::stringValue() const
{
    if (m_namespace) {
        if (!m_namespace->href)
            return std::nullopt;
        return gdStringFromXMLString(m_namespace->href);
    }
    if (!m_node)
        return std::nullopt;
    // For an element this is the concatenated text of all descendants; the library's buffer is
    // freed after conversion.
    xmlChar* content = xmlNodeGetContent(m_node);
    if (!content)
        return std::nullopt;
    std::string result = gdStringFromXMLString(content);
    xmlFree(content);
    return result;
}

void GdXMLNode::setStringValue(std::string_view value)
{
    std::string text(value);
    if (m_namespace) {
        // Only the URI string is replaced; the record keeps its identity, so every node linked to
        // it sees the new URI.
        xmlFree(const_cast<xmlChar*>(m_namespace->href));
        m_namespace->href = xmlStrdup(xmlText(text));
        releaseCachedValues();
        return;
    }
    if (!m_node)
        return;
    releaseCachedValues();
    if (m_node->type == XML_ELEMENT_NODE || m_node->type == XML_ATTRIBUTE_NODE) {
        // Setting the content frees the old children; wrappers may still point
        // at them, so they are retired to the tree instead.
        while (xmlNodePtr child = m_node->children) {
            xmlUnlinkNode(child);
            if (m_tree)
                m_tree->retire(child);
            else
                xmlFreeNode(child);
        }
        // The text node is made for the node's document, which is null for a free node.
        xmlNodePtr textNode = xmlNewDocText(m_node->doc, xmlText(text));
        if (textNode && !xmlAddChild(m_node, textNode))
            xmlFreeNode(textNode);
        return;
    }
    // Other node kinds, such as text and comments, hold their content directly.
    xmlNodeSetContent(m_node, xmlText(text));
}

std::optional<std::string> GdXMLNode::XMLString() const
{
    xmlNodePtr node = m_namespace ? reinterpret_cast<xmlNodePtr>(m_namespace) : m_node;
    if (!node)
        return std::nullopt;
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer)
        return std::nullopt;
    std::optional<std::string> result;
    if (m_namespace) {
        // xmlNodeDump does not write namespace records; write the declaration
        // as the library would on an element.
        std::string text = m_namespace->prefix ? "xmlns:" + gdStringFromXMLString(m_namespace->prefix) : "xmlns";
        result = text + "=\"" + gdStringFromXMLString(m_namespace->href) + "\"";
    } else if (xmlNodeDump(buffer, nullptr, node, 0, 0) >= 0) {
        result = trimmed(gdStringFromXMLString(xmlBufferContent(buffer)));
    }
    xmlBufferFree(buffer);
    return result;
}

std::size_t GdXMLNode::childCount() const
{
    if (!m_node || m_node->type == XML_NAMESPACE_DECL)
        return 0;
    std::size_t count = 0;
    for (xmlNodePtr child = m_node->children; child; child = child->next)
        ++count;
    return count;
}

const GdXMLNode::NodeList& GdXMLNode::children() const
{
    if (!m_cachedChildren) {
        NodeList list;
        // An attribute's value text is not exposed as children, so the list for an attribute is
        // empty.
        if (m_node && m_node->type != XML_ATTRIBUTE_NODE) {
            for (xmlNodePtr child = m_node->children; child; child = child->next)
                list.push_back(wrap(child, m_tree));
        }
        m_cachedChildren = std::move(list);
    }
    return *m_cachedChildren;
}

std::shared_ptr<GdXMLNode> GdXMLNode::childAtIndex(std::size_t index) const
{
    const auto& list = children();
    // An out-of-range index gives null.
    return index < list.size() ? list[index] : nullptr;
}

std::optional<GdXMLNode::NodeList> GdXMLNode::nodesForXPath(std::string_view xpath, plat::Error* error) const
{
    return nodesForXPathImplementation(xpath, nullptr, error);
}

std::optional<GdXMLNode::NodeList> GdXMLNode::nodesForXPath(std::string_view xpath, const Namespaces& namespaces, plat::Error* error) const
{
    return nodesForXPathImplementation(xpath, &namespaces, error);
}

std::optional<GdXMLNode::NodeList> GdXMLNode::nodesForXPathImplementation(std::string_view xpath, const Namespaces* namespaces, plat::Error* error) const
{
    plat::ensureXmlInitialized();
    // Namespace wrappers have no m_node, so they also fail here with the "invalid node" error.
    if (!m_node || m_node->type == XML_NAMESPACE_DECL) {
        if (error)
            *error = plat::Error(kGdXMLErrorDomain, -1, plat::Dictionary { { "error", "invalid node" } });
        return std::nullopt;
    }

    // A node outside any document gets a temporary one for the evaluation;
    // its topmost ancestor is lent to it and taken back afterwards.
    xmlDocPtr temporaryDocument = nullptr;
    xmlNodePtr lentRoot = nullptr;
    if (!m_node->doc) {
        // An attribute starts from its element, and the walk then climbs to the topmost ancestor.
        lentRoot = m_node->type == XML_ATTRIBUTE_NODE && m_node->parent ? m_node->parent : m_node;
        while (lentRoot->parent)
            lentRoot = lentRoot->parent;
        // Only an element can become a document root; a free text or attribute node gets no
        // temporary document and fails below.
        if (lentRoot->type == XML_ELEMENT_NODE) {
            temporaryDocument = xmlNewDoc(nullptr);
            if (temporaryDocument)
                xmlDocSetRootElement(temporaryDocument, lentRoot);
        }
    }
    // Called on every exit: it detaches the lent root, clears the document pointers in its subtree
    // and frees only the temporary document, so the caller's nodes survive.
    auto giveBack = [&] {
        if (!temporaryDocument)
            return;
        xmlUnlinkNode(lentRoot);
        xmlSetTreeDoc(lentRoot, nullptr);
        xmlFreeDoc(temporaryDocument);
    };

    // A document node is its own evaluation document; other nodes use the document they belong to,
    // possibly the temporary one.
    xmlDocPtr document = m_node->type == XML_DOCUMENT_NODE || m_node->type == XML_HTML_DOCUMENT_NODE
        ? reinterpret_cast<xmlDocPtr>(m_node)
        : m_node->doc;
    if (!document) {
        giveBack();
        if (error)
            *error = plat::Error(kGdXMLErrorDomain, -1, plat::Dictionary { { "error", "invalid node" } });
        return std::nullopt;
    }
    xmlXPathContextPtr context = xmlXPathNewContext(document);
    if (!context) {
        giveBack();
        if (error)
            *error = plat::Error(kGdXMLErrorDomain, -1);
        return std::nullopt;
    }
    // Relative expressions start at this node rather than at the document root.
    context->node = m_node;
    context->error = ignoreXPathError;

    if (namespaces) {
        for (const auto& [prefix, uri] : *namespaces)
            xmlXPathRegisterNs(context, xmlText(prefix), xmlText(uri));
    } else {
        // Every declaration in scope at the node (the root element for a
        // document); the nearest one wins for a prefix.
        xmlNodePtr scopeNode = m_node;
        if (scopeNode->type == XML_DOCUMENT_NODE || scopeNode->type == XML_HTML_DOCUMENT_NODE)
            scopeNode = xmlDocGetRootElement(document);
        else if (scopeNode->type != XML_ELEMENT_NODE)
            scopeNode = scopeNode->parent;
        if (scopeNode && scopeNode->type == XML_ELEMENT_NODE) {
            xmlNsPtr* inScope = xmlGetNsList(document, scopeNode);
            if (inScope) {
                for (xmlNsPtr* entry = inScope; *entry; ++entry) {
                    // XPath 1.0 has no default namespace, so the default one is registered under
                    // the prefix "_def_ns"; an element in it is found with "_def_ns:item".
                    const xmlChar* prefix = (*entry)->prefix ? (*entry)->prefix : reinterpret_cast<const xmlChar*>("_def_ns");
                    xmlXPathRegisterNs(context, prefix, (*entry)->href);
                }
                xmlFree(inScope);
            }
        }
    }

    std::string expression(xpath);
    xmlXPathObjectPtr result = xmlXPathEvalExpression(xmlText(expression), context);
    std::optional<NodeList> nodes;
    if (result) {
        NodeList list;
        // Results that are not node sets, such as numbers, strings and booleans, come back as an
        // empty list, not as a failure.
        if (result->type == XPATH_NODESET && result->nodesetval) {
            for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
                xmlNodePtr node = result->nodesetval->nodeTab[i];
                // Namespace entries are private copies that die with `result`, so each is mapped
                // to the real declaration, or otherwise copied into a new free record with its own
                // tree.
                if (node->type == XML_NAMESPACE_DECL) {
                    auto copy = reinterpret_cast<xmlNsPtr>(node);
                    if (xmlNsPtr declaration = declarationForXPathNamespace(copy))
                        list.push_back(wrapNamespace(declaration, m_tree));
                    else
                        list.push_back(nodeConsumingXMLNamespace(xmlNewNs(nullptr, copy->href, copy->prefix)));
                } else {
                    // Other nodes live in the evaluated tree and are borrowed through this node's
                    // tree.
                    list.push_back(wrap(node, m_tree));
                }
            }
        }
        nodes = std::move(list);
        // Freed only after the wrappers are made, since the namespace copies are read above.
        xmlXPathFreeObject(result);
    } else if (error) {
        plat::Dictionary userInfo;
        // The library's error code and message from lastError fill the error.
        if (context->lastError.str1)
            userInfo.set("error", std::string(context->lastError.str1));
        *error = plat::Error(kGdXMLErrorDomain, context->lastError.code, std::move(userInfo));
    }
    // The context is freed first and the lent root is given back after, the same order as on the
    // early exits.
    xmlXPathFreeContext(context);
    giveBack();
    return nodes;
}

std::string GdXMLNode::description() const
{
    // -1 marks a wrapper that holds neither a node nor a namespace.
    int type = m_namespace ? int(XML_NAMESPACE_DECL) : m_node ? int(m_node->type)
                                                              : -1;
    return plat::format("GdXMLNode %p: {type:%d name:%s xml:\"%s\"}", static_cast<const void*>(this), type, name().c_str(),
        XMLString().value_or("").c_str());
}

std::shared_ptr<GdXMLNode> GdXMLNode::copy() const
{
    if (m_namespace)
        return nodeConsumingXMLNamespace(xmlCopyNamespace(m_namespace));
    if (!m_node)
        return nullptr;
    xmlNodePtr duplicate = XMLNodeCopy();
    // XMLNodeCopy drops an attribute's namespace, so it is restored here.
    if (duplicate && m_node->type == XML_ATTRIBUTE_NODE && m_node->ns) {
        // A free attribute keeps its namespace through a record of its own,
        // freed with the copy's tree.
        auto tree = GdXMLTree::owningNode(duplicate);
        xmlNsPtr ns = xmlCopyNamespace(m_node->ns);
        duplicate->ns = ns;
        tree->retire(ns);
        return wrap(duplicate, std::move(tree));
    }
    return nodeConsumingXMLNode(duplicate);
}

xmlNodePtr GdXMLNode::XMLNodeCopy() const
{
    if (!m_node)
        return nullptr;
    if (m_node->type == XML_ATTRIBUTE_NODE) {
        // xmlCopyProp without a target leaves the copy tied to the source
        // document's name dictionary; a fresh attribute belongs to no one.
        xmlChar* value = xmlNodeGetContent(m_node);
        // Only the stored name and value are carried over; the namespace link is not, and copy()
        // restores it.
        xmlAttrPtr duplicate = xmlNewProp(nullptr, m_node->name, value);
        if (value)
            xmlFree(value);
        return reinterpret_cast<xmlNodePtr>(duplicate);
    }
    // Deep copy into no document, returned unowned for the caller to wrap or free.
    return xmlDocCopyNode(m_node, nullptr, 1);
}

bool GdXMLNode::shouldFreeXMLNode() const
{
    // Only the wrapper holding the tree's root node or root namespace reports true; borrowing
    // wrappers and wrappers without a tree report false.
    if (!m_tree)
        return false;
    return m_namespace ? m_tree->rootNamespace() == m_namespace : m_tree->rootNode() == m_node;
}

bool GdXMLNode::isEqual(const GdXMLNode& other) const
{
    if (this == &other)
        return true;
    if (m_node && m_node == other.m_node)
        return true;
    if (m_namespace && m_namespace == other.m_namespace)
        return true;
    // Beyond identity of the wrapper, node or record, only kind, qualified name and child count
    // are compared, so <a><b/></a> and <a><c/></a> count as equal.
    return kind() == other.kind() && name() == other.name() && childCount() == other.childCount();
}

void GdXMLNode::releaseCachedValues()
{
    // Cleared together so the next call to name(), children() or attributes() reads the node
    // again.
    m_cachedName.reset();
    m_cachedChildren.reset();
    m_cachedAttributes.reset();
}
