/*
 * Gives every slider part a clear background, so only what its drawRect paints shows, and makes
 * each highlight change trigger a redraw.
 */
#include "src/camera/slider/SlSliderComponent.hpp"

#include "platform/graphics/Color.hpp"

SlSliderComponent::SlSliderComponent(const plat::Rect& frame, SlSlider* slider)
    : plat::View(frame)
    , m_slider(slider)
{
    setBackgroundColor(plat::Color::clearColor());
}

void SlSliderComponent::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    setNeedsDisplay();
}
