// The clip library in a real window on the X display, clicked and typed at
// through XTest as a person works it: after whatever closes over it, one
// click on a clip opens it.

#include "platform/host/SdlWindowHost.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/ApplicationDelegate.hpp"
#include "platform/ui/ImagePickerController.hpp"
#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/SavedPhotosAlbum.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/Window.hpp"
#include "src/library/ThumbNailViewController.hpp"
#include "src/library/VideoViewController.hpp"
#include "src/library/grid/GvGridView.hpp"
#include "src/library/grid/GvGridViewCell.hpp"
#include "tests/src/library/LibraryTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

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

#define SKIP_OR_FAIL(reason)    \
    do {                        \
        if (underCI())          \
            FAIL() << reason;   \
        GTEST_SKIP() << reason; \
    } while (0)

#if LENSCREST_HAVE_SDL2 && LENSCREST_HAVE_XTEST

// An empty window; each case puts a library of its own in it.
class Scene : public plat::ApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(plat::Application&, const plat::Dictionary&) override
    {
        window = std::make_shared<plat::Window>(plat::Screen::mainScreen().bounds());
        window->setBackgroundColor(plat::Color::blackColor());
        window->makeKeyAndVisible();
        return true;
    }
    std::shared_ptr<plat::Window> window;
};

#endif

}

TEST(ClipLibraryWindow, TheClipOpenedBeforeOpensAtTheFirstClickAfterAnAlertOrTheAlbumPicker)
{
#if !LENSCREST_HAVE_SDL2
    SKIP_OR_FAIL("built without SDL2: the window host is left out");
#elif !LENSCREST_HAVE_XTEST
    SKIP_OR_FAIL("built without the X test extension's headers (libxtst-dev)");
#else
    const char* displayName = std::getenv("DISPLAY");
    if (!displayName || !*displayName)
        SKIP_OR_FAIL("no display: DISPLAY is not set and xvfb-run was not found");

    std::filesystem::create_directories(plat::savedPhotosAlbumDirectory());
    std::filesystem::rename(librarytest::writeClip("source.m4v"), plat::savedPhotosAlbumDirectory() / "holiday.m4v");
    librarytest::writeClip("Framewick0101120000.m4v");

    auto& application = plat::Application::sharedApplication();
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

    // Each step waits for work a frame at most, so this is bounded without
    // sleeping.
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
    auto click = [&](const plat::View& view, plat::Rect area) {
        const plat::Point point = view.convertRectToView(area, nullptr).center();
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
    auto pressReturn = [&] {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Return), True, CurrentTime);
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Return), False, CurrentTime);
        settle();
    };

    std::shared_ptr<ThumbNailViewController> library;
    std::shared_ptr<plat::NavigationController> navigation;
    // Pushes and presentations done, the screen that is left in front.
    auto settled = [&] {
        return !navigation->isInTransition() && !library->isInModalTransition() && !library->presentedViewController()
            && plat::AlertView::visibleAlerts().empty();
    };
    auto reviewShows = [&] { return std::dynamic_pointer_cast<VideoViewController>(navigation->topViewController()) != nullptr; };
    auto clickBar = [&](const plat::NavigationBar& bar, bool right) { click(bar, right ? bar.rightButtonRect() : bar.leftButtonRect()); };
    // How the Vimeo road ends: its alert over the library it goes back to.
    auto uploadComplete = [&] {
        auto alert = std::make_shared<plat::AlertView>("Upload complete", "Your movie was uploaded to Vimeo.", std::weak_ptr<plat::AlertViewDelegate> {}, "OK");
        alert->show();
        navigation->popViewControllerAnimated(true);
        EXPECT_TRUE(stepUntil([&] { return navigation->topViewController() == library && !navigation->isInTransition(); }));
        return alert;
    };

    struct Way {
        const char* what;
        std::function<void()> back;
    };
    const Way ways[] = {
        { "an alert closed by Return", [&] {
             uploadComplete();
             pressReturn();
         } },
        { "an alert closed by a click on OK", [&] {
             auto alert = uploadComplete();
             click(*alert, alert->buttonRects().at(0));
         } },
        { "an import through the album picker's Choose", [&] {
             clickBar(*navigation->navigationBar(), false);
             ASSERT_TRUE(stepUntil([&] { return navigation->topViewController() == library && settled(); }));
             clickBar(*navigation->navigationBar(), true);
             auto picker = library->imagePickerController();
             ASSERT_TRUE(picker);
             auto table = picker->albumTableView();
             ASSERT_TRUE(stepUntil([&] { return table->numberOfRowsInSection(0) == 1; }));
             click(*table, table->rectForRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
             ASSERT_TRUE(stepUntil([&] { return picker->trimViewController() != nullptr; }));
             clickBar(*picker->navigationBar(), true);
         } },
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        library = std::make_shared<ThumbNailViewController>();
        navigation = std::make_shared<plat::NavigationController>(library);
        scene->window->setRootViewController(navigation);
        ASSERT_TRUE(stepUntil([&] { return library->gridView()->cellForItemAtIndex(0) != nullptr; }));
        const plat::Rect clip = library->gridView()->cellForItemAtIndex(0)->frame();
        click(*library->gridView(), clip);
        ASSERT_TRUE(stepUntil([&] { return reviewShows() && settled(); }));

        way.back();
        ASSERT_TRUE(stepUntil([&] { return navigation->topViewController() == library && settled(); }));

        click(*library->gridView(), clip);
        EXPECT_TRUE(stepUntil(reviewShows)) << "one click opens the clip";
    }

    XCloseDisplay(display);
    host.reset();
    application.terminate();
#endif
}
