/*
 * Takes single stills from one of its own connections. On the caller's thread it reads any error
 * set for testing and checks that the connection is enabled, has a device and belongs to this
 * output. It then queues a task on its own queue that either hands the handler that error or asks
 * the device for a photo-sized still. Each call takes the next still number, whether it succeeds
 * or not.
 */
#include "platform/media/CaptureStillImageOutput.hpp"

#include "platform/media/CaptureConnection.hpp"
#include "platform/media/CaptureDevice.hpp"
#include "platform/media/CaptureDeviceInput.hpp"
#include "platform/media/CaptureSession.hpp"
#include "platform/media/MediaError.hpp"

#include <algorithm>

namespace plat {

CaptureStillImageOutput::CaptureStillImageOutput()
    : m_queue(std::make_shared<DispatchQueue>("com.lenscrest.stillImageQueue"))
{
}

// A set error is reported by every later capture in place of a still, and it takes precedence over
// the connection check. Passing nullopt clears it.
void CaptureStillImageOutput::setCaptureErrorForTesting(std::optional<Error> error)
{
    std::lock_guard lock(m_errorMutex);
    m_captureError = std::move(error);
}

void CaptureStillImageOutput::captureStillImageAsynchronouslyFromConnection(
    const std::shared_ptr<CaptureConnection>& connection, CompletionHandler handler)
{
    std::optional<Error> error;
    {
        std::lock_guard lock(m_errorMutex);
        error = m_captureError;
    }
    const auto ours = connections();
    const bool usable = connection && connection->isEnabled() && connection->input() && connection->input()->device()
        && std::find(ours.begin(), ours.end(), connection) != ours.end();
    if (!error && !usable)
        error = mediaError(kMediaErrorNoDataCaptured, "The still image could not be captured.");
    const std::uint64_t stillNumber = m_stillNumber++;
    // Stills come as BGRA, the one format there is.
    m_queue->async([connection, handler = std::move(handler), error, stillNumber] {
        if (error) {
            handler(nullptr, error);
            return;
        }
        // Stills always take the photo preset's size, whatever the session's preset, swapped for
        // portrait.
        VideoDimensions size = *CaptureSession::dimensionsForSessionPreset(kCaptureSessionPresetPhoto);
        const VideoOrientation orientation = connection->videoOrientation();
        if (orientation == VideoOrientation::Portrait || orientation == VideoOrientation::PortraitUpsideDown)
            std::swap(size.width, size.height);
        auto frame = connection->input()->device()->captureStill(size.width, size.height, stillNumber);
        // Stills carry no timestamp.
        handler(SampleBuffer::createWithImageBuffer(std::move(frame), MediaTime::invalid()), std::nullopt);
    });
}

}
