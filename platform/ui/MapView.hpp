#pragma once

#include "platform/ui/View.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {

struct LocationCoordinate2D {
    double latitude { 0 };
    double longitude { 0 };
    bool operator==(const LocationCoordinate2D&) const = default;
};

struct CoordinateSpan {
    double latitudeDelta { 0 };
    double longitudeDelta { 0 };
    bool operator==(const CoordinateSpan&) const = default;
};

struct CoordinateRegion {
    LocationCoordinate2D center;
    CoordinateSpan span;
    bool operator==(const CoordinateRegion&) const = default;
};

// Something a map shows as a pin at a coordinate.
class MapAnnotation {
public:
    virtual ~MapAnnotation() = default;
    virtual LocationCoordinate2D coordinate() const = 0;
    virtual std::optional<std::string> title() const { return std::nullopt; }
};

// The map stand-in: no tiles and no network. The visible region maps
// linearly onto the bounds, west to east left to right and north to south
// top to bottom; it draws a flat background, a graticule at a spacing fit
// for the span, and a pin whose tip marks each annotation's coordinate.
class MapView : public View {
public:
    // The whole world until a region is set.
    static constexpr CoordinateRegion kWorld { { 0, 0 }, { 180, 360 } };

    explicit MapView(const Rect& frame = {});
    std::string className() const override { return "MKMapView"; }

    const CoordinateRegion& region() const { return m_region; }
    // Negative deltas count as their size.
    void setRegion(const CoordinateRegion& region, bool animated = false);
    LocationCoordinate2D centerCoordinate() const { return m_region.center; }
    // Moves the region, keeping its span.
    void setCenterCoordinate(const LocationCoordinate2D& center, bool animated = false);

    const std::vector<std::shared_ptr<MapAnnotation>>& annotations() const { return m_annotations; }
    void addAnnotation(std::shared_ptr<MapAnnotation> annotation);
    void removeAnnotation(const MapAnnotation* annotation);

    // Where a coordinate lies in `view`'s coordinates (the map's own when
    // null). With empty bounds every coordinate is at the map's origin.
    Point convertCoordinateToPoint(const LocationCoordinate2D& coordinate, const View* view) const;
    // The coordinate under a point of `view` (the map's own when null). With
    // empty bounds every point is at the centre coordinate.
    LocationCoordinate2D convertPointToCoordinate(Point point, const View* view) const;

    // Degrees between graticule lines for a span: the coarsest of the usual
    // steps that still draws at least three lines.
    static double graticuleSpacing(double spanDegrees);

    void drawRect(GraphicsContext& context, const Rect& rect) override;

private:
    CoordinateRegion m_region { kWorld };
    std::vector<std::shared_ptr<MapAnnotation>> m_annotations;
};

}
