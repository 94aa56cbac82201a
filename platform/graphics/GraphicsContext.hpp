#pragma once

#include "platform/graphics/BlendMode.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Gradient.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Shadow.hpp"

#include <functional>
#include <optional>
#include <vector>

typedef struct _cairo cairo_t;

namespace plat {

class BitmapContext;

enum class LineCap {
    Butt,
    Round,
    Square
};
enum class LineJoin {
    Miter,
    Round,
    Bevel
};
enum class PathDrawingMode {
    Fill,
    EOFill,
    Stroke,
    FillStroke,
    EOFillStroke
};

// The 2D drawing context on Cairo: a current path, fill and stroke colours,
// line settings, alpha, blend mode, shadow and clip, saved and restored as a
// stack. Whatever it changes on the Cairo context is undone when it goes.
class GraphicsContext {
public:
    // Draws through `cairo` in the user space it has now (y down, in points,
    // for view drawing); `scale` is device pixels per point.
    explicit GraphicsContext(cairo_t* cairo, double scale = 1);
    // A bitmap's own space: one unit per pixel, origin at the bottom-left
    // corner and y going up, as bitmap contexts have it.
    explicit GraphicsContext(BitmapContext& bitmap);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    // The context that view, image and text drawing go to; null when none.
    static GraphicsContext* current();
    static void push(GraphicsContext* context);
    static void pop();

    cairo_t* cairo() const { return m_cairo; }
    double scale() const { return m_scale; }

    void saveGState();
    void restoreGState();

    void setFillColor(const Color& color) { state().fill = color; }
    void setStrokeColor(const Color& color) { state().stroke = color; }
    const Color& fillColor() const { return m_states.back().fill; }
    const Color& strokeColor() const { return m_states.back().stroke; }
    void setLineWidth(double width);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    // Multiplies everything drawn from now on.
    void setAlpha(double alpha) { state().alpha = alpha; }
    void setBlendMode(BlendMode mode) { state().blendMode = mode; }
    // A shadow in one third black.
    void setShadow(Size offset, double blur);
    // No colour, or a clear one, switches shadows off.
    void setShadowWithColor(Size offset, double blur, std::optional<Color> color);

    void translateCTM(double tx, double ty);
    void scaleCTM(double sx, double sy);
    void rotateCTM(double angle);
    void concatCTM(const AffineTransform& transform);
    // User space to device pixels (device y down from the top-left).
    AffineTransform getCTM() const;

    void beginPath();
    void moveToPoint(Point point);
    void addLineToPoint(Point point);
    void addCurveToPoint(Point control1, Point control2, Point end);
    void addQuadCurveToPoint(Point control, Point end);
    // `clockwise` as for Path::addArc.
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    void addArcToPoint(Point p1, Point p2, double radius);
    void addRect(const Rect& rect);
    void addEllipseInRect(const Rect& rect);
    void addPath(const Path& path);
    void closePath();
    bool isPathEmpty() const;

    // Each of these uses up the current path.
    void fillPath();
    void eoFillPath();
    void strokePath();
    void drawPath(PathDrawingMode mode);
    void clip();
    void eoClip();

    // These leave the current path alone.
    void fillRect(const Rect& rect);
    void strokeRect(const Rect& rect);
    void clearRect(const Rect& rect);
    void fillEllipseInRect(const Rect& rect);
    void strokeEllipseInRect(const Rect& rect);
    void clipToRect(const Rect& rect);
    Rect clipBoundingBox() const;

    // Fill the clip; `options` are Gradient::DrawingOptions bits.
    void drawLinearGradient(const Gradient& gradient, Point start, Point end, unsigned options);
    void drawRadialGradient(const Gradient& gradient, Point startCenter, double startRadius, Point endCenter,
        double endRadius, unsigned options);

    // The platform's bitmap drawing: the image's first row goes to the
    // rect's maxY edge, so it comes out upright in a bitmap context's y-up
    // space and upside down in a view's y-down space unless flipped there.
    void drawImage(const Rect& rect, const Image& image);
    // Drawing as images draw themselves in views: upright in y-down space,
    // with their orientation and stretchable caps, under this blend mode and
    // alpha.
    void drawImageInRect(const Image& image, const Rect& rect, BlendMode mode = BlendMode::Normal, double alpha = 1);
    // At the image's own size in points.
    void drawImageAtPoint(const Image& image, Point point, BlendMode mode = BlendMode::Normal, double alpha = 1);

    // Runs `render` with the fill colour as Cairo's source, under the alpha,
    // blend mode and shadow (text drawing paints through this).
    void drawWithFillColor(const std::function<void(cairo_t*)>& render);

private:
    struct State {
        Color fill { 0, 0, 0, 1 };
        Color stroke { 0, 0, 0, 1 };
        double alpha { 1 };
        BlendMode blendMode { BlendMode::Normal };
        std::optional<Shadow> shadow;
    };

    State& state() { return m_states.back(); }
    // Draws through `render` under the state's alpha, blend mode and shadow.
    void paint(const std::function<void()>& render);
    void fillWith(const Color& color, bool evenOdd, bool preserve);
    void strokeWith(const Color& color, bool preserve);
    void drawStretchable(const Image& image, const Rect& rect);
    void drawOriented(const Image& image, const Rect& rect);

    cairo_t* m_cairo;
    double m_scale;
    std::vector<State> m_states { State {} };
};

}
