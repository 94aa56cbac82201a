// A GData object's attributes, content value and kept child XML: declaring,
// reading, writing and comparing them.
#include "src/google/data/GdObject.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/NumberText.hpp"
#include "src/google/data/GdObjectExtensions.hpp"
#include "src/google/data/GdObjectInternal.hpp"
#include "src/google/data/GdUtilities.hpp"

#include <algorithm>
#include <climits>
#include <strings.h>
#include <unordered_set>

namespace {

using GdObjectInternal::dateTimeFromText;
using GdObjectInternal::int32FromText;

// Kept in the attribute declaration list only as a flag. XML attribute names cannot contain a
// space, so no parsed attribute can ever match this entry and be stored under it.
constexpr const char* kContentMarker = " __content";
constexpr const char* kChildXMLMarker = " __childXML";

}

// Attributes

void GdObject::addLocalAttributeDeclarations(std::initializer_list<const char*> names)
{
    // Appends the names in the given order and does not check for duplicates. Only
    // addAttributeDeclarationMarker skips entries that are already present.
    auto& declarations = mutableAttributeDeclarations();
    for (const char* name : names)
        declarations.emplace_back(name);
}

void GdObject::addLocalAttributeDeclarations(const std::vector<std::string>& names)
{
    auto& declarations = mutableAttributeDeclarations();
    // Same as the overload above, taking std::string names: appended in order, with duplicates
    // kept.
    declarations.insert(declarations.end(), names.begin(), names.end());
}

void GdObject::addAttributeDeclarationMarker(const std::string& marker)
{
    auto& declarations = mutableAttributeDeclarations();
    // Declaring the same marker twice leaves a single entry, so calling addContentValueDeclaration
    // repeatedly is harmless.
    if (std::find(declarations.begin(), declarations.end(), marker) == declarations.end())
        declarations.push_back(marker);
}

void GdObject::makeAttributeDeclarationsOwn()
{
    // Replaces m_attributeDeclarations with a fresh vector copied from whatever
    // attributeDeclarations() returns at this moment.
    m_attributeDeclarations = std::make_shared<std::vector<std::string>>(attributeDeclarations());
}

std::optional<std::string> GdObject::stringValueForAttribute(const std::string& name) const
{
    // find gives a pointer into the map, or nullptr when the name was never set or was removed.
    // The value is copied into the returned optional.
    const std::string* value = m_attributes.find(name);
    return value ? std::optional(*value) : std::nullopt;
}

std::optional<std::int32_t> GdObject::intNumberForAttribute(const std::string& name) const
{
    // int32FromText turns missing or empty text into nullopt and text that scanInteger rejects
    // into 0. It clamps to the int32 range, so "3000000000" reads as 2147483647.
    return int32FromText(stringValueForAttribute(name));
}

std::optional<double> GdObject::doubleNumberForAttribute(const std::string& name) const
{
    return GdUtilities::doubleNumberOrInfForString(stringValueForAttribute(name));
}

std::optional<std::int64_t> GdObject::longLongNumberForAttribute(const std::string& name) const
{
    auto text = stringValueForAttribute(name);
    if (!text)
        return std::nullopt;
    // Only a missing attribute gives nullopt. Unlike the int and decimal readers, empty text is
    // not screened out first, and anything scanInteger cannot read comes back as 0.
    return plat::scanInteger(*text).value_or(0);
}

std::optional<double> GdObject::decimalNumberForAttribute(const std::string& name) const
{
    auto text = stringValueForAttribute(name);
    if (!text || text->empty())
        return std::nullopt;
    // Empty text counts as missing, while unreadable non-empty text such as "abc" reads as 0.
    return plat::scanDouble(*text).value_or(0);
}

std::optional<GdDateTime> GdObject::dateTimeForAttribute(const std::string& name) const
{
    // Missing or empty text gives nullopt; any other text goes to
    // GdDateTime::dateTimeWithRFC3339String.
    return dateTimeFromText(stringValueForAttribute(name));
}

bool GdObject::boolValueForAttribute(const std::string& name, bool defaultValue) const
{
    auto text = stringValueForAttribute(name);
    // With a true default, only a case-insensitive "false" yields false: "FALSE" gives false,
    // while "yes" or a missing attribute gives true. With a false default, only "true" in any case
    // yields true.
    if (defaultValue)
        return !(text && strcasecmp(text->c_str(), "false") == 0);
    return text && strcasecmp(text->c_str(), "true") == 0;
}

void GdObject::setStringValueForAttribute(const std::optional<std::string>& value, const std::string& name)
{
    // A nullopt value removes the entry, so addAttributesToElement will not write that attribute
    // at all.
    if (value)
        m_attributes.set(name, *value);
    else
        m_attributes.remove(name);
}

void GdObject::setBoolValueForAttribute(bool value, bool defaultValue, const std::string& name)
{
    // A value equal to the default is stored as absent. For example, true with default true
    // removes the attribute, and boolValueForAttribute reads the absence back as the default.
    setStringValueForAttribute(value == defaultValue ? std::nullopt : std::optional<std::string>(value ? "true" : "false"), name);
}

void GdObject::setExplicitBoolValueForAttribute(bool value, const std::string& name)
{
    // Writes the text even when it matches a default, so the attribute always appears in the
    // output.
    setStringValueForAttribute(value ? "true" : "false", name);
}

void GdObject::setIntegerValueForAttribute(const std::optional<std::int64_t>& value, const std::string& name)
{
    // Written as decimal text, so -5 becomes "-5"; nullopt removes the attribute.
    setStringValueForAttribute(value ? std::optional(std::to_string(*value)) : std::nullopt, name);
}

void GdObject::setDecimalNumberValueForAttribute(const std::optional<double>& value, const std::string& name)
{
    setStringValueForAttribute(value ? std::optional(plat::formatDouble(*value)) : std::nullopt, name);
}

void GdObject::setDateTimeValueForAttribute(const std::optional<GdDateTime>& value, const std::string& name)
{
    // Stored as the date's RFC 3339 text, which dateTimeForAttribute reads back.
    setStringValueForAttribute(value ? std::optional(value->RFC3339String()) : std::nullopt, name);
}

void GdObject::parseAttributesForElement(const GdXMLElement& element)
{
    for (const auto& attribute : element.attributes()) {
        const std::string& name = attribute->name();
        // An undeclared attribute is neither stored nor passed to handleParsedAttribute, so it
        // stays in m_unknownAttributes.
        if (!hasAttributeDeclaration(name))
            continue;
        // An attribute with no string value stores nothing but is still marked as parsed.
        if (auto value = attribute->stringValue())
            m_attributes.set(name, *value);
        handleParsedAttribute(*attribute);
    }
}

void GdObject::addAttributesToElement(GdXMLElement& element) const
{
    // Iterates in the order the names were first set in m_attributes.
    for (const auto& [name, value] : m_attributes)
        addToElementAttributeValueIfNonNil(element, value, name);
}

bool GdObject::hasAttributesEqualToAttributesOf(const GdObject& other) const
{
    // With nothing ignored, the whole map is compared: the same names with equal values, in any
    // order.
    auto ignored = attributesIgnoredForEquality();
    if (ignored.empty())
        return m_attributes == other.m_attributes;
    // Only declared names are compared here, so a stored attribute whose name is not declared does
    // not affect the result. Marker entries read as nullopt on both sides and always match.
    for (const auto& name : attributeDeclarations()) {
        if (std::find(ignored.begin(), ignored.end(), name) != ignored.end())
            continue;
        if (stringValueForAttribute(name) != other.stringValueForAttribute(name))
            return false;
    }
    return true;
}

// Content

void GdObject::addContentValueDeclaration()
{
    // Recorded as a marker in the attribute declarations, so hasAttributeDeclaration answers the
    // question of whether content is declared.
    addAttributeDeclarationMarker(kContentMarker);
}

bool GdObject::hasDeclaredContentValue() const
{
    return hasAttributeDeclaration(kContentMarker);
}

void GdObject::setContentStringValue(const std::optional<std::string>& value)
{
    // Only logs a warning; the value is stored even when content is undeclared.
    if (!hasDeclaredContentValue())
        plat::logWarning(plat::format("%s setting undeclared content value", objectClass().name().c_str()));
    m_contentValue = value;
}

const std::optional<std::string>& GdObject::contentStringValue() const
{
    if (!hasDeclaredContentValue())
        plat::logWarning(plat::format("%s getting undeclared content value", objectClass().name().c_str()));
    return m_contentValue;
}

void GdObject::parseContentValueForElement(const GdXMLElement& element)
{
    // When content is not declared, m_contentValue is left untouched. stringValueFromElement joins
    // the text children and marks each one parsed.
    if (hasDeclaredContentValue())
        m_contentValue = stringValueFromElement(&element);
}

void GdObject::addContentValueToElement(GdXMLElement& element) const
{
    // Both nullopt and an empty string write no text child.
    if (hasDeclaredContentValue() && m_contentValue && !m_contentValue->empty())
        addStringValue(element, *m_contentValue);
}

bool GdObject::hasContentValueEqualToContentValueOf(const GdObject& other) const
{
    // With no declared content, two objects count as equal here whatever values they hold.
    if (!hasDeclaredContentValue())
        return true;
    return m_contentValue == other.m_contentValue;
}

// Child XML

void GdObject::addChildXMLElementsDeclaration()
{
    addAttributeDeclarationMarker(kChildXMLMarker);
}

bool GdObject::hasDeclaredChildXMLElements() const
{
    return hasAttributeDeclaration(kChildXMLMarker);
}

void GdObject::addChildXMLElement(const std::shared_ptr<GdXMLElement>& element)
{
    // Null pointers are ignored rather than stored.
    if (element)
        m_childXMLElements.push_back(element);
}

void GdObject::keepChildXMLElementsForElement(const GdXMLElement& element)
{
    if (!hasDeclaredChildXMLElements())
        return;
    for (const auto& child : element.children()) {
        // Only element children are kept; text and other node kinds are skipped.
        if (child->kind() != GdXMLNodeKind::Element)
            continue;
        // Stores a copy of the child rather than the parsed node itself.
        m_childXMLElements.push_back(std::static_pointer_cast<GdXMLElement>(child->copy()));
        // Marks the child as parsed so it is removed from m_unknownChildren.
        handleParsedElement(*child);
    }
}

void GdObject::addChildXMLElementsToElement(GdXMLElement& element) const
{
    if (!hasDeclaredChildXMLElements())
        return;
    // Children are added in the order they were kept.
    for (const auto& child : m_childXMLElements)
        element.addChild(*child);
}

bool GdObject::hasChildXMLElementsEqualToChildXMLElementsOf(const GdObject& other) const
{
    if (!hasDeclaredChildXMLElements())
        return true;
    // Compared position by position, so the same elements in a different order are unequal, unlike
    // the order-free attribute comparison.
    if (m_childXMLElements.size() != other.m_childXMLElements.size())
        return false;
    for (std::size_t i = 0; i < m_childXMLElements.size(); ++i) {
        if (!m_childXMLElements[i]->isEqual(*other.m_childXMLElements[i]))
            return false;
    }
    return true;
}
