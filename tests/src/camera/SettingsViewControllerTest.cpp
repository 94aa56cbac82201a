/*
 * Drives the settings screen once its window is shown and checks each part of it. It checks that
 * the switches start from the strings stored in the standard user defaults and that each switch
 * has its own table row. It flips both switches and checks the strings written back, then checks
 * the screen's rotation answers and that done() dismisses it. A VirtualClock is held for the whole
 * test, so the dismissal only completes once the clock is advanced by the modal transition time
 * and the run loop is pumped.
 */
#include "src/camera/SettingsViewController.hpp"

#include "platform/core/UserDefaults.hpp"
#include "platform/ui/Switch.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TableViewCell.hpp"
#include "platform/ui/Window.hpp"
#include "src/camera/LenscrestViewController.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

TEST(SettingsViewControllerTest, SwitchesShowAndWriteTheirKeysAsOnOrOff)
{
    lctest::VirtualClock clock;
    auto& defaults = plat::UserDefaults::standardUserDefaults();
    // Stores "on" for the grid before the screen is built, so the switch must start on. The
    // save-location key is left unset.
    defaults.setObject("gridStatus", plat::Value("on"));
    auto window = std::make_shared<plat::Window>(plat::Rect { 0, 0, 480, 320 });
    auto root = std::make_shared<plat::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto screen = std::make_shared<SettingsViewController>();
    // The settings screen points at the same camera-screen singleton that LenscrestViewController
    // hands out.
    EXPECT_EQ(screen->sharedView(), LenscrestViewController::sharedInstance());
    root->presentViewController(screen, false);

    EXPECT_TRUE(screen->gridSwitch()->isOn());
    EXPECT_FALSE(screen->saveLocationSwitch()->isOn()) << "an absent key is off";
    auto& table = *screen->tableView();
    // Section 0 has two rows: row 0 carries the grid switch and row 1 the save-location switch,
    // each as its cell's accessory view.
    EXPECT_EQ(screen->numberOfRowsInSection(table, 0), 2);
    EXPECT_EQ(screen->cellForRowAtIndexPath(table, plat::IndexPath::forRow(0, 0))->accessoryView(), screen->gridSwitch());
    EXPECT_EQ(screen->cellForRowAtIndexPath(table, plat::IndexPath::forRow(1, 0))->accessoryView(),
        screen->saveLocationSwitch());

    screen->gridSwitch()->setOn(false);
    // The ValueChanged action is sent by hand after setOn, as a user's flip would send it, so the
    // stored string comes from the switch's action.
    screen->gridSwitch()->sendActionsForControlEvents(plat::Control::ValueChanged);
    screen->saveLocationSwitch()->setOn(true);
    screen->saveLocationSwitch()->sendActionsForControlEvents(plat::Control::ValueChanged);
    EXPECT_EQ(defaults.stringForKey("gridStatus"), "off");
    EXPECT_EQ(defaults.stringForKey("currentSaveLocation"), "on");

    // Of the two landscape sides, only LandscapeRight is accepted.
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation::LandscapeRight));
    EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(plat::InterfaceOrientation::LandscapeLeft));

    screen->done();
    // The clock must pass the whole modal transition before the dismissal can finish; pumpUntil
    // then reports whether it did.
    clock.advance(plat::ViewController::kModalTransitionDuration);
    EXPECT_TRUE(lctest::pumpUntil([&] { return !root->presentedViewController(); }));
}
