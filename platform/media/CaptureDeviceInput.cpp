/*
 * Wraps a capture device as an input a session can take. create turns away a null device or one
 * set to fail opening, and ports describes the one port the input offers. A video port carries the
 * input's active dimensions; an audio port is 16-bit mono linear PCM at the audio session's
 * current hardware sample rate.
 */
#include "platform/media/CaptureDeviceInput.hpp"

#include "platform/media/AudioSession.hpp"
#include "platform/media/CaptureError.hpp"

namespace plat {

std::shared_ptr<CaptureDeviceInput> CaptureDeviceInput::create(const std::shared_ptr<CaptureDevice>& device, Error* error)
{
    // The error is written only when a pointer is given. A null device and a device that fails to
    // open share the DeviceNotAvailable code and differ only in their description.
    if (!device || device->failsToOpen()) {
        if (error)
            *error = Error::withDescription(kCaptureErrorDomain, kCaptureErrorDeviceNotAvailable,
                device ? "The device " + device->localizedName() + " cannot be opened." : "There is no such device.");
        return nullptr;
    }
    return std::make_shared<CaptureDeviceInput>(device);
}

CaptureDeviceInput::CaptureDeviceInput(std::shared_ptr<CaptureDevice> device)
    : m_device(std::move(device))
{
}

// The hardware sample rate is read again on each call, so an audio port follows the current rate
// rather than the rate when the input was made.
std::vector<CaptureInputPort> CaptureDeviceInput::ports() const
{
    CaptureInputPort port;
    port.mediaType = m_device->mediaType();
    port.formatDescription.mediaType = port.mediaType;
    if (port.mediaType == MediaType::Video)
        port.formatDescription.dimensions = m_activeDimensions;
    else
        port.formatDescription.audioFormat
            = AudioFormat::linearPCM16(AudioSession::sharedInstance().currentHardwareSampleRate(), 1);
    return { port };
}

}
