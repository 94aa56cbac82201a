/*
 * Wraps a capture session holding one camera input, the default microphone and a video and an
 * audio data output, which deliver to this object through a weak delegate. Video frames arrive on
 * a dedicated queue and record their connection under a mutex. Each frame is then processed
 * synchronously on the main queue: it is uploaded into the output texture and pushed to the
 * targets, late drops are logged at most once a second, and the work can be timed for a benchmark.
 * Rotation follows the interface orientation and the current camera's position.
 */
#include "src/pipeline/FxVideoCamera.hpp"

#include "platform/core/Log.hpp"
#include "platform/core/LogLevel.hpp"
#include "platform/media/PixelBuffer.hpp"
#include "src/pipeline/FxOpenGLESContext.hpp"
#include "src/pipeline/FxRotation.hpp"

namespace {

// Rotation of the camera's picture for each interface orientation 1 to 4.
const int kBackCameraRotations[4] = { kFxRotateRight, kFxRotateRightFlipVertical, kFxFlipHorizontal, kFxNoRotation };
const int kFrontCameraRotations[4] = { kFxRotateRightFlipVertical, kFxRotateRight, kFxFlipHorizontal, kFxNoRotation };

// The last camera at `position`, or null.
std::shared_ptr<plat::CaptureDevice> cameraAt(plat::CaptureDevicePosition position)
{
    std::shared_ptr<plat::CaptureDevice> camera;
    // Every video device is scanned, and later matches replace earlier ones. No match leaves the
    // pointer null.
    for (auto& device : plat::CaptureDevice::devicesWithMediaType(plat::MediaType::Video))
        if (device->position() == position)
            camera = device;
    return camera;
}

}

std::shared_ptr<FxVideoCamera> FxVideoCamera::create(
    const std::string& sessionPreset, plat::CaptureDevicePosition cameraPosition)
{
    // The camera is built with new because the constructor is protected. It is set up only after a
    // shared_ptr owns it, since setUpCapture calls shared_from_this.
    std::shared_ptr<FxVideoCamera> camera(new FxVideoCamera);
    camera->setUpCapture(sessionPreset, cameraPosition);
    return camera;
}

FxVideoCamera::FxVideoCamera()
    : m_audioProcessingQueue(std::make_shared<plat::DispatchQueue>("com.fernhollow.Fx.processingQueue"))
{
}

void FxVideoCamera::setUpCapture(const std::string& sessionPreset, plat::CaptureDevicePosition cameraPosition)
{
    // Frames are uploaded into the output texture: there is no texture
    // cache to map them without copying on this platform.
    m_inputCamera = cameraAt(cameraPosition);

    m_captureSession = std::make_shared<plat::CaptureSession>();
    m_captureSession->beginConfiguration();

    m_videoInput = plat::CaptureDeviceInput::create(m_inputCamera);
    if (m_captureSession->canAddInput(m_videoInput))
        m_captureSession->addInput(m_videoInput);

    // The delegate is a weak reference, so the outputs that hold it do not keep the camera alive.
    std::weak_ptr<plat::CaptureOutputSampleBufferDelegate> delegate
        = std::static_pointer_cast<FxVideoCamera>(shared_from_this());

    m_videoOutput = plat::CaptureVideoDataOutput::create();
    // Late frames are discarded rather than queued, and the output's count of them is what
    // lateFramesDropped reports.
    m_videoOutput->setAlwaysDiscardsLateVideoFrames(true);
    m_videoOutput->setPixelFormat(plat::PixelFormat::BGRA32);
    m_videoOutput->setSampleBufferDelegate(delegate, m_audioProcessingQueue);
    if (m_captureSession->canAddOutput(m_videoOutput))
        m_captureSession->addOutput(m_videoOutput);
    else
        plat::logError("Couldn't add video output");

    m_microphone = plat::CaptureDevice::defaultDeviceWithMediaType(plat::MediaType::Audio);
    m_audioInput = plat::CaptureDeviceInput::create(m_microphone);
    if (m_captureSession->canAddInput(m_audioInput))
        m_captureSession->addInput(m_audioInput);

    m_audioOutput = plat::CaptureAudioDataOutput::create();
    if (m_captureSession->canAddOutput(m_audioOutput))
        m_captureSession->addOutput(m_audioOutput);
    else
        plat::logError("Couldn't add audio output");
    // Sound is delivered on the main queue.
    m_audioOutput->setSampleBufferDelegate(delegate, nullptr);

    // The preset is applied inside the same configuration block, so it takes effect together with
    // the inputs and outputs at commit.
    m_captureSession->setSessionPreset(sessionPreset);
    m_captureSession->commitConfiguration();
}

FxVideoCamera::~FxVideoCamera()
{
    stopCameraCapture();
    removeInputsAndOutputs();
}

void FxVideoCamera::removeInputsAndOutputs()
{
    // A missing session means setUpCapture never ran, so there is nothing to remove.
    if (!m_captureSession)
        return;
    m_captureSession->beginConfiguration();
    m_captureSession->removeInput(m_videoInput);
    m_captureSession->removeOutput(m_videoOutput);
    // The audio input and output are removed only when a microphone was found.
    if (m_microphone) {
        m_captureSession->removeInput(m_audioInput);
        m_captureSession->removeOutput(m_audioOutput);
    }
    m_captureSession->commitConfiguration();
}

void FxVideoCamera::addTargetAtTextureLocation(const std::shared_ptr<FxInput>& target, int textureLocation)
{
    FxOutput::addTargetAtTextureLocation(target, textureLocation);
    if (target)
        target->setInputRotation(m_outputRotation, textureLocation);
}

void FxVideoCamera::startCameraCapture()
{
    // Returning early keeps a second call from resetting startingCaptureTime.
    if (m_captureSession->isRunning())
        return;
    m_startingCaptureTime = plat::Date::now();
    m_captureSession->startRunning();
    const plat::Size size = cameraSizeForCameraInput(m_videoInput);
    plat::logf("camera size is %f, %f", size.width, size.height);
}

void FxVideoCamera::stopCameraCapture()
{
    if (m_captureSession && m_captureSession->isRunning()) {
        m_captureSession->stopRunning();
        // No frame will come to say the last ones.
        reportLateFrames(plat::Clock::now(), true);
    }
}

void FxVideoCamera::reportLateFrames(double now, bool evenWithinTheSecond)
{
    // Frames the capture thread dropped because the last was still being
    // drawn, for whoever runs with debug lines: at most one line a second,
    // since a slow graph drops some every second.
    const auto lateFrames = lateFramesDropped();
    // When nothing new has been dropped since the last line, nothing is logged, whatever the time.
    if (lateFrames <= m_lateFramesLogged)
        return;
    // Example: with 12 dropped, 9 logged and the last line at 10.0, a call at now = 10.4 returns
    // here, while a call at 11.2 logs 3 and stores 12 and 11.2. The first line ever is never held
    // back.
    if (!evenWithinTheSecond && m_lateFramesLoggedAt && now - *m_lateFramesLoggedAt < 1.0)
        return;
    const auto count = static_cast<unsigned long long>(lateFrames - m_lateFramesLogged);
    plat::logf("Dropped %llu late camera frame%s in the last second", count, count == 1 ? "" : "s");
    m_lateFramesLogged = lateFrames;
    m_lateFramesLoggedAt = now;
}

void FxVideoCamera::rotateCamera()
{
    // Any position other than Back, Unspecified included, switches to Back.
    const auto wanted = cameraPosition() == plat::CaptureDevicePosition::Back ? plat::CaptureDevicePosition::Front
                                                                              : plat::CaptureDevicePosition::Back;
    auto newInput = plat::CaptureDeviceInput::create(cameraAt(wanted));
    // A null input leaves the session untouched.
    if (!newInput)
        return;
    m_captureSession->beginConfiguration();
    // The current input is removed first so the session can accept the new one. If the session
    // refuses the new one, the old input is put back when it can be, and m_videoInput keeps
    // pointing at it.
    m_captureSession->removeInput(m_videoInput);
    if (m_captureSession->canAddInput(newInput)) {
        m_captureSession->addInput(newInput);
        m_videoInput = newInput;
    } else if (m_captureSession->canAddInput(m_videoInput)) {
        m_captureSession->addInput(m_videoInput);
    }
    m_captureSession->commitConfiguration();
}

plat::CaptureDevicePosition FxVideoCamera::cameraPosition() const
{
    return m_videoInput ? m_videoInput->device()->position() : plat::CaptureDevicePosition::Unspecified;
}

plat::Size FxVideoCamera::cameraSizeForCameraInput(const std::shared_ptr<plat::CaptureDeviceInput>& input)
{
    if (!input)
        return plat::Size::zero();
    auto ports = input->ports();
    if (ports.empty())
        return plat::Size::zero();
    // The first port is the default, and the last video port found overrides it.
    const plat::CaptureInputPort* chosen = &ports.front();
    for (auto& port : ports)
        if (port.mediaType == plat::MediaType::Video)
            chosen = &port;
    const auto dimensions = chosen->formatDescription.dimensions;
    return { double(dimensions.width), double(dimensions.height) };
}

void FxVideoCamera::setOutputImageOrientation(int interfaceOrientation)
{
    m_outputImageOrientation = interfaceOrientation;
    // The orientation is stored even when it is out of range, but only values 1 to 4 change the
    // rotation. The table is chosen by the current camera's position, and rotateCamera does not
    // redo this lookup.
    if (interfaceOrientation >= kPortrait && interfaceOrientation <= kLandscapeLeft) {
        const int* table
            = cameraPosition() == plat::CaptureDevicePosition::Front ? kFrontCameraRotations : kBackCameraRotations;
        // Example: landscape right (3) with the back camera reads kBackCameraRotations[2], which
        // is kFxFlipHorizontal.
        m_outputRotation = table[interfaceOrientation - 1];
    }
    auto targets = this->targets();
    auto indices = targetTextureIndices();
    // targets() and targetTextureIndices() run in parallel: entry i of one pairs with entry i of
    // the other.
    for (std::size_t i = 0; i < targets.size(); ++i)
        targets[i]->setInputRotation(m_outputRotation, indices[i]);
}

std::shared_ptr<plat::CaptureConnection> FxVideoCamera::captureConnection() const
{
    std::lock_guard lock(m_connectionMutex);
    return m_captureConnection;
}

void FxVideoCamera::captureOutput(const std::shared_ptr<plat::CaptureOutput>& output,
    const std::shared_ptr<plat::SampleBuffer>& sampleBuffer, const std::shared_ptr<plat::CaptureConnection>& connection)
{
    // Audio is recognised by comparing output pointers, and anything else is treated as video.
    if (output.get() == m_audioOutput.get()) {
        // The call is synchronous, so capturing the sample buffer by reference stays valid and the
        // delivery queue waits until processing ends.
        runSynchronouslyOnMainQueue([&] { processAudioSampleBuffer(sampleBuffer); });
        return;
    }
    {
        std::lock_guard lock(m_connectionMutex);
        // The connection is stored under the lock before the hop to the main queue, since
        // captureConnection may read it from any thread.
        m_captureConnection = connection;
    }
    runSynchronouslyOnMainQueue([&] {
        // The main thread now does this delivery's work: a target that stops
        // the camera from here must not wait for the frame it is inside.
        plat::CaptureOutput::DeliveryScope scope(*output);
        processVideoSampleBuffer(sampleBuffer);
    });
}

void FxVideoCamera::processAudioSampleBuffer(const std::shared_ptr<plat::SampleBuffer>& sampleBuffer)
{
    if (auto target = audioEncodingTarget())
        target->processAudioBuffer(sampleBuffer);
}

void FxVideoCamera::processVideoSampleBuffer(const std::shared_ptr<plat::SampleBuffer>& sampleBuffer)
{
    // A paused camera drops the frame before doing any work, late-frame reporting included.
    if (m_capturePaused)
        return;
    const auto& pixels = sampleBuffer ? sampleBuffer->imageBuffer() : nullptr;
    if (!pixels)
        return;
    const double startTime = plat::Clock::now();
    // This runs for every frame but logs at most once a second.
    reportLateFrames(startTime, false);
    const plat::Size frameSize { double(pixels->width()), double(pixels->height()) };
    const plat::MediaTime frameTime = sampleBuffer->presentationTimeStamp();
    {
        // Unlocked on every way out, a frame that stops the graph included.
        plat::PixelBufferLock lock(*pixels);
        FxOpenGLESContext::useImageProcessingContext();
        m_uploader.upload(*pixels, m_outputTexture);
        // The count rises before the targets run, so a target that reads framesHandedOn sees this
        // frame already counted.
        ++m_framesHandedOn;
        informTargetsAboutNewFrame(frameSize, frameTime, true);
    }
    if (m_runBenchmark) {
        // The time added covers the upload and the whole graph's rendering of this frame.
        ++m_numberOfFramesCaptured;
        // The first five frames warm up caches and are left out.
        if (m_numberOfFramesCaptured > 5)
            m_totalFrameTimeDuringCapture += static_cast<float>(plat::Clock::now() - startTime);
    }
}

float FxVideoCamera::averageFrameDurationDuringCapture() const
{
    if (m_numberOfFramesCaptured <= 5)
        return 0;
    // Example: 25 frames with 0.4 s summed over the 20 after the fifth give 0.4 / 20 × 1000 = 20
    // ms.
    return m_totalFrameTimeDuringCapture / static_cast<float>(m_numberOfFramesCaptured - 5) * 1000;
}
