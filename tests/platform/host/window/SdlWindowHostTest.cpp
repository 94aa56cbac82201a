#include "platform/host/SdlWindowHost.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/ApplicationDelegate.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Window.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if LENSCREST_HAVE_SDL2 && LENSCREST_HAVE_XTEST
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#endif

namespace {

// CI has everything this test needs; there a missing piece is a failure.
bool underCI()
{
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

#define SKIP_OR_FAIL(reason)                  \
    do {                                      \
        if (underCI())                        \
            FAIL() << reason;                 \
        GTEST_SKIP() << reason;               \
    } while (0)

#if LENSCREST_HAVE_SDL2 && LENSCREST_HAVE_XTEST

// A red button at (100, 100, 100, 100) on a black window; it turns green
// on touch-up inside.
class ButtonScene : public plat::ApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(plat::Application&, const plat::Dictionary&) override
    {
        window = std::make_shared<plat::Window>(plat::Screen::mainScreen().bounds());
        window->setBackgroundColor(plat::Color::blackColor());
        button = std::make_shared<plat::Button>(plat::Rect(100, 100, 100, 100), plat::Button::Type::Custom);
        button->setBackgroundColor(plat::Color::redColor());
        button->addTarget([this](plat::Control& sender, const plat::Event*) {
            events.push_back("down");
        }, plat::Control::TouchDown);
        button->addTarget([this](plat::Control& sender, const plat::Event*) {
            events.push_back("up inside");
            sender.setBackgroundColor(plat::Color::withRed(0, 1, 0));
        }, plat::Control::TouchUpInside);
        window->addSubview(button);
        window->makeKeyAndVisible();
        return true;
    }

    std::shared_ptr<plat::Window> window;
    std::shared_ptr<plat::Button> button;
    std::vector<std::string> events;
};

// Reads the colour the X server shows at a point of the window.
unsigned long shownPixel(Display* display, ::Window window, int x, int y)
{
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return ~0ul;
    unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

#endif

}

TEST(SdlWindowHostTest, ShowsTheScreenAndAClickReachesAButton)
{
#if !LENSCREST_HAVE_SDL2
    SKIP_OR_FAIL("built without SDL2: the window host is left out");
#elif !LENSCREST_HAVE_XTEST
    SKIP_OR_FAIL("built without the X test extension's headers (libxtst-dev)");
#else
    const char* displayName = std::getenv("DISPLAY");
    if (!displayName || !*displayName)
        SKIP_OR_FAIL("no display: DISPLAY is not set and xvfb-run was not found");

    auto& application = plat::Application::sharedApplication();
    auto scene = std::make_shared<ButtonScene>();
    application.setDelegate(scene);
    application.launch();

    std::string error;
    auto host = plat::SdlWindowHost::open(&error);
    ASSERT_TRUE(host) << error;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(host->sdlWindow(), &info)) << SDL_GetError();
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    ::Window xWindow = info.info.x11.window;
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor));

    // Steps the host until `condition` holds; each step waits for input at
    // most a frame, so this is bounded without sleeping.
    auto stepUntil = [&](const std::function<bool()>& condition) {
        for (int i = 0; i < 600; ++i) {
            if (condition())
                return true;
            host->step();
        }
        return condition();
    };

    // The composited screen reaches the display: the red button on black.
    EXPECT_TRUE(stepUntil([&] {
        return shownPixel(display, xWindow, 150, 150) == 0xFF0000 && shownPixel(display, xWindow, 20, 20) == 0x000000;
    })) << std::hex << shownPixel(display, xWindow, 150, 150);
    EXPECT_EQ(host->shownFrame().pixelWidth(), 480);
    EXPECT_EQ(host->shownFrame().pixelHeight(), 320);

    // A real click from the X server on the button's centre.
    int rootX = 0, rootY = 0;
    ::Window child;
    XTranslateCoordinates(display, xWindow, DefaultRootWindow(display), 150, 150, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XSync(display, False);
    // As a person does: the pointer is in the window before the press.
    EXPECT_TRUE(stepUntil([&] { return SDL_GetMouseFocus() == host->sdlWindow(); }));
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
    EXPECT_TRUE(stepUntil([&] { return !scene->events.empty(); }));
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    EXPECT_TRUE(stepUntil([&] { return scene->events.size() >= 2; }));
    EXPECT_EQ(scene->events, (std::vector<std::string> { "down", "up inside" }));

    // And the window shows what the touch changed.
    EXPECT_TRUE(stepUntil([&] { return shownPixel(display, xWindow, 150, 150) == 0x00FF00; }))
        << std::hex << shownPixel(display, xWindow, 150, 150);

    XCloseDisplay(display);
    host.reset();

    // Closing leaves the window system ready for the next window.
    host = plat::SdlWindowHost::open(&error);
    ASSERT_TRUE(host) << error;
    EXPECT_EQ(host->shownFrame().pixelWidth(), 480);
    host.reset();
    application.terminate();
#endif
}
