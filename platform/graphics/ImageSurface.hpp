#pragma once

#include "platform/graphics/Image.hpp"

typedef struct _cairo_surface cairo_surface_t;

namespace plat {

// A Cairo image surface with a copy of an image's pixels, for drawing the
// image with Cairo. An empty image gives a surface of no size.
class ImageSurface {
public:
    explicit ImageSurface(const Image& image);
    ~ImageSurface();
    ImageSurface(const ImageSurface&) = delete;
    ImageSurface& operator=(const ImageSurface&) = delete;

    cairo_surface_t* surface() const { return m_surface; }

private:
    cairo_surface_t* m_surface { nullptr };
};

}
