/*
 * Checks the shared Device: its phone defaults, setters that change the one instance currentDevice
 * returns, and orientation-change notifications through the default NotificationCenter.
 * Notifications are posted only while begin calls outnumber end calls and only when the
 * orientation actually changes.
 */
#include "platform/ui/Device.hpp"
#include "platform/core/NotificationCenter.hpp"

#include <gtest/gtest.h>

using plat::Device;

TEST(DeviceTest, APhoneInLandscapeUnlessToldOtherwise)
{
    auto& device = Device::currentDevice();
    EXPECT_EQ(device.model(), "iPhone");
    EXPECT_EQ(device.userInterfaceIdiom(), Device::UserInterfaceIdiom::Phone);
    EXPECT_EQ(device.orientation(), Device::Orientation::LandscapeLeft);
    EXPECT_FALSE(device.systemVersion().empty());
    device.setUserInterfaceIdiom(Device::UserInterfaceIdiom::Pad);
    device.setModel("iPad");
    // currentDevice gives back the very instance just changed, not a fresh one.
    EXPECT_EQ(&Device::currentDevice(), &device);
    EXPECT_EQ(Device::currentDevice().userInterfaceIdiom(), Device::UserInterfaceIdiom::Pad);
    EXPECT_EQ(Device::currentDevice().model(), "iPad");
}

TEST(DeviceTest, OrientationChangesAreAnnouncedOnlyWhileGenerated)
{
    auto& device = Device::currentDevice();
    int announced = 0;
    plat::ScopedObserver observer(plat::NotificationCenter::defaultCenter().addObserver(
        Device::kOrientationDidChangeNotification, [&](const plat::Notification&) { ++announced; }));

    // Made before any begin call, so the change is stored but not announced.
    device.setOrientation(Device::Orientation::Portrait);
    EXPECT_EQ(announced, 0);
    device.beginGeneratingDeviceOrientationNotifications();
    // Two begins need two ends before notifications stop.
    device.beginGeneratingDeviceOrientationNotifications();
    device.setOrientation(Device::Orientation::LandscapeRight);
    device.setOrientation(Device::Orientation::LandscapeRight);
    EXPECT_EQ(announced, 1) << "no change, no notification";
    device.endGeneratingDeviceOrientationNotifications();
    device.setOrientation(Device::Orientation::FaceUp);
    EXPECT_EQ(announced, 2) << "still one begin outstanding";
    device.endGeneratingDeviceOrientationNotifications();
    // A third end, one more than the begins, is expected to leave notifications off.
    device.endGeneratingDeviceOrientationNotifications();
    device.setOrientation(Device::Orientation::FaceDown);
    EXPECT_EQ(announced, 2);
    // The orientation is still stored while changes go unannounced.
    EXPECT_EQ(device.orientation(), Device::Orientation::FaceDown);
}
