#pragma once

#include "src/google/xml/GdXMLElement.hpp"

#include <string_view>

// What the object model's generator adds to GdXMLElement: text and attribute
// values go in with control characters filtered out, so generated XML stays
// well-formed whatever the strings hold.

// Appends a text child holding `text`.
void addStringValue(GdXMLElement& element, std::string_view text);

// A new element with one attribute.
std::shared_ptr<GdXMLElement> elementWithNameAttributeNameAttributeValue(std::string_view name, std::string_view attributeName, std::string_view attributeValue);
