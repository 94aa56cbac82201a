/*
 * One process-wide device, created on first use; a change of orientation posts a notification only
 * while begin calls outnumber end calls.
 */
#include "platform/ui/Device.hpp"

#include "platform/core/NotificationCenter.hpp"

namespace plat {

Device& Device::currentDevice()
{
    static Device device;
    return device;
}

void Device::setOrientation(Orientation orientation)
{
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    if (isGeneratingDeviceOrientationNotifications())
        NotificationCenter::defaultCenter().post(kOrientationDidChangeNotification, this);
}

void Device::endGeneratingDeviceOrientationNotifications()
{
    // Extra ends are ignored, so one begin always turns notifications back on.
    if (m_orientationNotificationRequests > 0)
        --m_orientationNotificationRequests;
}

}
