/*
 * Composites a layer tree through cairo. snapshotLayer and renderInContext first run pending
 * layout; then render walks the tree, applying each layer's transform to its superlayer and
 * drawing its body through drawBody (background, own drawing, contents, sublayers, border). It
 * wraps the layer in a group when opacity or a shadow calls for one. A layer whose transform is
 * not affine goes through renderProjected instead, which draws it flat into an image and warps
 * that image onto the perspective in small triangles.
 */
#include "platform/ui/Compositor.hpp"

#include "platform/core/Files.hpp"
#include "platform/graphics/BitmapContext.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/ui/Layer.hpp"
#include "platform/ui/View.hpp"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace plat {

namespace {

// Runs the layout of every view in the tree that needs it.
void layOut(Layer& layer)
{
    // A layer backed by a view hands layout to that view and is not descended into here; only
    // view-less layers pass the walk on to their sublayers.
    if (View* view = layer.view())
        return view->layoutIfNeeded();
    // The loop runs over a local copy, so a layout that adds or removes sublayers does not disturb
    // it.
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
        // With empty bounds the transform's own affine part is kept, since dividing by a zero
        // width or height is not defined.
        if (!bounds.isEmpty()) {
            const Point origin = transform.apply(topLeft);
            const Point right = transform.apply(topRight);
            const Point down = transform.apply(bottomLeft);
            // xAxis and yAxis are the images of one unit step along x and y, and the translation
            // puts the top-left corner on origin. For example, bounds 0,0,100,50 with top-left
            // mapped to (10,5) and top-right to (110,5) give an xAxis of (1,0).
            const Point xAxis { (right.x - origin.x) / bounds.width(), (right.y - origin.y) / bounds.width() };
            const Point yAxis { (down.x - origin.x) / bounds.height(), (down.y - origin.y) / bounds.height() };
            affine = { xAxis.x, xAxis.y, yAxis.x, yAxis.y, origin.x - bounds.x() * xAxis.x - bounds.y() * yAxis.x,
                origin.y - bounds.x() * xAxis.y - bounds.y() * yAxis.y };
        }
    }
    cairo_matrix_t m;
    cairo_matrix_init(&m, affine.a, affine.b, affine.c, affine.d, affine.tx, affine.ty);
    // cairo_matrix_invert writes over m, so the call only rejects a singular map, and m is built
    // again before use.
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
        // Scales by the larger ratio so that the contents cover the bounds and overflow on one
        // axis: 100x50 bounds with 50x50 contents scale by 2 to 100x100 at y -25.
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

// Paints the part of `pattern` (in the layer's coordinates) inside the
// triangle p0 p1 p2 where `transform` puts that triangle. Within one small
// triangle the projective map is close to the affine one through its
// corners.
void paintTriangle(cairo_t* cairo, cairo_pattern_t* pattern, const PlaneTransform& transform,
    const std::array<Point, 3>& source, double overlap)
{
    std::array<Point, 3> target;
    for (std::size_t i = 0; i < 3; ++i)
        target[i] = transform.apply(source[i]);
    const Point u1 { source[1].x - source[0].x, source[1].y - source[0].y };
    const Point u2 { source[2].x - source[0].x, source[2].y - source[0].y };
    const Point v1 { target[1].x - target[0].x, target[1].y - target[0].y };
    const Point v2 { target[2].x - target[0].x, target[2].y - target[0].y };
    // det is the cross product of the two source edges; a value near zero means a degenerate
    // triangle, which is skipped.
    const double det = u1.x * u2.y - u2.x * u1.y;
    if (std::abs(det) < 1e-12)
        return;
    // Solves for the linear part M with M·u1 = v1 and M·u2 = v2 by Cramer's rule; the translation
    // then takes source[0] to target[0]. cairo_matrix_init takes xx, yx, xy, yy in that order,
    // hence the argument order.
    const double xx = (v1.x * u2.y - v2.x * u1.y) / det;
    const double xy = (v2.x * u1.x - v1.x * u2.x) / det;
    const double yx = (v1.y * u2.y - v2.y * u1.y) / det;
    const double yy = (v2.y * u1.x - v1.y * u2.x) / det;
    cairo_matrix_t map;
    cairo_matrix_init(&map, xx, yx, xy, yy, target[0].x - (xx * source[0].x + xy * source[0].y),
        target[0].y - (yx * source[0].x + yy * source[0].y));
    cairo_matrix_t check = map;
    // Tested on a copy because cairo_matrix_invert writes over its argument.
    if (cairo_matrix_invert(&check) != CAIRO_STATUS_SUCCESS)
        return;

    // Neighbouring triangles overlap a little so that no seam shows.
    const Point centre { (target[0].x + target[1].x + target[2].x) / 3, (target[0].y + target[1].y + target[2].y) / 3 };
    cairo_save(cairo);
    cairo_new_path(cairo);
    for (std::size_t i = 0; i < 3; ++i) {
        const double dx = target[i].x - centre.x, dy = target[i].y - centre.y;
        const double length = std::hypot(dx, dy);
        // Each corner moves overlap units farther from the centroid: a corner 10 away with an
        // overlap of 0.5 is scaled by 1.05.
        const double grow = length > 0 ? (length + overlap) / length : 1;
        const Point corner { centre.x + dx * grow, centre.y + dy * grow };
        if (i == 0)
            cairo_move_to(cairo, corner.x, corner.y);
        else
            cairo_line_to(cairo, corner.x, corner.y);
    }
    cairo_close_path(cairo);
    cairo_clip(cairo);
    // The clip is set in target space first; after the map, user space is the layer's own
    // coordinates, which the pattern's matrix turns into pixels of the flat image.
    cairo_transform(cairo, &map);
    cairo_set_source(cairo, pattern);
    cairo_paint(cairo);
    cairo_restore(cairo);
}

}

// A layer under perspective: drawn flat into an image of its own, then
// mapped through the projective transform in small triangles, so that its
// four corners land where the perspective puts them. False when part of it
// is behind the eye.
bool Compositor::renderProjected(cairo_t* cairo, Layer& layer, double scale)
{
    const Rect extent = layer.drawnExtent();
    // An empty extent has nothing to draw and counts as success.
    if (extent.isEmpty())
        return true;
    const auto drawn = layer.drawnToSuperlayer();
    if (!drawn)
        return false;
    const PlaneTransform& transform = *drawn;

    const double pixelScale = scale > 0 ? scale : 1;
    // The flat image is the extent times the scale, rounded up and kept between 1 and 4096 pixels
    // a side: a 300x200 extent at scale 2 gives 600x400.
    const int width = std::clamp(static_cast<int>(std::ceil(extent.width() * pixelScale)), 1, 4096);
    const int height = std::clamp(static_cast<int>(std::ceil(extent.height() * pixelScale)), 1, 4096);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* flat = cairo_create(surface);
    // This maps the extent exactly onto the pixel grid, even when clamping has changed the grid's
    // size.
    cairo_scale(flat, width / extent.width(), height / extent.height());
    cairo_translate(flat, -extent.x(), -extent.y());
    drawBody(flat, layer, scale);
    cairo_destroy(flat);
    cairo_surface_flush(surface);

    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    cairo_matrix_t toPixels;
    cairo_matrix_init_scale(&toPixels, width / extent.width(), height / extent.height());
    cairo_matrix_translate(&toPixels, -extent.x(), -extent.y());
    // The pattern uses the same map, so sampling at a layer point reads the pixel that was drawn
    // there.
    cairo_pattern_set_matrix(pattern, &toPixels);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);

    // The triangles are collected in a group so that the layer's opacity applies once to the
    // whole, not twice where triangles overlap.
    cairo_push_group(cairo);
    constexpr int kCells = 8;
    // Outside its extent the picture is clear, so a wide overlap costs nothing.
    const double overlap = 2 / pixelScale;
    // An 8 by 8 grid over the extent, each cell split along its diagonal into two triangles: 128
    // in all.
    for (int row = 0; row < kCells; ++row) {
        for (int column = 0; column < kCells; ++column) {
            const double x0 = extent.x() + extent.width() * column / kCells;
            const double x1 = extent.x() + extent.width() * (column + 1) / kCells;
            const double y0 = extent.y() + extent.height() * row / kCells;
            const double y1 = extent.y() + extent.height() * (row + 1) / kCells;
            paintTriangle(cairo, pattern, transform, { Point { x0, y0 }, Point { x1, y0 }, Point { x1, y1 } }, overlap);
            paintTriangle(cairo, pattern, transform, { Point { x0, y0 }, Point { x1, y1 }, Point { x0, y1 } }, overlap);
        }
    }
    cairo_pattern_t* projected = cairo_pop_group(cairo);
    cairo_set_source(cairo, projected);
    cairo_paint_with_alpha(cairo, std::min(layer.opacity(), 1.0));
    cairo_pattern_destroy(projected);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(surface);
    return true;
}

namespace {

// A popped group read in device space from here on.
cairo_pattern_t* popGroupInDeviceSpace(cairo_t* cairo)
{
    // cairo_pop_group ties the pattern to the user space in force at the pop; identity ties it to
    // device space instead, to match render's later call to cairo_identity_matrix.
    cairo_pattern_t* pattern = cairo_pop_group(cairo);
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    cairo_pattern_set_matrix(pattern, &identity);
    return pattern;
}

}

void Compositor::render(cairo_t* cairo, Layer& layer, double scale, bool isRoot)
{
    // A hidden or fully transparent layer is skipped together with all its sublayers.
    if (layer.isHidden() || layer.opacity() <= 0)
        return;
    if (View* view = layer.view())
        view->displayIfNeeded();
    const Rect bounds = layer.bounds();
    cairo_save(cairo);
    if (isRoot) {
        // The root's bounds origin is moved to the target's origin, and the root's own transform
        // is not applied.
        cairo_translate(cairo, -bounds.x(), -bounds.y());
    } else if (!layer.toSuperlayer().isAffine()) {
        // renderProjected applies opacity itself; a projected layer gets no shadow, and one with a
        // part behind the eye is not drawn.
        renderProjected(cairo, layer, scale);
        cairo_restore(cairo);
        return;
    } else if (!applyPlaneTransform(cairo, layer.toSuperlayer(), bounds)) {
        cairo_restore(cairo);
        return;
    }
    // A layer that masks to its bounds cuts its own shadow away, as the
    // platform's layers do.
    const bool shadowed = layer.shadowOpacity() > 0 && layer.shadowColor() && !layer.masksToBounds();
    const double opacity = std::min(layer.opacity(), 1.0);
    // A fully opaque layer with no shadow is drawn straight onto the target, with no group.
    if (opacity >= 1 && !shadowed) {
        drawBody(cairo, layer, scale);
        cairo_restore(cairo);
        return;
    }
    cairo_push_group(cairo);
    drawBody(cairo, layer, scale);
    cairo_pattern_t* body = popGroupInDeviceSpace(cairo);
    cairo_pattern_t* shape = nullptr;
    // With a shadow path, the shadow follows that shape filled solid; without one it follows the
    // drawn body.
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
        // The shadow's alpha multiplies the colour's own alpha, the clamped shadow opacity and the
        // layer's opacity: 1 × 0.5 × 0.8 gives 0.4.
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
    // The radius is capped at half the shorter side: 15 on a 40x20 layer becomes 10.
    const double radius = std::clamp(layer.cornerRadius(), 0.0, std::min(bounds.width(), bounds.height()) / 2);
    const Path outline = Path::withRoundedRect(bounds, radius);
    // The background is filled before the clip is set and outside the saved state.
    if (const auto& background = layer.backgroundColor()) {
        outline.appendTo(cairo);
        cairo_set_source_rgba(cairo, background->red, background->green, background->blue, background->alpha);
        cairo_fill(cairo);
    }
    cairo_save(cairo);
    // This clip covers the contents and sublayers and is removed by the restore before the border,
    // so the border is never cut by it.
    if (layer.masksToBounds()) {
        outline.appendTo(cairo);
        cairo_clip(cairo);
    }
    {
        GraphicsContext context(cairo, scale);
        layer.drawInContext(context);
        // A view's presented content fills the bounds and is used in preference to the layer's
        // contents; either one is drawn after drawInContext, on top of it.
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
        // The stroke runs half a width inside the bounds so the whole border lies within them: a
        // width of 2 on 100x50 strokes the rect 1,1,98,48 with the radius reduced by 1.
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
    // The 1e-9 keeps rounding error from adding a pixel, so 100 points at scale 1.5 give 150
    // rather than 151.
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
    // A scale of 0 or less falls back to the view's own content scale factor.
    return snapshotLayer(*view.layer(), scale > 0 ? scale : view.contentScaleFactor());
}

void Compositor::renderInContext(Layer& layer, GraphicsContext& context)
{
    layOut(layer);
    cairo_t* cairo = context.cairo();
    cairo_save(cairo);
    // Draws with the context's current transform and scale, with the layer's bounds origin at the
    // context's origin.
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
