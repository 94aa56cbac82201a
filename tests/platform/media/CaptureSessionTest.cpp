/*
 * Tests the capture session against test-pattern cameras and a tone-playing microphone. CaptureRig
 * wires the back camera and the default microphone into a session whose video output delivers on a
 * serial queue and whose audio output delivers on the main queue, each to a Recorder. With manual
 * stepping, deliverNextVideoFrame and deliverNextAudioBuffer each hand over one frame or buffer,
 * so counts, times and frame numbers can be checked exactly. Without it the session runs freely,
 * and tests use atomics and main-thread hand-overs to check how stopping meets a delivery in
 * progress.
 */
#include "platform/media/CaptureSession.hpp"
#include "platform/core/Exception.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/media/AudioSession.hpp"
#include "platform/media/CameraTestPattern.hpp"
#include "platform/media/CaptureAudioDataOutput.hpp"
#include "platform/media/CaptureError.hpp"
#include "platform/media/CaptureStillImageOutput.hpp"
#include "platform/media/CaptureVideoDataOutput.hpp"
#include "platform/media/MediaError.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace plat;

namespace {

// Writes down what a data output hands it, and on which thread.
class Recorder : public CaptureOutputSampleBufferDelegate {
public:
    // Appends under the mutex because video calls come on the rig's serial queue while audio calls
    // come on the main thread. whileDelivering runs before the call returns, so a test can act
    // while the delegate is still busy with this sample.
    void captureOutput(const std::shared_ptr<CaptureOutput>& output, const std::shared_ptr<SampleBuffer>& sample,
        const std::shared_ptr<CaptureConnection>& connection) override
    {
        std::lock_guard lock(mutex);
        samples.push_back(sample);
        connections.push_back(connection);
        onMainThread.push_back(RunLoop::isMainThread());
        if (whileDelivering)
            whileDelivering();
    }

    std::mutex mutex;
    std::vector<std::shared_ptr<SampleBuffer>> samples;
    std::vector<std::shared_ptr<CaptureConnection>> connections;
    std::vector<bool> onMainThread;
    std::function<void()> whileDelivering;
};

// The decoded picture of a delivered BGRA frame.
Image pictureOf(const SampleBuffer& sample)
{
    // Walks the rows by bytesPerRow and swaps bytes 0 and 2 of each BGRA pixel, so the Image holds
    // red first.
    auto& buffer = *sample.imageBuffer();
    buffer.lockBaseAddress();
    Data rgba;
    for (int y = 0; y < buffer.height(); ++y) {
        const std::uint8_t* row = buffer.baseAddress() + buffer.bytesPerRow() * y;
        for (int x = 0; x < buffer.width(); ++x)
            rgba.insert(rgba.end(), { row[x * 4 + 2], row[x * 4 + 1], row[x * 4], row[x * 4 + 3] });
    }
    buffer.unlockBaseAddress();
    return Image(buffer.width(), buffer.height(), PixelLayout::RGBA, std::move(rgba));
}

// A session with the back camera and the microphone, a video output on a
// serial queue and an audio output on the main queue.
struct CaptureRig {
    // The back camera is the first video device. Inputs, outputs and preset change as one batch
    // between beginConfiguration and commitConfiguration, and stepping is set afterwards; the
    // audio delegate gets no queue, and the microphone test expects its calls on the main thread.
    explicit CaptureRig(const char* preset = kCaptureSessionPreset640x480, bool manual = true)
    {
        camera = CaptureDeviceInput::create(CaptureDevice::devicesWithMediaType(MediaType::Video).front());
        microphone = CaptureDeviceInput::create(CaptureDevice::defaultDeviceWithMediaType(MediaType::Audio));
        session.beginConfiguration();
        session.addInput(camera);
        session.addInput(microphone);
        video->setSampleBufferDelegate(videoRecorder, queue);
        audio->setSampleBufferDelegate(audioRecorder, nullptr);
        session.addOutput(video);
        session.addOutput(audio);
        session.setSessionPreset(preset);
        session.commitConfiguration();
        session.setManualStepping(manual);
    }

    std::shared_ptr<DispatchQueue> queue = std::make_shared<DispatchQueue>("capture");
    std::shared_ptr<CaptureDeviceInput> camera, microphone;
    std::shared_ptr<CaptureVideoDataOutput> video = CaptureVideoDataOutput::create();
    std::shared_ptr<CaptureAudioDataOutput> audio = CaptureAudioDataOutput::create();
    std::shared_ptr<Recorder> videoRecorder = std::make_shared<Recorder>();
    std::shared_ptr<Recorder> audioRecorder = std::make_shared<Recorder>();
    CaptureSession session;
};

}

// A step before startRunning or after stopRunning returns false and delivers nothing. Frame k
// shows k in its picture and comes on the serial queue.
TEST(CaptureSession, SteppedFramesCarryTheirNumberAtThePresetSizeAndTimesOfOneFrameDurationEach)
{
    CaptureRig rig(kCaptureSessionPreset1280x720);
    EXPECT_FALSE(rig.session.deliverNextVideoFrame());
    rig.session.startRunning();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(rig.session.deliverNextVideoFrame());
    rig.video->connectionWithMediaType(MediaType::Video)->setVideoMinFrameDuration(MediaTime::make(1, 24));
    ASSERT_TRUE(rig.session.deliverNextVideoFrame());
    ASSERT_TRUE(rig.session.deliverNextVideoFrame());

    ASSERT_EQ(rig.videoRecorder->samples.size(), 5u);
    // Three frames at the default 1/30 s: 0, 1/30, 2/30. The fourth is still at 3/30 because the
    // new 1/24 duration only spaces the next one, which lands at 24/240 + 10/240 = 34/240, written
    // as 3 × 8 + 10.
    const MediaTime expectedTimes[] = { MediaTime::make(0, 1), MediaTime::make(1, 30), MediaTime::make(2, 30),
        MediaTime::make(3, 30), MediaTime::make(3 * 8 + 10, 240) };
    for (std::uint64_t k = 0; k < 5; ++k) {
        const auto& sample = *rig.videoRecorder->samples[k];
        EXPECT_EQ(sample.imageBuffer()->width(), 1280);
        EXPECT_EQ(sample.imageBuffer()->height(), 720);
        EXPECT_EQ(sample.imageBuffer()->pixelFormat(), PixelFormat::BGRA32);
        EXPECT_EQ(sample.presentationTimeStamp(), expectedTimes[k]) << k;
        EXPECT_EQ(CameraTestPattern::frameNumberInPicture(pictureOf(sample)), k);
        EXPECT_FALSE(rig.videoRecorder->onMainThread[k]);
    }
    EXPECT_EQ(rig.videoRecorder->connections[0], rig.video->connectionWithMediaType(MediaType::Video));
    EXPECT_EQ(rig.video->deliveredSampleCount(), 5u);
    EXPECT_TRUE(rig.audioRecorder->samples.empty());

    rig.session.stopRunning();
    EXPECT_FALSE(rig.session.deliverNextVideoFrame());
    EXPECT_EQ(rig.videoRecorder->samples.size(), 5u);
}

// Buffers hold 1024 16-bit mono samples at 44100 Hz, so the second starts at 1024/44100 s.
TEST(CaptureSession, TheMicrophoneDeliversATone16BitMonoAtTheHardwareRateOnTheMainQueue)
{
    EXPECT_EQ(AudioSession::sharedInstance().currentHardwareSampleRate(), 44100);
    CaptureRig rig;
    rig.session.startRunning();
    ASSERT_TRUE(rig.session.deliverNextAudioBuffer());
    ASSERT_TRUE(rig.session.deliverNextAudioBuffer());

    ASSERT_EQ(rig.audioRecorder->samples.size(), 2u);
    EXPECT_TRUE(rig.audioRecorder->onMainThread[0]);
    const auto& second = *rig.audioRecorder->samples[1];
    EXPECT_EQ(second.audioFormat(), AudioFormat::linearPCM16(44100, 1));
    EXPECT_EQ(second.numSamples(), 1024);
    EXPECT_EQ(second.presentationTimeStamp(), MediaTime::make(1024, 44100));
    // A 440 Hz tone at a quarter of full scale.
    const auto& bytes = rig.audioRecorder->samples[0]->dataBuffer();
    auto sampleAt = [&](int i) { return static_cast<std::int16_t>(bytes[i * 2] | bytes[i * 2 + 1] << 8); };
    EXPECT_EQ(sampleAt(0), 0);
    const int quarterPeriod = 25; // 44100 / 440 / 4, rounded
    // A quarter of full scale is 32768 / 4 = 8192. The true quarter period is 44100 / 440 / 4 ≈
    // 25.06, so by sample 75 the rounding is three times larger, hence the wider tolerance for the
    // trough.
    EXPECT_NEAR(sampleAt(quarterPeriod), 8192, 30);
    EXPECT_NEAR(sampleAt(3 * quarterPeriod), -8192, 60);
}

// Portrait turns the 640 x 480 preset into 480 x 640 frames; with the camera showing pure red,
// both opposite corners must be fully red.
TEST(CaptureSession, APortraitConnectionDeliversUprightFramesAndAFlatColourIsUniform)
{
    CaptureRig rig(kCaptureSessionPreset640x480);
    auto connection = rig.video->connectionWithMediaType(MediaType::Video);
    ASSERT_TRUE(connection->isVideoOrientationSupported());
    connection->setVideoOrientation(VideoOrientation::Portrait);
    rig.camera->device()->showFlatColour(255, 0, 0);
    rig.session.startRunning();
    ASSERT_TRUE(rig.session.deliverNextVideoFrame());

    auto picture = pictureOf(*rig.videoRecorder->samples[0]);
    EXPECT_EQ(picture.pixelWidth(), 480);
    EXPECT_EQ(picture.pixelHeight(), 640);
    EXPECT_EQ(picture.pixelAt(0, 0), (Image::Pixel { 255, 0, 0, 255 }));
    EXPECT_EQ(picture.pixelAt(479, 639), (Image::Pixel { 255, 0, 0, 255 }));
}

// The port reports the preset's size, a later preset change updates it, and an unknown preset name
// throws.
TEST(CaptureSession, ConnectionsFollowTheInputsAndRefuseWhatTheDeviceCannotDo)
{
    CaptureRig rig;
    auto connection = rig.video->connectionWithMediaType(MediaType::Video);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->output(), rig.video);
    EXPECT_EQ(rig.audio->connectionWithMediaType(MediaType::Video), nullptr);
    ASSERT_EQ(connection->inputPorts().size(), 1u);
    EXPECT_EQ(connection->inputPorts()[0].formatDescription.dimensions, (VideoDimensions { 640, 480 }));
    rig.session.setSessionPreset(kCaptureSessionPreset1920x1080);
    EXPECT_EQ(rig.camera->ports()[0].formatDescription.dimensions, (VideoDimensions { 1920, 1080 }));
    EXPECT_THROW(rig.session.setSessionPreset("AVCaptureSessionPresetLow"), Exception);

    // One camera at a time: the front camera comes in once the back one is out.
    auto front = CaptureDeviceInput::create(CaptureDevice::devicesWithMediaType(MediaType::Video).back());
    // A second camera is refused while one is in; removing it drops the output's connections, and
    // adding the front camera makes a new connection bound to it.
    EXPECT_FALSE(rig.session.canAddInput(front));
    rig.session.removeInput(rig.camera);
    EXPECT_TRUE(rig.video->connections().empty());
    rig.session.addInput(front);
    auto frontConnection = rig.video->connectionWithMediaType(MediaType::Video);
    ASSERT_NE(frontConnection, nullptr);
    EXPECT_NE(frontConnection, connection);
    EXPECT_EQ(frontConnection->input(), front);

    // Hardware that paces itself: no frame durations, no orientation.
    auto capabilities = front->device()->capabilities();
    // With these capabilities off, the supported checks answer false and the setters throw.
    capabilities.videoFrameDurations = false;
    capabilities.videoOrientation = false;
    front->device()->setCapabilities(capabilities);
    EXPECT_FALSE(frontConnection->isVideoMinFrameDurationSupported());
    EXPECT_FALSE(frontConnection->isVideoMaxFrameDurationSupported());
    EXPECT_THROW(frontConnection->setVideoMinFrameDuration(MediaTime::make(1, 24)), Exception);
    EXPECT_THROW(frontConnection->setVideoOrientation(VideoOrientation::Portrait), Exception);
}

// A device set to fail to open yields no input and kCaptureErrorDeviceNotAvailable; a null device
// yields no input either.
TEST(CaptureSession, AdmissionRulesAndDevicesThatCannotOpenRefuseInputsAndOutputs)
{
    auto back = CaptureDevice::devicesWithMediaType(MediaType::Video).front();
    back->setFailsToOpen(true);
    Error error;
    EXPECT_EQ(CaptureDeviceInput::create(back, &error), nullptr);
    EXPECT_EQ(error.domain, kCaptureErrorDomain);
    EXPECT_EQ(error.code, kCaptureErrorDeviceNotAvailable);
    EXPECT_EQ(CaptureDeviceInput::create(nullptr, &error), nullptr);
    back->setFailsToOpen(false);

    CaptureSession session;
    EXPECT_FALSE(session.canAddInput(nullptr));
    EXPECT_FALSE(session.canAddOutput(nullptr));
    // The rules are set on the class, not on one session: here audio outputs and inputs whose
    // device has audio are refused. addOutput of a refused output throws, where canAddOutput just
    // answers false.
    CaptureSession::setOutputAdmissionRule([](const CaptureOutput& output) { return output.mediaType() != MediaType::Audio; });
    CaptureSession::setInputAdmissionRule([](const CaptureDeviceInput& input) { return !input.device()->hasMediaType(MediaType::Audio); });
    EXPECT_TRUE(session.canAddOutput(CaptureVideoDataOutput::create()));
    EXPECT_FALSE(session.canAddOutput(CaptureAudioDataOutput::create()));
    EXPECT_THROW(session.addOutput(CaptureAudioDataOutput::create()), Exception);
    EXPECT_FALSE(session.canAddInput(CaptureDeviceInput::create(CaptureDevice::defaultDeviceWithMediaType(MediaType::Audio))));
    EXPECT_TRUE(session.canAddInput(CaptureDeviceInput::create(back)));

    // An output belongs to one session at a time.
    auto output = CaptureVideoDataOutput::create();
    // While the output is in one session, another refuses it; once removed, it can join the other.
    session.addOutput(output);
    CaptureSession other;
    EXPECT_FALSE(other.canAddOutput(output));
    session.removeOutput(output);
    EXPECT_TRUE(other.canAddOutput(output));
}

// Three devices in order: back camera, front camera and microphone, the last being the default
// audio device. Changing a setting without lockForConfiguration throws.
TEST(CaptureDevice, SettingsChangeOnlyUnderTheLockAndOnlyToWhatTheDeviceSupports)
{
    auto devices = CaptureDevice::devices();
    ASSERT_EQ(devices.size(), 3u);
    auto back = devices[0], front = devices[1];
    EXPECT_EQ(back->position(), CaptureDevicePosition::Back);
    EXPECT_EQ(front->position(), CaptureDevicePosition::Front);
    EXPECT_EQ(CaptureDevice::defaultDeviceWithMediaType(MediaType::Audio), devices[2]);

    EXPECT_THROW(back->setTorchMode(TorchMode::On), Exception);
    Error error;
    ASSERT_TRUE(back->lockForConfiguration(&error));
    back->setTorchMode(TorchMode::On);
    back->setFocusPointOfInterest({ 0.25, 0.75 });
    back->setFocusMode(FocusMode::AutoFocus);
    back->setExposureMode(ExposureMode::Locked);
    back->setWhiteBalanceMode(WhiteBalanceMode::Locked);
    back->unlockForConfiguration();
    EXPECT_EQ(back->torchMode(), TorchMode::On);
    EXPECT_EQ(back->focusPointOfInterest(), (Point { 0.25, 0.75 }));
    EXPECT_EQ(back->focusMode(), FocusMode::AutoFocus);
    EXPECT_EQ(back->exposureMode(), ExposureMode::Locked);
    EXPECT_EQ(back->whiteBalanceMode(), WhiteBalanceMode::Locked);

    // The front camera has a fixed focus and no torch.
    EXPECT_FALSE(front->hasTorch());
    EXPECT_FALSE(front->isFocusPointOfInterestSupported());
    EXPECT_FALSE(front->isFocusModeSupported(FocusMode::AutoFocus));
    EXPECT_TRUE(front->isExposurePointOfInterestSupported());
    ASSERT_TRUE(front->lockForConfiguration());
    EXPECT_THROW(front->setTorchMode(TorchMode::On), Exception);
    EXPECT_THROW(front->setFocusMode(FocusMode::ContinuousAutoFocus), Exception);
    EXPECT_THROW(front->setFocusPointOfInterest({ 0.5, 0.5 }), Exception);
    front->unlockForConfiguration();

    // A simulated lock failure returns false with kCaptureErrorDeviceLockedByAnotherClient and
    // leaves the device unlocked, so settings still throw.
    back->setFailsToLockForConfiguration(true);
    EXPECT_FALSE(back->lockForConfiguration(&error));
    EXPECT_EQ(error.code, kCaptureErrorDeviceLockedByAnotherClient);
    EXPECT_FALSE(back->isLockedForConfiguration());
    EXPECT_THROW(back->setTorchMode(TorchMode::Off), Exception);

    // With only the back camera listed, there is no default audio device.
    CaptureDevice::setDevices({ back });
    EXPECT_EQ(CaptureDevice::defaultDeviceWithMediaType(MediaType::Audio), nullptr);
}

TEST(CaptureSession, ALateFrameIsDroppedWhileTheDelegateIsBusyUnlessTheOutputKeepsLateFrames)
{
    // The frames are stepped from inside the delegate's call, so they come
    // while it is certainly busy, however the threads happen to be scheduled.
    struct Case {
        bool discardsLate;
        std::uint64_t delivered, dropped;
    };
    // Discarding late frames, the three busy steps return false and are dropped (1 delivered, 3
    // dropped); keeping them, each is queued and delivered afterwards (4 delivered, 0 dropped).
    // The next frame shows number 4 either way, so dropped frames still use up their numbers.
    for (const Case& c : { Case { true, 1, 3 }, Case { false, 4, 0 } }) {
        SCOPED_TRACE(c.discardsLate);
        CaptureRig rig;
        rig.video->setAlwaysDiscardsLateVideoFrames(c.discardsLate);
        std::vector<bool> stepsWhileBusy;
        rig.videoRecorder->whileDelivering = [&] {
            if (!stepsWhileBusy.empty())
                return;
            for (int i = 0; i < 3; ++i)
                stepsWhileBusy.push_back(rig.session.deliverNextVideoFrame());
        };
        rig.session.startRunning();
        ASSERT_TRUE(rig.session.deliverNextVideoFrame());
        EXPECT_EQ(stepsWhileBusy, std::vector<bool>(3, !c.discardsLate));
        EXPECT_EQ(rig.video->deliveredSampleCount(), c.delivered);
        EXPECT_EQ(rig.video->droppedSampleCount(), c.dropped);
        // Frames that were dropped never reached the delegate.
        ASSERT_EQ(rig.videoRecorder->samples.size(), c.delivered);

        // Once the delegate is free, the next frame reaches it.
        ASSERT_TRUE(rig.session.deliverNextVideoFrame());
        ASSERT_EQ(rig.videoRecorder->samples.size(), c.delivered + 1);
        EXPECT_EQ(CameraTestPattern::frameNumberInPicture(pictureOf(*rig.videoRecorder->samples.back())), 4u);
        EXPECT_EQ(rig.video->droppedSampleCount(), c.dropped);
        rig.session.stopRunning();
    }
}

// Free-running: the first delivery stops the session and then stays in its delegate until release
// is set, so a frame of the stopped run is still there when the next run starts.
TEST(CaptureSession, AFrameOfAStoppedRunStillPassingDoesNotMakeTheNextRunsFirstFrameLate)
{
    CaptureRig rig(kCaptureSessionPreset640x480, false);
    std::atomic<bool> release { false };
    std::atomic<int> calls { 0 };
    rig.videoRecorder->whileDelivering = [&] {
        if (calls++ > 0)
            return;
        rig.session.stopRunning();
        while (!release)
            std::this_thread::yield();
    };
    rig.session.startRunning();
    ASSERT_TRUE(lctest::pumpUntil([&] { return !rig.session.isRunning(); }));

    // The stopped run's frame has not left its delegate yet when stepping
    // starts; it does once the step turns the main loop.
    rig.session.setManualStepping(true);
    rig.session.startRunning();
    dispatchAsyncMain([&] { release = true; });
    // The step must succeed, so the old run's busy delegate does not make this first frame late
    // and dropped; calls == 2 counts the old frame and this one.
    EXPECT_TRUE(rig.session.deliverNextVideoFrame());
    EXPECT_EQ(calls, 2);
    rig.session.stopRunning();
}

// The delivery blocks in dispatchSyncMain until the main thread runs its block.
TEST(CaptureSession, StoppingWhileADeliveryWaitsForTheMainThreadKeepsTheMainLoopTurning)
{
    CaptureRig rig(kCaptureSessionPreset640x480, false);
    std::atomic<bool> waitingForMain { false };
    std::atomic<int> mainRuns { 0 };
    rig.videoRecorder->whileDelivering = [&] {
        waitingForMain = true;
        dispatchSyncMain([&] { ++mainRuns; });
    };
    rig.session.startRunning();
    // The main thread does not turn its loop here, so the first frame stays
    // stuck in its hand-over until the stop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!waitingForMain && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(waitingForMain);
    EXPECT_EQ(mainRuns, 0);

    // stopRunning must let the waiting main-thread block run: afterwards it has run once and the
    // single frame was recorded.
    rig.session.stopRunning();
    EXPECT_FALSE(rig.session.isRunning());
    EXPECT_EQ(mainRuns, 1);
    EXPECT_EQ(rig.videoRecorder->samples.size(), 1u);
}

TEST(CaptureSession, StoppingFromTheMainThreadsShareOfADeliveryDoesNotWaitForAFrameQueuedBehindIt)
{
    // As a free-running camera does when a frame made just before the stop
    // lands behind the delivery whose work the main thread is doing.
    CaptureRig rig;
    // Late frames are kept, so the nested step queues a second frame behind the first delivery
    // instead of dropping it; the stop then runs on the main thread inside the output's
    // DeliveryScope and must return without that frame being delivered.
    rig.video->setAlwaysDiscardsLateVideoFrames(false);
    std::atomic<int> calls { 0 };
    rig.videoRecorder->whileDelivering = [&] {
        if (calls++ > 0)
            return;
        EXPECT_TRUE(rig.session.deliverNextVideoFrame());
        dispatchSyncMain([&] {
            CaptureOutput::DeliveryScope scope(*rig.video);
            rig.session.stopRunning();
        });
    };
    rig.session.startRunning();
    EXPECT_TRUE(rig.session.deliverNextVideoFrame());
    EXPECT_FALSE(rig.session.isRunning());
    // The frame queued behind found the session stopped and passed.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(rig.video->deliveredSampleCount(), 1u);
}

// Streamed frames never reach a still output. A request on its own connection returns a 2592 x
// 1936 BGRA frame; another output's connection fails with kMediaErrorNoDataCaptured, a null one
// fails, and an error set for testing is handed back unchanged.
TEST(CaptureStillImageOutput, StillsComeOnRequestAtThePhotoSizeAndNeverFromTheStream)
{
    CaptureRig rig;
    auto still = CaptureStillImageOutput::create();
    auto streamed = std::make_shared<Recorder>();
    still->setSampleBufferDelegate(streamed, nullptr);
    rig.session.addOutput(still);
    rig.session.startRunning();
    ASSERT_TRUE(rig.session.deliverNextVideoFrame());
    EXPECT_EQ(still->deliveredSampleCount(), 0u);
    EXPECT_TRUE(streamed->samples.empty());

    // Shared between the completion handler and the test, behind a mutex, since the handler may
    // run on another thread; capture turns the main loop until done is set.
    struct Answer {
        std::mutex mutex;
        bool done { false };
        std::shared_ptr<SampleBuffer> sample;
        std::optional<Error> error;
    };
    auto capture = [&](const std::shared_ptr<CaptureConnection>& connection) {
        auto answer = std::make_shared<Answer>();
        still->captureStillImageAsynchronouslyFromConnection(
            connection, [answer](std::shared_ptr<SampleBuffer> sample, std::optional<Error> error) {
                std::lock_guard lock(answer->mutex);
                answer->sample = std::move(sample);
                answer->error = std::move(error);
                answer->done = true;
            });
        EXPECT_TRUE(lctest::pumpUntil([&] {
            std::lock_guard lock(answer->mutex);
            return answer->done;
        }));
        return answer;
    };

    auto photo = capture(still->connectionWithMediaType(MediaType::Video));
    ASSERT_TRUE(photo->sample);
    EXPECT_FALSE(photo->error);
    EXPECT_EQ(photo->sample->imageBuffer()->width(), 2592);
    EXPECT_EQ(photo->sample->imageBuffer()->height(), 1936);
    EXPECT_EQ(photo->sample->imageBuffer()->pixelFormat(), PixelFormat::BGRA32);

    // Another output's connection, none at all, or a failure set by the test.
    auto foreign = capture(rig.video->connectionWithMediaType(MediaType::Video));
    EXPECT_FALSE(foreign->sample);
    ASSERT_TRUE(foreign->error);
    EXPECT_EQ(foreign->error->code, kMediaErrorNoDataCaptured);
    EXPECT_TRUE(capture(nullptr)->error);
    still->setCaptureErrorForTesting(Error("TestDomain", 7));
    auto failed = capture(still->connectionWithMediaType(MediaType::Video));
    EXPECT_FALSE(failed->sample);
    ASSERT_TRUE(failed->error);
    EXPECT_EQ(failed->error->code, 7);
    rig.session.stopRunning();
}
