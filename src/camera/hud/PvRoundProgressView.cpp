/*
 * Draws a round progress display from the stored fraction. It is a ring when annular and a filled
 * pie otherwise, and each starts at angle -π/2 and sweeps by progress times a full turn. The
 * setters only store the value and ask for a redraw; drawRect does all the work.
 */
#include "src/camera/hud/PvRoundProgressView.hpp"

#include "platform/graphics/GraphicsContext.hpp"
#include "platform/graphics/Path.hpp"

#include <numbers>

PvRoundProgressView::PvRoundProgressView(const plat::Rect& frame)
    : plat::View(frame)
{
    // A clear, non-opaque background lets whatever lies outside the circle show through.
    setBackgroundColor(plat::Color::clearColor());
    setOpaque(false);
}

void PvRoundProgressView::setProgress(float progress)
{
    m_progress = progress;
    setNeedsDisplay();
}

void PvRoundProgressView::setAnnular(bool annular)
{
    m_annular = annular;
    setNeedsDisplay();
}

void PvRoundProgressView::drawRect(plat::GraphicsContext& context, const plat::Rect&)
{
    constexpr double pi = std::numbers::pi;
    plat::Rect all = bounds();
    plat::Point centre { all.width() / 2, all.height() / 2 };
    double start = -pi / 2;
    // Progress 0.25 gives end 0, a quarter turn past the start. Progress 1 gives 3π/2, one full
    // turn.
    double end = m_progress * 2 * pi - pi / 2;
    if (m_annular) {
        context.setLineWidth(5);
        context.setLineCap(plat::LineCap::Round);
        // The radius leaves half of the 5-wide stroke inside the bounds: a 37-wide view gets
        // radius 16, so the stroke's outer edge sits at 18.5.
        double radius = (all.width() - 5) / 2;
        context.setStrokeColor(plat::Color::withWhite(1, 0.1));
        // A faint full-circle track is stroked first, then the white progress arc is drawn over
        // it.
        context.addArc(centre, radius, start, 3 * pi / 2, false);
        context.strokePath();
        context.setStrokeColor(plat::Color::whiteColor());
        context.addArc(centre, radius, start, end, false);
        context.strokePath();
        return;
    }
    context.setLineWidth(2);
    context.setStrokeColor(plat::Color::whiteColor());
    context.setFillColor(plat::Color::withWhite(1, 0.1));
    // Inset by 2 on each side so the 2-wide outline stays inside the bounds.
    plat::Rect circle { all.x() + 2, all.y() + 2, all.width() - 4, all.height() - 4 };
    context.addPath(plat::Path::withOvalInRect(circle));
    context.drawPath(plat::PathDrawingMode::FillStroke);
    context.setFillColor(plat::Color::whiteColor());
    // The wedge runs from the centre, along the arc and back, and is filled as the pie slice.
    context.moveToPoint(centre);
    context.addArc(centre, (all.width() - 4) / 2, start, end, false);
    context.closePath();
    context.fillPath();
}
