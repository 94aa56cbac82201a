/*
 * Fills a fixed seven-point outline, or its mirrored set when flipped, as a small glyph. A
 * one-point white shadow lies beneath it.
 */
#include "src/camera/settings/InAppSettingsLightningBolt.hpp"

#include "platform/graphics/GraphicsContext.hpp"

#include <array>

namespace {

// The vertices are in the view's own points and are never scaled, so the glyph keeps its size
// whatever the frame.
constexpr std::array<plat::Point, 7> kBolt { { { 3, 1 }, { 12, 1 }, { 13, 5 }, { 11, 7 }, { 14, 15 }, { 4, 7 }, { 6, 5 } } };
constexpr std::array<plat::Point, 7> kFlippedBolt { { { 4, 1 }, { 13, 1 }, { 10, 5 }, { 12, 7 }, { 2, 15 }, { 5, 7 }, { 3, 5 } } };

}

InAppSettingsLightningBolt::InAppSettingsLightningBolt(const plat::Rect& frame)
    : plat::View(frame)
{
    setBackgroundColor(plat::Color::clearColor());
}

void InAppSettingsLightningBolt::setFlip(bool flip)
{
    m_flip = flip;
    setNeedsDisplay();
}

void InAppSettingsLightningBolt::drawRect(plat::GraphicsContext& context, const plat::Rect&)
{
    const auto& points = m_flip ? kFlippedBolt : kBolt;
    // An offset of (0, 1) with no blur gives a sharp one-point white edge below the fill.
    context.setShadowWithColor({ 0, 1 }, 0, plat::Color::whiteColor());
    context.setFillColor(plat::Color::withRed(0.36, 0.39, 0.45, 1.0));
    // The points are joined in array order and closed back to the first one.
    context.moveToPoint(points[0]);
    for (std::size_t i = 1; i < points.size(); ++i)
        context.addLineToPoint(points[i]);
    context.closePath();
    context.fillPath();
}
