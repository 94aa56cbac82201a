/*
 * Makes an offscreen bitmap whose pixel size is the point size times the scale, wraps it in a
 * graphics context scaled so drawing is given in points, and pushes that context as the current
 * one; makeImage reads the bitmap back at the same scale.
 */
#include "platform/ui/ImageContext.hpp"

#include "platform/graphics/BitmapContext.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "platform/ui/Screen.hpp"

#include <cmath>

namespace plat {

ImageContext::ImageContext(Size size, bool opaque, double scale)
    : m_scale(scale > 0 ? scale : Screen::mainScreen().scale())
{
    // Rounds up, less a tiny slack, so 10.5 points at scale 2 give 21 pixels rather than 22 from
    // float error; a size of zero or less gives 0.
    auto pixels = [&](double points) { return points > 0 ? static_cast<int>(std::ceil(points * m_scale - 1e-9)) : 0; };
    m_bitmap = std::make_unique<BitmapContext>(pixels(size.width), pixels(size.height));
    m_context = std::make_unique<GraphicsContext>(m_bitmap->cairo(), m_scale);
    m_context->scaleCTM(m_scale, m_scale);
    if (opaque)
        m_context->fillRect({ 0, 0, size.width, size.height });
    GraphicsContext::push(m_context.get());
}

ImageContext::~ImageContext() = default;

Image ImageContext::makeImage() const
{
    if (m_bitmap->width() == 0 || m_bitmap->height() == 0)
        return Image();
    return m_bitmap->makeImage(m_scale);
}

}
