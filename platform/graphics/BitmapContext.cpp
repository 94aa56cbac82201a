/*
 * Owns a Cairo ARGB32 image surface and a Cairo context that draws into it, both made in the
 * constructor and released in the destructor. Images come in by copying their premultiplied pixels
 * into a buffer with Cairo's stride. Pixels go out by flushing the surface and packing its rows
 * tightly into a new Image.
 */
#include "platform/graphics/BitmapContext.hpp"

#include <cairo.h>

#include <algorithm>
#include <cstring>

namespace plat {

BitmapContext::BitmapContext(int width, int height)
    : m_width(std::max(width, 0))
    , m_height(std::max(height, 0))
{
    m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_width, m_height);
    m_cairo = cairo_create(m_surface);
}

BitmapContext::~BitmapContext()
{
    // The context is released before the surface it draws into.
    cairo_destroy(m_cairo);
    cairo_surface_destroy(m_surface);
}

std::size_t BitmapContext::bytesPerRow() const
{
    return static_cast<std::size_t>(cairo_image_surface_get_stride(m_surface));
}

void BitmapContext::drawImage(const Image& image, const Rect& rect)
{
    if (image.isEmpty() || rect.isEmpty())
        return;
    Image premultiplied = image.convertedTo(PixelLayout::BGRAPremultiplied);
    // Cairo's stride for this width need not match the image's bytesPerRow, so rows are copied one
    // at a time.
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, image.pixelWidth());
    // Cairo wants its own stride and a writable buffer; the image stays untouched.
    Data copy(static_cast<std::size_t>(stride) * image.pixelHeight());
    for (int y = 0; y < image.pixelHeight(); ++y)
        std::memcpy(copy.data() + static_cast<std::size_t>(y) * stride,
            premultiplied.pixels().data() + y * premultiplied.bytesPerRow(), premultiplied.bytesPerRow());
    cairo_surface_t* source = cairo_image_surface_create_for_data(
        copy.data(), CAIRO_FORMAT_ARGB32, image.pixelWidth(), image.pixelHeight(), stride);

    cairo_save(m_cairo);
    cairo_rectangle(m_cairo, rect.x(), rect.y(), rect.width(), rect.height());
    // PAD repeats the edges without end, so this clip is what stops them from painting outside
    // rect.
    cairo_clip(m_cairo);
    cairo_translate(m_cairo, rect.x(), rect.y());
    // A 100-pixel-wide image in a 50-wide rect gets a factor of 0.5.
    cairo_scale(m_cairo, rect.width() / image.pixelWidth(), rect.height() / image.pixelHeight());
    cairo_set_source_surface(m_cairo, source, 0, 0);
    // Stretching samples past the last row and column; repeat the edge there
    // rather than fading to transparent.
    cairo_pattern_set_extend(cairo_get_source(m_cairo), CAIRO_EXTEND_PAD);
    cairo_paint(m_cairo);
    cairo_restore(m_cairo);
    // The source surface wraps copy's memory without owning it, so it is destroyed here while copy
    // is still alive.
    cairo_surface_destroy(source);
}

const std::uint8_t* BitmapContext::data()
{
    // Flushing puts any pending Cairo drawing into the pixel memory before it is read.
    cairo_surface_flush(m_surface);
    return cairo_image_surface_get_data(m_surface);
}

Image BitmapContext::makeImage(double scale, ImageOrientation orientation)
{
    const std::uint8_t* pixels = data();
    // Rows are packed at width × 4 bytes, which drops any padding in Cairo's stride.
    Data copy(static_cast<std::size_t>(m_width) * m_height * 4);
    for (int y = 0; y < m_height; ++y)
        std::memcpy(copy.data() + static_cast<std::size_t>(y) * m_width * 4, pixels + y * bytesPerRow(),
            static_cast<std::size_t>(m_width) * 4);
    return Image(m_width, m_height, PixelLayout::BGRAPremultiplied, std::move(copy), scale, orientation);
}

}
