#pragma once

#include "platform/core/Xml.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _xmlNode;

namespace plat {

// A page parsed by libxml2's HTML parser into libxml2's own tree, kept so it
// can be searched with XPath, changed in place and written out again. The
// parser never reaches the network and reports no warnings or errors.
class HTMLTree {
public:
    // HTML_PARSE_NONET | HTML_PARSE_NOWARNING | HTML_PARSE_NOERROR.
    static constexpr int kParseOptions = 2144;

    // One node of the tree (an element, an attribute, text); valid while
    // its tree lives.
    class Node {
    public:
        explicit Node(_xmlNode* node)
            : m_node(node) { }
        // Names as the parser keeps them (HTML names in lower case).
        std::string name() const;
        std::string parentName() const;
        // An attribute of the parent element, for an attribute node's
        // neighbours ("rel" of a link's "href").
        std::optional<std::string> parentAttribute(std::string_view name) const;
        // The text of the node and everything below it, as UTF-8.
        std::string content() const;
        // Replaces the content with `text` as it stands: nothing in it is
        // read as markup or an entity.
        void setContent(std::string_view text);

    private:
        _xmlNode* m_node;
    };

    enum class XPathFailure {
        Context,
        Evaluation
    };

    // Null when the parser makes no document. `encoding` as for
    // parseHTMLBytes.
    static std::unique_ptr<HTMLTree> parse(std::string_view bytes, const std::optional<std::string>& encoding);

    // The nodes selected, in document order; nullopt (with the failure)
    // when XPath cannot run or the expression does not evaluate.
    std::optional<std::vector<Node>> evaluateXPath(std::string_view expression, XPathFailure* failure = nullptr);
    // The page written out by libxml2 without an XML declaration.
    std::optional<std::string> serializeWithoutDeclaration() const;

private:
    explicit HTMLTree(XmlDocumentPointer document)
        : m_document(std::move(document)) { }
    XmlDocumentPointer m_document;
};

}
