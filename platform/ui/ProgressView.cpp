/*
 * Draws a progress bar. The whole bounds get the track color, and the left fraction given by the
 * progress gets the fill color. The Default style adds a gray one-point outline. Each setter
 * stores its value and asks for a redraw.
 */
#include "platform/ui/ProgressView.hpp"

#include "platform/graphics/GraphicsContext.hpp"

#include <algorithm>

namespace plat {

ProgressView::ProgressView(Style style)
    : View({ 0, 0, 150, defaultHeight })
    , m_style(style)
{
    setOpaque(false);
}

void ProgressView::setProgressViewStyle(Style style)
{
    m_style = style;
    setNeedsDisplay();
}

void ProgressView::setProgress(double progress, bool)
{
    // Example: 1.3 stores 1, and −0.2 stores 0.
    m_progress = std::clamp(progress, 0.0, 1.0);
    setNeedsDisplay();
}

void ProgressView::setProgressTintColor(std::optional<Color> color)
{
    m_progressTintColor = color;
    setNeedsDisplay();
}

void ProgressView::setTrackTintColor(std::optional<Color> color)
{
    m_trackTintColor = color;
    setNeedsDisplay();
}

void ProgressView::drawRect(GraphicsContext& context, const Rect&)
{
    const Rect b = bounds();
    // Unset colors fall back to style defaults, with a darker track for Bar than for Default.
    const Color track = m_trackTintColor.value_or(m_style == Style::Bar ? Color::withWhite(0.75) : Color::withWhite(0.95));
    const Color fill = m_progressTintColor.value_or(Color::withRed(0.16, 0.45, 0.93));
    context.setFillColor(track);
    context.fillRect(b);
    context.setFillColor(fill);
    context.fillRect({ b.x(), b.y(), b.width() * m_progress, b.height() });
    if (m_style == Style::Default) {
        context.setStrokeColor(Color::withWhite(0.55));
        context.setLineWidth(1);
        // Stepping in half a point centres the one-point line on the edge pixels, so the outline
        // stays inside the bounds.
        context.strokeRect({ b.x() + 0.5, b.y() + 0.5, b.width() - 1, b.height() - 1 });
    }
}

}
