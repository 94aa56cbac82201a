/*
 * Wraps a libxml2 document held by a GdXMLTree. A document comes from parsing bytes or a string,
 * or from a deep copy of an element into a new empty document. Every accessor goes through
 * XMLDocument and answers empty or null when there is no document. Nodes handed out are wrapped
 * together with the same tree, and XPath queries run from the document node.
 */
#include "src/google/xml/GdXMLDocument.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/Xml.hpp"
#include "src/google/xml/GdXMLTree.hpp"

#include <libxml/parser.h>

#include <climits>

namespace {

// CDATA merged into text, ignorable blanks dropped; no network, no error
// output of the library's own (failures come back as error values).
constexpr int kParseOptions = XML_PARSE_NOCDATA | XML_PARSE_NOBLANKS | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

xmlDocPtr parse(std::string_view bytes)
{
    plat::ensureXmlInitialized();
    // xmlReadMemory takes an int length, so input larger than that is refused along with empty
    // input, instead of being cut short.
    if (bytes.empty() || bytes.size() > std::size_t(INT_MAX))
        return nullptr;
    // With no base URL and no encoding given, the parser takes the encoding from the declaration
    // or from the bytes themselves.
    return xmlReadMemory(bytes.data(), int(bytes.size()), nullptr, nullptr, kParseOptions);
}

}

std::shared_ptr<GdXMLDocument> GdXMLDocument::createWithData(std::string_view bytes, plat::Error* error)
{
    xmlDocPtr document = parse(bytes);
    if (!document) {
        // Failure carries only code -1 with no detail; the error pointer may be null when the
        // caller does not want it.
        if (error)
            *error = plat::Error(kGdXMLErrorDomain, -1);
        return nullptr;
    }
    auto result = std::shared_ptr<GdXMLDocument>(new GdXMLDocument());
    result->m_tree = GdXMLTree::owningDocument(document);
    return result;
}

std::shared_ptr<GdXMLDocument> GdXMLDocument::createWithData(const plat::Data& bytes, plat::Error* error)
{
    // A view over the bytes, handed to the same parser.
    return createWithData(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}

std::shared_ptr<GdXMLDocument> GdXMLDocument::createWithXMLString(std::string_view xml, plat::Error* error)
{
    return createWithData(xml, error);
}

std::shared_ptr<GdXMLDocument> GdXMLDocument::createWithRootElement(const GdXMLElement& rootElement)
{
    plat::ensureXmlInitialized();
    xmlDocPtr document = xmlNewDoc(nullptr);
    if (!document)
        return nullptr;
    if (xmlNodePtr source = rootElement.XMLNode()) {
        // A recursive copy into the new document, so the source element's own document is left
        // unchanged.
        xmlNodePtr root = xmlDocCopyNode(source, document, 1);
        if (root)
            xmlDocSetRootElement(document, root);
    }
    // Without a source node or a successful copy, the result is a document with no root rather
    // than null.
    auto result = std::shared_ptr<GdXMLDocument>(new GdXMLDocument());
    result->m_tree = GdXMLTree::owningDocument(document);
    return result;
}

xmlDocPtr GdXMLDocument::XMLDocument() const
{
    return m_tree ? m_tree->document() : nullptr;
}

std::shared_ptr<GdXMLNode> GdXMLDocument::documentNode() const
{
    // libxml's document struct begins like a node, so the document itself serves as the XPath
    // starting node.
    return GdXMLNode::wrap(reinterpret_cast<xmlNodePtr>(XMLDocument()), m_tree);
}

std::shared_ptr<GdXMLElement> GdXMLDocument::rootElement() const
{
    xmlDocPtr document = XMLDocument();
    if (!document)
        return nullptr;
    return std::static_pointer_cast<GdXMLElement>(GdXMLNode::wrap(xmlDocGetRootElement(document), m_tree));
}

plat::Data GdXMLDocument::XMLData() const
{
    xmlDocPtr document = XMLDocument();
    if (!document)
        return {};
    xmlChar* buffer = nullptr;
    int size = 0;
    // The dump allocates its buffer inside libxml, so it is copied out and freed with xmlFree; a
    // failed dump yields empty data.
    xmlDocDumpMemory(document, &buffer, &size);
    plat::Data data;
    if (buffer) {
        data.assign(buffer, buffer + size);
        xmlFree(buffer);
    }
    return data;
}

void GdXMLDocument::setVersion(const std::optional<std::string>& version)
{
    xmlDocPtr document = XMLDocument();
    if (!document)
        return;
    // The old string is freed before the new copy replaces it; nullopt leaves the field empty.
    if (document->version)
        xmlFree(const_cast<xmlChar*>(document->version));
    document->version = version ? xmlStrdup(reinterpret_cast<const xmlChar*>(version->c_str())) : nullptr;
}

void GdXMLDocument::setCharacterEncoding(const std::optional<std::string>& encoding)
{
    xmlDocPtr document = XMLDocument();
    if (!document)
        return;
    if (document->encoding)
        xmlFree(const_cast<xmlChar*>(document->encoding));
    document->encoding = encoding ? xmlStrdup(reinterpret_cast<const xmlChar*>(encoding->c_str())) : nullptr;
}

std::optional<GdXMLNode::NodeList> GdXMLDocument::nodesForXPath(std::string_view xpath, plat::Error* error) const
{
    auto node = documentNode();
    if (!node) {
        // Only a missing document node reports "invalid node"; XPath errors come from the node's
        // own query.
        if (error)
            *error = plat::Error(kGdXMLErrorDomain, -1, plat::Dictionary { { "error", "invalid node" } });
        return std::nullopt;
    }
    return node->nodesForXPath(xpath, error);
}

std::optional<GdXMLNode::NodeList> GdXMLDocument::nodesForXPath(std::string_view xpath, const GdXMLNode::Namespaces& namespaces, plat::Error* error) const
{
    auto node = documentNode();
    if (!node) {
        if (error)
            *error = plat::Error(kGdXMLErrorDomain, -1, plat::Dictionary { { "error", "invalid node" } });
        return std::nullopt;
    }
    return node->nodesForXPath(xpath, namespaces, error);
}

std::string GdXMLDocument::description() const
{
    return plat::format("GdXMLDocument %p", static_cast<const void*>(this));
}
