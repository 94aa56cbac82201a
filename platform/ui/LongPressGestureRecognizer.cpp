/*
 * Drives the long press from touch events. Once exactly the required number of touches is down,
 * their centroid is recorded and Began is scheduled after the minimum press duration. Before that,
 * wandering past the allowed movement or lifting fails the gesture.
 */
#include "platform/ui/LongPressGestureRecognizer.hpp"

namespace plat {

void LongPressGestureRecognizer::touchesBegan(const TouchSet&, const Event*)
{
    stopWaiting();
    if (state() != State::Possible)
        return;
    if (touches().size() > m_touchesRequired) {
        setState(State::Failed);
        return;
    }
    if (touches().size() < m_touchesRequired)
        return;
    // Later moves are measured from this point.
    m_start = centroid();
    setStateAfter(m_minimumPressDuration, State::Began);
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet&, const Event*)
{
    // In any state but Possible, a move reports Changed.
    if (state() != State::Possible) {
        setState(State::Changed);
        return;
    }
    const Point now = centroid();
    if (distance(now, m_start) > m_allowableMovement)
        setState(State::Failed);
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet&, const Event*)
{
    if (state() == State::Possible)
        setState(State::Failed);
    else if (touches().size() < m_touchesRequired)
        setState(State::Ended);
}

}
