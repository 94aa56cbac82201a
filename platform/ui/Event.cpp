/*
 * Filters the event's touches by hit-test view, by window, or by a recogniser listed on the touch.
 * Each returns a new set that keeps the event's order.
 */
#include "platform/ui/Event.hpp"

#include "platform/ui/GestureRecognizer.hpp"
#include "platform/ui/View.hpp"

#include <algorithm>

namespace plat {

Event::Event(Type type, Subtype subtype, double timestamp, TouchSet touches)
    : m_type(type)
    , m_subtype(subtype)
    , m_timestamp(timestamp)
    , m_touches(std::move(touches))
{
}

TouchSet Event::touchesForView(const View* view) const
{
    TouchSet found;
    // Views are compared by pointer identity, so a touch whose view is gone matches only a null
    // argument.
    for (const auto& touch : m_touches)
        if (touch->view().get() == view)
            found.push_back(touch);
    return found;
}

TouchSet Event::touchesForWindow(const Window* window) const
{
    TouchSet found;
    for (const auto& touch : m_touches)
        if (touch->window() == window)
            found.push_back(touch);
    return found;
}

TouchSet Event::touchesForGestureRecognizer(const GestureRecognizer* recognizer) const
{
    TouchSet found;
    for (const auto& touch : m_touches) {
        const auto& recognizers = touch->gestureRecognizers();
        // The touch holds its recognisers weakly, and a match is by pointer identity with the
        // locked one.
        if (std::any_of(recognizers.begin(), recognizers.end(),
                [&](const auto& weak) { return weak.lock().get() == recognizer; }))
            found.push_back(touch);
    }
    return found;
}

}
