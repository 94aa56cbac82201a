/*
 * Builds paths as a list of elements, each a kind plus up to three points, while tracking the
 * current point and the start of the current subpath. Arcs, rounded rectangles and ellipses become
 * cubic curves as they are added, so the list holds only moves, lines, quadratics, cubics and
 * closes. Builders that need a current point open a subpath themselves when there is none. Cairo
 * comes in only at the end: appendTo replays the elements into a context, and boundingBox and
 * containsPoint replay them into a throwaway 1×1 context to ask Cairo for extents and hit tests.
 */
#include "platform/graphics/Path.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace plat {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// How far a cubic's control points lie along the tangents to draw a quarter
// circle (4/3 · tan(π/8)).
constexpr double kQuarterCircle = 0.5522847498307936;

// Angles are radians from the +x axis; with y down, π/2 is the point below the centre, so
// increasing angles turn clockwise on screen.
Point pointOnCircle(Point center, double radius, double angle)
{
    return { center.x + radius * std::cos(angle), center.y + radius * std::sin(angle) };
}

double length(Point v)
{
    return std::hypot(v.x, v.y);
}

// A scratch context for the questions Cairo answers about a path.
struct ScratchContext {
    // The 1×1 surface is never painted; Cairo's path queries only need a context to hold the path.
    ScratchContext()
    {
        surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
        cairo = cairo_create(surface);
    }
    ~ScratchContext()
    {
        cairo_destroy(cairo);
        cairo_surface_destroy(surface);
    }
    cairo_surface_t* surface;
    cairo_t* cairo;
};

}

Path Path::withRect(const Rect& rect)
{
    Path path;
    path.addRect(rect);
    return path;
}

Path Path::withRoundedRect(const Rect& rect, double cornerRadius)
{
    Path path;
    path.addRoundedRect(rect, cornerRadius);
    return path;
}

Path Path::withOvalInRect(const Rect& rect)
{
    Path path;
    path.addEllipseInRect(rect);
    return path;
}

void Path::add(ElementType type, std::array<Point, 3> points)
{
    m_elements.push_back({ type, points });
}

void Path::moveTo(Point point)
{
    add(ElementType::MoveToPoint, { point });
    m_current = point;
    m_subpathStart = point;
}

void Path::addLineTo(Point point)
{
    // A line with nothing to start from becomes a move, so a path's first element is always a
    // move.
    if (!m_current)
        return moveTo(point);
    add(ElementType::AddLineToPoint, { point });
    m_current = point;
}

void Path::addQuadCurveTo(Point control, Point end)
{
    if (!m_current)
        moveTo(control);
    add(ElementType::AddQuadCurveToPoint, { control, end });
    m_current = end;
}

void Path::addCurveTo(Point control1, Point control2, Point end)
{
    if (!m_current)
        moveTo(control1);
    add(ElementType::AddCurveToPoint, { control1, control2, end });
    m_current = end;
}

void Path::closeSubpath()
{
    // A close without a current point adds nothing; after one, the current point is the subpath
    // start, so a following line continues from there.
    if (!m_current)
        return;
    add(ElementType::CloseSubpath, {});
    m_current = m_subpathStart;
}

double Path::arcSweep(double startAngle, double endAngle, bool clockwise)
{
    double sweep = endAngle - startAngle;
    // Non-finite angles give 0, as do equal angles, and a sweep of 0 draws nothing. Sweeps of a
    // full turn or more become exactly one turn; others are wrapped into the chosen direction:
    // start 3π/2, end 0 gives π/2 when not clockwise and stays −3π/2 when clockwise.
    if (!std::isfinite(sweep))
        return 0;
    if (std::fabs(sweep) >= kTwoPi)
        return clockwise ? -kTwoPi : kTwoPi;
    if (!clockwise && sweep < 0)
        sweep += kTwoPi;
    else if (clockwise && sweep > 0)
        sweep -= kTwoPi;
    return sweep;
}

void Path::addArcCurves(Point center, double radius, double startAngle, double sweep)
{
    // One cubic per quarter turn or less; the tolerance stops rounding from splitting a sweep of
    // exactly π/2 in two. A sweep of π gives 2 pieces, 0.1 gives 1.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    const double step = sweep / pieces;
    // Handle length for a cubic spanning `step`; at π/2 it equals kQuarterCircle · radius, and a
    // negative step flips the handles to the direction of travel.
    const double handle = 4.0 / 3 * std::tan(step / 4) * radius;
    double angle = startAngle;
    for (int i = 0; i < pieces; ++i) {
        const double next = angle + step;
        const Point from = pointOnCircle(center, radius, angle);
        const Point to = pointOnCircle(center, radius, next);
        // The tangent at angle a runs along (−sin a, cos a): the first handle leaves `from` along
        // it, the second reaches `to` against it.
        addCurveTo({ from.x - handle * std::sin(angle), from.y + handle * std::cos(angle) },
            { to.x + handle * std::sin(next), to.y - handle * std::cos(next) }, to);
        angle = next;
    }
}

void Path::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise)
{
    const Point start = pointOnCircle(center, radius, startAngle);
    // The line to the start is added even when it has zero length; a zero sweep or a non-positive
    // radius leaves only that line or move.
    if (m_current)
        addLineTo(start);
    else
        moveTo(start);
    const double sweep = arcSweep(startAngle, endAngle, clockwise);
    if (sweep != 0 && radius > 0)
        addArcCurves(center, radius, startAngle, sweep);
}

std::optional<Path::CornerArc> Path::cornerArc(Point current, Point p1, Point p2, double radius)
{
    const Point toCurrent { current.x - p1.x, current.y - p1.y };
    const Point toNext { p2.x - p1.x, p2.y - p1.y };
    const double lengthCurrent = length(toCurrent);
    const double lengthNext = length(toNext);
    if (radius <= 0 || lengthCurrent == 0 || lengthNext == 0)
        return std::nullopt;
    const Point u1 { toCurrent.x / lengthCurrent, toCurrent.y / lengthCurrent };
    const Point u2 { toNext.x / lengthNext, toNext.y / lengthNext };
    const double cross = u1.x * u2.y - u1.y * u2.x;
    const double dot = u1.x * u2.x + u1.y * u2.y;
    // The angle at p1 between the two lines.
    const double between = std::atan2(std::fabs(cross), dot);
    // A near-zero cross product means the points are in line, doubling back or running straight
    // on; it also keeps the bisector below from having zero length.
    if (std::fabs(cross) < 1e-12 || between < 1e-9)
        return std::nullopt;
    // The arc touches each leg tangentDistance from p1, with its centre centerDistance along the
    // bisector: at a right angle both tangent points lie radius from p1 and the centre radius·√2.
    // Neither distance is limited by the leg lengths.
    const double tangentDistance = radius / std::tan(between / 2);
    const Point start { p1.x + u1.x * tangentDistance, p1.y + u1.y * tangentDistance };
    const Point end { p1.x + u2.x * tangentDistance, p1.y + u2.y * tangentDistance };
    const Point bisector { u1.x + u2.x, u1.y + u2.y };
    const double bisectorLength = length(bisector);
    const double centerDistance = radius / std::sin(between / 2);
    const Point center { p1.x + bisector.x / bisectorLength * centerDistance,
        p1.y + bisector.y / bisectorLength * centerDistance };
    // The arc turns the way the path turns at p1: a right turn on the y-down
    // screen (positive cross of the travel directions) sweeps increasing angles.
    const double turn = (-u1.x) * u2.y - (-u1.y) * u2.x;
    return CornerArc {
        start,
        center,
        std::atan2(start.y - center.y, start.x - center.x),
        std::atan2(end.y - center.y, end.x - center.x),
        turn < 0,
    };
}

void Path::addArcToPoint(Point p1, Point p2, double radius)
{
    if (!m_current)
        return;
    const auto arc = cornerArc(*m_current, p1, p2, radius);
    if (!arc)
        return addLineTo(p1);
    // A line to the first tangent point, then the arc, which leaves the current point on the
    // second tangent point; p2 only sets the direction.
    addLineTo(arc->start);
    addArcCurves(arc->center, radius, arc->startAngle, arcSweep(arc->startAngle, arc->endAngle, arc->clockwise));
}

void Path::addRect(const Rect& rect)
{
    moveTo({ rect.x(), rect.y() });
    addLineTo({ rect.maxX(), rect.y() });
    addLineTo({ rect.maxX(), rect.maxY() });
    addLineTo({ rect.x(), rect.maxY() });
    closeSubpath();
}

void Path::addRoundedRect(const Rect& rect, double cornerRadius)
{
    const double r = std::clamp(cornerRadius, 0.0, std::min(rect.width(), rect.height()) / 2);
    if (r <= 0)
        return addRect(rect);
    constexpr double half = std::numbers::pi / 2;
    // Each addArc's joining line draws the straight edge before its corner, and closeSubpath adds
    // the left edge. A 100×40 rectangle with radius 30 uses r = 20.
    moveTo({ rect.x() + r, rect.y() });
    addArc({ rect.maxX() - r, rect.y() + r }, r, -half, 0, false);
    addArc({ rect.maxX() - r, rect.maxY() - r }, r, 0, half, false);
    addArc({ rect.x() + r, rect.maxY() - r }, r, half, 2 * half, false);
    addArc({ rect.x() + r, rect.y() + r }, r, 2 * half, 3 * half, false);
    closeSubpath();
}

void Path::addEllipseInRect(const Rect& rect)
{
    const double rx = rect.width() / 2, ry = rect.height() / 2;
    const Point c = rect.center();
    // Each quarter's handles are kQuarterCircle of that axis's radius; the outline starts at the
    // rightmost point and passes the bottom first, clockwise on screen.
    const double kx = rx * kQuarterCircle, ky = ry * kQuarterCircle;
    moveTo({ c.x + rx, c.y });
    addCurveTo({ c.x + rx, c.y + ky }, { c.x + kx, c.y + ry }, { c.x, c.y + ry });
    addCurveTo({ c.x - kx, c.y + ry }, { c.x - rx, c.y + ky }, { c.x - rx, c.y });
    addCurveTo({ c.x - rx, c.y - ky }, { c.x - kx, c.y - ry }, { c.x, c.y - ry });
    addCurveTo({ c.x + kx, c.y - ry }, { c.x + rx, c.y - ky }, { c.x + rx, c.y });
    closeSubpath();
}

void Path::addPath(const Path& other)
{
    // Replaying through the builders moves this path's current point and subpath start too; since
    // a non-empty path begins with a move, the appended elements equal the other path's.
    for (const Element& e : other.m_elements) {
        switch (e.type) {
        case ElementType::MoveToPoint: moveTo(e.points[0]); break;
        case ElementType::AddLineToPoint: addLineTo(e.points[0]); break;
        case ElementType::AddQuadCurveToPoint: addQuadCurveTo(e.points[0], e.points[1]); break;
        case ElementType::AddCurveToPoint: addCurveTo(e.points[0], e.points[1], e.points[2]); break;
        case ElementType::CloseSubpath: closeSubpath(); break;
        }
    }
}

void Path::appendTo(cairo_t* cairo, bool continueSubpath) const
{
    // A leading move is skipped only when continuing onto an existing Cairo current point;
    // `leading` is cleared after the first element, whatever its kind.
    bool leading = continueSubpath && cairo_has_current_point(cairo);
    for (const Element& e : m_elements) {
        const auto& p = e.points;
        switch (e.type) {
        case ElementType::MoveToPoint:
            if (!leading)
                cairo_move_to(cairo, p[0].x, p[0].y);
            break;
        case ElementType::AddLineToPoint: cairo_line_to(cairo, p[0].x, p[0].y); break;
        case ElementType::AddQuadCurveToPoint: {
            double x0 = p[0].x, y0 = p[0].y;
            cairo_get_current_point(cairo, &x0, &y0);
            // Cairo has cubics only; a quadratic is the cubic with its
            // handles two thirds of the way to the control point.
            cairo_curve_to(cairo, x0 + 2.0 / 3 * (p[0].x - x0), y0 + 2.0 / 3 * (p[0].y - y0),
                p[1].x + 2.0 / 3 * (p[0].x - p[1].x), p[1].y + 2.0 / 3 * (p[0].y - p[1].y), p[1].x, p[1].y);
            break;
        }
        case ElementType::AddCurveToPoint:
            cairo_curve_to(cairo, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
            break;
        case ElementType::CloseSubpath: cairo_close_path(cairo); break;
        }
        leading = false;
    }
}

Rect Path::boundingBox() const
{
    if (isEmpty())
        return {};
    ScratchContext scratch;
    appendTo(scratch.cairo);
    double x1, y1, x2, y2;
    cairo_path_extents(scratch.cairo, &x1, &y1, &x2, &y2);
    return { x1, y1, x2 - x1, y2 - y1 };
}

bool Path::containsPoint(Point point, bool evenOdd) const
{
    if (isEmpty())
        return false;
    ScratchContext scratch;
    appendTo(scratch.cairo);
    // Without evenOdd the nonzero winding rule decides, so overlapping subpaths wound the same way
    // stay filled.
    cairo_set_fill_rule(scratch.cairo, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    return cairo_in_fill(scratch.cairo, point.x, point.y);
}

}
