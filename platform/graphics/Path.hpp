#pragma once

#include "platform/graphics/AffineTransform.hpp"

#include <array>
#include <optional>
#include <vector>

typedef struct _cairo cairo_t;

namespace plat {

// A path of lines and Bézier curves in one coordinate space. Arcs are kept as
// the cubic curves that draw them, as the platform keeps them.
class Path {
public:
    enum class ElementType {
        MoveToPoint,
        AddLineToPoint,
        AddQuadCurveToPoint,
        AddCurveToPoint,
        CloseSubpath
    };
    struct Element {
        ElementType type;
        // The control points, then the end point; unused slots are zero.
        std::array<Point, 3> points {};
        bool operator==(const Element&) const = default;
    };

    // The arc that rounds the corner at p1 between the lines from the current
    // point to p1 and from p1 to p2, touching both.
    struct CornerArc {
        Point start;
        Point center;
        double startAngle;
        double endAngle;
        bool clockwise;
    };

    static Path withRect(const Rect& rect);
    static Path withRoundedRect(const Rect& rect, double cornerRadius);
    static Path withOvalInRect(const Rect& rect);

    void moveTo(Point point);
    void addLineTo(Point point);
    void addQuadCurveTo(Point control, Point end);
    void addCurveTo(Point control1, Point control2, Point end);
    void closeSubpath();

    // `clockwise` is the platform's flag as drawing code passes it: false
    // sweeps through increasing angles (clockwise on the y-down screen), true
    // through decreasing ones. A line joins the current point to the arc's
    // start; without a current point the arc starts a subpath.
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    // A line towards p1 that turns along an arc of `radius` into the line
    // towards p2. Without a current point nothing is added; when the three
    // points are in line or the radius is 0, a line to p1.
    void addArcToPoint(Point p1, Point p2, double radius);
    // The corners in order top-left, top-right, bottom-right, bottom-left.
    void addRect(const Rect& rect);
    // Starts at the top edge and runs clockwise on screen; the radius is cut
    // to half the shorter side.
    void addRoundedRect(const Rect& rect, double cornerRadius);
    void addEllipseInRect(const Rect& rect);
    void addPath(const Path& other);

    bool isEmpty() const { return m_elements.empty(); }
    std::optional<Point> currentPoint() const { return m_current; }
    const std::vector<Element>& elements() const { return m_elements; }
    // The smallest rectangle holding the path's outline (curves included,
    // their control points not).
    Rect boundingBox() const;
    bool containsPoint(Point point, bool evenOdd = false) const;

    // Adds the elements to Cairo's current path in its user space. With
    // `continueSubpath`, a leading move is left out so the elements carry on
    // from Cairo's current point.
    void appendTo(cairo_t* cairo, bool continueSubpath = false) const;

    // How far an arc sweeps, signed (negative for decreasing angles), never
    // more than one full turn.
    static double arcSweep(double startAngle, double endAngle, bool clockwise);
    static std::optional<CornerArc> cornerArc(Point current, Point p1, Point p2, double radius);

    bool operator==(const Path&) const = default;

private:
    void add(ElementType type, std::array<Point, 3> points);
    void addArcCurves(Point center, double radius, double startAngle, double sweep);

    std::vector<Element> m_elements;
    std::optional<Point> m_current;
    Point m_subpathStart;
};

}
