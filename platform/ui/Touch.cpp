/*
 * Holds one finger's locations in window coordinates and converts them into any view on request.
 * moveTo keeps the last two positions, so a receiver can compare where the finger is with where it
 * was at the previous event.
 */
#include "platform/ui/Touch.hpp"

#include "platform/ui/Window.hpp"

namespace plat {

// All three locations start at the down point, so the first move's previous location is where the
// finger landed.
Touch::Touch(Window* window, Point locationInWindow, double timestamp, int tapCount)
    : m_window(window)
    , m_startLocation(locationInWindow)
    , m_location(locationInWindow)
    , m_previousLocation(locationInWindow)
    , m_timestamp(timestamp)
    , m_tapCount(tapCount)
{
}

Point Touch::convert(Point locationInWindow, const View* view) const
{
    // A null view or the window itself needs no conversion.
    if (!view || view == m_window)
        return locationInWindow;
    return view->convertPointFromView(locationInWindow, m_window);
}

Point Touch::locationInView(const View* view) const
{
    return convert(m_location, view);
}

Point Touch::previousLocationInView(const View* view) const
{
    return convert(m_previousLocation, view);
}

void Touch::moveTo(Point locationInWindow, double timestamp)
{
    m_previousLocation = m_location;
    m_location = locationInWindow;
    m_timestamp = timestamp;
}

void Touch::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer)
{
    // Held weakly; adding the same recogniser twice lists it twice.
    m_gestureRecognizers.push_back(recognizer);
}

}
