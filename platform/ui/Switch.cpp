/*
 * Keeps the switch at fixedSize through construction and setFrame. While tracking it tells a tap
 * from a drag, endTracking commits the result and reports it, and drawRect paints a rounded track
 * with a round knob on the side of the current value.
 */
#include "platform/ui/Switch.hpp"

#include "platform/graphics/GraphicsContext.hpp"
#include "platform/ui/Touch.hpp"

#include <cmath>

namespace plat {

Switch::Switch(const Rect& frame)
    : Control({ frame.origin, fixedSize })
{
    setOpaque(false);
}

void Switch::setFrame(const Rect& frame)
{
    Control::setFrame({ frame.origin, fixedSize });
}

void Switch::setOn(bool on, bool)
{
    m_on = on;
    setNeedsDisplay();
}

void Switch::setOnTintColor(std::optional<Color> color)
{
    m_onTintColor = color;
    setNeedsDisplay();
}

bool Switch::beginTracking(const Touch& touch, const Event*)
{
    m_touchDownX = touch.locationInView(this).x;
    m_dragged = false;
    return true;
}

bool Switch::continueTracking(const Touch& touch, const Event*)
{
    // Moving more than 5 points sideways from touch down makes it a drag, and it stays one for the
    // rest of the touch.
    if (std::fabs(touch.locationInView(this).x - m_touchDownX) > 5)
        m_dragged = true;
    return true;
}

void Switch::endTracking(const Touch* touch, const Event* event)
{
    bool on = m_on;
    // A drag goes by the half the finger lifted on: with width 94, lifting at x 50 (at least 47)
    // means on. A tap flips only if it lifted inside; with no touch the value is kept.
    if (m_dragged && touch)
        on = touch->locationInView(this).x >= bounds().x() + bounds().width() / 2;
    else if (touch && isInside(*touch))
        on = !m_on;
    if (on == m_on)
        return;
    setOn(on);
    sendActionsForControlEvents(ValueChanged, event);
}

void Switch::drawRect(GraphicsContext& context, const Rect&)
{
    const Rect b = bounds();
    const double radius = b.height() / 2;
    const Color track = m_on ? m_onTintColor.value_or(Color::withRed(0.0, 0.5, 0.92)) : Color::withWhite(0.93);
    context.setFillColor(track);
    // Circles at both ends plus the rectangle between them form the pill-shaped track.
    context.fillEllipseInRect({ b.x(), b.y(), b.height(), b.height() });
    context.fillEllipseInRect({ b.maxX() - b.height(), b.y(), b.height(), b.height() });
    context.fillRect({ b.x() + radius, b.y(), b.width() - 2 * radius, b.height() });
    const double knob = b.height() - 2;
    const double x = m_on ? b.maxX() - knob - 1 : b.x() + 1;
    context.setFillColor(isHighlighted() ? Color::withWhite(0.9) : Color::whiteColor());
    context.fillEllipseInRect({ x, b.y() + 1, knob, knob });
    context.setStrokeColor(Color::withWhite(0.6));
    context.setLineWidth(1);
    context.strokeEllipseInRect({ x + 0.5, b.y() + 1.5, knob - 1, knob - 1 });
}

}
