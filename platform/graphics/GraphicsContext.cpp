/*
 * Implements a drawing context over a Cairo context: it builds paths, fills, strokes, clips, and
 * draws gradients and images. Beside Cairo's own save and restore it keeps its own stack of states
 * holding blend mode, alpha and shadow. All drawing goes through paint(), which draws straight to
 * the target when there is no shadow and alpha is full. Otherwise paint() renders into a Cairo
 * group first, so shadow and alpha apply to the finished result. Shape helpers use PathKeeper so
 * that a path the caller was building survives them, and a thread-local stack records which
 * context is current.
 */
#include "platform/graphics/GraphicsContext.hpp"

#include "platform/graphics/BitmapContext.hpp"
#include "platform/graphics/ImageSurface.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plat {

namespace {

// Contexts are added by push and removed by pop, and current() returns the newest one. A context
// erases every entry of itself from the stack when it is destroyed, wherever those entries sit.
thread_local std::vector<GraphicsContext*> currentContexts;

cairo_operator_t cairoOperator(BlendMode mode)
{
    switch (mode) {
    case BlendMode::Normal: return CAIRO_OPERATOR_OVER;
    case BlendMode::Multiply: return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::Screen: return CAIRO_OPERATOR_SCREEN;
    case BlendMode::Overlay: return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::Darken: return CAIRO_OPERATOR_DARKEN;
    case BlendMode::Lighten: return CAIRO_OPERATOR_LIGHTEN;
    case BlendMode::ColorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
    case BlendMode::ColorBurn: return CAIRO_OPERATOR_COLOR_BURN;
    case BlendMode::SoftLight: return CAIRO_OPERATOR_SOFT_LIGHT;
    case BlendMode::HardLight: return CAIRO_OPERATOR_HARD_LIGHT;
    case BlendMode::Difference: return CAIRO_OPERATOR_DIFFERENCE;
    case BlendMode::Exclusion: return CAIRO_OPERATOR_EXCLUSION;
    case BlendMode::Hue: return CAIRO_OPERATOR_HSL_HUE;
    case BlendMode::Saturation: return CAIRO_OPERATOR_HSL_SATURATION;
    case BlendMode::Color: return CAIRO_OPERATOR_HSL_COLOR;
    case BlendMode::Luminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
    case BlendMode::Clear: return CAIRO_OPERATOR_CLEAR;
    // Copy replaces the destination with the source, which is Cairo's SOURCE operator.
    case BlendMode::Copy: return CAIRO_OPERATOR_SOURCE;
    case BlendMode::SourceIn: return CAIRO_OPERATOR_IN;
    case BlendMode::SourceOut: return CAIRO_OPERATOR_OUT;
    case BlendMode::SourceAtop: return CAIRO_OPERATOR_ATOP;
    case BlendMode::DestinationOver: return CAIRO_OPERATOR_DEST_OVER;
    case BlendMode::DestinationIn: return CAIRO_OPERATOR_DEST_IN;
    case BlendMode::DestinationOut: return CAIRO_OPERATOR_DEST_OUT;
    case BlendMode::DestinationAtop: return CAIRO_OPERATOR_DEST_ATOP;
    case BlendMode::XOR: return CAIRO_OPERATOR_XOR;
    case BlendMode::PlusLighter: return CAIRO_OPERATOR_ADD;
    }
    // Reached only for values outside the enum, which fall back to normal drawing.
    return CAIRO_OPERATOR_OVER;
}

void setSourceColor(cairo_t* cairo, const Color& c)
{
    cairo_set_source_rgba(cairo, c.red, c.green, c.blue, c.alpha);
}

// Keeps the current path out of the way of a drawing that needs paths of
// its own, and puts it back afterwards.
class PathKeeper {
public:
    // The copy is taken in the user space current at this moment. Clearing the path afterwards
    // gives the drawing an empty path to build on.
    explicit PathKeeper(cairo_t* cairo)
        : m_cairo(cairo)
        , m_path(cairo_copy_path(cairo))
    {
        cairo_new_path(cairo);
    }
    ~PathKeeper()
    {
        cairo_new_path(m_cairo);
        // If the copy failed, nothing is appended and the path is left empty.
        if (m_path->status == CAIRO_STATUS_SUCCESS)
            cairo_append_path(m_cairo, m_path);
        cairo_path_destroy(m_path);
    }
    PathKeeper(const PathKeeper&) = delete;
    PathKeeper& operator=(const PathKeeper&) = delete;

private:
    cairo_t* m_cairo;
    cairo_path_t* m_path;
};

// A length that reaches past every corner of the current clip from `point`.
double beyondClip(cairo_t* cairo, Point point)
{
    double x1, y1, x2, y2;
    cairo_clip_extents(cairo, &x1, &y1, &x2, &y2);
    // Starting at 1 keeps the result positive for an empty or point-sized clip. Example: for a
    // clip from (0, 0) to (100, 100) and the point (0, 0), the farthest corner is about 141.4
    // away, so the result is about 283.
    double farthest = 1;
    for (double x : { x1, x2 })
        for (double y : { y1, y2 })
            farthest = std::max(farthest, std::hypot(x - point.x, y - point.y));
    return std::min(farthest * 2, 1e7);
}

// Pixel (x, y) to the displayed picture's (u, v) for each orientation.
cairo_matrix_t orientationMatrix(ImageOrientation orientation, double pw, double ph)
{
    cairo_matrix_t m;
    // Example: Down maps pixel (0, 0) to (pw, ph), putting the first pixel in the far corner of
    // the picture turned half round.
    switch (orientation) {
    case ImageOrientation::Up: cairo_matrix_init(&m, 1, 0, 0, 1, 0, 0); break;
    case ImageOrientation::Down: cairo_matrix_init(&m, -1, 0, 0, -1, pw, ph); break;
    case ImageOrientation::Left: cairo_matrix_init(&m, 0, -1, 1, 0, 0, pw); break;
    case ImageOrientation::Right: cairo_matrix_init(&m, 0, 1, -1, 0, ph, 0); break;
    case ImageOrientation::UpMirrored: cairo_matrix_init(&m, -1, 0, 0, 1, pw, 0); break;
    case ImageOrientation::DownMirrored: cairo_matrix_init(&m, 1, 0, 0, -1, 0, ph); break;
    case ImageOrientation::LeftMirrored: cairo_matrix_init(&m, 0, -1, -1, 0, ph, pw); break;
    case ImageOrientation::RightMirrored: cairo_matrix_init(&m, 0, 1, 1, 0, 0, 0); break;
    }
    return m;
}

bool turnsSideways(ImageOrientation orientation)
{
    // The four quarter-turn orientations show the picture with its width and height swapped.
    switch (orientation) {
    case ImageOrientation::Left:
    case ImageOrientation::Right:
    case ImageOrientation::LeftMirrored:
    case ImageOrientation::RightMirrored: return true;
    default: return false;
    }
}

// Fills the rectangle (0, 0, width, height) of user space with `surface`,
// its edge pixels repeated rather than faded where filtering reaches out.
void fillWithSurface(cairo_t* cairo, cairo_surface_t* surface, double width, double height)
{
    // The surface sits at the user-space origin, so only the caller's transform decides where it
    // lands and how large it is.
    cairo_set_source_surface(cairo, surface, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cairo), CAIRO_EXTEND_PAD);
    cairo_rectangle(cairo, 0, 0, width, height);
    cairo_fill(cairo);
}

}

// A scale that is zero or negative falls back to 1. The cairo_save here pairs with the
// destructor's cairo_restore, so these defaults and any later transform or clip end with the
// context.
GraphicsContext::GraphicsContext(cairo_t* cairo, double scale)
    : m_cairo(cairo)
    , m_scale(scale > 0 ? scale : 1)
{
    cairo_save(m_cairo);
    cairo_set_line_width(m_cairo, 1);
    cairo_set_line_cap(m_cairo, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(m_cairo, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(m_cairo, 10);
    cairo_set_fill_rule(m_cairo, CAIRO_FILL_RULE_WINDING);
    cairo_set_operator(m_cairo, CAIRO_OPERATOR_OVER);
    cairo_new_path(m_cairo);
}

GraphicsContext::GraphicsContext(BitmapContext& bitmap)
    : GraphicsContext(bitmap.cairo(), 1)
{
    // Flipping the y-down bitmap gives drawing code a y-up space: user point (0, 0) lands on the
    // bitmap's bottom edge, (0, height) away from its top.
    cairo_translate(m_cairo, 0, bitmap.height());
    cairo_scale(m_cairo, 1, -1);
}

GraphicsContext::~GraphicsContext()
{
    // Unwinds any saves the caller left open. Cairo's restore does not touch the path, so the path
    // is cleared separately before the final restore.
    while (m_states.size() > 1)
        restoreGState();
    cairo_new_path(m_cairo);
    cairo_restore(m_cairo);
    std::erase(currentContexts, this);
}

GraphicsContext* GraphicsContext::current()
{
    return currentContexts.empty() ? nullptr : currentContexts.back();
}

void GraphicsContext::push(GraphicsContext* context)
{
    currentContexts.push_back(context);
}

void GraphicsContext::pop()
{
    if (!currentContexts.empty())
        currentContexts.pop_back();
}

void GraphicsContext::saveGState()
{
    cairo_save(m_cairo);
    // Cairo's state and m_states are pushed together, and restoreGState pops them together, so
    // both stacks keep the same depth.
    m_states.push_back(m_states.back());
}

void GraphicsContext::restoreGState()
{
    // An unbalanced restore is ignored, as the platform ignores it.
    if (m_states.size() <= 1)
        return;
    m_states.pop_back();
    cairo_restore(m_cairo);
}

void GraphicsContext::setLineWidth(double width)
{
    // Negative widths are clamped to 0.
    cairo_set_line_width(m_cairo, std::max(width, 0.0));
}

void GraphicsContext::setLineCap(LineCap cap)
{
    // The table is indexed by the enum's numeric value: 0 is butt, 1 round, 2 square.
    static const cairo_line_cap_t caps[] = { CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE };
    cairo_set_line_cap(m_cairo, caps[static_cast<int>(cap)]);
}

void GraphicsContext::setLineJoin(LineJoin join)
{
    static const cairo_line_join_t joins[] = { CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL };
    cairo_set_line_join(m_cairo, joins[static_cast<int>(join)]);
}

void GraphicsContext::setShadow(Size offset, double blur)
{
    // The default shadow is black at one-third alpha.
    setShadowWithColor(offset, blur, Color::withWhite(0, 1.0 / 3));
}

void GraphicsContext::setShadowWithColor(Size offset, double blur, std::optional<Color> color)
{
    // With no colour, or a fully transparent one, the shadow is turned off, which lets paint()
    // take its direct path. A negative blur is clamped to 0.
    if (!color || color->alpha <= 0)
        state().shadow.reset();
    else
        state().shadow = Shadow { offset, std::max(blur, 0.0), *color };
}

void GraphicsContext::translateCTM(double tx, double ty)
{
    cairo_translate(m_cairo, tx, ty);
}

void GraphicsContext::scaleCTM(double sx, double sy)
{
    cairo_scale(m_cairo, sx, sy);
}

void GraphicsContext::rotateCTM(double angle)
{
    cairo_rotate(m_cairo, angle);
}

void GraphicsContext::concatCTM(const AffineTransform& t)
{
    cairo_matrix_t m;
    // a, b, c and d map to Cairo's xx, yx, xy and yy, so getCTM's reverse mapping returns the same
    // values. cairo_transform applies t in user space, before the existing matrix.
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(m_cairo, &m);
}

AffineTransform GraphicsContext::getCTM() const
{
    cairo_matrix_t m;
    cairo_get_matrix(m_cairo, &m);
    return { m.xx, m.yx, m.xy, m.yy, m.x0, m.y0 };
}

void GraphicsContext::beginPath()
{
    cairo_new_path(m_cairo);
}

void GraphicsContext::moveToPoint(Point p)
{
    cairo_move_to(m_cairo, p.x, p.y);
}

void GraphicsContext::addLineToPoint(Point p)
{
    cairo_line_to(m_cairo, p.x, p.y);
}

void GraphicsContext::addCurveToPoint(Point c1, Point c2, Point end)
{
    cairo_curve_to(m_cairo, c1.x, c1.y, c2.x, c2.y, end.x, end.y);
}

void GraphicsContext::addQuadCurveToPoint(Point control, Point end)
{
    Path curve;
    // Without a current point, the curve starts at the control point itself.
    double x = control.x, y = control.y;
    if (cairo_has_current_point(m_cairo))
        cairo_get_current_point(m_cairo, &x, &y);
    curve.moveTo({ x, y });
    curve.addQuadCurveTo(control, end);
    curve.appendTo(m_cairo, true);
}

void GraphicsContext::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise)
{
    Path arc;
    // With a current point, the arc's Path starts there, so the arc continues the existing path.
    if (cairo_has_current_point(m_cairo)) {
        double x, y;
        cairo_get_current_point(m_cairo, &x, &y);
        arc.moveTo({ x, y });
    }
    arc.addArc(center, radius, startAngle, endAngle, clockwise);
    arc.appendTo(m_cairo, true);
}

void GraphicsContext::addArcToPoint(Point p1, Point p2, double radius)
{
    // The arc is measured from the current point, so without one the call does nothing.
    if (!cairo_has_current_point(m_cairo))
        return;
    double x, y;
    cairo_get_current_point(m_cairo, &x, &y);
    Path arc;
    arc.moveTo({ x, y });
    arc.addArcToPoint(p1, p2, radius);
    arc.appendTo(m_cairo, true);
}

void GraphicsContext::addRect(const Rect& rect)
{
    addPath(Path::withRect(rect));
}

void GraphicsContext::addEllipseInRect(const Rect& rect)
{
    addPath(Path::withOvalInRect(rect));
}

void GraphicsContext::addPath(const Path& path)
{
    path.appendTo(m_cairo);
}

void GraphicsContext::closePath()
{
    cairo_close_path(m_cairo);
}

bool GraphicsContext::isPathEmpty() const
{
    // Only a current point is tested, so a path holding just a move-to counts as not empty.
    return !cairo_has_current_point(m_cairo);
}

void GraphicsContext::paint(const std::function<void()>& render)
{
    const State& s = m_states.back();
    const cairo_operator_t op = cairoOperator(s.blendMode);
    // Direct path: with no shadow and full alpha, the blend operator is used as is, then reset to
    // OVER for later Cairo calls.
    if (!s.shadow && s.alpha >= 1) {
        cairo_set_operator(m_cairo, op);
        render();
        cairo_set_operator(m_cairo, CAIRO_OPERATOR_OVER);
        return;
    }
    // Otherwise the drawing is rendered into a group with OVER, so the blend mode applies once to
    // the finished group and not between its parts.
    cairo_push_group(m_cairo);
    cairo_set_operator(m_cairo, CAIRO_OPERATOR_OVER);
    render();
    cairo_pattern_t* group = cairo_pop_group(m_cairo);
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    // Both the group's pattern matrix and the context matrix are set to identity, so the group
    // lands in device space exactly where it was drawn.
    cairo_pattern_set_matrix(group, &identity);
    cairo_save(m_cairo);
    cairo_identity_matrix(m_cairo);
    cairo_set_operator(m_cairo, op);
    if (s.shadow) {
        Shadow faded = *s.shadow;
        // The shadow fades with the layer: a shadow at 1/3 alpha drawn at alpha 0.5 ends up at
        // 1/6. It is painted before the group, so it lies beneath it.
        faded.color.alpha *= std::clamp(s.alpha, 0.0, 1.0);
        faded.paint(m_cairo, group, m_scale);
    }
    cairo_set_source(m_cairo, group);
    cairo_paint_with_alpha(m_cairo, std::clamp(s.alpha, 0.0, 1.0));
    cairo_restore(m_cairo);
    cairo_pattern_destroy(group);
}

void GraphicsContext::fillWith(const Color& color, bool evenOdd, bool preserve)
{
    paint([&] {
        setSourceColor(m_cairo, color);
        cairo_set_fill_rule(m_cairo, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        // fill_preserve keeps the path, so FillStroke can stroke the same outline and the
        // non-preserving case clears it only after paint(). The rule then goes back to winding,
        // which clip() and later fills assume.
        cairo_fill_preserve(m_cairo);
        cairo_set_fill_rule(m_cairo, CAIRO_FILL_RULE_WINDING);
    });
    if (!preserve)
        cairo_new_path(m_cairo);
}

void GraphicsContext::strokeWith(const Color& color, bool preserve)
{
    paint([&] {
        setSourceColor(m_cairo, color);
        cairo_stroke_preserve(m_cairo);
    });
    if (!preserve)
        cairo_new_path(m_cairo);
}

void GraphicsContext::fillPath()
{
    fillWith(fillColor(), false, false);
}

void GraphicsContext::eoFillPath()
{
    fillWith(fillColor(), true, false);
}

void GraphicsContext::strokePath()
{
    strokeWith(strokeColor(), false);
}

void GraphicsContext::drawPath(PathDrawingMode mode)
{
    switch (mode) {
    case PathDrawingMode::Fill: return fillPath();
    case PathDrawingMode::EOFill: return eoFillPath();
    case PathDrawingMode::Stroke: return strokePath();
    case PathDrawingMode::FillStroke:
        // The fill keeps the path so the stroke draws the same outline; strokePath then clears it.
        fillWith(fillColor(), false, true);
        return strokePath();
    case PathDrawingMode::EOFillStroke:
        fillWith(fillColor(), true, true);
        return strokePath();
    }
}

void GraphicsContext::clip()
{
    // The rule is part of Cairo's state, so it is set explicitly here. cairo_clip uses up the
    // path.
    cairo_set_fill_rule(m_cairo, CAIRO_FILL_RULE_WINDING);
    cairo_clip(m_cairo);
}

void GraphicsContext::eoClip()
{
    cairo_set_fill_rule(m_cairo, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(m_cairo);
    cairo_set_fill_rule(m_cairo, CAIRO_FILL_RULE_WINDING);
}

void GraphicsContext::fillRect(const Rect& rect)
{
    // PathKeeper lets the rectangle be drawn without losing a path the caller was building.
    PathKeeper keep(m_cairo);
    addRect(rect);
    fillPath();
}

void GraphicsContext::strokeRect(const Rect& rect)
{
    PathKeeper keep(m_cairo);
    addRect(rect);
    strokePath();
}

void GraphicsContext::clearRect(const Rect& rect)
{
    PathKeeper keep(m_cairo);
    // CLEAR bypasses paint(), so blend mode, alpha and shadow never affect it. The save and
    // restore keep the operator change to this one fill.
    cairo_save(m_cairo);
    cairo_set_operator(m_cairo, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(m_cairo, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_fill(m_cairo);
    cairo_restore(m_cairo);
}

void GraphicsContext::fillEllipseInRect(const Rect& rect)
{
    PathKeeper keep(m_cairo);
    addEllipseInRect(rect);
    fillPath();
}

void GraphicsContext::strokeEllipseInRect(const Rect& rect)
{
    PathKeeper keep(m_cairo);
    addEllipseInRect(rect);
    strokePath();
}

void GraphicsContext::clipToRect(const Rect& rect)
{
    PathKeeper keep(m_cairo);
    cairo_rectangle(m_cairo, rect.x(), rect.y(), rect.width(), rect.height());
    // The clip stays after PathKeeper puts the caller's path back; only the temporary rectangle
    // path is lost.
    cairo_clip(m_cairo);
}

Rect GraphicsContext::clipBoundingBox() const
{
    double x1, y1, x2, y2;
    cairo_clip_extents(m_cairo, &x1, &y1, &x2, &y2);
    // Cairo reports these extents in user space.
    return { x1, y1, x2 - x1, y2 - y1 };
}

void GraphicsContext::drawLinearGradient(const Gradient& gradient, Point start, Point end, unsigned options)
{
    if (gradient.colors().empty())
        return;
    PathKeeper keep(m_cairo);
    cairo_save(m_cairo);
    const bool before = options & Gradient::DrawsBeforeStartLocation;
    const bool after = options & Gradient::DrawsAfterEndLocation;
    const double dx = end.x - start.x, dy = end.y - start.y;
    const double length = std::hypot(dx, dy);
    // Example: start (0, 0), end (10, 0) with only before set gives edge (10, 0) and toward =
    // -far, so the clip keeps x ≤ 10. A zero-length axis skips this clip.
    if (before != after && length > 0) {
        // Padding fills both sides; keep only the half-plane on the side
        // that extends, bounded by the other end's line.
        const Point u { dx / length, dy / length };
        const Point n { -u.y, u.x };
        const Point edge = before ? end : start;
        const double far = beyondClip(m_cairo, edge);
        const double toward = before ? -far : far;
        cairo_move_to(m_cairo, edge.x + n.x * far, edge.y + n.y * far);
        cairo_line_to(m_cairo, edge.x - n.x * far, edge.y - n.y * far);
        cairo_line_to(m_cairo, edge.x - n.x * far + u.x * toward, edge.y - n.y * far + u.y * toward);
        cairo_line_to(m_cairo, edge.x + n.x * far + u.x * toward, edge.y + n.y * far + u.y * toward);
        cairo_close_path(m_cairo);
        cairo_clip(m_cairo);
    }
    cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    gradient.addStopsTo(pattern);
    // PAD carries the end colours outward; with neither option, NONE leaves everything beyond
    // start and end transparent.
    cairo_pattern_set_extend(pattern, before || after ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    paint([&] {
        cairo_set_source(m_cairo, pattern);
        cairo_paint(m_cairo);
    });
    cairo_pattern_destroy(pattern);
    cairo_restore(m_cairo);
}

void GraphicsContext::drawRadialGradient(const Gradient& gradient, Point startCenter, double startRadius,
    Point endCenter, double endRadius, unsigned options)
{
    if (gradient.colors().empty())
        return;
    PathKeeper keep(m_cairo);
    cairo_save(m_cairo);
    const bool before = options & Gradient::DrawsBeforeStartLocation;
    const bool after = options & Gradient::DrawsAfterEndLocation;
    // With both options or neither, no clip is made. With only after set and a start radius of 0,
    // there is no inside to remove, so no clip is made either.
    if (before && !after) {
        // Everything inside the end circle, the start circle's inside included.
        cairo_arc(m_cairo, endCenter.x, endCenter.y, std::max(endRadius, 0.0), 0, 2 * std::numbers::pi);
        cairo_clip(m_cairo);
    } else if (after && !before && startRadius > 0) {
        // Everything but the inside of the start circle.
        const double far = beyondClip(m_cairo, startCenter);
        cairo_rectangle(m_cairo, startCenter.x - far, startCenter.y - far, 2 * far, 2 * far);
        // A new sub-path keeps the square and the circle from being joined by a line. Under
        // even-odd, the square minus the circle is what remains.
        cairo_new_sub_path(m_cairo);
        cairo_arc(m_cairo, startCenter.x, startCenter.y, startRadius, 0, 2 * std::numbers::pi);
        cairo_set_fill_rule(m_cairo, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_clip(m_cairo);
        cairo_set_fill_rule(m_cairo, CAIRO_FILL_RULE_WINDING);
    }
    // Negative radii are clamped to 0.
    cairo_pattern_t* pattern = cairo_pattern_create_radial(startCenter.x, startCenter.y, std::max(startRadius, 0.0),
        endCenter.x, endCenter.y, std::max(endRadius, 0.0));
    gradient.addStopsTo(pattern);
    cairo_pattern_set_extend(pattern, before || after ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    paint([&] {
        cairo_set_source(m_cairo, pattern);
        cairo_paint(m_cairo);
    });
    cairo_pattern_destroy(pattern);
    cairo_restore(m_cairo);
}

void GraphicsContext::drawImage(const Rect& rect, const Image& image)
{
    if (image.isEmpty() || rect.isEmpty())
        return;
    PathKeeper keep(m_cairo);
    ImageSurface surface(image);
    paint([&] {
        cairo_save(m_cairo);
        // The translate to maxY and the negative y scale put pixel row 0 at the top of rect in the
        // y-up space. Example: rect (0, 0, 20, 10) with 10×5 pixels scales by (2, -2). The image's
        // orientation is not applied here.
        cairo_translate(m_cairo, rect.x(), rect.maxY());
        cairo_scale(m_cairo, rect.width() / image.pixelWidth(), -rect.height() / image.pixelHeight());
        fillWithSurface(m_cairo, surface.surface(), image.pixelWidth(), image.pixelHeight());
        cairo_restore(m_cairo);
    });
}

void GraphicsContext::drawImageInRect(const Image& image, const Rect& rect, BlendMode mode, double alpha)
{
    if (image.isEmpty() || rect.isEmpty())
        return;
    PathKeeper keep(m_cairo);
    // Blend mode and alpha are set inside a saved state so they last only for this image. Images
    // with a left or top cap are drawn in nine pieces.
    saveGState();
    setBlendMode(mode);
    setAlpha(alpha);
    if (image.leftCapWidth() > 0 || image.topCapHeight() > 0)
        drawStretchable(image, rect);
    else
        drawOriented(image, rect);
    restoreGState();
}

void GraphicsContext::drawImageAtPoint(const Image& image, Point point, BlendMode mode, double alpha)
{
    Size size = image.size();
    // Example: a 40×30 image with a Left orientation covers 30×40.
    if (turnsSideways(image.orientation()))
        size = size.swapped();
    drawImageInRect(image, { point, size }, mode, alpha);
}

void GraphicsContext::drawOriented(const Image& image, const Rect& rect)
{
    ImageSurface surface(image);
    const double pw = image.pixelWidth(), ph = image.pixelHeight();
    const bool sideways = turnsSideways(image.orientation());
    const double shownWidth = sideways ? ph : pw;
    const double shownHeight = sideways ? pw : ph;
    const cairo_matrix_t orientation = orientationMatrix(image.orientation(), pw, ph);
    paint([&] {
        cairo_save(m_cairo);
        cairo_translate(m_cairo, rect.x(), rect.y());
        // Example: a Right image of 40×30 pixels shows as 30×40, so a 60×80 rect scales by 2 both
        // ways. The orientation matrix then turns pixels into that shown frame.
        cairo_scale(m_cairo, rect.width() / shownWidth, rect.height() / shownHeight);
        cairo_transform(m_cairo, &orientation);
        fillWithSurface(m_cairo, surface.surface(), pw, ph);
        cairo_restore(m_cairo);
    });
}

void GraphicsContext::drawStretchable(const Image& image, const Rect& rect)
{
    const double scale = image.scale();
    const Size size = image.size();
    // The caps keep their size; the one point between them stretches.
    double left = std::min<double>(image.leftCapWidth(), size.width);
    // The right and bottom caps are what is left after one middle point; for example, width 21
    // with a left cap of 10 gives a right cap of 10. No left cap means no right cap.
    double right = left > 0 ? std::max(0.0, size.width - left - 1) : 0;
    double top = std::min<double>(image.topCapHeight(), size.height);
    double bottom = top > 0 ? std::max(0.0, size.height - top - 1) : 0;
    // Source edges are in pixels (points times scale); destination edges are in rect's units.
    const double sourceColumns[] = { 0, left * scale, (size.width - right) * scale, double(image.pixelWidth()) };
    const double sourceRows[] = { 0, top * scale, (size.height - bottom) * scale, double(image.pixelHeight()) };
    // Caps wider than the rectangle shrink in proportion.
    auto fit = [](double& first, double& last, double available) {
        // Example: caps of 10 and 10 in a rect 15 wide shrink by 0.75 to 7.5 each, leaving the
        // middle column with no width.
        if (first + last > available && first + last > 0) {
            const double factor = available / (first + last);
            first *= factor, last *= factor;
        }
    };
    fit(left, right, rect.width());
    fit(top, bottom, rect.height());
    const double columns[] = { rect.x(), rect.x() + left, rect.maxX() - right, rect.maxX() };
    const double rows[] = { rect.y(), rect.y() + top, rect.maxY() - bottom, rect.maxY() };

    ImageSurface surface(image);
    paint([&] {
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                const double sx = sourceColumns[column], sw = sourceColumns[column + 1] - sx;
                const double sy = sourceRows[row], sh = sourceRows[row + 1] - sy;
                const double dw = columns[column + 1] - columns[column];
                const double dh = rows[row + 1] - rows[row];
                // Skips pieces with no area, such as a middle squeezed out by its caps, or the cap
                // pieces of an image with no caps.
                if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
                    continue;
                // Each piece is a view into the shared surface. PAD repeats that piece's own edge
                // pixels, so filtering does not reach into its neighbours.
                cairo_surface_t* piece = cairo_surface_create_for_rectangle(surface.surface(), sx, sy, sw, sh);
                cairo_save(m_cairo);
                cairo_translate(m_cairo, columns[column], rows[row]);
                cairo_scale(m_cairo, dw / sw, dh / sh);
                fillWithSurface(m_cairo, piece, sw, sh);
                cairo_restore(m_cairo);
                cairo_surface_destroy(piece);
            }
        }
    });
}

void GraphicsContext::drawWithFillColor(const std::function<void(cairo_t*)>& render)
{
    // The callback draws through paint() with the fill colour already set as the source, so blend,
    // alpha and shadow apply. It starts on an empty path, and the caller's path is restored
    // afterwards.
    PathKeeper keep(m_cairo);
    paint([&] {
        setSourceColor(m_cairo, fillColor());
        render(m_cairo);
    });
}

}
