/*
 * Draws a bar whose fill catches up with a target in fixed steps, driven by delayed calls on the
 * main run loop. setProgress clamps and stores the target and cancels pending steps.
 * updateProgress then adds one step and schedules the next until the shown value reaches the
 * target. drawRect picks measures by style, and drawBar strokes the outline and fills a rounded
 * bar scaled by the shown value.
 */
#include "src/widgets/WkProgressBarView.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/graphics/GraphicsContext.hpp"
#include "src/widgets/WkViewCategory.hpp"

#include <algorithm>

namespace {

constexpr double kStepInterval = 0.015;
constexpr double kStepSize = 0.02;
// This key names the scheduled step, and cancelling by it removes only the step chain.
constexpr const char* kUpdateProgress = "_updateProgress";

plat::Rect inset(const plat::Rect& rect, double by)
{
    return { rect.x() + by, rect.y() + by, rect.width() - 2 * by, rect.height() - 2 * by };
}

}

WkProgressBarView::WkProgressBarView(int style)
    : View(style == Thin ? plat::Rect { 0, 0, 210, 20 } : plat::Rect { 0, 0, 180, 42 })
    , m_style(style)
{
    setBackgroundColor(plat::Color::clearColor());
    setOpaque(false);
}

WkProgressBarView::~WkProgressBarView()
{
    // Cancels every request for this object; the scheduled lambda also holds only a weak
    // reference.
    plat::RunLoop::main().cancelPreviousPerformRequests(this);
}

void WkProgressBarView::setProgress(float value, bool animated)
{
    // !(value < 1) sends NaN and anything ≥ 1 to 1.
    if (value < 0)
        value = 0;
    else if (!(value < 1))
        value = 1;
    m_progress = value;
    // One chain of steps at a time, whatever the new target.
    plat::RunLoop::main().cancelPreviousPerformRequests(this, kUpdateProgress, {});
    if (animated) {
        updateProgress();
    } else {
        m_displayProgress = m_progress;
        setNeedsDisplay();
    }
}

void WkProgressBarView::updateProgress()
{
    // When the target is at or below the shown value, the shown value snaps to it without
    // setNeedsDisplay, so a drop appears only at the next redraw.
    if (!(m_displayProgress < m_progress)) {
        m_displayProgress = m_progress;
        return;
    }
    // A step can pass the target by up to one step: going from 0.5 toward 0.51 shows 0.52, and
    // drawBar caps only at 1.
    m_displayProgress = float(double(m_displayProgress) + kStepSize);
    setNeedsDisplay();
    if (m_displayProgress < m_progress) {
        std::weak_ptr<plat::View> weakSelf = weak_from_this();
        plat::RunLoop::main().performAfterDelay(kStepInterval, this, kUpdateProgress, {}, [weakSelf] {
            if (auto self = std::static_pointer_cast<WkProgressBarView>(weakSelf.lock()))
                self->updateProgress();
        });
    }
}

void WkProgressBarView::drawRect(plat::GraphicsContext& context, const plat::Rect& rect)
{
    if (m_style == Thin)
        drawBar(context, rect, 8, 2, 5, 3);
    else
        drawBar(context, rect, 17, 4, 11, 6);
}

void WkProgressBarView::drawBar(plat::GraphicsContext& context, const plat::Rect& rect, double borderRadius,
    double borderWidth, double barRadius, double barInset)
{
    // A sliver of progress still shows as a rounded pill, never as a line.
    double progress = m_displayProgress;
    // With the thin style, any shown value between 0 and 0.08 is drawn as 0.08.
    const double minimum = m_style == Thin ? 0.08 : 0.17;
    if (progress > 0 && progress < minimum)
        progress = minimum;

    const plat::Rect border = inset(rect, borderWidth);
    WkCategory::addRoundRectanglePath(context, border, borderRadius);
    context.setStrokeColor({ 1, 1, 1, 1 });
    context.setLineWidth(borderWidth);
    context.strokePath();

    // The bar sits barInset inside the outline, which sits borderWidth inside the bounds. On the
    // 210-wide thin bar that gives an outline 206 wide and a full bar 200 wide.
    plat::Rect bar = inset(border, barInset);
    bar.size.width *= std::min(progress, 1.0);
    WkCategory::addRoundRectanglePath(context, bar, barRadius);
    context.setFillColor({ 1, 1, 1, 1 });
    context.fillPath();
}
