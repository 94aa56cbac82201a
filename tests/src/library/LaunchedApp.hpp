/*
 * Stands up the application as main() does, with its Facebook graph host pointed at a loopback
 * server, and then drives its screens by tapping the window points where their controls are drawn.
 * The constructor works in a fixed order: it routes the server, writes the service-hosts list and
 * the signed-in defaults, and installs the stepped cameras and the gallery factory. Only then does
 * it make the delegate, launch and settle. The open helpers chain from the camera screen to the
 * library, then to the first clip's review, then to its dialog, editor or sheet. Each one answers
 * null, after a failed EXPECT, when the screen it reads back is not of the expected type.
 */
#pragma once

// The application launched on the virtual clock, driven by taps where its
// screens draw their buttons.

#include "src/camera/LenscrestAppDelegate.hpp"
#include "src/camera/LenscrestViewController.hpp"
#include "src/library/CarouselExampleViewController.hpp"
#include "src/library/ThumbNailViewController.hpp"
#include "src/library/UploadDialogViewController.hpp"
#include "src/library/VideoViewController.hpp"
#include "src/library/carousel/Carousel.hpp"
#include "src/library/grid/GvGridView.hpp"
#include "src/social/facebook/FBPlatformSessionFactory.hpp"
#include "src/social/facebook/FBSessionDefaults.hpp"

#include "platform/core/PropertyList.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/net/ServiceHosts.hpp"
#include "platform/ui/ActionSheet.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Keyboard.hpp"
#include "platform/ui/NavigationBar.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/TouchInjector.hpp"
#include "platform/ui/Window.hpp"

#include "tests/src/camera/SteppedCameras.hpp"
#include "tests/src/library/LibraryTestSupport.hpp"
#include "tests/support/HttpTestServer.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace librarytest {

// Converts the centre of `rect`, given in the view's own coordinates, into the window coordinates
// that tap() takes. A null target view is passed, as the tests do wherever they tap.
inline plat::Point centreInWindow(const plat::View& view, const plat::Rect& rect)
{
    return view.convertPointToView(rect.center(), nullptr);
}

// Uses the whole bounds, so the point is the middle of the view itself.
inline plat::Point centreInWindow(const plat::View& view) { return centreInWindow(view, view.bounds()); }

// The application launched into its camera screen as main() does, signed
// in to Facebook, whose graph is a loopback server.
struct LaunchedApp {
    // Members are constructed in declaration order (clock, then server, then delegate) and
    // destroyed in reverse, so the delegate goes first and the clock last.
    lctest::VirtualClock clock;
    lctest::HttpTestServer graph;
    // Held here so the delegate lives as long as the fixture does.
    std::shared_ptr<LenscrestAppDelegate> delegate;

    LaunchedApp()
    {
        // Kept requests are what posts() counts and what a test can read bodies from.
        graph.setKeepsRequests(true);
        // Any request to this path gets the same fixed JSON reply, whatever its body.
        graph.route("/me/videos", [](const lctest::HttpTestRequest&) { return lctest::HttpTestReply::text(R"({"id":"10150"})"); });
        // The graph host becomes the loopback server's base URL. The list is written before the
        // delegate exists and before launch.
        EXPECT_TRUE(plat::PropertyList::writeFile(plat::Dictionary { { plat::ServiceHosts::kFacebookGraph, graph.url("") } },
            plat::libraryDirectory() / plat::ServiceHosts::kFileName));
        auto& defaults = plat::UserDefaults::standardUserDefaults();
        defaults.setObject(FBSessionDefaults::kTokenKey, plat::Value("TOKEN"));
        // The token expires thirty days ahead: 30 × 86400 = 2,592,000 seconds.
        defaults.setObject(FBSessionDefaults::kDateKey, plat::Value(plat::Date::now().addingTimeInterval(30 * 86400)));
        defaults.setObject("firstLaunch", plat::Value("NO"));
        defaults.setObject("currentDevice", plat::Value("iPhone Simulator"));
        // The cameras and the gallery factory are set before the delegate is made.
        cameratest::useSteppedCameras();
        // The library comes up as a ThumbNailViewController, which is the type openLibrary() casts
        // to.
        LenscrestViewController::setGalleryFactory([] { return std::make_shared<ThumbNailViewController>(); });
        delegate = std::make_shared<LenscrestAppDelegate>(std::make_shared<FBPlatformSessionFactory>());
        plat::Application::sharedApplication().setDelegate(delegate);
        EXPECT_TRUE(plat::Application::sharedApplication().launch());
        // With the default of two seconds, this is 40 turns of 0.05 s each.
        settle(clock);
    }

    // Taps go to the delegate's window, so this works only once launch() has made it.
    void tap(plat::Point point) { plat::TouchInjector(*delegate->window()).tap(point); }
    void tapAndSettle(plat::Point point, double seconds = 1)
    {
        tap(point);
        // With the default of one second, this is 20 turns of the loop.
        settle(clock, seconds);
    }
    static plat::Point barButton(plat::NavigationBar& bar, bool right)
    {
        // `right` picks the right-hand button's rect, and false picks the left.
        return centreInWindow(bar, right ? bar.rightButtonRect() : bar.leftButtonRect());
    }
    // Turns the loop as loopback replies and timers come, the clock moving.
    void turnFor(int steps)
    {
        // Each step moves the virtual clock 0.05 s and turns the loop once, so 20 steps pass one
        // virtual second.
        for (int step = 0; step < steps; ++step) {
            clock.advance(0.05);
            plat::RunLoop::main().runOnce(0.01);
        }
    }

    // CLIPS: the library, over the camera screen.
    std::shared_ptr<ThumbNailViewController> openLibrary()
    {
        // The library is read back from the camera controller after the tap, not from the tap
        // itself.
        tapAndSettle(centreInWindow(*LenscrestViewController::sharedInstance()->galleryButton()));
        auto library = std::dynamic_pointer_cast<ThumbNailViewController>(LenscrestViewController::sharedInstance()->thumbNailViewController());
        EXPECT_TRUE(library);
        return library;
    }
    // The first clip's review screen, by a tap in the library.
    std::shared_ptr<VideoViewController> openClip()
    {
        auto library = openLibrary();
        // A failed library open stops the chain here, and the null carries on up.
        if (!library)
            return nullptr;
        auto& grid = *library->gridView();
        // The first tile's rect is in grid coordinates, so it is converted before the tap. Waiting
        // for stills means the review screen shows its decoded picture.
        tapAndSettle(centreInWindow(grid, grid.rectForItemAtIndex(0)));
        waitForStills();
        // The review screen is pushed onto the library's own navigation stack, so it is read from
        // its top.
        auto review = std::dynamic_pointer_cast<VideoViewController>(library->navigationController()->topViewController());
        EXPECT_TRUE(review);
        return review;
    }
    // The review screen's Facebook dialog, a title typed.
    std::shared_ptr<UploadDialogViewController> openFacebookDialog(VideoViewController& review)
    {
        // The dialog is presented, not pushed, so it is read from presentedViewController.
        tapAndSettle(centreInWindow(*review.facebookButton()), 0.5);
        auto dialog = std::dynamic_pointer_cast<UploadDialogViewController>(review.navigationController()->presentedViewController());
        EXPECT_TRUE(dialog);
        if (dialog) {
            tapAndSettle(centreInWindow(*dialog->videoTitle()), 0.2);
            // Typing needs the title field tapped first, so that the keyboard's text goes there.
            plat::Keyboard::sharedInstance().typeText("Harbour");
        }
        return dialog;
    }
    // The review screen's filter editor, its wheel on Paris.
    std::shared_ptr<CarouselExampleViewController> openEditor(VideoViewController& review)
    {
        tapAndSettle(centreInWindow(*review.filterButton()));
        auto editor = std::dynamic_pointer_cast<CarouselExampleViewController>(review.navigationController()->topViewController());
        EXPECT_TRUE(editor);
        if (editor) {
            // The scroll is animated, and the 0.6 s settle lets the wheel come to rest on item 2.
            editor->carousel()->scrollToItemAtIndex(2, true);
            settle(clock, 0.6);
        }
        return editor;
    }
    // The review screen's action sheet.
    std::shared_ptr<plat::ActionSheet> openSheet(VideoViewController& review)
    {
        // The right-hand bar button is the one that raises the sheet, and topSheet() answers the
        // newest sheet.
        tapAndSettle(barButton(*review.navigationController()->navigationBar(), true));
        auto sheet = plat::ActionSheet::topSheet();
        EXPECT_TRUE(sheet);
        return sheet;
    }
    // Counts every kept request, whatever its path.
    std::size_t posts() const { return graph.requests().size(); }
};

}
