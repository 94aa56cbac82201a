/*
 * Draws and steps a busy wheel. startAnimating schedules a repeating timer every 1/spokeCount
 * seconds that advances m_phase and redraws. Whether that timer is held is what isAnimating
 * reports, and stopAnimating invalidates and drops it. drawRect fades each spoke by how many steps
 * behind the phase it is.
 */
#include "platform/ui/ActivityIndicatorView.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/graphics/GraphicsContext.hpp"

#include <cmath>
#include <numbers>

namespace plat {

namespace {

double sideFor(ActivityIndicatorView::Style style)
{
    return style == ActivityIndicatorView::Style::WhiteLarge ? 37 : 20;
}

}

ActivityIndicatorView::ActivityIndicatorView(Style style)
    : View({ 0, 0, sideFor(style), sideFor(style) })
    , m_style(style)
{
    setOpaque(false);
    setUserInteractionEnabled(false);
    setHidden(true);
}

ActivityIndicatorView::~ActivityIndicatorView()
{
    if (m_timer)
        m_timer->invalidate();
}

void ActivityIndicatorView::setActivityIndicatorViewStyle(Style style)
{
    m_style = style;
    const Rect f = frame();
    setFrame({ f.x(), f.y(), sideFor(style), sideFor(style) });
    setNeedsDisplay();
}

void ActivityIndicatorView::setColor(std::optional<Color> color)
{
    m_color = color;
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    m_hidesWhenStopped = hides;
    // While the view is animating it stays shown, and the new setting takes effect at the next
    // stop.
    if (!isAnimating())
        setHidden(hides);
}

void ActivityIndicatorView::startAnimating()
{
    setHidden(false);
    // A second call only unhides the view; the running timer is kept.
    if (m_timer)
        return;
    // The timer holds only a weak pointer, so it does not keep the view alive. Once the view is
    // gone, each tick does nothing.
    std::weak_ptr<View> weak = weak_from_this();
    m_timer = Timer::scheduled(1.0 / spokeCount, true, [weak](Timer&) {
        if (auto self = std::static_pointer_cast<ActivityIndicatorView>(weak.lock())) {
            self->m_phase = (self->m_phase + 1) % spokeCount;
            self->setNeedsDisplay();
        }
    });
}

void ActivityIndicatorView::stopAnimating()
{
    if (m_timer)
        m_timer->invalidate();
    m_timer = nullptr;
    if (m_hidesWhenStopped)
        setHidden(true);
}

Size ActivityIndicatorView::sizeThatFits(Size) const
{
    return { sideFor(m_style), sideFor(m_style) };
}

void ActivityIndicatorView::drawRect(GraphicsContext& context, const Rect&)
{
    const Rect b = bounds();
    const Point c { b.x() + b.width() / 2, b.y() + b.height() / 2 };
    // Spokes run from 45% of the radius to 1 point short of the edge; at 20 points square, that is
    // 4.5 to 9.
    const double outer = std::min(b.width(), b.height()) / 2;
    const double inner = outer * 0.45;
    const Color base = m_color.value_or(m_style == Style::Gray ? Color::grayColor() : Color::whiteColor());
    context.setLineWidth(std::max(outer / 6, 1.5));
    context.setLineCap(LineCap::Round);
    for (int i = 0; i < spokeCount; ++i) {
        const double angle = 2 * std::numbers::pi * i / spokeCount - std::numbers::pi / 2;
        // age counts steps since this spoke was brightest, wrapping round. With phase 2, spoke 5
        // has age 9 and keeps 1 − 0.75 × 9/11 ≈ 0.39 of the base alpha.
        const int age = (m_phase - i + spokeCount) % spokeCount;
        context.setStrokeColor(base.withAlphaComponent(base.alpha * (1 - 0.75 * age / (spokeCount - 1))));
        context.beginPath();
        context.moveToPoint({ c.x + inner * std::cos(angle), c.y + inner * std::sin(angle) });
        context.addLineToPoint({ c.x + (outer - 1) * std::cos(angle), c.y + (outer - 1) * std::sin(angle) });
        context.strokePath();
    }
}

}
