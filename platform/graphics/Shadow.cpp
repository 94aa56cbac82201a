/*
 * Paints a drop shadow: the pattern's alpha goes into an A8 mask covering the device clip shifted
 * back by the offset and widened by three standard deviations, is blurred in place by three
 * box-blur passes per axis, and then masks the shadow colour painted at the offset.
 */
#include "platform/graphics/Shadow.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace plat {

namespace {

// The largest side of the scratch mask; protects against unbounded clips.
constexpr int kMaxMaskSide = 16384;

// One pass of a box blur of `radius` along rows (or along columns).
void boxBlur(std::uint8_t* pixels, int width, int height, int stride, int radius, bool alongRows)
{
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    const int step = alongRows ? 1 : stride;
    const int lineStep = alongRows ? stride : 1;
    const int window = 2 * radius + 1;
    // Each line is copied first so the sliding sum reads unblurred values while results are
    // written back in place; step and lineStep let one routine walk rows or columns.
    std::vector<std::uint8_t> line(static_cast<std::size_t>(length));
    for (int l = 0; l < lines; ++l) {
        std::uint8_t* start = pixels + static_cast<std::ptrdiff_t>(l) * lineStep;
        for (int i = 0; i < length; ++i)
            line[i] = start[static_cast<std::ptrdiff_t>(i) * step];
        int sum = 0;
        // The window starts centred on index 0; samples past either edge count as zero while the
        // divisor stays `window`, so edges fade. With radius 1, values 0, 255, 0 give (255 + 1) /
        // 3 = 85 in the middle.
        for (int i = 0; i <= std::min(radius, length - 1); ++i)
            sum += line[i];
        for (int i = 0; i < length; ++i) {
            start[static_cast<std::ptrdiff_t>(i) * step] = static_cast<std::uint8_t>((sum + window / 2) / window);
            const int entering = i + radius + 1;
            const int leaving = i - radius;
            if (entering < length)
                sum += line[entering];
            if (leaving >= 0)
                sum -= line[leaving];
        }
    }
}

// Three box blurs whose sizes together approximate a Gaussian of `sigma`.
void gaussianBlur(cairo_surface_t* mask, double sigma)
{
    if (sigma < 0.5)
        return;
    constexpr int passes = 3;
    // Odd box widths lower and upper = lower + 2 are mixed over three passes. For sigma 2: ideal
    // √17 ≈ 4.12, lower 3, upper 5, and lowerCount rounds 1.5 to 2, giving radii 1, 1, 2.
    const double ideal = std::sqrt(12 * sigma * sigma / passes + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const int lowerCount = static_cast<int>(std::lround(
        (12 * sigma * sigma - passes * lower * lower - 4 * passes * lower - 3 * passes) / (-4.0 * lower - 4)));
    // Cairo is flushed before its pixels are touched directly and told of the change afterwards;
    // rows are walked by stride, which can exceed the width.
    cairo_surface_flush(mask);
    std::uint8_t* pixels = cairo_image_surface_get_data(mask);
    const int width = cairo_image_surface_get_width(mask);
    const int height = cairo_image_surface_get_height(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    for (int pass = 0; pass < passes; ++pass) {
        const int radius = ((pass < lowerCount ? lower : upper) - 1) / 2;
        boxBlur(pixels, width, height, stride, radius, true);
        boxBlur(pixels, width, height, stride, radius, false);
    }
    cairo_surface_mark_dirty(mask);
}

}

void Shadow::paint(cairo_t* cairo, cairo_pattern_t* shape, double scale) const
{
    if (color.alpha <= 0)
        return;
    cairo_save(cairo);
    cairo_identity_matrix(cairo);
    double clipX1, clipY1, clipX2, clipY2;
    cairo_clip_extents(cairo, &clipX1, &clipY1, &clipX2, &clipY2);
    const double dx = offset.width * scale;
    const double dy = offset.height * scale;
    // With the identity matrix everything here is in device pixels: blur 4 at scale 2 gives sigma
    // 4 and a 12-pixel margin, letting shape content just beyond the clip blur into it.
    const double sigma = blur / 2 * scale;
    const double margin = std::ceil(3 * sigma);
    const int x0 = static_cast<int>(std::floor(clipX1 - dx - margin));
    const int y0 = static_cast<int>(std::floor(clipY1 - dy - margin));
    const int width = static_cast<int>(std::ceil(clipX2 - dx + margin)) - x0;
    const int height = static_cast<int>(std::ceil(clipY2 - dy + margin)) - y0;
    if (width <= 0 || height <= 0 || width > kMaxMaskSide || height > kMaxMaskSide) {
        cairo_restore(cairo);
        return;
    }
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_t* maskCairo = cairo_create(mask);
    // Mask pixel (0, 0) is device (x0, y0), so masking at x0 + dx, y0 + dy shifts the blurred
    // shape by exactly the offset.
    cairo_translate(maskCairo, -x0, -y0);
    cairo_set_source(maskCairo, shape);
    cairo_paint(maskCairo);
    cairo_destroy(maskCairo);
    gaussianBlur(mask, sigma);

    cairo_set_source_rgba(cairo, color.red, color.green, color.blue, color.alpha);
    cairo_mask_surface(cairo, mask, x0 + dx, y0 + dy);
    cairo_surface_destroy(mask);
    cairo_restore(cairo);
}

}
