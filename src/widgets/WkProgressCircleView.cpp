/*
 * A fixed-size circular indicator with two modes that share m_displayProgress. In progress mode it
 * steps toward m_progress; in twirl mode it grows without bound and is read as the wedge's
 * rotation. Both animations are chains of delayed calls keyed by a selector name. setProgress,
 * setTwirlMode and didMoveToSuperview cancel the matching key before starting a chain, so each
 * mode has at most one chain. scheduleStep captures only a weak reference, and the destructor
 * cancels all requests.
 */
#include "src/widgets/WkProgressCircleView.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/graphics/GraphicsContext.hpp"

#include <numbers>
#include <utility>

namespace {

constexpr double kSide = 40;
constexpr double kStepInterval = 0.015;
constexpr double kStepSize = 0.02;
constexpr const char* kUpdateProgress = "updateProgress";
constexpr const char* kUpdateTwirl = "updateTwirl";

}

WkProgressCircleView::WkProgressCircleView(const plat::Rect& frame)
    : View({ frame.origin, { kSide, kSide } })
{
    setBackgroundColor(plat::Color::clearColor());
    setUserInteractionEnabled(false);
    setOpaque(false);
}

WkProgressCircleView::~WkProgressCircleView()
{
    plat::RunLoop::main().cancelPreviousPerformRequests(this);
}

void WkProgressCircleView::setProgress(float value, bool animated)
{
    // Any progress call ends the twirl first, and cancels its pending step.
    m_twirlMode = false;
    plat::RunLoop::main().cancelPreviousPerformRequests(this, kUpdateTwirl, {});
    if (value < 0)
        value = 0;
    else if (!(value < 1))
        value = 1;
    m_progress = value;
    // One animation at a time: a new target takes over the running steps
    // instead of starting a second, faster chain beside them.
    plat::RunLoop::main().cancelPreviousPerformRequests(this, kUpdateProgress, {});
    if (animated) {
        updateProgress();
    } else {
        m_displayProgress = m_progress;
        setNeedsDisplay();
    }
}

void WkProgressCircleView::setTwirlMode(bool on)
{
    if (on == m_twirlMode)
        return;
    m_twirlMode = on;
    m_twirlStoppedOffscreen = false;
    if (on) {
        // Starting from 0 puts the quarter wedge at twelve o'clock.
        m_displayProgress = 0;
        setNeedsDisplay();
        plat::RunLoop::main().cancelPreviousPerformRequests(this, kUpdateTwirl, {});
        updateTwirl();
    } else {
        // Leaving twirl redraws the stored progress at once, since m_displayProgress was holding
        // the spinner's angle.
        setProgress(m_progress, false);
    }
}

void WkProgressCircleView::updateProgress()
{
    // The twirl check stops a progress step that was pending when twirl mode began, since
    // setTwirlMode does not cancel kUpdateProgress.
    if (m_displayProgress >= m_progress || m_twirlMode)
        return;
    // As in the bar, a step can pass the target by less than one step.
    m_displayProgress = float(double(m_displayProgress) + kStepSize);
    setNeedsDisplay();
    if (m_progress > m_displayProgress)
        scheduleStep(kUpdateProgress, &WkProgressCircleView::updateProgress);
}

void WkProgressCircleView::updateTwirl()
{
    if (!m_twirlMode)
        return;
    // There is no upper bound: drawRect turns the value into an angle, so 1.25 turns draws the
    // same as 0.25.
    m_displayProgress = float(double(m_displayProgress) + kStepSize);
    setNeedsDisplay();
    scheduleStep(kUpdateTwirl, &WkProgressCircleView::updateTwirl);
}

void WkProgressCircleView::scheduleStep(const char* selector, void (WkProgressCircleView::*step)())
{
    std::weak_ptr<plat::View> weakSelf = weak_from_this();
    plat::RunLoop::main().performAfterDelay(kStepInterval, this, selector, {}, [weakSelf, step] {
        if (auto self = std::static_pointer_cast<WkProgressCircleView>(weakSelf.lock()))
            (self.get()->*step)();
    });
}

void WkProgressCircleView::didMoveToSuperview()
{
    // Off screen nothing shows the steps, so none is left pending; the
    // twirl resumes when the view is shown again.
    if (!superview()) {
        plat::RunLoop::main().cancelPreviousPerformRequests(this);
        // Remembers whether the twirl was running so that reattaching can restart it. In progress
        // mode the chain is dropped and the fill jumps to the target.
        m_twirlStoppedOffscreen = m_twirlMode;
        if (!m_twirlMode)
            m_displayProgress = m_progress;
        return;
    }
    // exchange clears the flag either way, and the twirl restarts only if removal stopped it and
    // it is still on.
    if (std::exchange(m_twirlStoppedOffscreen, false) && m_twirlMode) {
        plat::RunLoop::main().cancelPreviousPerformRequests(this, kUpdateTwirl, {});
        updateTwirl();
    }
}

void WkProgressCircleView::drawRect(plat::GraphicsContext& context, const plat::Rect& rect)
{
    const double w = rect.width(), h = rect.height();
    context.setStrokeColor({ 1, 1, 1, 1 });
    context.setLineWidth(3);
    // The ring is inset 4 from the edges, so it is 32 across in the 40-point view.
    context.strokeEllipseInRect({ rect.x() + 4, rect.y() + 4, w - 8, h - 8 });

    context.setFillColor({ 1, 1, 1, 1 });
    const plat::Point centre { w * 0.5, h * 0.5 };
    // The wedge radius is 20 − 7 = 13, which keeps it inside the ring.
    const double radius = w * 0.5 - 7;
    constexpr double pi = std::numbers::pi;
    float start, end;
    if (m_twirlMode) {
        // In twirl mode the quarter wedge starts at displayProgress of a turn past twelve o'clock,
        // so 0.25 starts at three o'clock.
        start = float(m_displayProgress * 2 * pi - pi / 2);
        end = float(start + pi / 2);
    } else {
        start = float(-pi / 2);
        // In progress mode the wedge runs from twelve o'clock through displayProgress of a turn,
        // so 0.5 ends at six o'clock.
        end = float(m_displayProgress * 2 * pi - pi / 2);
    }
    context.beginPath();
    context.addArc(centre, radius, start, end, false);
    // Closing to the centre turns the arc into a filled pie slice.
    context.addLineToPoint(centre);
    context.fillPath();
}
