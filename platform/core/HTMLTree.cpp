/*
 * Wraps a libxml2 HTML document so it can be searched, edited in place and written out again.
 * parse builds the tree through parseHTMLBytes, evaluateXPath hands back Node handles that point
 * straight into that tree, Node methods read or rewrite text there, and
 * serializeWithoutDeclaration writes the edited document. A Node holds a raw pointer into
 * m_document, so it must not outlive its HTMLTree. Each buffer libxml2 allocates for a result is
 * copied into a std::string and freed before the method returns.
 */
#include "platform/core/HTMLTree.hpp"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

namespace plat {

namespace {

// A null pointer from libxml2, such as a missing name, becomes an empty string, because
// constructing a std::string from null is undefined.
std::string text(const xmlChar* value)
{
    return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
}

// The pointer borrows the storage of `value`, so the string must outlive the libxml2 call; that is
// why callers first copy views into an owned string.
const xmlChar* xml(const std::string& value)
{
    return reinterpret_cast<const xmlChar*>(value.c_str());
}

}

std::string HTMLTree::Node::name() const
{
    return text(m_node->name);
}

std::string HTMLTree::Node::parentName() const
{
    return m_node->parent ? text(m_node->parent->name) : std::string();
}

std::optional<std::string> HTMLTree::Node::parentAttribute(std::string_view name) const
{
    xmlNodePtr parent = m_node->parent;
    if (!parent || parent->type != XML_ELEMENT_NODE)
        return std::nullopt;
    // xmlGetProp returns a newly allocated copy that the caller must free, so the value is copied
    // out and then freed.
    xmlChar* value = xmlGetProp(parent, xml(std::string(name)));
    if (!value)
        return std::nullopt;
    std::string result = text(value);
    xmlFree(value);
    return result;
}

std::string HTMLTree::Node::content() const
{
    xmlChar* value = xmlNodeGetContent(m_node);
    std::string result = text(value);
    xmlFree(value);
    return result;
}

void HTMLTree::Node::setContent(std::string_view value)
{
    std::string owned(value);
    if (m_node->type == XML_ATTRIBUTE_NODE && m_node->parent) {
        // Setting the property makes one text child from the value as it is.
        xmlSetNsProp(m_node->parent, m_node->ns, m_node->name, xml(owned));
        return;
    }
    // Clearing the node and then appending with an explicit length stores the text verbatim;
    // xmlNodeSetContent would read entity references inside the value itself.
    xmlNodeSetContent(m_node, nullptr);
    xmlNodeAddContentLen(m_node, xml(owned), int(owned.size()));
}

std::unique_ptr<HTMLTree> HTMLTree::parse(std::string_view bytes, const std::optional<std::string>& encoding)
{
    auto document = parseHTMLBytes(bytes, encoding, kParseOptions);
    if (!document)
        return nullptr;
    return std::unique_ptr<HTMLTree>(new HTMLTree(std::move(document)));
}

std::optional<std::vector<HTMLTree::Node>> HTMLTree::evaluateXPath(std::string_view expression, XPathFailure* failure)
{
    xmlXPathContextPtr context = xmlXPathNewContext(m_document.get());
    if (!context) {
        if (failure)
            *failure = XPathFailure::Context;
        return std::nullopt;
    }
    std::string owned(expression);
    xmlXPathObjectPtr result = xmlXPathEvalExpression(xml(owned), context);
    if (!result) {
        xmlXPathFreeContext(context);
        if (failure)
            *failure = XPathFailure::Evaluation;
        return std::nullopt;
    }
    std::vector<Node> nodes;
    if (result->nodesetval) {
        // nodesetval is null when the expression yields a number or a string rather than nodes;
        // the result is then an empty vector, not a failure.
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            xmlNodePtr node = result->nodesetval->nodeTab[i];
            // Namespace nodes belong to the result, not the tree.
            if (node && node->type != XML_NAMESPACE_DECL)
                nodes.emplace_back(node);
        }
    }
    // Freeing the result object releases only the node set, not the tree's nodes, so the collected
    // Node handles stay valid.
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    return nodes;
}

std::optional<std::string> HTMLTree::serializeWithoutDeclaration() const
{
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer)
        return std::nullopt;
    xmlSaveCtxtPtr saver = xmlSaveToBuffer(buffer, nullptr, XML_SAVE_NO_DECL);
    if (!saver) {
        xmlBufferFree(buffer);
        return std::nullopt;
    }
    // xmlSaveDoc returns -1 on error. Closing the saver flushes pending output into the buffer, so
    // the buffer is read only after the close and only when the save succeeded.
    long written = xmlSaveDoc(saver, m_document.get());
    xmlSaveClose(saver);
    std::optional<std::string> result;
    if (written >= 0)
        result = std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer)), std::size_t(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return result;
}

}
