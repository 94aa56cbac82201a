#pragma once

// A geographic point attached to an entry, in any of three published
// encodings. An entry holds at most one; the class operations find and
// replace it whatever its encoding.

#include "src/google/data/GdValueElementConstruct.hpp"

class GdGeo : public GdObject {
    GD_CLASS(GdGeo)
public:
    using Values = std::vector<double>;

    // "georss", "geo" and "gml" with their namespace URIs.
    static Namespaces geoNamespaces();
    // Sent to an encoding class.
    template<typename T>
    static std::shared_ptr<T> geoWithLatitude(double latitude, double longitude)
    {
        auto geo = T::object();
        geo->setValues({ latitude, longitude });
        return geo;
    }

    std::shared_ptr<GdXMLElement> XMLElement() const override;
    std::shared_ptr<GdModelObject> copy() const override;
    bool isEqual(const GdModelObject& other) const override;

    const Values& values() const { return m_values; }
    void setValues(Values values) { m_values = std::move(values); }
    // Exactly two finite values: latitude, then longitude.
    bool isPoint() const;
    std::string coordinateString() const { return coordinateStringWithValues(m_values); }
    // Not-a-number unless the values form a point.
    double latitude() const;
    double longitude() const;

    // Pairs of finite decimal numbers, stopping at the first pair that
    // cannot be read whole.
    static Values valuesWithCoordinateString(std::string_view text);
    static std::string coordinateStringWithValues(const Values& values);

    // Declares the three encodings as children of `parentClass` on `object`.
    static void addGeoExtensionDeclarationsToObject(GdObject& object, const GdClass& parentClass);
    static std::shared_ptr<GdGeo> geoLocationForObject(const GdObject& object);
    // Replaces the object's location of whichever encoding. A bare GdGeo is
    // refused (reported; the object keeps its location).
    static bool setGeoLocationForObject(const std::shared_ptr<GdGeo>& geo, GdObject& object);

protected:
    GdGeo() = default;
    // Only the encodings parse; a bare GdGeo is reported and reads nothing.
    void initWithXMLElement(const std::shared_ptr<GdXMLElement>& element, const std::shared_ptr<GdObject>& parent) override;
    void setValuesFromCoordinateText(const std::optional<std::string>& text);

private:
    Values m_values;
};

// georss:point: "latitude longitude".
class GdGeoRSSPoint : public GdGeo {
    GD_CLASS(GdGeoRSSPoint)
protected:
    GdGeoRSSPoint() = default;
    void initWithXMLElement(const std::shared_ptr<GdXMLElement>& element, const std::shared_ptr<GdObject>& parent) override;
};

// georss:where holding gml:Point/gml:pos.
class GdGeoRSSWhere : public GdGeo {
    GD_CLASS(GdGeoRSSWhere)
public:
    std::shared_ptr<GdXMLElement> XMLElement() const override;

protected:
    GdGeoRSSWhere() = default;
    void initWithXMLElement(const std::shared_ptr<GdXMLElement>& element, const std::shared_ptr<GdObject>& parent) override;
};

// geo:Point with geo:lat and geo:long.
class GdGeoW3CPoint : public GdGeo {
    GD_CLASS(GdGeoW3CPoint)
public:
    std::shared_ptr<GdXMLElement> XMLElement() const override;

protected:
    GdGeoW3CPoint() = default;
    void initWithXMLElement(const std::shared_ptr<GdXMLElement>& element, const std::shared_ptr<GdObject>& parent) override;
};

class GdGeoRSSFeatureName : public GdValueElementConstruct {
    GD_CLASS(GdGeoRSSFeatureName)
protected:
    GdGeoRSSFeatureName() = default;
};

class GdGeoRSSRadius : public GdValueElementConstruct {
    GD_CLASS(GdGeoRSSRadius)
protected:
    GdGeoRSSRadius() = default;
};
