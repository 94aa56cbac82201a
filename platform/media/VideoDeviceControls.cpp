/*
 * Reaches a V4L2 device's controls through a short-lived descriptor per call, closed by a scoped
 * holder on every return path, and retries any ioctl that a signal interrupts.
 */
#include "platform/media/VideoDeviceControls.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace plat {

namespace {

// Retries an ioctl a signal interrupted.
int retryingIoctl(int descriptor, unsigned long request, void* argument)
{
    int result;
    do
        result = ioctl(descriptor, request, argument);
    while (result < 0 && errno == EINTR);
    return result;
}

class Descriptor {
public:
    // A failed open leaves -1, which callers check and the destructor skips.
    explicit Descriptor(const std::string& path)
        : m_descriptor(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC))
    {
    }
    ~Descriptor()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_descriptor; }

private:
    int m_descriptor;
};

}

V4L2DeviceControls::V4L2DeviceControls(std::string path)
    : m_path(std::move(path))
{
}

bool V4L2DeviceControls::hasControl(std::uint32_t id) const
{
    Descriptor device(m_path);
    if (device.get() < 0)
        return false;
    v4l2_queryctrl query {};
    query.id = id;
    // A control that exists but is flagged disabled counts as absent; a device that cannot be
    // opened has none.
    return retryingIoctl(device.get(), VIDIOC_QUERYCTRL, &query) == 0 && !(query.flags & V4L2_CTRL_FLAG_DISABLED);
}

bool V4L2DeviceControls::setControl(std::uint32_t id, std::int32_t value, std::string* reason)
{
    Descriptor device(m_path);
    if (device.get() < 0) {
        // errno is read here, before the holder's close on return can change it.
        if (reason)
            *reason = std::strerror(errno);
        return false;
    }
    v4l2_control control {};
    control.id = id;
    control.value = value;
    if (retryingIoctl(device.get(), VIDIOC_S_CTRL, &control) == 0)
        return true;
    // As with the open, the reason is taken before the descriptor closes.
    if (reason)
        *reason = std::strerror(errno);
    return false;
}

}
