/*
 * Image helpers that load a bundle picture at screen scale, crop raw pixel rows, take a square,
 * and paint through an image used as a mask. All three painting helpers end in paintThroughMask.
 * It renders a drawing callback into a cairo group and masks that group with a coverage image
 * stretched over the target rect. drawInRectWithImageMask first turns its mask into coverage,
 * using alpha or, for a fully opaque mask, its grey level. The other two use the image's own
 * alpha.
 */
#include "src/widgets/WkImageCategory.hpp"

#include "platform/graphics/GraphicsContext.hpp"
#include "platform/graphics/ImageSurface.hpp"
#include "platform/ui/Screen.hpp"
#include "src/widgets/WkGlobal.hpp"

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace WkCategory {

namespace {

// Coverage as alpha: the mask's own alpha, or its grey level when it has no
// transparent pixel at all.
plat::Image coverageOf(const plat::Image& mask)
{
    plat::Image rgba = mask.convertedTo(plat::PixelLayout::RGBA);
    const plat::Data& pixels = rgba.pixels();
    bool opaque = true;
    // Only alpha bytes are read (every fourth, from index 3), and the scan stops at the first one
    // below 255. An empty image counts as opaque.
    for (std::size_t i = 3; i < pixels.size() && opaque; i += 4)
        opaque = pixels[i] == 255;
    if (!opaque)
        return rgba;
    plat::Data coverage(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        // Luma weights map colour to coverage. Pure red (255,0,0) gives round(76.245) = 76, white
        // gives 255 and black gives 0, so black areas hide the drawing.
        auto grey = std::uint8_t(std::lround(0.299 * pixels[i] + 0.587 * pixels[i + 1] + 0.114 * pixels[i + 2]));
        // Colour channels are zeroed because cairo_mask reads only alpha.
        coverage[i] = coverage[i + 1] = coverage[i + 2] = 0;
        coverage[i + 3] = grey;
    }
    return plat::Image(rgba.pixelWidth(), rgba.pixelHeight(), plat::PixelLayout::RGBA, std::move(coverage));
}

// Runs `draw` into a group and paints it through the coverage stretched
// over `rect`.
template<typename Draw>
void paintThroughMask(plat::GraphicsContext& context, const plat::Image& coverage, const plat::Rect& rect, Draw draw)
{
    // Returns before any group is pushed, so the context is left as it was.
    if (coverage.isEmpty() || rect.isEmpty())
        return;
    cairo_t* cairo = context.cairo();
    plat::ImageSurface maskSurface(coverage);
    // save and restore bracket the group, translate and scale, so the caller's transform and
    // source survive.
    cairo_save(cairo);
    cairo_push_group(cairo);
    draw();
    // The drawing becomes the source that cairo_mask paints.
    cairo_pop_group_to_source(cairo);
    // Maps mask pixels onto rect. For example, a 20×10 mask over a 40×40 rect is scaled by 2
    // across and 4 down.
    cairo_translate(cairo, rect.x(), rect.y());
    cairo_scale(cairo, rect.width() / coverage.pixelWidth(), rect.height() / coverage.pixelHeight());
    // Padded so the mask's edges do not fade into nothing when stretched.
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(maskSurface.surface());
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_mask(cairo, pattern);
    cairo_pattern_destroy(pattern);
    cairo_restore(cairo);
}

}

plat::Image imageNamedTK(std::string_view name)
{
    double scale = plat::Screen::mainScreen().scale();
    // There is only one suffix step: a scale-3 screen also loads the @2x file and then tags it
    // with scale 3.
    std::string file = std::string(name) + (scale > 1.0 ? "@2x" : "") + ".png";
    std::optional<plat::Image> loaded = plat::Image::fromFile(WkGlobal::fullBundlePath(file));
    // If the @2x file is missing, the plain file is not tried.
    if (!loaded)
        return {};
    return loaded->withScale(scale, plat::ImageOrientation::Up);
}

plat::Image imageCroppedToRect(const plat::Image& image, const plat::Rect& rect)
{
    // The rect is in pixels and is rounded outwards, then clamped to the bitmap. For example, x
    // 1.5 and width 2 give columns 1 up to 4, exclusive.
    const int left = std::max(0, int(std::floor(rect.x())));
    const int top = std::max(0, int(std::floor(rect.y())));
    const int right = std::min(image.pixelWidth(), int(std::ceil(rect.x() + rect.width())));
    const int bottom = std::min(image.pixelHeight(), int(std::ceil(rect.y() + rect.height())));
    if (image.isEmpty() || right <= left || bottom <= top)
        return {};
    const plat::Data& pixels = image.pixels();
    plat::Data cropped;
    cropped.reserve(std::size_t(right - left) * std::size_t(bottom - top) * 4);
    for (int y = top; y < bottom; ++y) {
        // Each row starts at y·bytesPerRow plus 4 bytes per skipped column, and 4 bytes are copied
        // per pixel whatever the layout.
        auto row = pixels.begin() + std::ptrdiff_t(y * image.bytesPerRow() + std::size_t(left) * 4);
        cropped.insert(cropped.end(), row, row + std::ptrdiff_t(right - left) * 4);
    }
    // The rows are packed tightly and the scale is 1, while the layout and orientation are kept.
    return plat::Image(right - left, bottom - top, image.layout(), std::move(cropped), 1, image.orientation());
}

plat::Image squareImage(const plat::Image& image)
{
    // Picks the shorter side, so a 300×200 image gives a 200×200 crop from the top-left.
    int side = image.pixelWidth() > image.pixelHeight() ? image.pixelHeight() : image.pixelWidth();
    return imageCroppedToRect(image, { 0, 0, double(side), double(side) });
}

void drawInRectWithImageMask(plat::GraphicsContext& context, const plat::Image& image, const plat::Rect& rect,
    const plat::Image& mask)
{
    if (image.isEmpty())
        return;
    // The image is drawn upright at its own scale, whatever orientation it carries.
    paintThroughMask(context, coverageOf(mask), rect, [&] { context.drawImageInRect(image.withScale(image.scale(), plat::ImageOrientation::Up), rect); });
}

void drawMaskedColorInRect(plat::GraphicsContext& context, const plat::Image& image, const plat::Rect& rect,
    const plat::Color& color)
{
    if (image.isEmpty())
        return;
    // Coverage here is the image's own alpha, without the grey fallback, so the colour fills
    // exactly the image's shape.
    paintThroughMask(context, image.convertedTo(plat::PixelLayout::RGBA), rect, [&] {
        // Saving around the fill keeps the colour out of the caller's graphics state.
        context.saveGState();
        context.setFillColor(color);
        context.fillRect(rect);
        context.restoreGState();
    });
}

void drawThroughImageShape(plat::GraphicsContext& context, const plat::Image& image, const plat::Rect& rect,
    const std::function<void()>& draw)
{
    if (image.isEmpty())
        return;
    paintThroughMask(context, image.convertedTo(plat::PixelLayout::RGBA), rect, draw);
}

}
