#pragma once

#include "platform/core/Error.hpp"
#include "platform/graphics/Point.hpp"
#include "platform/media/MediaTime.hpp"
#include "platform/media/PixelBuffer.hpp"
#include "platform/media/PixelBufferPool.hpp"
#include "platform/media/SampleBuffer.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

enum class CaptureDevicePosition {
    Unspecified = 0,
    Back = 1,
    Front = 2
};
enum class FocusMode {
    Locked = 0,
    AutoFocus = 1,
    ContinuousAutoFocus = 2
};
enum class ExposureMode {
    Locked = 0,
    AutoExpose = 1,
    ContinuousAutoExposure = 2
};
enum class WhiteBalanceMode {
    Locked = 0,
    AutoWhiteBalance = 1,
    ContinuousAutoWhiteBalance = 2
};
enum class TorchMode {
    Off = 0,
    On = 1,
    Auto = 2
};

// A camera or microphone of the machine. This class is the synthetic one: a
// camera renders a deterministic test pattern (the frame number written into
// its top strip, see CameraTestPattern) or a flat colour; a microphone plays a
// tone. Real devices and movie files are FFmpegCaptureDevice, which falls back
// to this when its input fails. Settings change only between
// lockForConfiguration and its unlock, and only to values the device
// supports; anything else is raised as a programming error, as the platform
// does.
class CaptureDevice : public std::enable_shared_from_this<CaptureDevice> {
public:
    // What the device can do; tests change it to play other hardware.
    struct Capabilities {
        bool focusPointOfInterest { false };
        bool exposurePointOfInterest { false };
        std::vector<FocusMode> focusModes;
        std::vector<ExposureMode> exposureModes;
        std::vector<WhiteBalanceMode> whiteBalanceModes;
        bool torch { false };
        // What connections from this device allow.
        bool videoOrientation { false };
        bool videoFrameDurations { false };
    };

    // The machine's devices: a back camera with a torch, a front camera with
    // fixed focus and no torch, and a microphone.
    static std::vector<std::shared_ptr<CaptureDevice>> devices();
    static std::vector<std::shared_ptr<CaptureDevice>> devicesWithMediaType(MediaType type);
    static std::shared_ptr<CaptureDevice> defaultDeviceWithMediaType(MediaType type);
    // Replaces the machine's devices (a machine without a front camera or a
    // microphone, say).
    static void setDevices(std::vector<std::shared_ptr<CaptureDevice>> devices);

    // The synthetic devices every machine starts with.
    static std::vector<std::shared_ptr<CaptureDevice>> syntheticDevices();

    static std::shared_ptr<CaptureDevice> createCamera(CaptureDevicePosition position, std::string name);
    static std::shared_ptr<CaptureDevice> createMicrophone(std::string name);

    // Told on the main queue when a device stops working while capturing
    // (busy, unplugged, silent); the device carries on as a synthetic one.
    // Without a handler the failure is only logged.
    using RuntimeErrorHandler = std::function<void(const std::shared_ptr<CaptureDevice>& device, const Error& error)>;
    static void setRuntimeErrorHandler(RuntimeErrorHandler handler);

    const std::string& uniqueID() const { return m_uniqueID; }
    const std::string& localizedName() const { return m_name; }
    MediaType mediaType() const { return m_mediaType; }
    bool hasMediaType(MediaType type) const { return m_mediaType == type; }
    CaptureDevicePosition position() const { return m_position; }

    bool lockForConfiguration(Error* error = nullptr);
    void unlockForConfiguration();
    bool isLockedForConfiguration() const;

    bool isFocusPointOfInterestSupported() const;
    bool isFocusModeSupported(FocusMode mode) const;
    FocusMode focusMode() const;
    void setFocusMode(FocusMode mode);
    Point focusPointOfInterest() const;
    void setFocusPointOfInterest(Point point);

    bool isExposurePointOfInterestSupported() const;
    bool isExposureModeSupported(ExposureMode mode) const;
    ExposureMode exposureMode() const;
    void setExposureMode(ExposureMode mode);
    Point exposurePointOfInterest() const;
    void setExposurePointOfInterest(Point point);

    bool isWhiteBalanceModeSupported(WhiteBalanceMode mode) const;
    WhiteBalanceMode whiteBalanceMode() const;
    void setWhiteBalanceMode(WhiteBalanceMode mode);

    bool hasTorch() const;
    bool isTorchModeSupported(TorchMode mode) const;
    TorchMode torchMode() const;
    void setTorchMode(TorchMode mode);

    // The stand-in's controls.
    Capabilities capabilities() const;
    void setCapabilities(const Capabilities& capabilities);
    void setFailsToLockForConfiguration(bool fails);
    // Inputs of the device cannot be made while set.
    void setFailsToOpen(bool fails);
    bool failsToOpen() const;

    // Camera picture: the moving test pattern (the default) or one colour.
    void showTestPattern();
    void showFlatColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    // Or a picture a test paints into each locked BGRA frame.
    using PicturePainter = std::function<void(PixelBuffer& buffer, std::uint64_t frameNumber)>;
    void showPicture(PicturePainter painter);
    // Microphone tone, 440 Hz unless changed; 0 Hz is silence.
    double toneFrequency() const;
    void setToneFrequency(double hertz);

    // Frame `frameNumber` of this camera at the given size, in a buffer from
    // the camera's pool for that size: a buffer comes back once nobody holds it.
    std::shared_ptr<PixelBuffer> captureFrame(int width, int height, std::uint64_t frameNumber) const;
    // What a session takes while capturing: the frame for session time
    // `time`, or null when the device has no new picture yet.
    virtual std::shared_ptr<PixelBuffer> captureVideoFrame(
        int width, int height, std::uint64_t frameNumber, MediaTime time);
    // A still at the given size: the picture the camera shows now.
    virtual std::shared_ptr<PixelBuffer> captureStill(int width, int height, std::uint64_t stillNumber);
    // `count` samples of 16-bit mono sound from sample `firstSample` on, at
    // `sampleRate`; a real microphone may give fewer, or null for none yet.
    virtual std::shared_ptr<SampleBuffer> captureSound(std::int64_t firstSample, int count, double sampleRate);
    // Told by a session that asks nothing more of the device for now (it
    // stopped, or the device's input left it): a real device lets go of its
    // input, and opens it again when next asked.
    virtual void endCapture() { }

    CaptureDevice(MediaType type, CaptureDevicePosition position, std::string uniqueID, std::string name);
    virtual ~CaptureDevice() = default;
    CaptureDevice(const CaptureDevice&) = delete;
    CaptureDevice& operator=(const CaptureDevice&) = delete;

protected:
    // The tone of the synthetic microphone.
    std::shared_ptr<SampleBuffer> synthesizeSound(std::int64_t firstSample, int count, double sampleRate) const;
    PixelBufferPool& framePool(int width, int height) const;
    // The hardware's say on a mode before it is recorded, called with the
    // device's mutex held; false keeps the mode as it was.
    virtual bool applyFocusMode(FocusMode) { return true; }
    virtual bool applyExposureMode(ExposureMode) { return true; }
    virtual bool applyWhiteBalanceMode(WhiteBalanceMode) { return true; }
    // Reports a failure to the runtime error handler on the main queue.
    static void reportRuntimeError(const std::shared_ptr<CaptureDevice>& device, const Error& error);

private:
    void requireLock(const char* what) const;
    // Sets `setting` to `mode` inside lockForConfiguration, refusing a mode
    // not in `supported`, unless `apply` turns it down.
    template<typename Mode, typename Apply>
    void setSupportedMode(const char* what, const std::vector<Mode>& supported, Mode& setting, Mode mode, Apply apply);

    const MediaType m_mediaType;
    const CaptureDevicePosition m_position;
    const std::string m_uniqueID;
    const std::string m_name;

    mutable std::mutex m_mutex;
    Capabilities m_capabilities;
    bool m_failsToLock { false };
    bool m_failsToOpen { false };
    int m_lockCount { 0 };
    FocusMode m_focusMode { FocusMode::ContinuousAutoFocus };
    ExposureMode m_exposureMode { ExposureMode::ContinuousAutoExposure };
    WhiteBalanceMode m_whiteBalanceMode { WhiteBalanceMode::ContinuousAutoWhiteBalance };
    TorchMode m_torchMode { TorchMode::Off };
    Point m_focusPoint { 0.5, 0.5 };
    Point m_exposurePoint { 0.5, 0.5 };
    bool m_showsFlatColour { false };
    std::uint8_t m_flatColour[3] { 0, 0, 0 };
    PicturePainter m_picturePainter;
    double m_toneFrequency { 440 };
    // One pool per frame size asked for: video frames and stills differ.
    mutable std::map<std::pair<int, int>, std::unique_ptr<PixelBufferPool>> m_framePools;
};

}
