/*
 * Builds XML pieces from strings after passing them through GdUtilities' control-character filter:
 * either a text child appended to an existing element, or a new element carrying one attribute.
 */
#include "src/google/data/GdObjectExtensions.hpp"

#include "src/google/data/GdUtilities.hpp"

void addStringValue(GdXMLElement& element, std::string_view text)
{
    auto filtered = GdUtilities::stringWithControlsFilteredForString(std::string(text));
    // A filter result of nullopt becomes an empty text node.
    if (auto node = GdXMLNode::textWithStringValue(filtered.value_or("")))
        element.addChild(*node);
}

std::shared_ptr<GdXMLElement> elementWithNameAttributeNameAttributeValue(std::string_view name, std::string_view attributeName, std::string_view attributeValue)
{
    auto element = GdXMLNode::elementWithName(name);
    if (!element)
        return nullptr;
    auto filtered = GdUtilities::stringWithControlsFilteredForString(std::string(attributeValue));
    // If the attribute cannot be made, the element is returned without it.
    if (auto attribute = GdXMLNode::attributeWithNameStringValue(attributeName, filtered.value_or("")))
        element->addAttribute(*attribute);
    return element;
}
