#pragma once

#include "src/google/data/GdObject.hpp"

// An Atom text construct (title, subtitle, summary, rights): the element's
// text with the optional attributes "type" and "xml:lang".
class GdTextConstruct : public GdObject {
    GD_CLASS(GdTextConstruct)
public:
    // A new empty object of class T holding `text`.
    template<typename T = GdTextConstruct>
    static std::shared_ptr<T> textConstructWithString(const std::optional<std::string>& text)
    {
        auto object = T::object();
        object->setStringValue(text);
        return object;
    }

    void addParseDeclarations() override;
    std::vector<std::string> attributesIgnoredForEquality() const override { return { "type" }; }
    // None, "text" and "text/plain" all mean plain text.
    static bool isTypeEqualToText(const std::optional<std::string>& type);
    // A missing type equals "text".
    bool isEqual(const GdModelObject& other) const override;

    const std::optional<std::string>& stringValue() const { return contentStringValue(); }
    void setStringValue(const std::optional<std::string>& text) { setContentStringValue(text); }
    std::optional<std::string> lang() const { return stringValueForAttribute("xml:lang"); }
    void setLang(const std::optional<std::string>& lang) { setStringValueForAttribute(lang, "xml:lang"); }
    std::optional<std::string> type() const { return stringValueForAttribute("type"); }
    void setType(const std::optional<std::string>& type) { setStringValueForAttribute(type, "type"); }

protected:
    GdTextConstruct() = default;
};
