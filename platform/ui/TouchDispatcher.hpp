#pragma once

#include "platform/ui/Touch.hpp"

#include <map>

namespace plat {

class Event;
class Window;

// A window's touch delivery. Fingers come in by number (a test's or the
// host's); each becomes a Touch that goes first to the gesture recognisers
// of the view it began in and of that view's superviews, then to the view
// itself. Quick taps at one place count up in the touch's tap count. A new
// finger is hit-tested against the window laid out as it stands, drawn or
// not. While the window shows a modal view, a touch reaches that view alone.
// A control inside a scroll view gives up a finger that starts dragging the
// content: the control hears a cancel, the scroll view the rest of the drag.
// While the application ignores interaction events (screens moving), a new
// finger reaches nothing, to its lift; fingers already down go on.
class TouchDispatcher {
public:
    explicit TouchDispatcher(Window& window)
        : m_window(window)
    {
    }
    // The recognisers let go of the window's fingers; its views, going with
    // it, hear nothing.
    ~TouchDispatcher();
    TouchDispatcher(const TouchDispatcher&) = delete;
    TouchDispatcher& operator=(const TouchDispatcher&) = delete;

    // Points are in the window's coordinates; the time is the run loop's
    // clock. A finger already down, or not down, makes the call do nothing.
    void touchDown(int finger, Point location);
    void touchMove(int finger, Point location);
    void touchUp(int finger, Point location);
    void touchUp(int finger);
    void touchCancel(int finger);
    void cancelAllTouches();
    bool isDown(int finger) const { return m_active.count(finger) != 0; }
    std::size_t touchCount() const { return m_active.size(); }

    // Delivers an event whose touches already carry their phases; began
    // touches are hit-tested here.
    void sendEvent(Event& event);

    // Longest pause and distance between taps that still count as one
    // multi-tap.
    static constexpr double multiTapInterval = 0.35;
    static constexpr double multiTapDistance = 20;

private:
    void sendChange(int finger, Touch::Phase phase);
    void attach(const std::shared_ptr<Touch>& touch, const Event& event);
    void handDragToScrollView(const std::shared_ptr<Touch>& touch, const Event& event);

    Window& m_window;
    std::map<int, std::shared_ptr<Touch>> m_active;
    Point m_lastTapLocation;
    double m_lastTapTime { -1e9 };
    int m_lastTapCount { 0 };
};

}
