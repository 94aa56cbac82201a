/*
 * Gives Cairo a surface to draw an image from. The image is converted to premultiplied BGRA, which
 * is Cairo's ARGB32 byte order, and then copied in. The destructor releases the surface.
 */
#include "platform/graphics/ImageSurface.hpp"

#include <cairo.h>

#include <cstring>

namespace plat {

ImageSurface::ImageSurface(const Image& image)
{
    if (image.isEmpty()) {
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0);
        return;
    }
    const Image premultiplied = image.convertedTo(PixelLayout::BGRAPremultiplied);
    m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.pixelWidth(), image.pixelHeight());
    // The surface is flushed before its memory is written directly and marked dirty afterwards, so
    // Cairo picks up the new pixels.
    cairo_surface_flush(m_surface);
    std::uint8_t* out = cairo_image_surface_get_data(m_surface);
    const std::size_t stride = static_cast<std::size_t>(cairo_image_surface_get_stride(m_surface));
    // Rows are copied one by one because the surface stride can be wider than the image's packed
    // rows.
    for (int y = 0; y < image.pixelHeight(); ++y)
        std::memcpy(out + y * stride, premultiplied.pixels().data() + y * premultiplied.bytesPerRow(),
            premultiplied.bytesPerRow());
    cairo_surface_mark_dirty(m_surface);
}

ImageSurface::~ImageSurface()
{
    cairo_surface_destroy(m_surface);
}

}
