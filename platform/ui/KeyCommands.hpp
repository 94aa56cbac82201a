#pragma once

namespace plat {

class Window;

// Keys that act on the screen rather than on a text field. The window host
// sends them here; tests and scripts do the same.
//
// Escape closes whatever is in front of `window`: the front-most presented
// screen (or the root) is asked through `ViewController::escapeKeyPressed`.
// Answers whether anything acted.
bool pressEscapeKey(Window& window);

}
