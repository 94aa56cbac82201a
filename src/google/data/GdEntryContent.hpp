/*
 * Declares the atom:content class and its factories. The factories build a text content, a content
 * that refers to a source URI, or a content that holds raw XML. Each factory is a template so that
 * a subclass such as GdAtomContent can be made with the same code. The class keeps an inline child
 * object in its own field beside the attribute and XML-value state that the base object holds.
 */
#pragma once

#include "src/google/data/GdObject.hpp"

// An entry's atom:content: text, an inline object (an Atom entry or feed of
// type "application/atom+xml;..."), raw XML (KML), or a reference by "src".
class GdEntryContent : public GdObject {
    GD_CLASS(GdEntryContent)
public:
    // No type is set here, so the content is a text type by isTextType.
    template<typename T = GdEntryContent>
    static std::shared_ptr<T> contentWithString(const std::optional<std::string>& text)
    {
        auto content = T::object();
        content->setStringValue(text);
        return content;
    }
    template<typename T = GdEntryContent>
    static std::shared_ptr<T> contentWithSourceURI(const std::optional<std::string>& uri, const std::optional<std::string>& type)
    {
        auto content = T::object();
        content->setSourceURI(uri);
        content->setType(type);
        return content;
    }
    template<typename T = GdEntryContent>
    static std::shared_ptr<T> contentWithXMLValue(const std::shared_ptr<GdXMLElement>& element, const std::optional<std::string>& type)
    {
        auto content = T::object();
        // The XML-value declaration is made before the type is set and the element is added. No
        // content-value declaration is made, so stringValue() stays none.
        content->declareXMLValues();
        content->setType(type);
        content->addXMLValue(element);
        return content;
    }
    // The entry's "WithString" setters treat content like text elements.
    template<typename T = GdEntryContent>
    static std::shared_ptr<T> textConstructWithString(const std::optional<std::string>& text) { return contentWithString<T>(text); }

    // Absent, "text", "text/...", "html" and "xhtml" are text.
    static bool isTextType(const std::optional<std::string>& type);

    void addParseDeclarations() override;
    // The type is compared in isEqual instead, where all text types count as one.
    std::vector<std::string> attributesIgnoredForEquality() const override { return { "type" }; }
    void parseAttributesForElement(const GdXMLElement& element) override;
    std::shared_ptr<GdXMLElement> XMLElement() const override;
    std::shared_ptr<GdModelObject> copy() const override;
    bool isEqual(const GdModelObject& other) const override;

    std::optional<std::string> lang() const { return stringValueForAttribute("xml:lang"); }
    void setLang(const std::optional<std::string>& lang) { setStringValueForAttribute(lang, "xml:lang"); }
    std::optional<std::string> type() const { return stringValueForAttribute("type"); }
    void setType(const std::optional<std::string>& type) { setStringValueForAttribute(type, "type"); }
    std::optional<std::string> sourceURI() const { return stringValueForAttribute("src"); }
    void setSourceURI(const std::optional<std::string>& uri) { setStringValueForAttribute(uri, "src"); }
    std::optional<plat::URL> sourceURL() const;

    // The text when the content is text, else none.
    std::optional<std::string> stringValue() const;
    void setStringValue(const std::optional<std::string>& text);

    // Filled by parsing for "application/atom+xml;..." types. Setting it does not change the type
    // attribute.
    const std::shared_ptr<GdObject>& childObject() const { return m_childObject; }
    void setChildObject(std::shared_ptr<GdObject> object) { m_childObject = std::move(object); }

    // Returns the stored child elements without declaring them first.
    const ElementList& XMLValues() const { return childXMLElements(); }
    void setXMLValues(ElementList elements);
    void addXMLValue(const std::shared_ptr<GdXMLElement>& element);

protected:
    GdEntryContent() = default;

private:
    // Used by the factories above; it is private to the class, so outside code goes through
    // setXMLValues or addXMLValue.
    void declareXMLValues();

    // The inline object is kept outside the attribute state and is written after the content's own
    // element is built.
    std::shared_ptr<GdObject> m_childObject;
};

// A separate class for the same element, so callers can ask for atom:content by this type.
class GdAtomContent : public GdEntryContent {
    GD_CLASS(GdAtomContent)
protected:
    GdAtomContent() = default;
};
