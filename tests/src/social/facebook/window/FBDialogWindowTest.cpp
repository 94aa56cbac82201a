// The Facebook sign-in dialog in a real window: a person clicks its fields
// and types on the keyboard through the X server (XTest), and the form the
// dialog sends reaches a server on loopback with what was typed.

#include "platform/host/SdlWindowHost.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/ApplicationDelegate.hpp"
#include "platform/ui/Device.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/WebView.hpp"
#include "platform/ui/Window.hpp"
#include "src/social/facebook/FBLoginDialog.hpp"
#include "src/social/facebook/FBLoginDialogDelegate.hpp"
#include "tests/support/HttpTestServer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#if LENSCREST_HAVE_SDL2 && LENSCREST_HAVE_XTEST
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/XKBlib.h>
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

#define SKIP_OR_FAIL(reason)    \
    do {                        \
        if (underCI())          \
            FAIL() << reason;   \
        GTEST_SKIP() << reason; \
    } while (0)

#if LENSCREST_HAVE_SDL2 && LENSCREST_HAVE_XTEST

// A blue screen over which the dialog shows.
class Scene : public plat::ApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(plat::Application&, const plat::Dictionary&) override
    {
        window = std::make_shared<plat::Window>(plat::Screen::mainScreen().bounds());
        window->setBackgroundColor(plat::Color::withRed(0.1, 0.3, 0.6));
        window->makeKeyAndVisible();
        return true;
    }
    std::shared_ptr<plat::Window> window;
};

class NoLogin : public FBLoginDialogDelegate {
public:
    void fbDialogLogin(const std::string&, std::optional<plat::Date>) override { }
    void fbDialogNotLogin(bool) override { }
};

const char* kSignInPage = R"(<html><body><h1>Log in to Facebook</h1>
<form method="post" action="/login">
<p>Email</p><input type="text" name="email">
<p>Password</p><input type="password" name="pass">
<input type="submit" name="login" value="Log In">
</form></body></html>)";

#endif

}

TEST(FBDialogWindow, TypedTextReachesTheFieldsAClickFocusedAndTheFormThatGoesOut)
{
#if !LENSCREST_HAVE_SDL2
    SKIP_OR_FAIL("built without SDL2: the window host is left out");
#elif !LENSCREST_HAVE_XTEST
    SKIP_OR_FAIL("built without the X test extension's headers (libxtst-dev)");
#else
    const char* displayName = std::getenv("DISPLAY");
    if (!displayName || !*displayName)
        SKIP_OR_FAIL("no display: DISPLAY is not set and xvfb-run was not found");

    lctest::HttpTestServer server;
    server.route("/dialog/oauth", [](const lctest::HttpTestRequest&) {
        return lctest::HttpTestReply::text(kSignInPage, 200, "text/html; charset=utf-8");
    });
    server.route("/login", [](const lctest::HttpTestRequest&) {
        return lctest::HttpTestReply::text("<p>Thanks</p>", 200, "text/html; charset=utf-8");
    });

    // A phone held in landscape: the rising keyboard grows the dialog's page.
    plat::Screen::mainScreen().setBounds({ 0, 0, 480, 320 });
    plat::Device::currentDevice().setUserInterfaceIdiom(plat::Device::UserInterfaceIdiom::Phone);
    auto& application = plat::Application::sharedApplication();
    application.setStatusBarOrientation(plat::InterfaceOrientation::LandscapeRight);
    auto scene = std::make_shared<Scene>();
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

    // Steps the host until `condition` holds; each step waits for work a
    // frame at most, so this is bounded without sleeping.
    auto stepUntil = [&](const std::function<bool()>& condition) {
        for (int i = 0; i < 1200; ++i) {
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
    auto click = [&](const plat::View& view) {
        const plat::Point centre = view.convertRectToView(view.bounds(), nullptr).center();
        int rootX = 0, rootY = 0;
        ::Window child;
        XTranslateCoordinates(display, xWindow, DefaultRootWindow(display), int(centre.x * scale), int(centre.y * scale),
            &rootX, &rootY, &child);
        XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
        XSync(display, False);
        EXPECT_TRUE(stepUntil([&] { return SDL_GetMouseFocus() == host->sdlWindow(); }));
        settle();
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        settle();
    };
    auto pressKey = [&](KeySym symbol) {
        const KeyCode code = XKeysymToKeycode(display, symbol);
        ASSERT_NE(code, 0) << "no key for " << symbol;
        const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != symbol;
        const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
        if (shifted)
            XTestFakeKeyEvent(display, shift, True, CurrentTime);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent(display, shift, False, CurrentTime);
        settle();
    };
    auto type = [&](const std::string& text) {
        for (char letter : text) {
            KeySym symbol = letter == '@' ? XK_at : letter == '.' ? XK_period
                                                                  : XStringToKeysym(std::string(1, letter).c_str());
            pressKey(symbol);
        }
    };

    auto login = std::make_shared<NoLogin>();
    auto dialog = std::make_shared<FBLoginDialog>(server.url("/dialog/oauth"), plat::Dictionary {}, login);
    dialog->show();
    auto& page = *dialog->webView();
    ASSERT_TRUE(stepUntil([&] { return page.textFields().size() == 2 && !page.isLoading() && dialog->transform().a == 1; }));

    auto& keyboard = plat::Keyboard::sharedInstance();
    click(*page.textFields().at(0));
    ASSERT_TRUE(stepUntil([&] { return keyboard.firstResponder() == page.textFields().at(0).get(); }));
    type("ann@example.com");
    EXPECT_TRUE(stepUntil([&] { return page.textFields().at(0)->text() == "ann@example.com"; })) << page.textFields().at(0)->text();
    EXPECT_EQ(keyboard.firstResponder(), page.textFields().at(0).get()) << "the field on the page is the one typed into";

    click(*page.textFields().at(1));
    ASSERT_TRUE(stepUntil([&] { return keyboard.firstResponder() == page.textFields().at(1).get(); }));
    type("s3cret");
    pressKey(XK_Return);

    ASSERT_TRUE(stepUntil([&] { return server.requestCount() >= 2; }));
    const auto sent = server.requests().back();
    EXPECT_EQ(sent.path, "/login");
    EXPECT_TRUE(sent.body.starts_with("email=ann%40example.com&pass=s3cret&")) << sent.body;

    dialog->dismissWithSuccess(false, false);
    XCloseDisplay(display);
    host.reset();
    application.terminate();
#endif
}
