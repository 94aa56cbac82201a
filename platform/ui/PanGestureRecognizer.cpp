/*
 * Follows the centroid of the recognizer's touches in window coordinates; the translation is the
 * centroid minus m_origin, converted into the asked-for view. Each move updates a velocity from
 * the last two centroids and their times, and the state goes from Possible to Began, then Changed,
 * then Ended or Failed. When a finger joins or leaves, fingersChanged shifts the origin so the
 * reported translation does not jump.
 */
#include "platform/ui/PanGestureRecognizer.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/ui/Window.hpp"

namespace plat {

Point PanGestureRecognizer::vectorInView(Point vector, const View* view) const
{
    auto own = this->view();
    Window* window = own ? own->window() : nullptr;
    // With no view asked for, or the recognizer's view not in a window, the vector stays in window
    // coordinates.
    if (!view || !window)
        return vector;
    // Converting both ends and subtracting cancels the offset between the spaces: with the view's
    // origin at window (100, 50), the vector (30, 0) stays (30, 0).
    const Point start = view->convertPointFromView({ 0, 0 }, window);
    const Point end = view->convertPointFromView(vector, window);
    return { end.x - start.x, end.y - start.y };
}

Point PanGestureRecognizer::vectorFromView(Point vector, const View* view) const
{
    auto own = this->view();
    Window* window = own ? own->window() : nullptr;
    if (!view || !window)
        return vector;
    const Point start = view->convertPointToView({ 0, 0 }, window);
    const Point end = view->convertPointToView(vector, window);
    return { end.x - start.x, end.y - start.y };
}

Point PanGestureRecognizer::translationInView(const View* view) const
{
    const Point now = centroid();
    return vectorInView({ now.x - m_origin.x, now.y - m_origin.y }, view);
}

void PanGestureRecognizer::setTranslation(Point translation, const View* view)
{
    // The origin moves so translationInView now returns the value set; with the centroid at (200,
    // 100), setting (0, 0) puts the origin at (200, 100).
    const Point inWindow = vectorFromView(translation, view);
    const Point now = centroid();
    m_origin = { now.x - inWindow.x, now.y - inWindow.y };
}

Point PanGestureRecognizer::velocityInView(const View* view) const
{
    return vectorInView(m_velocity, view);
}

void PanGestureRecognizer::fingersChanged()
{
    // A finger joining or leaving moves the centroid; the translation must
    // not jump with it.
    const Point now = centroid();
    // Two fingers centred at (100, 100) joined by a third that moves the centroid to (120, 100)
    // shift the origin by 20, leaving the translation unchanged.
    m_origin.x += now.x - m_lastCentroid.x;
    m_origin.y += now.y - m_lastCentroid.y;
    m_lastCentroid = now;
}

void PanGestureRecognizer::touchesBegan(const TouchSet& began, const Event*)
{
    // When every touch is new, a fresh gesture starts from zero velocity at the current centroid.
    if (touches().size() == began.size()) {
        m_origin = centroid();
        m_lastCentroid = m_origin;
        m_lastTime = Clock::now();
        m_velocity = {};
        return;
    }
    fingersChanged();
}

void PanGestureRecognizer::touchesMoved(const TouchSet&, const Event*)
{
    const Point now = centroid();
    const double time = Clock::now();
    // Equal timestamps would divide by zero, so the previous velocity is kept.
    if (time > m_lastTime)
        m_velocity = { (now.x - m_lastCentroid.x) / (time - m_lastTime), (now.y - m_lastCentroid.y) / (time - m_lastTime) };
    m_lastCentroid = now;
    m_lastTime = time;
    // Once the pan has begun, every move reports Changed, whatever the finger count.
    if (state() != State::Possible) {
        setState(State::Changed);
        return;
    }
    const std::size_t fingers = touches().size();
    // Outside the allowed count the pan stays Possible, though the centroid and velocity are still
    // tracked.
    if (fingers < m_minimumTouches || fingers > m_maximumTouches)
        return;
    // Begins once the centroid is 10 or more points from the origin.
    if (distance(now, m_origin) >= hysteresis)
        setState(State::Began);
}

void PanGestureRecognizer::touchesEnded(const TouchSet&, const Event*)
{
    if (touches().empty()) {
        // Lifting every finger before the pan began fails it; after it began, it ends.
        setState(state() == State::Possible ? State::Failed : State::Ended);
        return;
    }
    fingersChanged();
    // Dropping below the minimum finger count ends a pan that has already begun.
    if (state() != State::Possible && touches().size() < m_minimumTouches)
        setState(State::Ended);
}

void PanGestureRecognizer::reset()
{
    m_origin = {};
    m_lastCentroid = {};
    m_velocity = {};
}

}
