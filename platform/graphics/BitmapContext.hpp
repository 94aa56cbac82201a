#pragma once

#include "platform/graphics/Image.hpp"
#include "platform/graphics/Rect.hpp"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace plat {

// An offscreen bitmap of 32-bit pixels with premultiplied alpha (Cairo's
// ARGB32: bytes blue, green, red, alpha), cleared to transparent black.
// Coordinates are y-down from the top-left corner, in pixels.
class BitmapContext {
public:
    BitmapContext(int width, int height);
    ~BitmapContext();
    BitmapContext(const BitmapContext&) = delete;
    BitmapContext& operator=(const BitmapContext&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    std::size_t bytesPerRow() const;
    cairo_t* cairo() { return m_cairo; }

    // Draws the whole image stretched to fill `rect`; the image's
    // orientation is not applied.
    void drawImage(const Image& image, const Rect& rect);

    // The pixels as they are now, row 0 on top; null when the bitmap is empty.
    const std::uint8_t* data();
    Image makeImage(double scale = 1, ImageOrientation orientation = ImageOrientation::Up);

private:
    int m_width;
    int m_height;
    cairo_surface_t* m_surface { nullptr };
    cairo_t* m_cairo { nullptr };
};

}
