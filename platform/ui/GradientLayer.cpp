/*
 * Maps the unit start and end points into the bounds and fills the clipped bounds with the
 * gradient, carrying the end colours past both points.
 */
#include "platform/ui/GradientLayer.hpp"

#include "platform/graphics/GraphicsContext.hpp"

namespace plat {

void GradientLayer::drawInContext(GraphicsContext& context)
{
    if (m_colors.empty() || bounds().isEmpty())
        return;
    const Rect& b = bounds();
    // With bounds (10,20,100,50), the default start (0.5,0) maps to (60,20).
    auto inBounds = [&](Point unit) { return Point { b.x() + unit.x * b.width(), b.y() + unit.y * b.height() }; };
    context.saveGState();
    context.clipToRect(b);
    context.drawLinearGradient(Gradient(m_colors, m_locations), inBounds(m_startPoint), inBounds(m_endPoint),
        Gradient::DrawsBeforeStartLocation | Gradient::DrawsAfterEndLocation);
    context.restoreGState();
}

}
