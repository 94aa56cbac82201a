/*
 * Tests how a controller loads its view, sends appearance and rotation callbacks, unloads its view
 * on a memory warning, holds its popover size and handles dismissal of presented screens.
 * RecordingController logs each lifecycle override, so the tests compare exact call orders. It
 * builds a view itself only for the interface "Gallery" and hands other names to the base class,
 * which throws. EndingScreen asks its presenter to dismiss it from inside its own method. The last
 * test uses weak pointers to check that dismissing does not release the screen while its own code
 * runs.
 */
#include "platform/ui/ViewController.hpp"
#include "platform/core/Exception.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Window.hpp"

#include "tests/platform/ui/PresentedScreens.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using plat::InterfaceOrientation;
using plat::ViewController;

namespace {

// Records every lifecycle callback; "Gallery" is the one interface it knows.
class RecordingController : public ViewController {
public:
    using ViewController::ViewController;
    std::vector<std::string> log;

    // Only "Gallery" gets a hand-built 480x320 root with a tagged strip. Any other name goes to
    // the base implementation, which the second test shows throws for an unknown name.
    void loadInterface(const std::string& name) override
    {
        if (name != "Gallery")
            return ViewController::loadInterface(name);
        log.push_back("loadInterface " + name);
        auto root = std::make_shared<plat::View>(plat::Rect { 0, 0, 480, 320 });
        auto strip = std::make_shared<plat::View>(plat::Rect { 0, 250, 480, 70 });
        strip->setTag(7);
        root->addSubview(strip);
        setView(root);
    }
    void loadView() override
    {
        log.push_back("loadView");
        // Logging comes before the base call because the base loadView is what calls
        // loadInterface, giving the logged order "loadView" then "loadInterface Gallery".
        ViewController::loadView();
    }
    void viewDidLoad() override { log.push_back("viewDidLoad"); }
    void viewDidUnload() override { log.push_back("viewDidUnload"); }
    void viewWillAppear(bool animated) override { log.push_back(std::string("viewWillAppear ") + (animated ? "1" : "0")); }
    void viewDidAppear(bool animated) override { log.push_back(std::string("viewDidAppear ") + (animated ? "1" : "0")); }
    void viewWillDisappear(bool animated) override { log.push_back(std::string("viewWillDisappear ") + (animated ? "1" : "0")); }
    void viewDidDisappear(bool animated) override { log.push_back(std::string("viewDidDisappear ") + (animated ? "1" : "0")); }
    // Accepts only landscape orientations, so the rotation test can see both a refusal and an
    // accepted rotation.
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) override { return plat::isLandscape(orientation); }
    void willRotateToInterfaceOrientation(InterfaceOrientation, double) override { log.push_back("willRotate"); }
    void willAnimateRotationToInterfaceOrientation(InterfaceOrientation, double) override { log.push_back("willAnimateRotation"); }
    void didRotateFromInterfaceOrientation(InterfaceOrientation) override { log.push_back("didRotate"); }
};

using Log = std::vector<std::string>;

}

TEST(ViewController, LoadsItsViewOnFirstUseFromTheNamedInterface)
{
    auto controller = std::make_shared<RecordingController>("Gallery");
    EXPECT_FALSE(controller->isViewLoaded());
    // The first view() call loads the view through loadView, loadInterface and viewDidLoad.
    auto& view = controller->view();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->viewWithTag(7));
    // A second call returns the same view without loading again; the log shows a single load.
    EXPECT_EQ(controller->view(), view);
    EXPECT_EQ(controller->log, (Log { "loadView", "loadInterface Gallery", "viewDidLoad" }));

    auto plain = std::make_shared<ViewController>();
    // A controller with no interface name gets a plain view sized to the main screen's bounds.
    EXPECT_EQ(plain->view()->frame(), plat::Screen::mainScreen().bounds());
}

TEST(ViewController, AnUnknownInterfaceThrowsAsAMissingFileDoes)
{
    auto controller = std::make_shared<RecordingController>("Nowhere");
    try {
        controller->view();
        FAIL() << "no exception";
    } catch (const plat::Exception& error) {
        EXPECT_EQ(error.name(), "NSInternalInconsistencyException");
        // The exception's reason quotes the missing interface name.
        EXPECT_NE(error.reason().find("'Nowhere'"), std::string::npos);
    }
}

TEST(ViewController, AppearanceCallbacksComeInOrderAndOnlyOnce)
{
    auto controller = std::make_shared<RecordingController>();
    // Beginning a transition loads the view first. The repeated begin is ignored, so
    // viewWillAppear is logged once.
    controller->beginAppearanceTransition(true, true);
    controller->beginAppearanceTransition(true, true);
    // The controller becomes visible only when the transition ends.
    EXPECT_FALSE(controller->isVisible());
    controller->endAppearanceTransition();
    EXPECT_TRUE(controller->isVisible());
    // An end with no transition under way adds nothing to the log.
    controller->endAppearanceTransition();
    controller->beginAppearanceTransition(false, false);
    controller->endAppearanceTransition();
    EXPECT_EQ(controller->log, (Log { "loadView", "viewDidLoad", "viewWillAppear 1", "viewDidAppear 1", "viewWillDisappear 0", "viewDidDisappear 0" }));
}

TEST(ViewController, AMemoryWarningUnloadsOnlyAViewOffScreen)
{
    auto window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 480, 320 });
    auto controller = std::make_shared<RecordingController>();
    window->addSubview(controller->view());
    // The view is in a window, so the warning leaves it loaded.
    plat::NotificationCenter::defaultCenter().post(ViewController::kMemoryWarningNotification);
    EXPECT_TRUE(controller->isViewLoaded());

    controller->view()->removeFromSuperview();
    // Once the view is detached, the same warning unloads it and sends viewDidUnload; the next
    // view() call reloads it.
    plat::NotificationCenter::defaultCenter().post(ViewController::kMemoryWarningNotification);
    EXPECT_FALSE(controller->isViewLoaded());
    controller->view();
    EXPECT_EQ(controller->log, (Log { "loadView", "viewDidLoad", "viewDidUnload", "loadView", "viewDidLoad" }));
}

TEST(ViewController, RotatesOnlyWhereItAgreesWithCallbacksInOrder)
{
    auto controller = std::make_shared<RecordingController>();
    // Upside-down portrait is not landscape, so the rotation is refused, the orientation stays
    // Portrait and no rotation callback is logged.
    EXPECT_FALSE(controller->rotateToInterfaceOrientation(InterfaceOrientation::PortraitUpsideDown, 0.3));
    EXPECT_EQ(controller->interfaceOrientation(), InterfaceOrientation::Portrait);
    EXPECT_TRUE(controller->rotateToInterfaceOrientation(InterfaceOrientation::LandscapeRight, 0.3));
    EXPECT_EQ(controller->interfaceOrientation(), InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(controller->log, (Log { "willRotate", "willAnimateRotation", "didRotate" }));
    // The base class accepts Portrait and refuses LandscapeLeft.
    EXPECT_TRUE(ViewController().shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));
    EXPECT_FALSE(ViewController().shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));
}

TEST(ViewController, PopoverContentSizeDefaultsAndCanBeSet)
{
    ViewController controller;
    // The default popover content size is 320 by 1100.
    EXPECT_EQ(controller.contentSizeForViewInPopover().width, 320);
    EXPECT_EQ(controller.contentSizeForViewInPopover().height, 1100);
    controller.setContentSizeForViewInPopover({ 300, 400 });
    EXPECT_EQ(controller.contentSizeForViewInPopover().height, 400);
}

namespace {

// A screen that ends itself the way the application's screens do: its
// Cancel asks its presenter's delegate to dismiss it, from inside its own
// code, and looks at itself afterwards.
class EndingScreen : public ViewController {
public:
    // onCancel must be set before cancel is called. cancelsHandled is incremented only after the
    // callback returns, so its count shows the object survived its own dismissal.
    std::function<void()> onCancel;
    int cancelsHandled = 0;
    void cancel()
    {
        onCancel();
        ++cancelsHandled;
    }
};

}

TEST(ViewController, ASecondDismissalJoinsTheOneUnderWayAndTheScreenOutlivesItsOwnCancel)
{
    uitest::ScreenWindow scene;
    // The library's navigation screen presented over the root, and the
    // composer presented over it.
    auto library = std::make_shared<ViewController>();
    scene.root->presentViewController(library, false);
    auto composer = std::make_shared<EndingScreen>();
    library->presentViewController(composer, false);
    int completions = 0;
    // Each cancel asks the library to dismiss whatever it presents, with animation, and counts the
    // completion.
    composer->onCancel = [&] { library->dismissViewControllerAnimated(true, [&] { ++completions; }); };
    std::weak_ptr<EndingScreen> watched = composer;
    // Dropping the test's own reference leaves the presenter holding the composer; `screen` below
    // takes one back for the calls.
    composer.reset();

    // Two Cancels, the second while the first's transition runs; then one
    // after it, from code still holding the screen.
    auto screen = watched.lock();
    screen->cancel();
    scene.run(0.15);
    // This second cancel arrives while the first animated dismissal is still running. It must join
    // that dismissal instead of dismissing the library itself from the root.
    screen->cancel();
    EXPECT_EQ(scene.root->presentedViewController(), library) << "the library stays";
    scene.settle();
    EXPECT_EQ(library->presentedViewController(), nullptr);
    EXPECT_EQ(scene.root->presentedViewController(), library) << "the library stays";
    // Both requests get their completion when the single dismissal ends.
    EXPECT_EQ(completions, 2) << "each asker hears the one dismissal end";
    EXPECT_EQ(screen->cancelsHandled, 2);

    // Dismissed at once from inside its own Cancel, the screen is still
    // there when its Cancel returns, and goes after the loop's turn.
    auto second = std::make_shared<EndingScreen>();
    library->presentViewController(second, false);
    // A dismissal without animation, requested from inside the screen's own cancel.
    second->onCancel = [&] { library->dismissViewControllerAnimated(false); };
    std::weak_ptr<EndingScreen> secondWatched = second;
    second.reset();
    secondWatched.lock()->cancel();
    // The presenter has let go of the screen, yet it must outlive the call that dismissed it.
    EXPECT_FALSE(secondWatched.expired()) << "alive while its own code runs";
    // A turn of the run loop completes the deferred release.
    scene.run(0.05);
    EXPECT_TRUE(secondWatched.expired()) << "released once its code has returned";
    EXPECT_EQ(scene.root->presentedViewController(), library);
}
