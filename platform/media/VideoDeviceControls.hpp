#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace plat {

// The controls of a video device, by their Video4Linux2 identifiers. The
// program reaches a camera's through V4L2DeviceControls; tests put a
// replacement in its place.
class VideoDeviceControls {
public:
    virtual ~VideoDeviceControls() = default;
    virtual bool hasControl(std::uint32_t id) const = 0;
    // False, with the device's reason, when the device refuses the value.
    virtual bool setControl(std::uint32_t id, std::int32_t value, std::string* reason) = 0;
};

// The controls of the device node at `path`, through VIDIOC_QUERYCTRL and
// VIDIOC_S_CTRL on a descriptor opened for each call, so that they work
// while FFmpeg holds the device for streaming.
class V4L2DeviceControls : public VideoDeviceControls {
public:
    explicit V4L2DeviceControls(std::string path);
    bool hasControl(std::uint32_t id) const override;
    bool setControl(std::uint32_t id, std::int32_t value, std::string* reason) override;

private:
    const std::string m_path;
};

}
