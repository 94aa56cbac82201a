#pragma once

// For tests in a real window on an X display (Xvfb under CTest): a person
// played through XTest on a second connection to the display. Header only:
// each window test links SDL2 and X with its test extension itself
// (lenscrest_link_window_test), and a build without them compiles the
// parts it can.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

// The project's headers before X's, whose macros (None, Status...) would
// clash with them.
#if LENSCREST_HAVE_SDL2 && LENSCREST_HAVE_XTEST
#include "platform/host/SdlWindowHost.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/View.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#endif

namespace lctest {

// CI has everything the window tests need; there a missing piece is a failure.
inline bool underCI()
{
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

inline bool displayIsSet()
{
    const char* name = std::getenv("DISPLAY");
    return name && *name;
}

}

// Skips the test for want of `reason`; fails it under CI.
#define SKIP_OR_FAIL(reason)    \
    do {                        \
        if (lctest::underCI())  \
            FAIL() << reason;   \
        GTEST_SKIP() << reason; \
    } while (0)

#define SKIP_OR_FAIL_WITHOUT_DISPLAY()                                                 \
    do {                                                                               \
        if (!lctest::displayIsSet())                                                   \
            SKIP_OR_FAIL("no display: DISPLAY is not set and xvfb-run was not found"); \
    } while (0)

#if LENSCREST_HAVE_XTEST

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace lctest {

// Whether `display` was opened and has the test extension that plays the
// person's mouse and keyboard.
inline testing::AssertionResult hasXTest(Display* display)
{
    if (!display)
        return testing::AssertionFailure() << "the display cannot be opened";
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor))
        return testing::AssertionFailure() << "the display has no XTest extension";
    return testing::AssertionSuccess();
}

}

#if LENSCREST_HAVE_SDL2

namespace lctest {

// The person at the window host's window: clicks and keys go through the X
// server, and the host is stepped until it has taken them in.
class XTestPerson {
public:
    // `steps`: how many host steps stepUntil waits at most; each waits for
    // work a frame at most, so waiting is bounded without sleeping.
    explicit XTestPerson(int steps = 600)
        : m_steps(steps)
    {
    }
    ~XTestPerson() { close(); }
    XTestPerson(const XTestPerson&) = delete;
    XTestPerson& operator=(const XTestPerson&) = delete;

    // Finds the host's window on the display and opens the connection.
    testing::AssertionResult attach(plat::SdlWindowHost& host)
    {
        m_host = &host;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(host.sdlWindow(), &info))
            return testing::AssertionFailure() << SDL_GetError();
        if (info.subsystem != SDL_SYSWM_X11)
            return testing::AssertionFailure() << "the window is not on an X display";
        m_window = info.info.x11.window;
        m_display = XOpenDisplay(nullptr);
        return hasXTest(m_display);
    }
    void close()
    {
        if (m_display)
            XCloseDisplay(m_display);
        m_display = nullptr;
    }

    Display* display() const { return m_display; }
    ::Window window() const { return m_window; }

    // Steps the host until `condition` holds.
    bool stepUntil(const std::function<bool()>& condition)
    {
        for (int i = 0; i < m_steps; ++i) {
            if (condition())
                return true;
            m_host->step();
        }
        return condition();
    }
    // Lets the host take in what the X server has for it.
    void settle()
    {
        XSync(m_display, False);
        for (int i = 0; i < 10; ++i)
            m_host->step();
    }
    // To pixel (x, y) of the window; as a person does, the pointer is in
    // the window before anything is pressed.
    void movePointer(int x, int y)
    {
        int rootX = 0, rootY = 0;
        ::Window child;
        XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(m_display, -1, rootX, rootY, CurrentTime);
        XSync(m_display, False);
        ASSERT_TRUE(stepUntil([&] { return SDL_GetMouseFocus() == m_host->sdlWindow(); }));
        settle();
    }
    // The left button at pixel (x, y) of the window.
    void click(int x, int y)
    {
        movePointer(x, y);
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        settle();
    }
    // At a point of the screen.
    void click(plat::Point point)
    {
        const double scale = plat::Screen::mainScreen().scale();
        click(int(std::lround(point.x * scale)), int(std::lround(point.y * scale)));
    }
    // In the middle of `area` of `view`.
    void click(const plat::View& view, plat::Rect area) { click(view.convertRectToView(area, nullptr).center()); }
    void click(const plat::View& view) { click(view, view.bounds()); }

    void key(KeySym symbol, bool down) { XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, symbol), down, CurrentTime); }
    // Down and up, with Shift held for a symbol on a key's second level.
    void pressKey(KeySym symbol)
    {
        const KeyCode code = XKeysymToKeycode(m_display, symbol);
        ASSERT_NE(code, 0) << "no key for " << symbol;
        const bool shifted = XkbKeycodeToKeysym(m_display, code, 0, 0) != symbol;
        const KeyCode shift = XKeysymToKeycode(m_display, XK_Shift_L);
        if (shifted)
            XTestFakeKeyEvent(m_display, shift, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent(m_display, shift, False, CurrentTime);
        settle();
    }
    void type(const std::string& text)
    {
        for (char letter : text) {
            const KeySym symbol = letter == '@' ? XK_at : letter == '.' ? XK_period
                                                                        : XStringToKeysym(std::string(1, letter).c_str());
            pressKey(symbol);
        }
    }

private:
    int m_steps;
    plat::SdlWindowHost* m_host { nullptr };
    Display* m_display { nullptr };
    ::Window m_window { 0 };
};

}

#endif
#endif
