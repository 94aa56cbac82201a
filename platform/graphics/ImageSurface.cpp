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
    cairo_surface_flush(m_surface);
    std::uint8_t* out = cairo_image_surface_get_data(m_surface);
    const std::size_t stride = static_cast<std::size_t>(cairo_image_surface_get_stride(m_surface));
    for (int y = 0; y < image.pixelHeight(); ++y)
        std::memcpy(out + y * stride, premultiplied.pixels().data() + y * premultiplied.bytesPerRow(),
            premultiplied.bytesPerRow());
    cairo_surface_mark_dirty(m_surface);
}

ImageSurface::~ImageSurface()
{
    cairo_surface_destroy(m_surface);
}

Image ImageSurface::makeImage(cairo_surface_t* surface, double scale)
{
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    if (width <= 0 || height <= 0)
        return Image();
    const std::uint8_t* pixels = cairo_image_surface_get_data(surface);
    const std::size_t stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    Data copy(rowBytes * height);
    for (int y = 0; y < height; ++y)
        std::memcpy(copy.data() + y * rowBytes, pixels + y * stride, rowBytes);
    return Image(width, height, PixelLayout::BGRAPremultiplied, std::move(copy), scale);
}

bool ImageSurface::isTransparent(cairo_surface_t* surface)
{
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const std::uint8_t* pixels = cairo_image_surface_get_data(surface);
    const std::size_t stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
    const bool alphaOnly = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_A8;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + y * stride;
        for (int x = 0; x < width; ++x)
            if (alphaOnly ? row[x] != 0 : row[x * 4 + 3] != 0)
                return false;
    }
    return true;
}

}
