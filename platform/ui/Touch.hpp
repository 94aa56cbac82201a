#pragma once

#include "platform/graphics/Point.hpp"

#include <memory>
#include <vector>

namespace plat {

class GestureRecognizer;
class View;
class Window;

// One finger on the screen, from touch down to lift-off. The same object
// travels through every event of that finger, its phase and location
// updated in place.
class Touch {
public:
    enum class Phase {
        Began,
        Moved,
        Stationary,
        Ended,
        Cancelled
    };

    Touch(Window* window, Point locationInWindow, double timestamp, int tapCount);

    Phase phase() const { return m_phase; }
    double timestamp() const { return m_timestamp; }
    // Taps in quick succession at one place count up: 2 on the second.
    int tapCount() const { return m_tapCount; }
    Window* window() const { return m_window; }
    // The view the touch began in; it keeps receiving the touch wherever
    // the finger goes. Null when the touch began outside every view.
    std::shared_ptr<View> view() const { return m_view.lock(); }
    // Null: the window's coordinates.
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;
    Point locationInWindow() const { return m_location; }
    // Where the finger came down.
    Point startLocationInWindow() const { return m_startLocation; }
    // The recognisers that receive this touch, nearest view first.
    const std::vector<std::weak_ptr<GestureRecognizer>>& gestureRecognizers() const { return m_gestureRecognizers; }

    // Set by the window's touch dispatcher.
    void setPhase(Phase phase) { m_phase = phase; }
    void moveTo(Point locationInWindow, double timestamp);
    void setView(const std::shared_ptr<View>& view) { m_view = view; }
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    // Whether the view still follows this touch: false once it ended there,
    // or a recogniser took the touch and the view got touchesCancelled.
    bool isTrackedByView() const { return m_trackedByView; }
    void setTrackedByView(bool tracked) { m_trackedByView = tracked; }

private:
    Point convert(Point locationInWindow, const View* view) const;

    Window* m_window;
    std::weak_ptr<View> m_view;
    Point m_startLocation;
    Point m_location;
    Point m_previousLocation;
    double m_timestamp;
    int m_tapCount;
    Phase m_phase { Phase::Began };
    bool m_trackedByView { false };
    std::vector<std::weak_ptr<GestureRecognizer>> m_gestureRecognizers;
};

using TouchSet = std::vector<std::shared_ptr<Touch>>;

}
