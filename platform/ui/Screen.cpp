/*
 * Holds the one main screen, made on first use. It takes the status bar off the top of the
 * application frame while the bar shows, keeping the height at zero or more.
 */
#include "platform/ui/Screen.hpp"

#include "platform/ui/Application.hpp"

#include <algorithm>

namespace plat {

Screen& Screen::mainScreen()
{
    static Screen screen;
    return screen;
}

Rect Screen::applicationFrame() const
{
    if (Application::sharedApplication().isStatusBarHidden())
        return m_bounds;
    Rect frame = m_bounds;
    frame.origin.y += kStatusBarHeight;
    frame.size.height = std::max(0.0, frame.size.height - kStatusBarHeight);
    return frame;
}

}
