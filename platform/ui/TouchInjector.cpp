/*
 * Replays gestures through the window's touch dispatcher. Each gesture is a series of dispatcher
 * calls, with wait running the run loop between steps so the clock moves forward and timers fall
 * due. The single-phase methods pass straight through for tests that need several fingers.
 */
#include "platform/ui/TouchInjector.hpp"

#include "platform/core/RunLoop.hpp"
#include "platform/ui/Window.hpp"

#include <algorithm>

namespace plat {

namespace {

// Linear: a fraction of 0 gives from and 1 gives to.
Point between(Point from, Point to, double fraction)
{
    return { from.x + (to.x - from.x) * fraction, from.y + (to.y - from.y) * fraction };
}

}

TouchInjector::TouchInjector(Window& window)
    : m_dispatcher(window.touchDispatcher())
{
}

void TouchInjector::wait(double seconds)
{
    // A zero or negative time runs nothing.
    if (seconds > 0)
        RunLoop::current().runFor(seconds);
}

void TouchInjector::tap(Point point, int count)
{
    // With no wait between taps, each down is 0 s and 0 points from the last lift, so tap(p, 2)
    // gives tap counts 1 and 2 after an earlier tap far away.
    for (int i = 0; i < count; ++i) {
        m_dispatcher.touchDown(0, point);
        m_dispatcher.touchUp(0, point);
    }
}

void TouchInjector::drag(Point from, Point to, int steps, double duration)
{
    // At least one step, so the division below never divides by zero.
    steps = std::max(steps, 1);
    m_dispatcher.touchDown(0, from);
    for (int i = 1; i <= steps; ++i) {
        wait(duration / steps);
        // With 10 steps over 0.2 s, moves come 0.02 s apart at tenths of the way; the last one
        // lands exactly on `to`, so the lift adds no move.
        m_dispatcher.touchMove(0, between(from, to, double(i) / steps));
    }
    m_dispatcher.touchUp(0, to);
}

void TouchInjector::swipe(Point from, Point to, int steps, double duration)
{
    drag(from, to, steps, duration);
}

void TouchInjector::press(Point point, double duration)
{
    m_dispatcher.touchDown(0, point);
    wait(duration);
    m_dispatcher.touchUp(0, point);
}

void TouchInjector::pinch(Point center, double startDistance, double endDistance, int steps, double duration)
{
    steps = std::max(steps, 1);
    auto finger = [&](int number, double apart) {
        // Example: a center x of 100 and 40 apart puts finger 0 at 80 and finger 1 at 120, on the
        // center's y.
        const double offset = (number == 0 ? -apart : apart) / 2;
        return Point { center.x + offset, center.y };
    };
    m_dispatcher.touchDown(0, finger(0, startDistance));
    m_dispatcher.touchDown(1, finger(1, startDistance));
    for (int i = 1; i <= steps; ++i) {
        wait(duration / steps);
        const double apart = startDistance + (endDistance - startDistance) * i / steps;
        m_dispatcher.touchMove(0, finger(0, apart));
        m_dispatcher.touchMove(1, finger(1, apart));
    }
    // Lifted where the last moves left them.
    m_dispatcher.touchUp(0);
    m_dispatcher.touchUp(1);
}

void TouchInjector::touchDown(int finger, Point point) { m_dispatcher.touchDown(finger, point); }
void TouchInjector::touchMove(int finger, Point point) { m_dispatcher.touchMove(finger, point); }
void TouchInjector::touchUp(int finger, Point point) { m_dispatcher.touchUp(finger, point); }
void TouchInjector::touchUp(int finger) { m_dispatcher.touchUp(finger); }
void TouchInjector::touchCancel(int finger) { m_dispatcher.touchCancel(finger); }

}
