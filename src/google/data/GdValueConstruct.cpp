/*
 * Reads and writes a single value kept in the attribute named by attributeName(), or in the
 * element's text when that is none. It converts the value to and from integers, doubles, booleans
 * and RFC 3339 dates. Each typed accessor goes through stringValue or setStringValue, so a
 * subclass that changes attributeName moves all of them together.
 */
#include "src/google/data/GdValueConstruct.hpp"

#include "platform/core/NumberText.hpp"
#include "src/google/data/GdUtilities.hpp"

#include <algorithm>
#include <climits>
#include <strings.h>

const GdClass& GdValueConstruct::staticClass()
{
    // Built once on first call, with GdObject as its superclass and makeBareObject as its factory.
    static const GdClass record("GdValueConstruct", &GdObject::staticClass(), &GdValueConstruct::makeBareObject);
    return record;
}

void GdValueConstruct::addParseDeclarations()
{
    // Parsing reads from the same place the accessors use, so attributeName must not change
    // between parsing and access.
    if (auto name = attributeName())
        addLocalAttributeDeclarations(std::vector<std::string> { *name });
    else
        addContentValueDeclaration();
}

std::optional<std::string> GdValueConstruct::stringValue() const
{
    if (auto name = attributeName())
        return stringValueForAttribute(*name);
    return contentStringValue();
}

void GdValueConstruct::setStringValue(const std::optional<std::string>& value)
{
    if (auto name = attributeName())
        setStringValueForAttribute(value, *name);
    else
        setContentStringValue(value);
}

std::int32_t GdValueConstruct::intValue() const
{
    auto value = plat::scanInteger(stringValue().value_or("")).value_or(0);
    // The 64-bit scan is clamped into 32 bits, so "3000000000" gives 2147483647.
    return std::int32_t(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

std::optional<std::int32_t> GdValueConstruct::intNumberValue() const
{
    // None only when there is no text; "abc" gives 0, not none.
    if (!stringValue())
        return std::nullopt;
    return intValue();
}

std::int64_t GdValueConstruct::longLongValue() const
{
    return plat::scanInteger(stringValue().value_or("")).value_or(0);
}

std::optional<std::int64_t> GdValueConstruct::longLongNumberValue() const
{
    if (!stringValue())
        return std::nullopt;
    return longLongValue();
}

double GdValueConstruct::doubleNumberValue() const
{
    // INF handling is delegated; none or "" gives 0.
    return GdUtilities::doubleNumberOrInfForString(stringValue()).value_or(0);
}

bool GdValueConstruct::boolValue() const
{
    auto text = stringValue();
    // "TRUE" is true, while "1" and "yes" are false.
    return text && strcasecmp(text->c_str(), "true") == 0;
}

std::optional<bool> GdValueConstruct::boolNumberValue() const
{
    if (!stringValue())
        return std::nullopt;
    return boolValue();
}

std::optional<GdDateTime> GdValueConstruct::dateTimeValue() const
{
    auto text = stringValue();
    // Empty text counts as no date rather than being parsed.
    if (!text || text->empty())
        return std::nullopt;
    return GdDateTime::dateTimeWithRFC3339String(*text);
}

void GdValueConstruct::setDateTimeValue(const std::optional<GdDateTime>& value)
{
    // None clears the value, because setStringValue is given none.
    setStringValue(value ? std::optional(value->RFC3339String()) : std::nullopt);
}
