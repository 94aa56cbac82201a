#include "platform/ui/TapGestureRecognizer.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/ui/TouchDispatcher.hpp"

#include <algorithm>
#include <cmath>

namespace plat {

TapGestureRecognizer::~TapGestureRecognizer()
{
    stopWaiting();
}

bool TapGestureRecognizer::canPrevent(const GestureRecognizer& other) const
{
    auto tap = dynamic_cast<const TapGestureRecognizer*>(&other);
    if (tap && (tap->m_tapsRequired > m_tapsRequired || tap->m_touchesRequired > m_touchesRequired))
        return false;
    return true;
}

void TapGestureRecognizer::stopWaiting()
{
    if (m_nextTapTimer)
        m_nextTapTimer->invalidate();
    m_nextTapTimer = nullptr;
}

void TapGestureRecognizer::touchesBegan(const TouchSet&, const Event*)
{
    stopWaiting();
    if (m_fingersThisTap == 0) {
        const Point start = centroid();
        // The next tap of a multi-tap lands where the first did.
        if (m_taps > 0 && std::hypot(start.x - m_tapStart.x, start.y - m_tapStart.y) > TouchDispatcher::multiTapDistance) {
            setState(State::Failed);
            return;
        }
        m_tapStart = start;
    }
    m_fingersThisTap = std::max(m_fingersThisTap, touches().size());
    if (m_fingersThisTap > m_touchesRequired)
        setState(State::Failed);
}

void TapGestureRecognizer::touchesMoved(const TouchSet&, const Event*)
{
    const Point now = centroid();
    if (std::hypot(now.x - m_tapStart.x, now.y - m_tapStart.y) > allowableMovement)
        setState(State::Failed);
}

void TapGestureRecognizer::touchesEnded(const TouchSet&, const Event*)
{
    if (!touches().empty())
        return;
    if (m_fingersThisTap != m_touchesRequired) {
        setState(State::Failed);
        return;
    }
    m_fingersThisTap = 0;
    if (++m_taps >= m_tapsRequired) {
        setState(Recognized);
        return;
    }
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    m_nextTapTimer = Timer::scheduled(TouchDispatcher::multiTapInterval, false, [weak](Timer&) {
        auto self = std::static_pointer_cast<TapGestureRecognizer>(weak.lock());
        if (self && self->state() == State::Possible) {
            self->m_nextTapTimer = nullptr;
            self->setState(State::Failed);
        }
    });
}

void TapGestureRecognizer::reset()
{
    stopWaiting();
    m_taps = 0;
    m_fingersThisTap = 0;
}

}
