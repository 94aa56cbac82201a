/*
 * Implements geographic locations. A GdGeo holds a flat list of doubles, reads it from one of
 * three XML encodings and writes it back. Class-level helpers find or replace whichever encoding
 * an object carries. Coordinate text is parsed as pairs of finite numbers. Only a list of exactly
 * two finite values counts as a point, and both writing coordinates and reading latitude or
 * longitude depend on that test. Each encoding first runs GdGeo::initWithXMLElement, which refuses
 * a bare GdGeo, and then reads its own text or child elements.
 */
#include "src/google/data/GdGeo.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/core/NumberText.hpp"
#include "src/google/data/GdClassRecord.hpp"
#include "src/google/data/GdNamespaces.hpp"
#include "src/google/data/GdObjectExtensions.hpp"

#include <cmath>
#include <limits>

// GdGeo has no element of its own; the three encodings and the two value elements are each bound
// to a namespace, a prefix and a local name.
GD_CLASS_RECORD(GdGeo, GdObject, )
GD_CLASS_RECORD(GdGeoRSSPoint, GdGeo, .extensionElement(kGdNamespaceGeoRSS, "georss", "point"))
GD_CLASS_RECORD(GdGeoRSSWhere, GdGeo, .extensionElement(kGdNamespaceGeoRSS, "georss", "where"))
GD_CLASS_RECORD(GdGeoW3CPoint, GdGeo, .extensionElement(kGdNamespaceGeoW3C, "geo", "Point"))
GD_CLASS_RECORD(GdGeoRSSFeatureName, GdValueElementConstruct, .extensionElement(kGdNamespaceGeoRSS, "georss", "featurename"))
GD_CLASS_RECORD(GdGeoRSSRadius, GdValueElementConstruct, .extensionElement(kGdNamespaceGeoRSS, "georss", "radius"))

namespace {

// A missing value, an infinity and NaN all become nullopt, so callers only see numbers they can
// use.
std::optional<double> finiteNumber(const std::optional<double>& value)
{
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

// A finite decimal number at the start of `text` (after white space),
// advancing past it.
std::optional<double> scanCoordinate(std::string_view& text)
{
    std::size_t consumed = 0;
    // The text is advanced only when a finite number was read, so a failed scan leaves it
    // untouched for the caller.
    auto value = finiteNumber(plat::scanDouble(text, &consumed));
    if (value)
        text.remove_prefix(consumed);
    return value;
}

}

GdObject::Namespaces GdGeo::geoNamespaces()
{
    Namespaces namespaces;
    namespaces.set("georss", kGdNamespaceGeoRSS);
    namespaces.set("geo", kGdNamespaceGeoW3C);
    namespaces.set("gml", kGdNamespaceGML);
    return namespaces;
}

void GdGeo::initWithXMLElement(const std::shared_ptr<GdXMLElement>& element, const std::shared_ptr<GdObject>& parent)
{
    // Compares class records by address, so only an exact GdGeo takes this path, never a subclass.
    // It sets the parent and skips the base parsing.
    if (&objectClass() == &GdGeo::staticClass()) {
        plat::logWarning(plat::format("Subclass of %s should handle initWithXMLElement:", objectClass().name().c_str()));
        setParent(parent);
        return;
    }
    GdObject::initWithXMLElement(element, parent);
}

void GdGeo::setValuesFromCoordinateText(const std::optional<std::string>& text)
{
    // A missing or empty text leaves the current values unchanged.
    if (!text || text->empty())
        return;
    Values values = valuesWithCoordinateString(*text);
    // Without at least one full pair the old values are kept. For example "45.5" yields nothing
    // and changes nothing, while "45.5 -122.6 10" yields [45.5, -122.6].
    if (values.size() >= 2)
        m_values = std::move(values);
}

std::shared_ptr<GdXMLElement> GdGeo::XMLElement() const
{
    // The default name is georss:point, and coordinates are written only for a point; otherwise
    // the element carries only its extensions.
    auto element = XMLElementWithExtensionsAndDefaultName("georss:point");
    if (element && isPoint())
        addStringValue(*element, coordinateString());
    return element;
}

std::shared_ptr<GdModelObject> GdGeo::copy() const
{
    auto duplicate = std::static_pointer_cast<GdGeo>(GdObject::copy());
    // m_values is copied explicitly after the base copy.
    duplicate->m_values = m_values;
    return duplicate;
}

bool GdGeo::isEqual(const GdModelObject& other) const
{
    if (this == &other)
        return true;
    auto* geo = dynamic_cast<const GdGeo*>(&other);
    // Values are compared with ==, so a geo holding NaN is unequal to an otherwise identical one;
    // only the identity check above makes it equal to itself.
    return geo && GdObject::isEqual(other) && m_values == geo->m_values;
}

bool GdGeo::isPoint() const
{
    // For example [1, 2, 3, 4] or [NaN, 2] is not a point, so latitude and longitude both return
    // NaN for it.
    return m_values.size() == 2 && std::isfinite(m_values[0]) && std::isfinite(m_values[1]);
}

double GdGeo::latitude() const
{
    return isPoint() ? m_values[0] : std::numeric_limits<double>::quiet_NaN();
}

double GdGeo::longitude() const
{
    return isPoint() ? m_values[1] : std::numeric_limits<double>::quiet_NaN();
}

GdGeo::Values GdGeo::valuesWithCoordinateString(std::string_view text)
{
    Values values;
    // Each round commits a pair only after both numbers scan. "45.5 -122.6 46 -123" gives four
    // values, and "45.5 -122.6 46" gives two, because the lone 46 is dropped.
    while (true) {
        std::string_view rest = text;
        auto first = scanCoordinate(rest);
        if (!first)
            break;
        auto second = scanCoordinate(rest);
        if (!second)
            break;
        values.push_back(*first);
        values.push_back(*second);
        text = rest;
    }
    return values;
}

std::string GdGeo::coordinateStringWithValues(const Values& values)
{
    std::string text;
    // Values are joined with single spaces, and an empty list gives an empty string.
    for (double value : values)
        text += (text.empty() ? "" : " ") + plat::formatDouble(value);
    return text;
}

void GdGeo::addGeoExtensionDeclarationsToObject(GdObject& object, const GdClass& parentClass)
{
    object.addExtensionDeclarationForParentClass(parentClass, { &GdGeoRSSPoint::staticClass(), &GdGeoRSSWhere::staticClass(), &GdGeoW3CPoint::staticClass() });
}

std::shared_ptr<GdGeo> GdGeo::geoLocationForObject(const GdObject& object)
{
    // Encodings are tried in this order and the first one found is returned, so if an object
    // somehow held several, georss:point would win.
    for (const GdClass* cls : { &GdGeoRSSPoint::staticClass(), &GdGeoRSSWhere::staticClass(), &GdGeoW3CPoint::staticClass() }) {
        if (auto geo = std::dynamic_pointer_cast<GdGeo>(object.objectForExtensionClass(*cls)))
            return geo;
    }
    return nullptr;
}

bool GdGeo::setGeoLocationForObject(const std::shared_ptr<GdGeo>& geo, GdObject& object)
{
    // An exact GdGeo is refused before anything is cleared. A null geo passes this check and
    // simply clears every encoding.
    if (geo && &geo->objectClass() == &GdGeo::staticClass()) {
        plat::logWarning("setGeoLocation requires an instance of a subclass of GdGeo");
        return false;
    }
    // All three encodings are cleared first, so after the call the object holds at most the one
    // just given.
    for (const GdClass* cls : { &GdGeoRSSPoint::staticClass(), &GdGeoRSSWhere::staticClass(), &GdGeoW3CPoint::staticClass() })
        object.setObject(nullptr, *cls);
    // Stored under the geo's own class, so its encoding decides which of the three keys it fills.
    if (geo)
        object.setObject(geo, geo->objectClass());
    return true;
}

// GeoRSS point

void GdGeoRSSPoint::initWithXMLElement(const std::shared_ptr<GdXMLElement>& element, const std::shared_ptr<GdObject>& parent)
{
    GdGeo::initWithXMLElement(element, parent);
    if (element)
        setValuesFromCoordinateText(stringValueFromElement(element.get()));
}

// GeoRSS where

void GdGeoRSSWhere::initWithXMLElement(const std::shared_ptr<GdXMLElement>& element, const std::shared_ptr<GdObject>& parent)
{
    GdGeo::initWithXMLElement(element, parent);
    if (!element)
        return;
    auto point = childWithQualifiedName("gml:Point", kGdNamespaceGML, *element);
    if (!point)
        return;
    // Exactly one gml:pos is read; none or several leave the values unchanged.
    auto positions = elementsForName("gml:pos", std::string(kGdNamespaceGML), *point);
    if (positions.size() == 1)
        setValuesFromCoordinateText(stringValueFromElement(positions.front().get()));
}

std::shared_ptr<GdXMLElement> GdGeoRSSWhere::XMLElement() const
{
    auto element = XMLElementWithExtensionsAndDefaultName("georss:where");
    if (!element || !isPoint())
        return element;
    auto point = GdXMLNode::elementWithName("gml:Point");
    std::string coordinates = coordinateString();
    if (point && !coordinates.empty()) {
        if (auto position = GdXMLNode::elementWithName("gml:pos")) {
            addStringValue(*position, coordinates);
            point->addChild(*position);
        }
    }
    // The gml:Point element is added even if no gml:pos could be made for it.
    if (point)
        element->addChild(*point);
    return element;
}

// W3C point

void GdGeoW3CPoint::initWithXMLElement(const std::shared_ptr<GdXMLElement>& element, const std::shared_ptr<GdObject>& parent)
{
    GdGeo::initWithXMLElement(element, parent);
    if (!element)
        return;
    // Children are looked up with the element's own namespace and prefix, falling back to the W3C
    // geo namespace and "geo". A point written with another prefix therefore still finds its lat
    // and long.
    std::string uri = element->URI().value_or(kGdNamespaceGeoW3C);
    std::string prefix = element->prefix().empty() ? std::string("geo") : element->prefix();
    auto latitudeElement = childWithQualifiedName(prefix + ":lat", uri, *element);
    auto longitudeElement = childWithQualifiedName(prefix + ":long", uri, *element);
    auto latitude = finiteNumber(doubleNumberValueFromElement(latitudeElement.get()));
    auto longitude = finiteNumber(doubleNumberValueFromElement(longitudeElement.get()));
    // Both numbers must be present and finite, or the values stay as they were.
    if (latitude && longitude)
        setValues({ *latitude, *longitude });
}

std::shared_ptr<GdXMLElement> GdGeoW3CPoint::XMLElement() const
{
    auto element = XMLElementWithExtensionsAndDefaultName("geo:Point");
    if (!element || !isPoint())
        return element;
    // The child prefix follows the element's own name, so output stays consistent with whatever
    // prefix that name carries.
    std::string prefix = GdXMLNode::prefixForName(element->name()).value_or("geo");
    addToElementChildWithStringValueIfNonEmpty(*element, plat::formatDouble(latitude()), prefix + ":lat");
    addToElementChildWithStringValueIfNonEmpty(*element, plat::formatDouble(longitude()), prefix + ":long");
    return element;
}
