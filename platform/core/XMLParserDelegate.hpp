#pragma once

#include "platform/core/Error.hpp"
#include "platform/core/Value.hpp"

#include <optional>
#include <string>

namespace plat {

class XMLParser;

// What an XMLParser tells as it reads. Every method has an empty default.
class XMLParserDelegate {
public:
    virtual ~XMLParserDelegate() = default;

    virtual void parserDidStartDocument(XMLParser&) { }
    // Only after a document read to its end without error.
    virtual void parserDidEndDocument(XMLParser&) { }
    // Without namespace processing `elementName` is the name as written
    // ("media:group") and the namespace and qualified name are nullopt; with
    // it, `elementName` is the local name, `namespaceURI` the element's
    // namespace ("" for none) and `qualifiedName` the name as written.
    // Attributes are keyed by their names as written, in document order.
    virtual void parserDidStartElement(XMLParser&, const std::string& /*elementName*/,
        const std::optional<std::string>& /*namespaceURI*/, const std::optional<std::string>& /*qualifiedName*/,
        const Dictionary& /*attributes*/)
    {
    }
    virtual void parserDidEndElement(XMLParser&, const std::string& /*elementName*/,
        const std::optional<std::string>& /*namespaceURI*/, const std::optional<std::string>& /*qualifiedName*/)
    {
    }
    // Namespace declarations, when the parser reports prefixes: before the
    // element that declares them starts, and after it ends. The default
    // namespace has the prefix "".
    virtual void parserDidStartMappingPrefix(XMLParser&, const std::string& /*prefix*/,
        const std::string& /*namespaceURI*/)
    {
    }
    virtual void parserDidEndMappingPrefix(XMLParser&, const std::string& /*prefix*/) { }
    // Text, possibly in several pieces; entities are already replaced.
    virtual void parserFoundCharacters(XMLParser&, const std::string& /*characters*/) { }
    // A CDATA section. Answer false (the default) to have it delivered as
    // characters instead.
    virtual bool parserFoundCDATA(XMLParser&, const Data& /*block*/) { return false; }
    virtual void parserFoundComment(XMLParser&, const std::string& /*comment*/) { }
    virtual void parserFoundProcessingInstruction(XMLParser&, const std::string& /*target*/,
        const std::string& /*data*/)
    {
    }
    // Once, for the first error; nothing follows it.
    virtual void parserParseErrorOccurred(XMLParser&, const Error&) { }
};

}
