#include "platform/ui/Compositor.hpp"

#include "platform/core/Files.hpp"
#include "platform/graphics/BitmapContext.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/ui/Layer.hpp"
#include "platform/ui/View.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace plat {

namespace {

// Runs the layout of every view in the tree that needs it.
void layOut(Layer& layer)
{
    if (View* view = layer.view())
        return view->layoutIfNeeded();
    const auto sublayers = layer.sublayers();
    for (const auto& sublayer : sublayers)
        layOut(*sublayer);
}

// Applies `transform` for drawing `bounds`. A projective map is replaced by
// the affine one that agrees with it at three corners. False when the layer
// is behind the eye and must not be drawn.
bool applyPlaneTransform(cairo_t* cairo, const PlaneTransform& transform, const Rect& bounds)
{
    AffineTransform affine = transform.affineTransform();
    if (!transform.isAffine()) {
        const Point topLeft { bounds.x(), bounds.y() };
        const Point topRight { bounds.maxX(), bounds.y() };
        const Point bottomLeft { bounds.x(), bounds.maxY() };
        const Point bottomRight { bounds.maxX(), bounds.maxY() };
        for (Point corner : { topLeft, topRight, bottomLeft, bottomRight })
            if (!transform.keepsInFront(corner))
                return false;
        if (!bounds.isEmpty()) {
            const Point origin = transform.apply(topLeft);
            const Point right = transform.apply(topRight);
            const Point down = transform.apply(bottomLeft);
            const Point xAxis { (right.x - origin.x) / bounds.width(), (right.y - origin.y) / bounds.width() };
            const Point yAxis { (down.x - origin.x) / bounds.height(), (down.y - origin.y) / bounds.height() };
            affine = { xAxis.x, xAxis.y, yAxis.x, yAxis.y, origin.x - bounds.x() * xAxis.x - bounds.y() * yAxis.x,
                origin.y - bounds.x() * xAxis.y - bounds.y() * yAxis.y };
        }
    }
    cairo_matrix_t m;
    cairo_matrix_init(&m, affine.a, affine.b, affine.c, affine.d, affine.tx, affine.ty);
    if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS)
        return false;
    cairo_matrix_init(&m, affine.a, affine.b, affine.c, affine.d, affine.tx, affine.ty);
    cairo_transform(cairo, &m);
    return true;
}

Rect contentsRect(const Layer& layer, Size size)
{
    const Rect& b = layer.bounds();
    if (size.isEmpty())
        return b;
    const double left = b.x(), right = b.maxX() - size.width, middleX = b.x() + (b.width() - size.width) / 2;
    const double top = b.y(), bottom = b.maxY() - size.height, middleY = b.y() + (b.height() - size.height) / 2;
    switch (layer.contentsGravity()) {
    case ContentsGravity::Resize: return b;
    case ContentsGravity::ResizeAspect: return Rect::aspectFit(size, b);
    case ContentsGravity::ResizeAspectFill: {
        const double factor = std::max(b.width() / size.width, b.height() / size.height);
        const Size filled = size.scaled(factor);
        return { b.center().x - filled.width / 2, b.center().y - filled.height / 2, filled.width, filled.height };
    }
    case ContentsGravity::Center: return { middleX, middleY, size.width, size.height };
    case ContentsGravity::Top: return { middleX, top, size.width, size.height };
    case ContentsGravity::Bottom: return { middleX, bottom, size.width, size.height };
    case ContentsGravity::Left: return { left, middleY, size.width, size.height };
    case ContentsGravity::Right: return { right, middleY, size.width, size.height };
    case ContentsGravity::TopLeft: return { left, top, size.width, size.height };
    case ContentsGravity::TopRight: return { right, top, size.width, size.height };
    case ContentsGravity::BottomLeft: return { left, bottom, size.width, size.height };
    case ContentsGravity::BottomRight: return { right, bottom, size.width, size.height };
    }
    return b;
}

// A popped group read in device space from here on.
cairo_pattern_t* popGroupInDeviceSpace(cairo_t* cairo)
{
    cairo_pattern_t* pattern = cairo_pop_group(cairo);
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    cairo_pattern_set_matrix(pattern, &identity);
    return pattern;
}

}

void Compositor::render(cairo_t* cairo, Layer& layer, double scale, bool isRoot)
{
    if (layer.isHidden() || layer.opacity() <= 0)
        return;
    if (View* view = layer.view())
        view->displayIfNeeded();
    const Rect bounds = layer.bounds();
    cairo_save(cairo);
    if (isRoot)
        cairo_translate(cairo, -bounds.x(), -bounds.y());
    else if (!applyPlaneTransform(cairo, layer.toSuperlayer(), bounds)) {
        cairo_restore(cairo);
        return;
    }
    // A layer that masks to its bounds cuts its own shadow away, as the
    // platform's layers do.
    const bool shadowed = layer.shadowOpacity() > 0 && layer.shadowColor() && !layer.masksToBounds();
    const double opacity = std::min(layer.opacity(), 1.0);
    if (opacity >= 1 && !shadowed) {
        drawBody(cairo, layer, scale);
        cairo_restore(cairo);
        return;
    }
    cairo_push_group(cairo);
    drawBody(cairo, layer, scale);
    cairo_pattern_t* body = popGroupInDeviceSpace(cairo);
    cairo_pattern_t* shape = nullptr;
    if (shadowed && layer.shadowPath()) {
        cairo_push_group(cairo);
        layer.shadowPath()->appendTo(cairo);
        cairo_set_source_rgba(cairo, 0, 0, 0, 1);
        cairo_fill(cairo);
        shape = popGroupInDeviceSpace(cairo);
    }
    cairo_identity_matrix(cairo);
    if (shadowed) {
        const Color& color = *layer.shadowColor();
        const Shadow shadow { layer.shadowOffset(), layer.shadowRadius() * 2,
            color.withAlphaComponent(color.alpha * std::clamp(layer.shadowOpacity(), 0.0, 1.0) * opacity) };
        shadow.paint(cairo, shape ? shape : body, scale);
    }
    cairo_set_source(cairo, body);
    cairo_paint_with_alpha(cairo, opacity);
    if (shape)
        cairo_pattern_destroy(shape);
    cairo_pattern_destroy(body);
    cairo_restore(cairo);
}

void Compositor::drawBody(cairo_t* cairo, Layer& layer, double scale)
{
    const Rect bounds = layer.bounds();
    const double radius = std::clamp(layer.cornerRadius(), 0.0, std::min(bounds.width(), bounds.height()) / 2);
    const Path outline = Path::withRoundedRect(bounds, radius);
    if (const auto& background = layer.backgroundColor()) {
        outline.appendTo(cairo);
        cairo_set_source_rgba(cairo, background->red, background->green, background->blue, background->alpha);
        cairo_fill(cairo);
    }
    cairo_save(cairo);
    if (layer.masksToBounds()) {
        outline.appendTo(cairo);
        cairo_clip(cairo);
    }
    {
        GraphicsContext context(cairo, scale);
        layer.drawInContext(context);
        Image contents = layer.view() ? layer.view()->presentedContent() : Image();
        if (!contents.isEmpty())
            context.drawImageInRect(contents, bounds);
        else if (!layer.contents().isEmpty())
            context.drawImageInRect(layer.contents(),
                contentsRect(layer, layer.contents().pixelSize().scaled(1 / layer.contentsScale())));
    }
    const auto sublayers = layer.sublayers();
    for (const auto& sublayer : sublayers)
        render(cairo, *sublayer, scale, false);
    cairo_restore(cairo);

    const double width = layer.borderWidth();
    if (width > 0) {
        const Rect inset { bounds.x() + width / 2, bounds.y() + width / 2, bounds.width() - width,
            bounds.height() - width };
        if (!inset.isEmpty())
            Path::withRoundedRect(inset, std::max(0.0, radius - width / 2)).appendTo(cairo);
        const Color& color = layer.borderColor();
        cairo_set_source_rgba(cairo, color.red, color.green, color.blue, color.alpha);
        cairo_set_line_width(cairo, width);
        cairo_stroke(cairo);
    }
}

Image Compositor::snapshotLayer(Layer& layer, double scale)
{
    scale = scale > 0 ? scale : 1;
    layOut(layer);
    const Rect bounds = layer.bounds();
    const int width = bounds.width() > 0 ? static_cast<int>(std::ceil(bounds.width() * scale - 1e-9)) : 0;
    const int height = bounds.height() > 0 ? static_cast<int>(std::ceil(bounds.height() * scale - 1e-9)) : 0;
    BitmapContext bitmap(width, height);
    if (width == 0 || height == 0)
        return Image();
    cairo_t* cairo = bitmap.cairo();
    cairo_save(cairo);
    cairo_scale(cairo, scale, scale);
    render(cairo, layer, scale, true);
    cairo_restore(cairo);
    return bitmap.makeImage(scale);
}

Image Compositor::snapshot(View& view, double scale)
{
    return snapshotLayer(*view.layer(), scale > 0 ? scale : view.contentScaleFactor());
}

void Compositor::renderInContext(Layer& layer, GraphicsContext& context)
{
    layOut(layer);
    cairo_t* cairo = context.cairo();
    cairo_save(cairo);
    render(cairo, layer, context.scale(), true);
    cairo_restore(cairo);
}

bool Compositor::writePNG(View& view, const std::filesystem::path& path, double scale, Error* error)
{
    const auto png = snapshot(view, scale).pngRepresentation();
    if (!png) {
        if (error)
            *error = Error("NSCocoaErrorDomain", 512); // nothing to write: the view has no size
        return false;
    }
    return writeFileAtomically(path, *png, error);
}

}
