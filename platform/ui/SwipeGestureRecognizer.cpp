/*
 * Decides a swipe once, from the centroid of the current touches. touchesBegan fails when there
 * are too many fingers and arms only when exactly the required number are down. Once armed,
 * touchesMoved fails after maximumDuration. Otherwise it waits until travel along the dominant
 * axis reaches minimumDistance, then recognises or fails. Lifting a finger fails it.
 */
#include "platform/ui/SwipeGestureRecognizer.hpp"

#include "platform/core/RunLoop.hpp"

#include <cmath>

namespace plat {

void SwipeGestureRecognizer::touchesBegan(const TouchSet&, const Event*)
{
    if (touches().size() > m_touchesRequired) {
        setState(State::Failed);
        return;
    }
    // Measured from where the last required finger came down.
    m_start = centroid();
    m_startTime = Clock::now();
    m_started = touches().size() == m_touchesRequired;
}

void SwipeGestureRecognizer::touchesMoved(const TouchSet&, const Event*)
{
    if (!m_started)
        return;
    if (Clock::now() - m_startTime > maximumDuration) {
        setState(State::Failed);
        return;
    }
    const Point now = centroid();
    const double dx = now.x - m_start.x;
    const double dy = now.y - m_start.y;
    // A tie goes to horizontal: dx 30, dy -30 counts as a horizontal move.
    const bool horizontal = std::fabs(dx) >= std::fabs(dy);
    const double along = horizontal ? std::fabs(dx) : std::fabs(dy);
    const double across = horizontal ? std::fabs(dy) : std::fabs(dx);
    if (along < minimumDistance)
        return;
    const unsigned moved = horizontal ? (dx > 0 ? Right : Left) : (dy > 0 ? Down : Up);
    // dx 60, dy 25 gives Right with a drift of 25, within 30, so it is recognised if Right is
    // allowed; dy 35 would fail.
    setState((m_direction & moved) && across <= along / 2 ? Recognized : State::Failed);
}

void SwipeGestureRecognizer::touchesEnded(const TouchSet&, const Event*)
{
    setState(State::Failed);
}

std::string SwipeGestureRecognizer::descriptionDetails() const
{
    std::string names;
    for (auto [bit, name] : { std::pair { Right, "right" }, { Left, "left" }, { Up, "up" }, { Down, "down" } })
        if (m_direction & bit)
            names += (names.empty() ? "" : ",") + std::string(name);
    return "direction = " + names;
}

}
