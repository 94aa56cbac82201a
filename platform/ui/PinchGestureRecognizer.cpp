/*
 * Turns two fingers into a scale. The distance when the second finger lands is the reference, and
 * each move sets the scale to the base scale times the current distance over that reference. The
 * pinch begins once that distance has changed by hysteresis points. It then reports Changed on
 * each move and Ended when fewer than two fingers remain.
 */
#include "platform/ui/PinchGestureRecognizer.hpp"

#include "platform/core/RunLoop.hpp"

#include <cmath>

namespace plat {

double PinchGestureRecognizer::fingerDistance() const
{
    return distance(touches()[0]->locationInWindow(), touches()[1]->locationInWindow());
}

void PinchGestureRecognizer::setScale(double scale)
{
    m_scale = scale;
    m_baseScale = scale;
    // Re-measuring with the fingers down makes the next move continue from the new scale instead
    // of jumping back.
    if (touches().size() >= 2)
        m_startDistance = fingerDistance();
}

void PinchGestureRecognizer::touchesBegan(const TouchSet&, const Event*)
{
    if (touches().size() > 2) {
        // A third finger fails a pinch that has not begun and cancels one under way.
        setState(state() == State::Possible ? State::Failed : State::Cancelled);
        return;
    }
    if (touches().size() == 2) {
        m_startDistance = fingerDistance();
        m_lastTime = Clock::now();
    }
}

void PinchGestureRecognizer::touchesMoved(const TouchSet&, const Event*)
{
    if (touches().size() != 2 || m_startDistance <= 0)
        return;
    const double distance = fingerDistance();
    // Example: base 1, reference 100 and distance now 150 give 1.5. Velocity is that change in
    // scale over the seconds since the last move.
    const double scale = m_baseScale * distance / m_startDistance;
    const double time = Clock::now();
    if (time > m_lastTime)
        m_velocity = (scale - m_scale) / (time - m_lastTime);
    m_lastTime = time;
    if (state() == State::Possible) {
        if (std::fabs(distance - m_startDistance) < hysteresis)
            return;
        m_scale = scale;
        setState(State::Began);
        return;
    }
    m_scale = scale;
    setState(State::Changed);
}

void PinchGestureRecognizer::touchesEnded(const TouchSet&, const Event*)
{
    if (touches().size() >= 2)
        return;
    if (state() == State::Possible) {
        // With one finger still down the pinch stays possible, and a new second finger takes a
        // fresh reference in touchesBegan.
        if (touches().empty())
            setState(State::Failed);
        return;
    }
    setState(State::Ended);
}

void PinchGestureRecognizer::reset()
{
    m_scale = 1;
    m_baseScale = 1;
    m_startDistance = 0;
    m_velocity = 0;
}

}
