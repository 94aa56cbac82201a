#pragma once

#include "platform/ui/Touch.hpp"

namespace plat {

class GestureRecognizer;

// What the application hands to a window: the touches of one moment, or a
// motion or remote-control event, which carry no touches.
class Event {
public:
    enum class Type {
        Touches,
        Motion,
        RemoteControl
    };
    enum class Subtype {
        None = 0,
        MotionShake = 1,
        RemoteControlPlay = 100,
        RemoteControlPause = 101,
        RemoteControlStop = 102,
        RemoteControlTogglePlayPause = 103,
        RemoteControlNextTrack = 104,
        RemoteControlPreviousTrack = 105,
        RemoteControlBeginSeekingBackward = 106,
        RemoteControlEndSeekingBackward = 107,
        RemoteControlBeginSeekingForward = 108,
        RemoteControlEndSeekingForward = 109,
    };

    Event(Type type, Subtype subtype, double timestamp, TouchSet touches = {});

    Type type() const { return m_type; }
    Subtype subtype() const { return m_subtype; }
    double timestamp() const { return m_timestamp; }
    // Every finger on the screen, including those that did not change.
    const TouchSet& allTouches() const { return m_touches; }
    TouchSet touchesForView(const View* view) const;
    TouchSet touchesForWindow(const Window* window) const;
    TouchSet touchesForGestureRecognizer(const GestureRecognizer* recognizer) const;

private:
    Type m_type;
    Subtype m_subtype;
    double m_timestamp;
    TouchSet m_touches;
};

}
