#pragma once

#include "src/google/xml/GdXMLElement.hpp"

// A parsed or built XML document. Parsing never reaches the network and never
// loads external entities or DTDs.
class GdXMLDocument {
public:
    // nullptr and an error (code -1) when the bytes are not well-formed XML.
    static std::shared_ptr<GdXMLDocument> createWithData(std::string_view bytes, plat::Error* error = nullptr);
    static std::shared_ptr<GdXMLDocument> createWithData(const plat::Data& bytes, plat::Error* error = nullptr);
    static std::shared_ptr<GdXMLDocument> createWithXMLString(std::string_view xml, plat::Error* error = nullptr);
    // A new document whose root is a copy of `rootElement`.
    static std::shared_ptr<GdXMLDocument> createWithRootElement(const GdXMLElement& rootElement);

    std::shared_ptr<GdXMLElement> rootElement() const;
    // The whole document serialised with its XML declaration.
    plat::Data XMLData() const;
    void setVersion(const std::optional<std::string>& version);
    void setCharacterEncoding(const std::optional<std::string>& encoding);

    std::optional<GdXMLNode::NodeList> nodesForXPath(std::string_view xpath, plat::Error* error = nullptr) const;
    std::optional<GdXMLNode::NodeList> nodesForXPath(std::string_view xpath, const GdXMLNode::Namespaces& namespaces, plat::Error* error = nullptr) const;

    std::string description() const;
    xmlDocPtr XMLDocument() const;

private:
    GdXMLDocument() = default;
    std::shared_ptr<GdXMLNode> documentNode() const;

    std::shared_ptr<GdXMLTree> m_tree;
};
