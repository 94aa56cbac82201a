/*
 * Counts taps for a recogniser. touchesBegan records where each tap starts and how many fingers it
 * used, and touchesMoved fails the gesture once the centroid strays. touchesEnded counts a tap
 * when the last finger lifts, then waits the multi-tap interval for the next tap before failing.
 * reset zeroes the counts for the next gesture.
 */
#include "platform/ui/TapGestureRecognizer.hpp"

#include "platform/ui/TouchDispatcher.hpp"

#include <algorithm>

namespace plat {

bool TapGestureRecognizer::canPrevent(const GestureRecognizer& other) const
{
    auto tap = dynamic_cast<const TapGestureRecognizer*>(&other);
    // Example: a single-tap recogniser never prevents a double-tap one, but a double-tap
    // recogniser may prevent a single-tap one.
    if (tap && (tap->m_tapsRequired > m_tapsRequired || tap->m_touchesRequired > m_touchesRequired))
        return false;
    return true;
}

void TapGestureRecognizer::touchesBegan(const TouchSet&, const Event*)
{
    stopWaiting();
    if (m_fingersThisTap == 0) {
        const Point start = centroid();
        // The next tap of a multi-tap lands where the first did.
        if (m_taps > 0 && distance(start, m_tapStart) > TouchDispatcher::multiTapDistance) {
            setState(State::Failed);
            return;
        }
        m_tapStart = start;
    }
    // Fingers may land one at a time; the tap keeps the most that were ever down together.
    m_fingersThisTap = std::max(m_fingersThisTap, touches().size());
    if (m_fingersThisTap > m_touchesRequired)
        setState(State::Failed);
}

void TapGestureRecognizer::touchesMoved(const TouchSet&, const Event*)
{
    const Point now = centroid();
    if (distance(now, m_tapStart) > allowableMovement)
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
    setStateAfter(TouchDispatcher::multiTapInterval, State::Failed);
}

void TapGestureRecognizer::reset()
{
    m_taps = 0;
    m_fingersThisTap = 0;
}

}
