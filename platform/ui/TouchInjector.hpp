#pragma once

#include "platform/graphics/Point.hpp"

namespace plat {

class TouchDispatcher;
class Window;

// Presses fingers on a window the way a person would, for tests and for the
// host's script and mouse. Points are in the window's coordinates. Time
// passes on the run loop's clock between the steps of a gesture (the
// virtual clock in tests), so velocities and multi-tap intervals are real.
class TouchInjector {
public:
    explicit TouchInjector(Window& window);

    // Finger 0 down and up at `point`, `count` times in quick succession.
    void tap(Point point, int count = 1);
    // Finger 0 down at `from`, `steps` moves to `to`, spread over
    // `duration` seconds, then up at `to`.
    void drag(Point from, Point to, int steps = 10, double duration = 0.2);
    // A quick short drag: 100 points in 0.1 s by default.
    void swipe(Point from, Point to, int steps = 5, double duration = 0.1);
    // Finger 0 held still for `duration` seconds.
    void press(Point point, double duration);
    // Fingers 0 and 1 on either side of `center`, from `startDistance`
    // apart to `endDistance` apart.
    void pinch(Point center, double startDistance, double endDistance, int steps = 10, double duration = 0.2);

    // Phase by phase, several fingers at once.
    void touchDown(int finger, Point point);
    void touchMove(int finger, Point point);
    void touchUp(int finger, Point point);
    void touchUp(int finger);
    void touchCancel(int finger);
    // Lets `seconds` pass on the run loop's clock, running what falls due.
    void wait(double seconds);

private:
    TouchDispatcher& m_dispatcher;
};

}
