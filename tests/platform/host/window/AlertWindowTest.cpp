// Alerts in a real window on the X display, worked by XTest's mouse and
// keyboard as a person works them.

#include "platform/host/SdlWindowHost.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/ApplicationDelegate.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Window.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#if LENSCREST_HAVE_SDL2 && LENSCREST_HAVE_XTEST
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#endif

namespace {

bool underCI()
{
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

#if LENSCREST_HAVE_SDL2 && LENSCREST_HAVE_XTEST

// Writes down what the buttons of alerts and of the window did.
struct Clicks : plat::AlertViewDelegate {
    std::vector<std::string> log;
    void alertViewClickedButtonAtIndex(plat::AlertView& alert, int index) override
    {
        log.push_back(*alert.title() + " clicked " + std::to_string(index));
    }
};

// A black window with a grey button in its top left corner.
class AlertScene : public plat::ApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(plat::Application&, const plat::Dictionary&) override
    {
        window = std::make_shared<plat::Window>(plat::Screen::mainScreen().bounds());
        window->setBackgroundColor(plat::Color::blackColor());
        button = std::make_shared<plat::Button>(plat::Rect(0, 0, 100, 60), plat::Button::Type::Custom);
        button->setBackgroundColor(plat::Color::withWhite(0.5));
        button->addTarget([this](plat::Control&, const plat::Event*) { clicks->log.push_back("button behind"); }, plat::Control::TouchUpInside);
        window->addSubview(button);
        window->makeKeyAndVisible();
        return true;
    }

    std::shared_ptr<plat::AlertView> show(std::string title, std::optional<std::string> cancel, std::vector<std::string> others)
    {
        auto alert = std::make_shared<plat::AlertView>(std::move(title), std::nullopt, clicks, std::move(cancel), std::move(others));
        alert->show();
        return alert;
    }

    std::shared_ptr<plat::Window> window;
    std::shared_ptr<plat::Button> button;
    std::shared_ptr<Clicks> clicks = std::make_shared<Clicks>();
};

#endif

}

TEST(AlertWindowTest, AnAlertClosesByAClickOnItsButtonAndByReturnAndNothingBehindItTakesAClick)
{
#if !LENSCREST_HAVE_SDL2
    if (underCI())
        FAIL() << "built without SDL2: the window host is left out";
    GTEST_SKIP() << "built without SDL2: the window host is left out";
#elif !LENSCREST_HAVE_XTEST
    if (underCI())
        FAIL() << "built without the X test extension's headers (libxtst-dev)";
    GTEST_SKIP() << "built without the X test extension's headers (libxtst-dev)";
#else
    const char* displayName = std::getenv("DISPLAY");
    if (!displayName || !*displayName) {
        if (underCI())
            FAIL() << "no display: DISPLAY is not set and xvfb-run was not found";
        GTEST_SKIP() << "no display: DISPLAY is not set and xvfb-run was not found";
    }
    auto& application = plat::Application::sharedApplication();
    auto scene = std::make_shared<AlertScene>();
    application.setDelegate(scene);
    application.launch();
    std::string error;
    auto host = plat::SdlWindowHost::open(&error);
    ASSERT_TRUE(host) << error;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(host->sdlWindow(), &info)) << SDL_GetError();
    const ::Window xWindow = info.info.x11.window;
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor));

    // Each step waits for work a frame at most, so this is bounded without
    // sleeping.
    auto stepUntil = [&](const std::function<bool()>& condition) {
        for (int i = 0; i < 600; ++i) {
            if (condition())
                return true;
            host->step();
        }
        return condition();
    };
    auto settle = [&] {
        XSync(display, False);
        for (int i = 0; i < 10; ++i)
            host->step();
    };
    const double scale = plat::Screen::mainScreen().scale();
    auto click = [&](plat::Point point) {
        int rootX = 0, rootY = 0;
        ::Window child;
        XTranslateCoordinates(display, xWindow, DefaultRootWindow(display), int(std::lround(point.x * scale)),
            int(std::lround(point.y * scale)), &rootX, &rootY, &child);
        XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
        XSync(display, False);
        ASSERT_TRUE(stepUntil([&] { return SDL_GetMouseFocus() == host->sdlWindow(); }));
        settle();
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        settle();
    };
    auto pressKey = [&](KeySym symbol) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), True, CurrentTime);
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), False, CurrentTime);
        settle();
    };
    auto buttonPoint = [](const plat::AlertView& alert, int index) {
        return alert.convertPointToView(alert.buttonRects().at(std::size_t(index)).center(), nullptr);
    };
    using Log = std::vector<std::string>;

    // A click on the button behind the alert does nothing; one on OK at its
    // drawn place closes the alert, and the button behind answers again.
    auto saved = scene->show("Saved", std::string("OK"), {});
    click({ 50, 30 });
    click(buttonPoint(*saved, 0));
    EXPECT_TRUE(stepUntil([&] { return !saved->isVisible(); }));
    EXPECT_EQ(scene->clicks->log, (Log { "Saved clicked 0" }));
    click({ 50, 30 });
    EXPECT_EQ(scene->clicks->log, (Log { "Saved clicked 0", "button behind" }));

    // Return presses the default button, Escape the cancel button; the
    // second alert, asked for while the first showed, waits its turn.
    auto remove = scene->show("Delete?", std::string("Cancel"), { "Delete" });
    auto again = scene->show("Again?", std::string("No"), { "Yes" });
    EXPECT_TRUE(stepUntil([&] { return plat::AlertView::topAlert() == remove; }));
    EXPECT_FALSE(again->isVisible());
    pressKey(XK_Return);
    EXPECT_TRUE(stepUntil([&] { return again->isVisible(); }));
    EXPECT_FALSE(remove->isVisible());
    pressKey(XK_Escape);
    EXPECT_TRUE(stepUntil([&] { return !again->isVisible(); }));
    EXPECT_EQ(scene->clicks->log, (Log { "Saved clicked 0", "button behind", "Delete? clicked 1", "Again? clicked 0" }));

    XCloseDisplay(display);
    host.reset();
    application.terminate();
#endif
}
