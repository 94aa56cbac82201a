#pragma once

#include "platform/graphics/Image.hpp"

#include <memory>

namespace plat {

class BitmapContext;
class GraphicsContext;

// An offscreen picture being drawn, in y-down points: while it lives its
// context is the current one, and makeImage takes what was drawn so far.
class ImageContext {
public:
    // A scale of 0 takes the main screen's. An opaque picture starts black,
    // any other transparent.
    explicit ImageContext(Size size, bool opaque = false, double scale = 0);
    ~ImageContext();
    ImageContext(const ImageContext&) = delete;
    ImageContext& operator=(const ImageContext&) = delete;

    GraphicsContext& context() { return *m_context; }
    double scale() const { return m_scale; }
    // What was drawn, at the context's scale; empty for a size of nothing.
    Image makeImage() const;

private:
    double m_scale;
    std::unique_ptr<BitmapContext> m_bitmap;
    std::unique_ptr<GraphicsContext> m_context;
};

}
