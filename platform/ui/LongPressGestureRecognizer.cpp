#include "platform/ui/LongPressGestureRecognizer.hpp"

#include "platform/core/RunLoop.hpp"

#include <cmath>

namespace plat {

LongPressGestureRecognizer::~LongPressGestureRecognizer()
{
    stopWaiting();
}

void LongPressGestureRecognizer::stopWaiting()
{
    if (m_pressTimer)
        m_pressTimer->invalidate();
    m_pressTimer = nullptr;
}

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
    m_start = centroid();
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    m_pressTimer = Timer::scheduled(m_minimumPressDuration, false, [weak](Timer&) {
        auto self = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock());
        if (self && self->state() == State::Possible) {
            self->m_pressTimer = nullptr;
            self->setState(State::Began);
        }
    });
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet&, const Event*)
{
    if (state() != State::Possible) {
        setState(State::Changed);
        return;
    }
    const Point now = centroid();
    if (std::hypot(now.x - m_start.x, now.y - m_start.y) > m_allowableMovement)
        setState(State::Failed);
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet&, const Event*)
{
    if (state() == State::Possible)
        setState(State::Failed);
    else if (touches().size() < m_touchesRequired)
        setState(State::Ended);
}

void LongPressGestureRecognizer::reset()
{
    stopWaiting();
}

}
