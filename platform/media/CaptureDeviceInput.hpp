#pragma once

#include "platform/core/Error.hpp"
#include "platform/media/CaptureDevice.hpp"
#include "platform/media/SampleBuffer.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace plat {

struct VideoDimensions {
    int width { 0 };
    int height { 0 };
    bool operator==(const VideoDimensions&) const = default;
};

// What flows out of one port of an input.
struct FormatDescription {
    MediaType mediaType { MediaType::Video };
    // Video: the frame size of the device's active format.
    VideoDimensions dimensions;
    // Audio: the sample format.
    std::optional<AudioFormat> audioFormat;
};

struct CaptureInputPort {
    MediaType mediaType { MediaType::Video };
    FormatDescription formatDescription;
};

// A device made ready to feed a capture session.
class CaptureDeviceInput {
public:
    // Nothing when there is no device or it cannot be opened; the reason
    // goes to `error`.
    static std::shared_ptr<CaptureDeviceInput> create(const std::shared_ptr<CaptureDevice>& device, Error* error = nullptr);

    const std::shared_ptr<CaptureDevice>& device() const { return m_device; }
    // One port for the device's medium, with its current format.
    std::vector<CaptureInputPort> ports() const;

    explicit CaptureDeviceInput(std::shared_ptr<CaptureDevice> device);

private:
    friend class CaptureSession;
    std::shared_ptr<CaptureDevice> m_device;
    // Set by the session that holds the input.
    const void* m_session { nullptr };
    VideoDimensions m_activeDimensions { 640, 480 };
};

}
