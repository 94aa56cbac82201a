#pragma once

#include "platform/core/Date.hpp"
#include "platform/core/RunLoop.hpp"
#include "platform/media/CaptureAudioDataOutput.hpp"
#include "platform/media/CaptureDevice.hpp"
#include "platform/media/CaptureDeviceInput.hpp"
#include "platform/media/CaptureSession.hpp"
#include "platform/media/CaptureVideoDataOutput.hpp"
#include "src/pipeline/FxOutput.hpp"
#include "src/pipeline/FxTextureUploader.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The live camera and microphone as a frame source. Frames arrive on the
// camera's own serial queue and are handed to the main thread, which uploads
// each into the output texture and pushes it to the targets, with the
// rotation that matches the interface orientation; the queue waits until the
// whole graph has rendered the frame. Microphone sound goes to the audio
// encoding target.
class FxVideoCamera : public FxOutput, public plat::CaptureOutputSampleBufferDelegate {
public:
    // Interface orientations as the platform numbers them.
    enum InterfaceOrientation : int {
        kPortrait = 1,
        kPortraitUpsideDown = 2,
        kLandscapeRight = 3,
        kLandscapeLeft = 4,
    };

    // Builds the session, configured but not running. A camera that cannot
    // be found or opened leaves the session without video; outputs the
    // session refuses are logged.
    static std::shared_ptr<FxVideoCamera> create(const std::string& sessionPreset = plat::kCaptureSessionPreset640x480,
        plat::CaptureDevicePosition cameraPosition = plat::CaptureDevicePosition::Back);
    ~FxVideoCamera() override;

    // Also hands the new target the current rotation at once.
    void addTargetAtTextureLocation(const std::shared_ptr<FxInput>& target, int textureLocation) override;

    void startCameraCapture();
    // Waits for a frame under way, keeping the main loop turning, so a
    // frame that waits for the main thread cannot lock the stop.
    void stopCameraCapture();
    // While paused every frame is dropped on arrival; sound still flows.
    void pauseCameraCapture() { m_capturePaused = true; }
    void resumeCameraCapture() { m_capturePaused = false; }
    bool capturePaused() const { return m_capturePaused; }
    // Switches between the back and the front camera when the other one
    // can be opened and added; otherwise keeps the current one.
    void rotateCamera();
    plat::CaptureDevicePosition cameraPosition() const;
    virtual void removeInputsAndOutputs();

    // The pixel size of the input's video port; zero without ports.
    static plat::Size cameraSizeForCameraInput(const std::shared_ptr<plat::CaptureDeviceInput>& input);

    // Main thread only.
    void processVideoSampleBuffer(const std::shared_ptr<plat::SampleBuffer>& sampleBuffer);
    void processAudioSampleBuffer(const std::shared_ptr<plat::SampleBuffer>& sampleBuffer);

    // Frames handed to the targets, and frames the capture thread dropped
    // because the one before was still being drawn, since the camera was made.
    std::uint64_t framesHandedOn() const { return m_framesHandedOn; }
    std::uint64_t lateFramesDropped() const { return m_videoOutput ? m_videoOutput->droppedSampleCount() : 0; }

    // Milliseconds per frame over the frames after the fifth, while the
    // benchmark runs; 0 until there are such frames.
    float averageFrameDurationDuringCapture() const;

    void captureOutput(const std::shared_ptr<plat::CaptureOutput>& output,
        const std::shared_ptr<plat::SampleBuffer>& sampleBuffer,
        const std::shared_ptr<plat::CaptureConnection>& connection) override;

    // Sets the rotation every target gets from this table, by camera:
    // portrait 2 (front 5), upside down 5 (front 2), landscape right 4,
    // landscape left 0. Another value keeps the rotation, and sends it again.
    void setOutputImageOrientation(int interfaceOrientation);
    int outputImageOrientation() const { return m_outputImageOrientation; }
    int outputRotation() const { return m_outputRotation; }

    const std::shared_ptr<plat::CaptureSession>& captureSession() const { return m_captureSession; }
    const std::shared_ptr<plat::CaptureDevice>& inputCamera() const { return m_inputCamera; }
    const std::shared_ptr<plat::CaptureDevice>& microphone() const { return m_microphone; }
    // The connection of the last frame delivered; safe from any thread.
    std::shared_ptr<plat::CaptureConnection> captureConnection() const;
    const std::shared_ptr<plat::CaptureVideoDataOutput>& videoOutput() const { return m_videoOutput; }
    const std::shared_ptr<plat::CaptureAudioDataOutput>& audioOutput() const { return m_audioOutput; }
    plat::Date startingCaptureTime() const { return m_startingCaptureTime; }

    bool runBenchmark() const { return m_runBenchmark; }
    void setRunBenchmark(bool run) { m_runBenchmark = run; }

protected:
    FxVideoCamera();
    void setUpCapture(const std::string& sessionPreset, plat::CaptureDevicePosition cameraPosition);

private:
    std::shared_ptr<plat::DispatchQueue> m_audioProcessingQueue;
    std::shared_ptr<plat::CaptureSession> m_captureSession;
    std::shared_ptr<plat::CaptureDevice> m_inputCamera;
    std::shared_ptr<plat::CaptureDevice> m_microphone;
    std::shared_ptr<plat::CaptureDeviceInput> m_videoInput;
    std::shared_ptr<plat::CaptureDeviceInput> m_audioInput;
    std::shared_ptr<plat::CaptureVideoDataOutput> m_videoOutput;
    std::shared_ptr<plat::CaptureAudioDataOutput> m_audioOutput;

    mutable std::mutex m_connectionMutex;
    std::shared_ptr<plat::CaptureConnection> m_captureConnection;

    int m_outputRotation { 0 };
    int m_outputImageOrientation { 0 };
    std::atomic<bool> m_capturePaused { false };
    bool m_runBenchmark { false };
    unsigned m_numberOfFramesCaptured { 0 };
    float m_totalFrameTimeDuringCapture { 0 };
    plat::Date m_startingCaptureTime;
    // Says the late frames not yet said: when a second has passed since
    // the last such line, or at once when `evenWithinTheSecond`.
    void reportLateFrames(double now, bool evenWithinTheSecond);

    std::uint64_t m_lateFramesLogged { 0 };
    std::optional<double> m_lateFramesLoggedAt;
    std::uint64_t m_framesHandedOn { 0 };

    FxTextureUploader m_uploader;
};
