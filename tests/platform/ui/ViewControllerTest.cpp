#include "platform/ui/ViewController.hpp"
#include "platform/core/Exception.hpp"
#include "platform/core/NotificationCenter.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Window.hpp"

#include <gtest/gtest.h>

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
        ViewController::loadView();
    }
    void viewDidLoad() override { log.push_back("viewDidLoad"); }
    void viewDidUnload() override { log.push_back("viewDidUnload"); }
    void viewWillAppear(bool animated) override { log.push_back(std::string("viewWillAppear ") + (animated ? "1" : "0")); }
    void viewDidAppear(bool animated) override { log.push_back(std::string("viewDidAppear ") + (animated ? "1" : "0")); }
    void viewWillDisappear(bool animated) override { log.push_back(std::string("viewWillDisappear ") + (animated ? "1" : "0")); }
    void viewDidDisappear(bool animated) override { log.push_back(std::string("viewDidDisappear ") + (animated ? "1" : "0")); }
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
    auto& view = controller->view();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->viewWithTag(7));
    EXPECT_EQ(controller->view(), view);
    EXPECT_EQ(controller->log, (Log { "loadView", "loadInterface Gallery", "viewDidLoad" }));

    auto plain = std::make_shared<ViewController>();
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
        EXPECT_NE(error.reason().find("'Nowhere'"), std::string::npos);
    }
}

TEST(ViewController, AppearanceCallbacksComeInOrderAndOnlyOnce)
{
    auto controller = std::make_shared<RecordingController>();
    controller->beginAppearanceTransition(true, true);
    controller->beginAppearanceTransition(true, true);
    EXPECT_FALSE(controller->isVisible());
    controller->endAppearanceTransition();
    EXPECT_TRUE(controller->isVisible());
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
    plat::NotificationCenter::defaultCenter().post(ViewController::kMemoryWarningNotification);
    EXPECT_TRUE(controller->isViewLoaded());

    controller->view()->removeFromSuperview();
    plat::NotificationCenter::defaultCenter().post(ViewController::kMemoryWarningNotification);
    EXPECT_FALSE(controller->isViewLoaded());
    controller->view();
    EXPECT_EQ(controller->log, (Log { "loadView", "viewDidLoad", "viewDidUnload", "loadView", "viewDidLoad" }));
}

TEST(ViewController, RotatesOnlyWhereItAgreesWithCallbacksInOrder)
{
    auto controller = std::make_shared<RecordingController>();
    EXPECT_FALSE(controller->rotateToInterfaceOrientation(InterfaceOrientation::PortraitUpsideDown, 0.3));
    EXPECT_EQ(controller->interfaceOrientation(), InterfaceOrientation::Portrait);
    EXPECT_TRUE(controller->rotateToInterfaceOrientation(InterfaceOrientation::LandscapeRight, 0.3));
    EXPECT_EQ(controller->interfaceOrientation(), InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(controller->log, (Log { "willRotate", "willAnimateRotation", "didRotate" }));
    EXPECT_TRUE(ViewController().shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));
    EXPECT_FALSE(ViewController().shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));
}

TEST(ViewController, PopoverContentSizeDefaultsAndCanBeSet)
{
    ViewController controller;
    EXPECT_EQ(controller.contentSizeForViewInPopover().width, 320);
    EXPECT_EQ(controller.contentSizeForViewInPopover().height, 1100);
    controller.setContentSizeForViewInPopover({ 300, 400 });
    EXPECT_EQ(controller.contentSizeForViewInPopover().height, 400);
}
