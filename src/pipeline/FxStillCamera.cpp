/*
 * Builds a still camera on the video camera's session and, for each photo request, feeds the
 * captured frame through the same graph as the live frames, then reads the picture back from the
 * named filter. Capture results arrive on the still output's queue; the read-back runs
 * synchronously on the main queue, and the encoding variants wrap the image handler.
 */
#include "src/pipeline/FxStillCamera.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "src/pipeline/FxOpenGLESContext.hpp"

std::shared_ptr<FxStillCamera> FxStillCamera::create()
{
    // The constructor is private, so the object is made with new rather than std::make_shared.
    std::shared_ptr<FxStillCamera> camera(new FxStillCamera);
    camera->setUpCapture(plat::kCaptureSessionPresetPhoto, plat::CaptureDevicePosition::Back);
    auto& session = camera->captureSession();
    // The output is added between beginConfiguration and commitConfiguration, so the session
    // applies the change as one batch.
    session->beginConfiguration();
    camera->m_photoOutput = plat::CaptureStillImageOutput::create();
    camera->m_photoOutput->setPixelFormat(plat::PixelFormat::BGRA32);
    // If the session refuses the output, the error is only logged and the camera is still
    // returned.
    if (session->canAddOutput(camera->m_photoOutput))
        session->addOutput(camera->m_photoOutput);
    else
        plat::logError("Couldn't add still image output");
    session->commitConfiguration();
    return camera;
}

void FxStillCamera::removeInputsAndOutputs()
{
    if (m_photoOutput)
        captureSession()->removeOutput(m_photoOutput);
    // The photo output is removed before the base class removes its own inputs and outputs.
    FxVideoCamera::removeInputsAndOutputs();
}

void FxStillCamera::capturePhotoAsImageProcessedUpToFilter(
    const std::shared_ptr<FxOutput>& finalFilter, ImageHandler handler)
{
    auto connections = m_photoOutput->connections();
    // With no connection, a null connection is passed on.
    auto connection = connections.empty() ? nullptr : connections.front();
    // A weak reference, so a pending capture does not keep the camera alive.
    std::weak_ptr<FxOutput> weakSelf = shared_from_this();
    m_photoOutput->captureStillImageAsynchronouslyFromConnection(connection,
        [weakSelf, connection, finalFilter, handler = std::move(handler)](
            std::shared_ptr<plat::SampleBuffer> still, std::optional<plat::Error> error) mutable {
            // The filter is moved out of the closure so that this closure's copy can be passed on
            // and released on the main thread.
            auto filter = std::move(finalFilter);
            auto self = std::static_pointer_cast<FxStillCamera>(weakSelf.lock());
            std::optional<plat::Image> image;
            // If the capture failed or the camera is gone, nothing is processed and the handler
            // gets no image.
            if (still && self) {
                // The photo takes the live frames' road through the graph.
                self->captureOutput(self->m_photoOutput, still, connection);
                // The graph renders on the main queue; waiting here means the image is ready
                // before the handler is called.
                runSynchronouslyOnMainQueue([&] { image = filter->imageFromCurrentlyProcessedOutput(); });
            }
            handler(std::move(image), error);
            // Stages let go of meanwhile are torn down on the main thread,
            // with their GL work, and not on the still output's queue.
            plat::dispatchAsyncMain([self = std::move(self), filter = std::move(filter)] {});
        });
}

void FxStillCamera::capturePhotoAsJPEGProcessedUpToFilter(
    const std::shared_ptr<FxOutput>& finalFilter, DataHandler handler)
{
    capturePhotoAsImageProcessedUpToFilter(finalFilter,
        [handler = std::move(handler)](std::optional<plat::Image> image, std::optional<plat::Error> error) {
            // With no image, the handler gets no data and the error is passed on unchanged.
            handler(image ? image->jpegRepresentation(0.8) : std::nullopt, error);
        });
}

void FxStillCamera::capturePhotoAsPNGProcessedUpToFilter(
    const std::shared_ptr<FxOutput>& finalFilter, DataHandler handler)
{
    capturePhotoAsImageProcessedUpToFilter(finalFilter,
        [handler = std::move(handler)](std::optional<plat::Image> image, std::optional<plat::Error> error) {
            handler(image ? image->pngRepresentation() : std::nullopt, error);
        });
}
