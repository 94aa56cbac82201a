/*
 * Scrolls by moving the bounds' origin. A touch starts tracking and stops any motion. Moves turn
 * finger travel into an offset, halved past the edges when bouncing, and record the speed. Release
 * reports a tap or ends the drag. Ending picks a target, either the clamped offset or a page when
 * paging, and starts a timer. Each tick either eases toward that target or decays the velocity,
 * switching to spring-back when the content runs past an edge. The delegate hears: will begin
 * dragging, did end dragging, will begin decelerating, did end decelerating.
 */
#include "platform/ui/ScrollView.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/ui/Touch.hpp"
#include "platform/ui/Window.hpp"

#include <algorithm>
#include <cmath>

namespace plat {

namespace {

constexpr double kFrameInterval = 1.0 / 60;
// Below this speed (points per second) a released drag just stops.
constexpr double kRestingSpeed = 10;
// How quickly a spring-back or page settle closes the distance, per second.
constexpr double kSettleRate = 12;

}

ScrollView::ScrollView(const Rect& frame)
    : View(frame)
{
    // Only the part at the offset shows; content beyond the bounds is cut off.
    setClipsToBounds(true);
}

ScrollView::~ScrollView()
{
    // Invalidating the timers keeps them from firing for a view that is gone.
    if (m_motionTimer)
        m_motionTimer->invalidate();
    if (m_animationTimer)
        m_animationTimer->invalidate();
}

void ScrollView::setContentSize(Size size)
{
    m_contentSize = size;
    setNeedsLayout();
}

void ScrollView::setContentInset(const EdgeInsets& inset)
{
    m_contentInset = inset;
    setNeedsLayout();
}

void ScrollView::setContentOffset(Point offset)
{
    Rect current = bounds();
    // An unchanged offset neither moves the bounds nor notifies the delegate.
    if (current.origin == offset)
        return;
    setBounds({ offset, current.size });
    // Subclasses lay out before the delegate hears, so it sees the content already placed.
    contentOffsetChanged();
    if (auto delegate = m_delegate.lock())
        delegate->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point offset, bool animated)
{
    // This is checked before the move, since setContentOffset changes the offset.
    bool moves = !(contentOffset() == offset);
    setContentOffset(offset);
    if (!animated || !moves)
        return;
    // A new animated scroll replaces a pending one, so only the last reports its end.
    if (m_animationTimer)
        m_animationTimer->invalidate();
    std::weak_ptr<View> weakSelf = weak_from_this();
    m_animationTimer = Timer::scheduled(kScrollAnimationDuration, false, [this, weakSelf](Timer&) {
        auto keepAlive = weakSelf.lock();
        m_animationTimer.reset();
        if (auto delegate = m_delegate.lock())
            delegate->scrollViewDidEndScrollingAnimation(*this);
    });
}

Point ScrollView::minimumContentOffset() const
{
    // Insets let the content rest short of its top-left corner, so the least offset can be
    // negative.
    return { -m_contentInset.left, -m_contentInset.top };
}

Point ScrollView::maximumContentOffset() const
{
    Size size = bounds().size;
    Point minimum = minimumContentOffset();
    // Example: content 1000 tall, bounds 400 tall and a bottom inset of 20 give a largest y of
    // 620. Content shorter than the bounds gives the minimum, so the range never inverts.
    return { std::max(minimum.x, m_contentSize.width + m_contentInset.right - size.width),
        std::max(minimum.y, m_contentSize.height + m_contentInset.bottom - size.height) };
}

Point ScrollView::clamped(Point offset) const
{
    Point minimum = minimumContentOffset();
    Point maximum = maximumContentOffset();
    return { std::clamp(offset.x, minimum.x, maximum.x), std::clamp(offset.y, minimum.y, maximum.y) };
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated)
{
    Rect visible = bounds();
    Point offset = visible.origin;
    // The far edge is aligned first and then the near edge, so a rect larger than the view shows
    // its top-left.
    if (rect.maxX() > visible.maxX())
        offset.x = rect.maxX() - visible.size.width;
    if (rect.origin.x < offset.x)
        offset.x = rect.origin.x;
    if (rect.maxY() > visible.maxY())
        offset.y = rect.maxY() - visible.size.height;
    if (rect.origin.y < offset.y)
        offset.y = rect.origin.y;
    setContentOffset(clamped(offset), animated);
}

std::shared_ptr<ScrollView> ScrollView::takingDragFrom(const View& control, const Touch& touch)
{
    // Walks outward from the control. The first enabled scroll view that the dominant axis of
    // travel can scroll, once that travel reaches kDragStartDistance, takes the drag; equal travel
    // counts as horizontal.
    for (View* view = control.superview(); view; view = view->superview()) {
        auto* scrollView = dynamic_cast<ScrollView*>(view);
        if (!scrollView || !scrollView->isScrollEnabled())
            continue;
        const Point start = scrollView->convertPointFromView(touch.startLocationInWindow(), touch.window());
        const Point now = touch.locationInView(scrollView);
        const double across = std::abs(now.x - start.x);
        const double down = std::abs(now.y - start.y);
        const bool scrolls = across >= down ? across >= kDragStartDistance && scrollView->canScrollHorizontally()
                                            : down >= kDragStartDistance && scrollView->canScrollVertically();
        if (scrolls)
            return std::static_pointer_cast<ScrollView>(scrollView->shared_from_this());
    }
    return nullptr;
}

Point ScrollView::fingerInOwnAxes(const Touch& touch) const
{
    // Measured in the view's own axes, so a turned or scaled scroll view (a
    // table stood on its side as a strip) follows the finger along its
    // content; the offset is taken out so that scrolling under a still
    // finger does not read as the finger moving.
    const Point inBounds = touch.locationInView(this);
    const Point offset = contentOffset();
    return { inBounds.x - offset.x, inBounds.y - offset.y };
}

bool ScrollView::canScrollHorizontally() const
{
    // Always-bounce lets an axis drag even when the content fits.
    return m_alwaysBounceHorizontal || maximumContentOffset().x > minimumContentOffset().x;
}

bool ScrollView::canScrollVertically() const
{
    return m_alwaysBounceVertical || maximumContentOffset().y > minimumContentOffset().y;
}

void ScrollView::touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event)
{
    if (!m_scrollEnabled || touches.empty())
        return View::touchesBegan(touches, event);
    // A finger on moving content stops it where it is.
    if (m_motionTimer)
        stopMotion();
    // Dragging starts only at the first move, so until then the touch may still be a tap.
    m_tracking = true;
    m_touchStart = fingerInOwnAxes(*touches.front());
    m_lastTouchPoint = m_touchStart;
    m_lastMoveTime = touches.front()->timestamp();
    m_offsetAtTouch = contentOffset();
    m_velocity = {};
}

void ScrollView::touchesMoved(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event)
{
    if (!m_tracking || touches.empty())
        return View::touchesMoved(touches, event);
    const Touch& touch = *touches.front();
    Point point = fingerInOwnAxes(touch);
    if (!m_dragging) {
        m_dragging = true;
        if (auto delegate = m_delegate.lock())
            delegate->scrollViewWillBeginDragging(*this);
    }
    double elapsed = touch.timestamp() - m_lastMoveTime;
    if (elapsed > 0) {
        // Velocity is in offset terms: a finger moving 30 points left in 0.1 s gives the offset
        // +300 points per second.
        m_velocity = { (m_lastTouchPoint.x - point.x) / elapsed, (m_lastTouchPoint.y - point.y) / elapsed };
    }
    m_lastTouchPoint = point;
    m_lastMoveTime = touch.timestamp();

    // This is the offset at touch-down less the finger's travel since, so the content point under
    // the finger stays under it.
    Point wanted { m_offsetAtTouch.x - (point.x - m_touchStart.x), m_offsetAtTouch.y - (point.y - m_touchStart.y) };
    // Example for the half speed below: a wanted y of −40 with a least offset of 0 shows −20.
    Point limit = clamped(wanted);
    // Past an edge the content follows the finger at half speed.
    Point offset = m_bounces ? Point { limit.x + (wanted.x - limit.x) / 2, limit.y + (wanted.y - limit.y) / 2 } : limit;
    // An axis that cannot scroll keeps its offset and carries no speed into the release.
    if (!canScrollHorizontally()) {
        offset.x = contentOffset().x;
        m_velocity.x = 0;
    }
    if (!canScrollVertically()) {
        offset.y = contentOffset().y;
        m_velocity.y = 0;
    }
    setContentOffset(offset);
}

void ScrollView::touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event)
{
    if (!m_tracking || touches.empty())
        return View::touchesEnded(touches, event);
    m_tracking = false;
    if (!m_dragging) {
        // A touch that never moved is a tap, passed in bounds coordinates, which include the
        // offset.
        tapped(touches.front()->locationInView(this));
        return;
    }
    // A finger held still before lifting leaves no speed.
    if (Clock::now() - m_lastMoveTime > 0.1)
        m_velocity = {};
    endDragging();
}

void ScrollView::touchesCancelled(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event)
{
    if (!m_tracking)
        return View::touchesCancelled(touches, event);
    m_tracking = false;
    // A cancelled drag still settles and springs back like a release.
    if (m_dragging)
        endDragging();
}

void ScrollView::endDragging()
{
    m_dragging = false;
    Point offset = contentOffset();
    Point rest = clamped(offset);
    bool outside = !(rest == offset);
    bool moving = std::hypot(m_velocity.x, m_velocity.y) > kRestingSpeed;
    // Without paging only an offset past an edge needs a target; otherwise coasting runs on the
    // velocity.
    m_headingForTarget = outside;
    m_target = rest;
    if (m_pagingEnabled) {
        Size page = bounds().size;
        // Rounds to the nearest page, but a fling faster than 200 points per second goes on to the
        // next page in its direction. Example: pages of 320 and an offset of 400 settle at 320, or
        // at 640 when flung forward.
        auto settle = [](double position, double pageSize, double speed) {
            if (pageSize <= 0)
                return position;
            double nearest = std::round(position / pageSize);
            if (speed > 200)
                nearest = std::ceil(position / pageSize);
            else if (speed < -200)
                nearest = std::floor(position / pageSize);
            return nearest * pageSize;
        };
        m_target = clamped({ settle(offset.x, page.width, m_velocity.x), settle(offset.y, page.height, m_velocity.y) });
        m_headingForTarget = !(m_target == offset);
    }
    // When paging, speed alone starts nothing: a view already on a page stops at once.
    bool willDecelerate = m_headingForTarget || (moving && !m_pagingEnabled);
    if (auto delegate = m_delegate.lock())
        delegate->scrollViewDidEndDragging(*this, willDecelerate);
    if (!willDecelerate)
        return;
    m_decelerating = true;
    if (auto delegate = m_delegate.lock())
        delegate->scrollViewWillBeginDecelerating(*this);
    startMotion();
}

void ScrollView::startMotion()
{
    // The first step is measured from now, not from a stale time.
    m_lastStepTime = Clock::now();
    std::weak_ptr<View> weakSelf = weak_from_this();
    // The timer repeats until stopMotion invalidates it, and the weak pointer skips steps once the
    // view is gone.
    m_motionTimer = Timer::scheduled(kFrameInterval, true, [this, weakSelf](Timer&) {
        if (auto keepAlive = weakSelf.lock())
            stepMotion();
    });
}

void ScrollView::stepMotion()
{
    double now = Clock::now();
    // Kept at zero or more, so a clock that reads earlier never runs the motion backwards.
    double elapsed = std::max(0.0, now - m_lastStepTime);
    m_lastStepTime = now;
    Point offset = contentOffset();
    if (m_headingForTarget) {
        // Each step closes 12 × elapsed of the gap: a fifth at 1/60 s, and the whole gap after a
        // pause of 1/12 s or more.
        double share = std::min(1.0, elapsed * kSettleRate);
        Point next { offset.x + (m_target.x - offset.x) * share, offset.y + (m_target.y - offset.y) * share };
        // Snapping within half a point lets the easing, which only approaches the target, actually
        // finish.
        if (distance(m_target, next) < 0.5)
            next = m_target;
        setContentOffset(next);
        if (next == m_target)
            stopMotion();
        return;
    }
    // The rate is speed kept per millisecond, so 0.998 over 16.7 ms keeps about 97%.
    double keep = std::pow(m_decelerationRate, elapsed * 1000);
    m_velocity = { m_velocity.x * keep, m_velocity.y * keep };
    Point next { offset.x + m_velocity.x * elapsed, offset.y + m_velocity.y * elapsed };
    Point rest = clamped(next);
    if (!(rest == next)) {
        // Past an edge: a bouncing view springs back, another stops there.
        if (m_bounces) {
            // From the next step the offset eases back to the edge instead of coasting.
            m_headingForTarget = true;
            m_target = rest;
        } else {
            next = rest;
            m_velocity = {};
        }
    }
    setContentOffset(next);
    // Spring-back ends only at its target, and coasting ends once slower than kRestingSpeed.
    if (!m_headingForTarget && std::hypot(m_velocity.x, m_velocity.y) < kRestingSpeed)
        stopMotion();
}

void ScrollView::stopMotion()
{
    if (m_motionTimer)
        m_motionTimer->invalidate();
    m_motionTimer.reset();
    m_headingForTarget = false;
    m_velocity = {};
    // Also called with nothing running; the delegate hears an end only for a deceleration it was
    // told began.
    if (!m_decelerating)
        return;
    m_decelerating = false;
    if (auto delegate = m_delegate.lock())
        delegate->scrollViewDidEndDecelerating(*this);
}

}
