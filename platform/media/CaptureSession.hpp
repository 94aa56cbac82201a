#pragma once

// platform/media: cameras and microphones, pixel and sample buffers, and
// movie reading and writing on FFmpeg. Start here, then CaptureDevice.hpp
// and AssetWriter.hpp.

#include "platform/media/CaptureDeviceInput.hpp"
#include "platform/media/CaptureOutput.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace plat {

inline constexpr const char* kCaptureSessionPreset640x480 = "AVCaptureSessionPreset640x480";
inline constexpr const char* kCaptureSessionPreset1280x720 = "AVCaptureSessionPreset1280x720";
inline constexpr const char* kCaptureSessionPreset1920x1080 = "AVCaptureSessionPreset1920x1080";
inline constexpr const char* kCaptureSessionPresetPhoto = "AVCaptureSessionPresetPhoto";

// Runs capture from its inputs to its outputs. While running, the camera of
// the video input makes frame k at the preset's size with the time
// k × frame duration, one per frame duration of real time, and the microphone
// makes runs of 1024 samples of 16-bit mono sound at the audio session's
// rate. In manual stepping, nothing comes by itself: deliverNextVideoFrame
// and deliverNextAudioBuffer hand out one each and wait until the delegates
// are done with it. Stopping waits for deliveries under way, turning the main
// loop meanwhile, so a delivery that waits for the main thread can finish;
// then, as when an input is removed, its devices are told to let go.
class CaptureSession {
public:
    CaptureSession() = default;
    ~CaptureSession();
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    // Frame size of a preset; nothing for a preset this session does not know.
    static std::optional<VideoDimensions> dimensionsForSessionPreset(const std::string& preset);

    // Changes between these two take effect together; no frame is made in
    // between. They nest.
    void beginConfiguration();
    void commitConfiguration();

    std::string sessionPreset() const;
    bool canSetSessionPreset(const std::string& preset) const;
    // An unknown preset is raised as an invalid argument.
    void setSessionPreset(const std::string& preset);

    // One input per medium. Adding what cannot be added is raised as an
    // invalid argument; ask first.
    bool canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const;
    void addInput(const std::shared_ptr<CaptureDeviceInput>& input);
    void removeInput(const std::shared_ptr<CaptureDeviceInput>& input);
    std::vector<std::shared_ptr<CaptureDeviceInput>> inputs() const;

    bool canAddOutput(const std::shared_ptr<CaptureOutput>& output) const;
    void addOutput(const std::shared_ptr<CaptureOutput>& output);
    void removeOutput(const std::shared_ptr<CaptureOutput>& output);
    std::vector<std::shared_ptr<CaptureOutput>> outputs() const;

    void startRunning();
    void stopRunning();
    bool isRunning() const;

    // The stand-in's controls.
    // Set before starting; frames and sound then come only when asked for.
    void setManualStepping(bool manual);
    bool isManualStepping() const;
    // False when not running or nothing was handed to a delegate.
    bool deliverNextVideoFrame();
    bool deliverNextAudioBuffer();
    // Rules every session consults before admitting an input or output, so
    // tests can play hardware that refuses one; null admits everything.
    static void setInputAdmissionRule(std::function<bool(const CaptureDeviceInput&)> rule);
    static void setOutputAdmissionRule(std::function<bool(const CaptureOutput&)> rule);

    static constexpr int kAudioSamplesPerBuffer = 1024;

private:
    struct Route {
        std::shared_ptr<CaptureConnection> connection;
        std::shared_ptr<CaptureOutput> output;
    };

    void rebuildConnectionsLocked();
    std::vector<Route> routesLocked(MediaType type) const;
    void applyPresetLocked();
    // One frame or one run of sound to every route; the pacing of the
    // next. Nothing while stopped or being configured.
    std::optional<MediaTime> captureVideo(bool* delivered = nullptr);
    std::optional<double> captureAudio(bool* delivered = nullptr);
    void waitForDeliveries(MediaType type);
    void endCapture(const std::vector<std::shared_ptr<CaptureDeviceInput>>& inputs);
    void captureLoop();

    mutable std::mutex m_mutex;
    // Held while devices are asked for frames and sound, so that a device
    // let go of is not opened again by an ask already under way.
    std::mutex m_deviceMutex;
    std::string m_preset { kCaptureSessionPreset640x480 };
    int m_configurationDepth { 0 };
    std::vector<std::shared_ptr<CaptureDeviceInput>> m_inputs;
    std::vector<std::shared_ptr<CaptureOutput>> m_outputs;
    bool m_running { false };
    bool m_manualStepping { false };
    // Shared with the deliveries in flight, which pass once it is false.
    std::shared_ptr<std::atomic<bool>> m_runningFlag;
    std::uint64_t m_videoFrameNumber { 0 };
    MediaTime m_videoTime { MediaTime::make(0, 600) };
    std::int64_t m_audioSampleTime { 0 };

    std::mutex m_loopMutex;
    std::condition_variable m_loopCondition;
    bool m_stopLoop { false };
    std::thread m_loopThread;
};

}
