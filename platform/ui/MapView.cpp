/*
 * Draws and positions a map as a plain view: a visible region is mapped linearly onto the bounds,
 * and the same mapping places the graticule lines and the annotation pins in drawRect. Every
 * change to the region or the annotations marks the view for redrawing. A region with a zero span
 * or empty bounds draws only the land colour.
 */
#include "platform/ui/MapView.hpp"

#include "platform/graphics/GraphicsContext.hpp"

#include <algorithm>
#include <cmath>

namespace plat {

namespace {

const Color kLand { 0.93, 0.91, 0.86, 1 };
const Color kGraticule { 0.72, 0.75, 0.80, 1 };
const Color kPinHead { 0.85, 0.12, 0.10, 1 };
const Color kPinStem { 0.25, 0.25, 0.25, 1 };
constexpr double kPinHeadRadius = 5;
constexpr double kPinHeight = 16;

}

MapView::MapView(const Rect& frame)
    : View(frame)
{
    // Clipping keeps pins and lines that fall past the edges from drawing outside the view.
    setBackgroundColor(kLand);
    setClipsToBounds(true);
}

// The animated flag is ignored; the new region applies at once.
void MapView::setRegion(const CoordinateRegion& region, bool)
{
    m_region = region;
    m_region.span.latitudeDelta = std::abs(region.span.latitudeDelta);
    m_region.span.longitudeDelta = std::abs(region.span.longitudeDelta);
    setNeedsDisplay();
}

void MapView::setCenterCoordinate(const LocationCoordinate2D& center, bool)
{
    m_region.center = center;
    setNeedsDisplay();
}

void MapView::addAnnotation(std::shared_ptr<MapAnnotation> annotation)
{
    if (!annotation)
        return;
    m_annotations.push_back(std::move(annotation));
    setNeedsDisplay();
}

// Every held entry with this address is dropped; an unknown pointer removes nothing but still
// causes a redraw.
void MapView::removeAnnotation(const MapAnnotation* annotation)
{
    std::erase_if(m_annotations, [annotation](const auto& held) { return held.get() == annotation; });
    setNeedsDisplay();
}

// Worked example with the world region and bounds of 360 by 180 at the origin: longitude 90 gives
// x = (90 + 180) / 360 × 360 = 270, and latitude 45 gives y = (90 − 45) / 180 × 180 = 45.
Point MapView::convertCoordinateToPoint(const LocationCoordinate2D& coordinate, const View* view) const
{
    const Rect bounds = this->bounds();
    Point point = bounds.origin;
    const CoordinateSpan& span = m_region.span;
    // A zero span would divide by zero, so it leaves every coordinate at the bounds' origin.
    if (!bounds.isEmpty() && span.latitudeDelta > 0 && span.longitudeDelta > 0) {
        const double west = m_region.center.longitude - span.longitudeDelta * 0.5;
        const double north = m_region.center.latitude + span.latitudeDelta * 0.5;
        point.x += (coordinate.longitude - west) / span.longitudeDelta * bounds.width();
        point.y += (north - coordinate.latitude) / span.latitudeDelta * bounds.height();
    }
    return view ? convertPointToView(point, view) : point;
}

LocationCoordinate2D MapView::convertPointToCoordinate(Point point, const View* view) const
{
    const Rect bounds = this->bounds();
    if (bounds.isEmpty())
        return m_region.center;
    if (view)
        point = convertPointFromView(point, view);
    const CoordinateSpan& span = m_region.span;
    // fx and fy are the point's fractions across the bounds; 0.5 is the centre coordinate.
    const double fx = (point.x - bounds.x()) / bounds.width();
    const double fy = (point.y - bounds.y()) / bounds.height();
    return { m_region.center.latitude + span.latitudeDelta * (0.5 - fy),
        m_region.center.longitude + span.longitudeDelta * (fx - 0.5) };
}

double MapView::graticuleSpacing(double spanDegrees)
{
    // Candidate steps, coarsest first; the first step that fits at least three times into the span
    // wins. A span of 20 skips 90 to 10 and gives 5; spans too small for 0.0001 still get it.
    static constexpr double kSteps[] = { 90, 45, 30, 15, 10, 5, 2, 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01, 0.005, 0.002,
        0.001, 0.0005, 0.0002, 0.0001 };
    for (double step : kSteps) {
        if (spanDegrees / step >= 3)
            return step;
    }
    return kSteps[std::size(kSteps) - 1];
}

void MapView::drawRect(GraphicsContext& context, const Rect& rect)
{
    context.setFillColor(kLand);
    context.fillRect(rect);
    const Rect bounds = this->bounds();
    const CoordinateSpan& span = m_region.span;
    // The negated comparisons also stop a NaN span.
    if (bounds.isEmpty() || !(span.latitudeDelta > 0) || !(span.longitudeDelta > 0))
        return;

    // Lines of latitude and longitude, on pixel centres so that they stay sharp.
    const double west = m_region.center.longitude - span.longitudeDelta * 0.5;
    const double north = m_region.center.latitude + span.latitudeDelta * 0.5;
    context.setStrokeColor(kGraticule);
    context.setLineWidth(1);
    context.beginPath();
    const double longitudeStep = graticuleSpacing(span.longitudeDelta);
    // Lines start at the first multiple of the step at or east of the west edge; with the world
    // region that is −180, 90 degrees apart.
    for (double longitude = std::ceil(west / longitudeStep) * longitudeStep; longitude <= west + span.longitudeDelta;
         longitude += longitudeStep) {
        // Only x matters here, so any latitude would do; flooring and adding 0.5 centres a 1-wide
        // line on a pixel.
        const double x = std::floor(convertCoordinateToPoint({ north, longitude }, nullptr).x) + 0.5;
        context.moveToPoint({ x, bounds.y() });
        context.addLineToPoint({ x, bounds.maxY() });
    }
    const double south = north - span.latitudeDelta;
    const double latitudeStep = graticuleSpacing(span.latitudeDelta);
    for (double latitude = std::ceil(south / latitudeStep) * latitudeStep; latitude <= north;
         latitude += latitudeStep) {
        const double y = std::floor(convertCoordinateToPoint({ latitude, west }, nullptr).y) + 0.5;
        context.moveToPoint({ bounds.x(), y });
        context.addLineToPoint({ bounds.maxX(), y });
    }
    // All graticule lines go into one path and are stroked once.
    context.strokePath();

    // Each pin stands on its coordinate: a stem up from the tip to a round head.
    for (const auto& annotation : m_annotations) {
        const Point tip = convertCoordinateToPoint(annotation->coordinate(), nullptr);
        context.setStrokeColor(kPinStem);
        context.setLineWidth(2);
        context.beginPath();
        context.moveToPoint(tip);
        // The stem stops at the head's bottom edge, 11 points above the tip.
        context.addLineToPoint({ tip.x, tip.y - kPinHeight + kPinHeadRadius });
        context.strokePath();
        context.setFillColor(kPinHead);
        // The head is a circle of radius 5 centred 16 points above the tip.
        context.fillEllipseInRect({ tip.x - kPinHeadRadius, tip.y - kPinHeight - kPinHeadRadius, 2 * kPinHeadRadius,
            2 * kPinHeadRadius });
    }
}

}
