#pragma once

namespace plat {

class Window;

// A view that closes on Escape while it shows (the backdrop of a popover,
// say). Answers whether it acted.
class EscapeKeyResponder {
public:
    virtual ~EscapeKeyResponder() = default;
    virtual bool escapeKeyPressed() = 0;
};

// Keys that act on the screen rather than on a text field. The window host
// sends them here; tests and scripts do the same. While the application
// ignores interaction events (screens moving), they reach nothing.
//
// Escape closes whatever is in front of `window`: a showing alert presses
// its cancel button (or its only button), an action sheet its cancel button
// (or goes away without one); else the front-most view on screen that is an
// EscapeKeyResponder is asked, and then the front-most presented screen (or
// the root) through `ViewController::escapeKeyPressed`. While an alert or a
// sheet shows, nothing behind it hears the key. Answers whether anything
// acted.
bool pressEscapeKey(Window& window);

// Return while an alert or an action sheet shows: an alert presses its
// default button (its only button, else the first that is not cancel).
// Answers whether the key was taken, as it is by any of them (and, doing
// nothing, while screens move), so that it goes no further (to the keyboard
// of a field behind, say).
bool pressReturnKey(Window& window);

}
