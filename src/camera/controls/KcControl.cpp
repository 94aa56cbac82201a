/*
 * Holds a value between a minimum and a maximum, reports each setValue to a weakly held delegate,
 * and keeps the settings that drive its drawing: colours, label font and offset, background alpha,
 * and whether the value is shown. Every setter stores its field and asks for a redraw. fraction
 * and labelText turn the value into the percentage that is drawn, and addRoundedRect supplies the
 * outline path.
 */
#include "src/camera/controls/KcControl.hpp"

#include "platform/core/Log.hpp"
#include "platform/graphics/GraphicsContext.hpp"

#include <cmath>

KcControl::KcControl(std::weak_ptr<KcControlDelegate> delegate)
    : m_delegate(std::move(delegate))
{
    setBackgroundColor(plat::Color::blackColor());
    setClipsToBounds(false);
    setOpaque(true);
}

void KcControl::setColor(const plat::Color& color)
{
    m_color = color;
    setNeedsDisplay();
}

void KcControl::setLabelFont(const plat::Font& font)
{
    m_labelFont = font;
    setNeedsDisplay();
}

void KcControl::setLabelColor(std::optional<plat::Color> color)
{
    m_labelColor = std::move(color);
    setNeedsDisplay();
}

void KcControl::setValue(float value)
{
    // The value is clamped to min and max before it is stored; setMin and setMax do not re-clamp a
    // value already stored. The delegate is told on every call, even when the value is unchanged.
    if (value > m_max)
        value = m_max;
    else if (value < m_min)
        value = m_min;
    m_value = value;
    if (auto delegate = m_delegate.lock())
        delegate->controlValueDidChange(m_value, *this);
    setNeedsDisplay();
}

void KcControl::setBackgroundColorAlpha(float alpha)
{
    m_backgroundColorAlpha = alpha;
    setNeedsDisplay();
}

void KcControl::setLabelOffset(plat::Point offset)
{
    m_labelOffset = offset;
    setNeedsDisplay();
}

void KcControl::setMin(float min)
{
    m_min = min;
    setNeedsDisplay();
}

void KcControl::setMax(float max)
{
    m_max = max;
    setNeedsDisplay();
}

void KcControl::setDisplaysValue(bool displays)
{
    m_displaysValue = displays;
    setNeedsDisplay();
}

double KcControl::fraction() const
{
    const double range = double(m_max - m_min);
    // A zero or non-finite range returns 0 instead of dividing; min 0, max 200 and value 50 give
    // 0.25.
    if (range == 0 || !std::isfinite(range))
        return 0;
    return double(m_value - m_min) / range;
}

std::string KcControl::labelText(bool biDirectional) const
{
    if (biDirectional)
        return plat::format("%02.0f%%", (fraction() - 0.5) * 100);
    return plat::format("%03.0f%%", fraction() * 100);
}

void KcControl::addRoundedRect(plat::GraphicsContext& context, const plat::Rect& rect, float cornerRadius)
{
    const double radius = cornerRadius;
    const double left = std::trunc(rect.x());
    const double top = std::trunc(rect.y());
    // Adding 0.5 before truncating rounds the right edge to the nearest whole point for positive
    // values (x 0.4 with width 10.3 gives 11), while the other edges are only truncated.
    const double right = std::trunc(rect.x() + rect.width() + 0.5);
    const double bottom = std::trunc(rect.y() + rect.height());
    const double leftIn = std::trunc(rect.x() + radius);
    const double topIn = std::trunc(rect.y() + radius);
    const double rightIn = std::trunc(rect.x() + rect.width() + 0.5 - radius);
    const double bottomIn = std::trunc(rect.y() + rect.height() - radius);
    context.moveToPoint({ left, topIn });
    context.addArcToPoint({ left, top }, { leftIn, top }, radius);
    context.addLineToPoint({ rightIn, top });
    context.addArcToPoint({ right, top }, { right, topIn }, radius);
    context.addLineToPoint({ right, bottomIn });
    context.addArcToPoint({ right, bottom }, { rightIn, bottom }, radius);
    context.addLineToPoint({ leftIn, bottom });
    context.addArcToPoint({ left, bottom }, { left, bottomIn }, radius);
    // The path is only built and closed here; the caller fills or strokes it.
    context.closePath();
}
