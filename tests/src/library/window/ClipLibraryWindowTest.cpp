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
#include "platform/ui/VideoTrimViewController.hpp"
#include "platform/ui/Window.hpp"
#include "src/library/ThumbNailViewController.hpp"
#include "src/library/VideoViewController.hpp"
#include "src/library/grid/GvGridView.hpp"
#include "src/library/grid/GvGridViewCell.hpp"
#include "tests/src/library/LibraryTestSupport.hpp"
#include "tests/support/WindowTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

#if LENSCREST_HAVE_SDL2 && LENSCREST_HAVE_XTEST

// An empty window; each case puts a library of its own in it.
class Scene : public plat::ApplicationDelegate {
public:
    // On launch the delegate makes a black window over the whole main screen and makes it key and
    // visible; each way below sets a new root in it.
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
    SKIP_OR_FAIL_WITHOUT_DISPLAY();

    // The first clip written is moved into the saved photos album, the one row the album picker
    // lists; the second is written by the same helper under another name.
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
    // XTestPerson sends real clicks and key presses to the host window it attaches to.
    lctest::XTestPerson person(1200);
    ASSERT_TRUE(person.attach(*host));

    std::shared_ptr<ThumbNailViewController> library;
    std::shared_ptr<plat::NavigationController> navigation;
    // Pushes and presentations done, the screen that is left in front.
    auto settled = [&] {
        return !navigation->isInTransition() && !library->isInModalTransition() && !library->presentedViewController()
            && plat::AlertView::visibleAlerts().empty();
    };
    // The review screen counts as shown once a VideoViewController heads the navigation stack.
    auto reviewShows = [&] { return std::dynamic_pointer_cast<VideoViewController>(navigation->topViewController()) != nullptr; };
    // Clicks the right or left button rectangle of a navigation bar.
    auto clickBar = [&](const plat::NavigationBar& bar, bool right) { person.click(bar, right ? bar.rightButtonRect() : bar.leftButtonRect()); };
    // How the Vimeo road ends: its alert over the library it goes back to.
    auto uploadComplete = [&] {
        // The alert has no delegate, and it is returned so a way can click its button.
        auto alert = std::make_shared<plat::AlertView>("Upload complete", "Your movie was uploaded to Vimeo.", std::weak_ptr<plat::AlertViewDelegate> {}, "OK");
        alert->show();
        navigation->popViewControllerAnimated(true);
        // Waits until the pop has finished and the library is on top, with the alert still up.
        EXPECT_TRUE(person.stepUntil([&] { return navigation->topViewController() == library && !navigation->isInTransition(); }));
        return alert;
    };

    struct Way {
        const char* what;
        std::function<void()> back;
    };
    const Way ways[] = {
        { "an alert closed by Return", [&] {
             uploadComplete();
             person.pressKey(XK_Return);
         } },
        { "an alert closed by a click on OK", [&] {
             auto alert = uploadComplete();
             person.click(*alert, alert->buttonRects().at(0));
         } },
        { "an import through the album picker's Choose", [&] {
             // Leaves the review with the left button; then the library's right button opens the
             // album picker.
             clickBar(*navigation->navigationBar(), false);
             ASSERT_TRUE(person.stepUntil([&] { return navigation->topViewController() == library && settled(); }));
             clickBar(*navigation->navigationBar(), true);
             auto picker = library->imagePickerController();
             ASSERT_TRUE(picker);
             auto table = picker->albumTableView();
             // Clicked once they have come in: a screen still moving takes no click.
             ASSERT_TRUE(person.stepUntil([&] { return table->numberOfRowsInSection(0) == 1 && !navigation->isInModalTransition(); }));
             person.click(*table, table->rectForRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
             // Waits for the trim screen to finish reading the clip's length, and for the picker
             // to stop moving, before its right button is clicked.
             ASSERT_TRUE(person.stepUntil([&] { auto trim = picker->trimViewController(); return trim && !trim->isReadingLength() && !picker->isInTransition(); }));
             clickBar(*picker->navigationBar(), true);
         } },
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        // A new library and navigation controller for each way, so no state from an earlier way
        // carries over.
        library = std::make_shared<ThumbNailViewController>();
        navigation = std::make_shared<plat::NavigationController>(library);
        scene->window->setRootViewController(navigation);
        ASSERT_TRUE(person.stepUntil([&] { return library->gridView()->cellForItemAtIndex(0) != nullptr; }));
        // The clip's frame is kept so the click after the way back lands on the same place.
        const plat::Rect clip = library->gridView()->cellForItemAtIndex(0)->frame();
        person.click(*library->gridView(), clip);
        ASSERT_TRUE(person.stepUntil([&] { return reviewShows() && settled(); }));

        // Each way leaves the review and ends with something closing over the library.
        way.back();
        ASSERT_TRUE(person.stepUntil([&] { return navigation->topViewController() == library && settled(); }));

        person.click(*library->gridView(), clip);
        // A single click must bring the review back.
        EXPECT_TRUE(person.stepUntil(reviewShows)) << "one click opens the clip";
    }

    // The person is closed first, then the host window, and the application ends last.
    person.close();
    host.reset();
    application.terminate();
#endif
}
