/*
 * Tests the live camera source in several areas: building and starting its capture session, and
 * turning interface orientation into a rotation for every target. It also covers pushing each
 * video frame to targets on the main thread while the capture queue waits, pausing, benchmarking,
 * reporting dropped late frames, and recovering from cameras or outputs the session refuses. Most
 * tests use steppedCamera and stepFrame so that one frame is delivered per step. RecordingTarget's
 * calls list records every texture, rotation, size and frame message in order. Several tests
 * change process-wide state (device list, admission rules, virtual clock, log capture); the two
 * that set an admission rule set it back to nullptr before they finish.
 */
#include "CameraTestSupport.hpp"
#include "PipelineTestSupport.hpp"

#include "platform/core/Log.hpp"
#include "platform/media/CameraTestPattern.hpp"
#include "src/pipeline/FxFilter.hpp"
#include "src/pipeline/FxVideoCamera.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using pipelinetest::RecordingTarget;
using pipelinetest::stepFrame;
using pipelinetest::steppedCamera;
using plat::CaptureDevicePosition;
using Calls = std::vector<std::string>;

namespace {

const plat::Image::Pixel kRed { 255, 0, 0, 255 };

// Also notes whether every call came on the main thread, and runs a hook
// inside each frame.
class WatchingTarget : public RecordingTarget {
public:
    void newFrameReadyAtTime(const plat::MediaTime& time) override
    {
        // The flag is a latch: one call off the main thread leaves it false for good, so a single
        // check after all frames covers every call.
        allOnMainThread = allOnMainThread && plat::RunLoop::isMainThread();
        RecordingTarget::newFrameReadyAtTime(time);
        // The hook runs after the frame is recorded. Anything it does, such as stepping more
        // frames, stopping capture or advancing the clock, therefore happens while this frame is
        // still being handled.
        if (duringFrame)
            duringFrame();
    }
    void setInputSize(plat::Size size, int index) override
    {
        allOnMainThread = allOnMainThread && plat::RunLoop::isMainThread();
        RecordingTarget::setInputSize(size, index);
    }

    bool allOnMainThread { true };
    std::function<void()> duringFrame;
};

// An audio encoding target that records whether it was told the source has an audio track, keeps
// each sample handed to it, and notes whether every sample came on the main thread.
class SoundRecorder : public FxAudioEncodingTarget {
public:
    void setHasAudioTrack(bool has) override { hasAudioTrack = has; }
    void processAudioBuffer(const std::shared_ptr<plat::SampleBuffer>& sample) override
    {
        onMainThread = onMainThread && plat::RunLoop::isMainThread();
        samples.push_back(sample);
    }
    bool hasAudioTrack { false };
    bool onMainThread { true };
    std::vector<std::shared_ptr<plat::SampleBuffer>> samples;
};

// Returns the first video device at the given position, or nullptr when none is listed. It reads
// the current device list each time, so it follows setDevices.
std::shared_ptr<plat::CaptureDevice> camera(CaptureDevicePosition position)
{
    for (auto& device : plat::CaptureDevice::devicesWithMediaType(plat::MediaType::Video))
        if (device->position() == position)
            return device;
    return nullptr;
}

}

TEST(FxVideoCamera, BuildsAConfiguredSessionThatDoesNotRunUntilStarted)
{
    auto source = FxVideoCamera::create(plat::kCaptureSessionPreset1280x720, CaptureDevicePosition::Back);
    auto session = source->captureSession();
    EXPECT_FALSE(session->isRunning());
    EXPECT_EQ(session->sessionPreset(), plat::kCaptureSessionPreset1280x720);
    // Two inputs and two outputs; the failure tests below show how each refused output or missing
    // device lowers these counts.
    EXPECT_EQ(session->inputs().size(), 2u);
    EXPECT_EQ(session->outputs().size(), 2u);
    EXPECT_EQ(source->inputCamera(), camera(CaptureDevicePosition::Back));
    EXPECT_EQ(source->cameraPosition(), CaptureDevicePosition::Back);
    EXPECT_EQ(source->outputRotation(), 0);
    EXPECT_TRUE(source->videoOutput()->alwaysDiscardsLateVideoFrames());
    // Video samples arrive on the source's own processing queue, while the audio output has no
    // callback queue set.
    EXPECT_EQ(source->videoOutput()->sampleBufferCallbackQueue()->label(), "com.fernhollow.Fx.processingQueue");
    EXPECT_EQ(source->audioOutput()->sampleBufferCallbackQueue(), nullptr);
    // The size comes from the input, here the preset's 1280 x 720; a null input gives a zero size
    // instead of failing.
    EXPECT_EQ(FxVideoCamera::cameraSizeForCameraInput(session->inputs()[0]), (plat::Size { 1280, 720 }));
    EXPECT_EQ(FxVideoCamera::cameraSizeForCameraInput(nullptr), plat::Size::zero());

    plat::LogCapture log;
    // Manual stepping keeps the running session from delivering frames by itself while this test
    // checks only state.
    source->captureSession()->setManualStepping(true);
    source->startCameraCapture();
    // A second start is tolerated: the session runs and the camera size is logged just once.
    source->startCameraCapture();
    EXPECT_TRUE(session->isRunning());
    EXPECT_EQ(log.lines(), (std::vector<std::string> { "camera size is 1280.000000, 720.000000" }));
    source->stopCameraCapture();
    EXPECT_FALSE(session->isRunning());

    // Removal empties both lists on the same session object, which the source keeps alive.
    source->removeInputsAndOutputs();
    EXPECT_TRUE(session->inputs().empty());
    EXPECT_TRUE(session->outputs().empty());
}

TEST(FxVideoCamera, InterfaceOrientationSetsTheRotationOfEveryTargetByCamera)
{
    struct Case {
        CaptureDevicePosition position;
        int orientation;
        int rotation;
    };
    const Case cases[] = {
        { CaptureDevicePosition::Back, 1, 2 },
        { CaptureDevicePosition::Back, 2, 5 },
        { CaptureDevicePosition::Back, 3, 4 },
        { CaptureDevicePosition::Back, 4, 0 },
        { CaptureDevicePosition::Front, 1, 5 },
        { CaptureDevicePosition::Front, 2, 2 },
        { CaptureDevicePosition::Front, 3, 4 },
        { CaptureDevicePosition::Front, 4, 0 },
    };
    // Each case uses a fresh source and two targets. Only the second target's calls are checked,
    // which shows the rotation reaches every target with that target's own texture index (@1).
    for (const auto& c : cases) {
        auto source = FxVideoCamera::create(plat::kCaptureSessionPreset640x480, c.position);
        auto first = std::make_shared<RecordingTarget>(0);
        auto second = std::make_shared<RecordingTarget>(1);
        source->addTarget(first);
        source->addTarget(second);
        // Clears the texture and rotation sent when the target was added, leaving only the message
        // from setOutputImageOrientation.
        second->calls.clear();
        source->setOutputImageOrientation(c.orientation);
        EXPECT_EQ(source->outputRotation(), c.rotation);
        EXPECT_EQ(second->calls, (Calls { plat::format("rotation %d @1", c.rotation) }))
            << static_cast<int>(c.position) << " " << c.orientation;
    }

    // Orientations outside 1 to 4 keep the previous mode and send it again.
    auto source = FxVideoCamera::create();
    auto target = std::make_shared<RecordingTarget>();
    source->addTarget(target);
    source->setOutputImageOrientation(1);
    target->calls.clear();
    // Orientation 1 gives rotation 2 on the back camera. Each of the four unknown values resends
    // that 2, while outputImageOrientation still reports the last value given, -1.
    for (int unknown : { 0, 5, 6, -1 })
        source->setOutputImageOrientation(unknown);
    EXPECT_EQ(target->calls, (Calls(4, "rotation 2 @0")));
    EXPECT_EQ(source->outputImageOrientation(), -1);
}

TEST(FxVideoCamera, AFilterProcessesTheCameraFrameUnturnedInLandscapeLeftAndTurnedInPortrait)
{
    auto source = steppedCamera(plat::kCaptureSessionPreset1280x720);
    auto filter = std::make_shared<FxFilter>();
    source->addTarget(filter);
    source->setOutputImageOrientation(FxVideoCamera::kLandscapeLeft);
    source->startCameraCapture();
    ASSERT_TRUE(stepFrame(*source));
    // In landscape left the filter's output keeps the camera's own 1280 x 720 shape, and the frame
    // number embedded in the test pattern reads 0 for the first frame.
    EXPECT_EQ(filter->outputFrameSize(), (plat::Size { 1280, 720 }));
    auto picture = filter->imageFromCurrentlyProcessedOutput();
    ASSERT_TRUE(picture);
    EXPECT_EQ(plat::CameraTestPattern::frameNumberInPicture(*picture), 0u);

    source->setOutputImageOrientation(FxVideoCamera::kPortrait);
    ASSERT_TRUE(stepFrame(*source));
    // In portrait the frame reaches the filter turned, as 720 x 1280.
    EXPECT_EQ(filter->outputFrameSize(), (plat::Size { 720, 1280 }));
    ASSERT_TRUE(stepFrame(*source));
    source->setOutputImageOrientation(FxVideoCamera::kLandscapeLeft);
    ASSERT_TRUE(stepFrame(*source));
    picture = filter->imageFromCurrentlyProcessedOutput();
    ASSERT_TRUE(picture);
    // Four frames have been stepped (numbers 0 to 3), and the last one, taken back in landscape
    // left, is read unturned again.
    EXPECT_EQ(plat::CameraTestPattern::frameNumberInPicture(*picture), 3u);
    // The bars keep their colours through the BGRA upload.
    EXPECT_EQ(picture->pixelAt(100, 400), plat::CameraTestPattern::barColourAt(100, 1280, 3));
}

TEST(FxVideoCamera, EveryTargetCallIsOnTheMainThreadWhileTheCaptureQueueWaitsForTheFrame)
{
    auto source = steppedCamera();
    auto target = std::make_shared<WatchingTarget>();
    std::vector<std::uint64_t> deliveredDuringFrame;
    target->duringFrame = [&] { deliveredDuringFrame.push_back(source->videoOutput()->deliveredSampleCount()); };
    source->addTarget(target);
    source->startCameraCapture();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(stepFrame(*source));

    EXPECT_TRUE(target->allOnMainThread);
    // A delivery counts once the delegate returns: during frame k only the
    // k earlier ones had, so the queue was held until the graph was done.
    EXPECT_EQ(deliveredDuringFrame, (std::vector<std::uint64_t> { 0, 1, 2 }));
    EXPECT_EQ(source->videoOutput()->deliveredSampleCount(), 3u);
    // The connection the source remembers is the video connection of its own video output.
    EXPECT_EQ(source->captureConnection(), source->videoOutput()->connectionWithMediaType(plat::MediaType::Video));
    // Texture and rotation come once, at addTarget. Each frame then sends its size before the
    // frame itself, and frame times step by 20/600 of a second.
    EXPECT_EQ(target->calls,
        (Calls { "texture @0", "rotation 0 @0", "size 640x480 @0", "frame 0/600", "size 640x480 @0", "frame 20/600",
            "size 640x480 @0", "frame 40/600" }));
}

TEST(FxVideoCamera, ATargetAddedWhileCapturingGetsTheRotationAtOnceAndTheNextFrame)
{
    auto source = steppedCamera();
    source->setOutputImageOrientation(FxVideoCamera::kLandscapeRight);
    source->startCameraCapture();
    ASSERT_TRUE(stepFrame(*source));

    auto late = std::make_shared<RecordingTarget>();
    source->addTarget(late);
    // A target added during capture gets the current texture and the landscape-right rotation at
    // once, without waiting for a frame.
    EXPECT_EQ(late->calls, (Calls { "texture @0", "rotation 4 @0" }));
    EXPECT_EQ(late->lastTexture, source->outputTexture());
    ASSERT_TRUE(stepFrame(*source));
    // Its first frame is the camera's second one, at 20/600.
    EXPECT_EQ(late->calls, (Calls { "texture @0", "rotation 4 @0", "size 640x480 @0", "frame 20/600" }));
}

TEST(FxVideoCamera, PausedCaptureReachesNoTargetButSoundStillFlows)
{
    auto source = steppedCamera();
    auto target = std::make_shared<RecordingTarget>();
    auto ignored = std::make_shared<RecordingTarget>(0, true);
    auto recorder = std::make_shared<SoundRecorder>();
    source->addTarget(target);
    source->addTarget(ignored);
    source->setAudioEncodingTarget(recorder);
    // Setting the audio target tells it there is an audio track before any sound arrives.
    EXPECT_TRUE(recorder->hasAudioTrack);
    source->startCameraCapture();
    target->calls.clear();
    ignored->calls.clear();

    source->pauseCameraCapture();
    EXPECT_TRUE(source->capturePaused());
    // The paused frame is still taken off the queue, so stepFrame succeeds, but no target hears of
    // it. It also uses up time 0, so the first frame after resuming is at 20/600.
    EXPECT_TRUE(stepFrame(*source));
    EXPECT_TRUE(source->captureSession()->deliverNextAudioBuffer());
    EXPECT_TRUE(target->calls.empty());
    // Exactly one audio sample arrived, on the main thread, while video was paused.
    ASSERT_EQ(recorder->samples.size(), 1u);
    EXPECT_TRUE(recorder->onMainThread);

    source->resumeCameraCapture();
    ASSERT_TRUE(stepFrame(*source));
    EXPECT_EQ(target->calls, (Calls { "size 640x480 @0", "frame 20/600" }));
    // The ignored target was handed texture and rotation when it was added.
    EXPECT_TRUE(ignored->calls.empty());
}

TEST(FxVideoCamera, TheBenchmarkAverageCountsFromTheSixthFrame)
{
    lctest::VirtualClock clock;
    auto source = steppedCamera();
    auto target = std::make_shared<WatchingTarget>();
    // Each frame takes 10 ms of the virtual clock to render.
    target->duringFrame = [&] { clock.advance(0.010); };
    source->addTarget(target);
    source->startCameraCapture();
    ASSERT_TRUE(stepFrame(*source));
    // Before the benchmark is turned on, the average stays 0.
    EXPECT_EQ(source->averageFrameDurationDuringCapture(), 0);

    source->setRunBenchmark(true);
    // With the benchmark on, the first five frames are left out of the average, so it still reads
    // 0 after each of them.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(stepFrame(*source));
        EXPECT_EQ(source->averageFrameDurationDuringCapture(), 0) << i;
    }
    ASSERT_TRUE(stepFrame(*source));
    ASSERT_TRUE(stepFrame(*source));
    // The sixth and seventh frames each took 0.010 s of virtual clock, so their average is 10 ms,
    // within 0.01.
    EXPECT_NEAR(source->averageFrameDurationDuringCapture(), 10.0, 0.01);
}

TEST(FxVideoCamera, LateFramesAreSaidAtMostOnceASecondWithTheirCount)
{
    lctest::VirtualClock clock;
    auto source = steppedCamera();
    auto target = std::make_shared<WatchingTarget>();
    // Frames stepped while one is drawn come late and are dropped.
    int lateBehindEachFrame = 0;
    // Each extra step made while a frame is still in the graph is dropped, so stepFrame returns
    // false for it.
    target->duringFrame = [&] {
        for (int i = 0; i < lateBehindEachFrame; ++i)
            EXPECT_FALSE(stepFrame(*source));
    };
    source->addTarget(target);
    source->startCameraCapture();
    plat::LogCapture log;
    // Keeps only the late-frame report lines, ignoring anything else logged.
    auto lateLines = [&] {
        std::vector<std::string> lines;
        for (const auto& line : log.lines())
            if (line.find("late camera frame") != std::string::npos)
                lines.push_back(line);
        return lines;
    };
    // Frames a quarter of a second apart, two late ones behind each: the
    // first are said with the next frame, the rest a second later.
    lateBehindEachFrame = 2;
    for (int frame = 0; frame < 5; ++frame) {
        ASSERT_TRUE(stepFrame(*source));
        clock.advance(0.25);
    }
    // Frames run at t = 0, 0.25, 0.5, 0.75 and 1.0 s, each with two drops. The two from t = 0 are
    // reported when the frame at 0.25 arrives. The eight from 0.25 to 1.0 keep building up,
    // because 1.0 is only 0.75 s after that report.
    EXPECT_EQ(lateLines(), (std::vector<std::string> { "Dropped 2 late camera frames in the last second" }));
    lateBehindEachFrame = 1;
    // At t = 1.25, a full second after the last report, this frame reports the eight held drops
    // before its own single drop happens. That is why the single drop is left for the stop.
    ASSERT_TRUE(stepFrame(*source));
    EXPECT_EQ(lateLines(),
        (std::vector<std::string> {
            "Dropped 2 late camera frames in the last second", "Dropped 8 late camera frames in the last second" }));
    // 2 + 8 + 1 = 11 drops in total, counted whether or not they have been reported yet.
    EXPECT_EQ(source->lateFramesDropped(), 11u);

    // The last one, which no frame follows, is said when capture stops.
    source->stopCameraCapture();
    EXPECT_EQ(lateLines().size(), 3u);
    // With one drop, the line uses the singular "frame".
    EXPECT_EQ(lateLines().back(), "Dropped 1 late camera frame in the last second");
}

TEST(FxVideoCamera, RowPaddingOfAPixelBufferStaysOutOfThePicture)
{
    auto source = FxVideoCamera::create();
    auto filter = std::make_shared<FxFilter>();
    source->addTarget(filter);
    // Three red pixels a row, then a padding pixel of green.
    auto pixels = plat::PixelBuffer::create(3, 2, 16);
    pixels->lockBaseAddress();
    for (int y = 0; y < 2; ++y) {
        std::uint8_t* row = pixels->baseAddress() + 16 * y;
        for (int x = 0; x < 3; ++x)
            std::copy_n((const std::uint8_t[]) { 0, 0, 255, 255 }, 4, row + 4 * x);
        std::copy_n((const std::uint8_t[]) { 0, 255, 0, 255 }, 4, row + 12);
    }
    pixels->unlockBaseAddress();
    // The sample is fed straight to processVideoSampleBuffer, without starting capture.
    source->processVideoSampleBuffer(plat::SampleBuffer::createWithImageBuffer(pixels, plat::MediaTime::make(1, 30)));

    // Processing must leave the buffer unlocked again after reading it.
    EXPECT_FALSE(pixels->isLocked());
    auto picture = filter->imageFromCurrentlyProcessedOutput();
    ASSERT_TRUE(picture);
    // A width of 3 shows the 16-byte stride was not read as a 4-pixel width. Every pixel must be
    // red, so no green padding got into the picture.
    ASSERT_EQ(picture->pixelWidth(), 3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(picture->pixelAt(x, y), kRed) << pipelinetest::describe(picture->pixelAt(x, y));
}

TEST(FxVideoCamera, ACameraThatCannotBeOpenedOrFoundLeavesASessionWithoutVideo)
{
    // The flag is set on the listed device object itself, so it stays in effect until it is
    // cleared on that same device below.
    camera(CaptureDevicePosition::Back)->setFailsToOpen(true);
    auto unopened = steppedCamera();
    EXPECT_EQ(unopened->inputCamera(), camera(CaptureDevicePosition::Back));
    // The device is remembered but, since it was not opened, gives no position, and the session
    // keeps only one input.
    EXPECT_EQ(unopened->cameraPosition(), CaptureDevicePosition::Unspecified);
    EXPECT_EQ(unopened->captureSession()->inputs().size(), 1u);
    auto target = std::make_shared<RecordingTarget>();
    unopened->addTarget(target);
    plat::LogCapture log;
    unopened->startCameraCapture();
    // With no camera input, the size logged on start is zero.
    EXPECT_TRUE(log.contains("camera size is 0.000000, 0.000000"));
    // No video frame can be stepped but audio still flows, and the target has only the messages it
    // got when it was added.
    EXPECT_FALSE(stepFrame(*unopened));
    EXPECT_TRUE(unopened->captureSession()->deliverNextAudioBuffer());
    EXPECT_EQ(target->calls, (Calls { "texture @0", "rotation 0 @0" }));
    // Without a camera, rotating asks for the back one again: still refused,
    // until it can be opened.
    unopened->rotateCamera();
    EXPECT_EQ(unopened->cameraPosition(), CaptureDevicePosition::Unspecified);
    camera(CaptureDevicePosition::Back)->setFailsToOpen(false);
    unopened->rotateCamera();
    EXPECT_EQ(unopened->cameraPosition(), CaptureDevicePosition::Back);
    EXPECT_TRUE(stepFrame(*unopened));

    // Leaves only the back camera in the device list, so there is no front camera and no
    // microphone to find.
    plat::CaptureDevice::setDevices({ camera(CaptureDevicePosition::Back) });
    auto noFront = FxVideoCamera::create(plat::kCaptureSessionPreset640x480, CaptureDevicePosition::Front);
    EXPECT_EQ(noFront->inputCamera(), nullptr);
    EXPECT_EQ(noFront->microphone(), nullptr);
    EXPECT_TRUE(noFront->captureSession()->inputs().empty());
    noFront->removeInputsAndOutputs();
    EXPECT_EQ(noFront->captureSession()->outputs().size(), 1u);
}

TEST(FxVideoCamera, OutputsTheSessionRefusesAreLogged)
{
    struct Case {
        plat::MediaType refused;
        const char* line;
    };
    for (const Case& c : { Case { plat::MediaType::Video, "Couldn't add video output" },
             Case { plat::MediaType::Audio, "Couldn't add audio output" } }) {
        // The rule is process-wide, so it applies to the session the next source builds. It is
        // reset to nullptr after the loop.
        plat::CaptureSession::setOutputAdmissionRule(
            [&](const plat::CaptureOutput& output) { return output.mediaType() != c.refused; });
        plat::LogCapture log;
        auto source = steppedCamera();
        // Creating the source logs only the refusal of the one output; the other output is added.
        EXPECT_EQ(log.lines(), (std::vector<std::string> { c.line }));
        EXPECT_EQ(source->captureSession()->outputs().size(), 1u);
        auto target = std::make_shared<RecordingTarget>();
        source->addTarget(target);
        source->startCameraCapture();
        // Frames flow only when the video output was admitted, and audio buffers only when the
        // audio output was.
        EXPECT_EQ(stepFrame(*source), c.refused != plat::MediaType::Video);
        EXPECT_EQ(source->captureSession()->deliverNextAudioBuffer(), c.refused != plat::MediaType::Audio);
    }
    plat::CaptureSession::setOutputAdmissionRule(nullptr);
}

TEST(FxVideoCamera, RotatingSwapsTheCameraInOneConfigurationAndKeepsTheOldOneWhenRefused)
{
    auto source = steppedCamera();
    source->setOutputImageOrientation(FxVideoCamera::kPortrait);
    // Rotating from the back camera switches to the front one in a single session reconfiguration.
    source->rotateCamera();
    EXPECT_EQ(source->cameraPosition(), CaptureDevicePosition::Front);
    // The camera chosen at first and the rotation stay as they were.
    EXPECT_EQ(source->inputCamera(), camera(CaptureDevicePosition::Back));
    EXPECT_EQ(source->outputRotation(), 2);
    source->startCameraCapture();
    // The front camera shows flat red, so a red first pixel proves that frames now come from it.
    camera(CaptureDevicePosition::Front)->showFlatColour(255, 0, 0);
    auto filter = std::make_shared<FxFilter>();
    source->addTarget(filter);
    ASSERT_TRUE(stepFrame(*source));
    ASSERT_TRUE(filter->imageFromCurrentlyProcessedOutput());
    EXPECT_EQ(filter->imageFromCurrentlyProcessedOutput()->pixelAt(0, 0), kRed);

    // Refusing any back-camera input makes the next rotation fail. The source keeps the front
    // camera, which still delivers frames.
    plat::CaptureSession::setInputAdmissionRule(
        [](const plat::CaptureDeviceInput& input) { return input.device()->position() != CaptureDevicePosition::Back; });
    source->rotateCamera();
    EXPECT_EQ(source->cameraPosition(), CaptureDevicePosition::Front);
    EXPECT_TRUE(stepFrame(*source));
    plat::CaptureSession::setInputAdmissionRule(nullptr);
}

TEST(FxVideoCamera, StoppingWhileAFrameWaitsForTheMainThreadDoesNotDeadlock)
{
    auto source = FxVideoCamera::create();
    auto target = std::make_shared<RecordingTarget>();
    source->addTarget(target);
    source->startCameraCapture();
    // The main thread does not turn its loop here: the first frame is
    // stuck in its hand-over once the camera has noted its connection.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Busy-waits up to 10 s, without turning the main loop, for the capture side to note its
    // connection.
    while (!source->captureConnection() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(source->captureConnection());
    EXPECT_EQ(target->calls, (Calls { "texture @0", "rotation 0 @0" }));

    // Stopping from the main thread must release the frame stuck in hand-over rather than wait on
    // it.
    source->stopCameraCapture();
    EXPECT_FALSE(source->captureSession()->isRunning());
    // The waiting frame was rendered during the stop, and nothing came after.
    EXPECT_EQ(target->calls, (Calls { "texture @0", "rotation 0 @0", "size 640x480 @0", "frame 0/600" }));
    // Turns the main loop for 0.1 s with a condition that never holds, so any leftover delivery
    // would show up as a fifth call.
    lctest::pumpUntil([] { return false; }, 0.1);
    EXPECT_EQ(target->calls.size(), 4u);
}

TEST(FxVideoCamera, ATargetThatStopsTheCameraInsideAFrameDoesNotWaitForThatFrame)
{
    // Runs once with manual stepping and once with the session running freely; in both, the hook
    // stops capture from inside the first frame.
    for (bool stepped : { true, false }) {
        SCOPED_TRACE(stepped ? "stepped" : "free running");
        auto source = stepped ? steppedCamera() : FxVideoCamera::create();
        auto target = std::make_shared<WatchingTarget>();
        // The stop runs while the frame is still being handled in newFrameReadyAtTime, so it must
        // not wait for that frame.
        target->duringFrame = [&] { source->stopCameraCapture(); };
        source->addTarget(target);
        source->startCameraCapture();
        if (stepped)
            EXPECT_TRUE(stepFrame(*source));
        else
            EXPECT_TRUE(lctest::pumpUntil([&] { return !source->captureSession()->isRunning(); }));
        EXPECT_FALSE(source->captureSession()->isRunning());
        EXPECT_EQ(target->calls, (Calls { "texture @0", "rotation 0 @0", "size 640x480 @0", "frame 0/600" }));

        // Stopped that way, the camera starts again.
        target->duringFrame = nullptr;
        // The restart is stepped in both passes, so exactly one more frame arrives.
        source->captureSession()->setManualStepping(true);
        source->startCameraCapture();
        EXPECT_TRUE(stepFrame(*source));
        ASSERT_EQ(target->calls.size(), 6u);
        EXPECT_EQ(target->calls[4], "size 640x480 @0");
        // Checks with rfind from position 0 that the call starts with "frame ", leaving its time
        // unchecked.
        EXPECT_EQ(target->calls[5].rfind("frame ", 0), 0u) << target->calls[5];
        source->stopCameraCapture();
    }
}
