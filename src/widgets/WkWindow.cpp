/*
 * A window turns each motion hook into a notification: it posts the matching name on the default
 * notification center, with itself as the object. The event itself is neither sent along nor
 * passed to the base Window.
 */
#include "src/widgets/WkWindow.hpp"

#include "platform/core/NotificationCenter.hpp"

// Observers must match these exact names.
const char* const kWkMotionBeganNotification = "motionBegan";
const char* const kWkMotionCancelledNotification = "motionCancelled";
const char* const kWkMotionEndedNotification = "motionEnded";

void WkWindow::motionBegan(const plat::Event*)
{
    plat::NotificationCenter::defaultCenter().post(kWkMotionBeganNotification, this);
}

void WkWindow::motionEnded(const plat::Event*)
{
    plat::NotificationCenter::defaultCenter().post(kWkMotionEndedNotification, this);
}

void WkWindow::motionCancelled(const plat::Event*)
{
    plat::NotificationCenter::defaultCenter().post(kWkMotionCancelledNotification, this);
}
