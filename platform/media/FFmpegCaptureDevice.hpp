#pragma once

#include "platform/media/CaptureDevice.hpp"
#include "platform/media/VideoDeviceControls.hpp"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace plat {

// Where an FFmpeg capture device reads from.
struct FFmpegInput {
    // FFmpeg's input format: "v4l2", "pulse", "alsa", "lavfi"; empty for a
    // movie file, whose kind FFmpeg finds out.
    std::string format;
    // The device node, source name, filter graph or file.
    std::string url;
    // A live input delivers at its own pace and is never waited for; the
    // others (files, lavfi sources) are read against the session's clock,
    // in real time while it runs in real time, and loop at their end.
    bool live { false };
    // A camera's frame sizes, so that the one nearest the session's is asked
    // for; empty to take what the input gives.
    std::vector<std::pair<int, int>> frameSizes;
    // A camera's pixel format and frame rate to ask for; empty or 0 for the
    // input's own.
    std::string pixelFormat;
    double frameRate { 0 };
    // What a camera offers besides, for listing.
    std::vector<std::string> offeredPixelFormats;
    std::vector<double> offeredFrameRates;
    // Further options handed to the input as they are.
    std::map<std::string, std::string> options;
};

// A camera or microphone read from an FFmpeg input (a Video4Linux2 camera,
// a PulseAudio or ALSA source, a movie file, a lavfi source) on a thread of
// its own, from the first time a session asks it for a frame until the
// session stops or lets go of it (the input is closed then, so a webcam's
// light goes out, and opened again at the next ask). The session
// takes frames and sound as from the synthetic devices, with the same
// timing and late-frame dropping: a picture is converted to BGRA into the
// device's pool buffer of the session's size (filling it, centred), and
// sound is resampled to 16-bit mono at the session's rate. When the input
// fails (busy, unplugged, silent for too long) the device reports it once
// through the runtime error handler and carries on as the synthetic device.
// Focus, exposure and white balance go to the camera's controls; a camera
// without any (a movie, a test source) takes every mode as it is.
class FFmpegCaptureDevice : public CaptureDevice {
public:
    static std::shared_ptr<FFmpegCaptureDevice> createCamera(CaptureDevicePosition position, std::string uniqueID,
        std::string name, FFmpegInput input, std::shared_ptr<VideoDeviceControls> controls = nullptr);
    static std::shared_ptr<FFmpegCaptureDevice> createMicrophone(std::string uniqueID, std::string name, FFmpegInput input);

    FFmpegCaptureDevice(MediaType type, CaptureDevicePosition position, std::string uniqueID, std::string name,
        FFmpegInput input, std::shared_ptr<VideoDeviceControls> controls);
    ~FFmpegCaptureDevice() override;

    const FFmpegInput& input() const { return m_input; }
    bool hasFailed() const;

    // How long a live input may give nothing before it counts as stopped
    // (5 s unless changed), on the process's clock, which tests may drive.
    static void setStallTimeout(double seconds);

    std::shared_ptr<PixelBuffer> captureVideoFrame(
        int width, int height, std::uint64_t frameNumber, MediaTime time) override;
    std::shared_ptr<PixelBuffer> captureStill(int width, int height, std::uint64_t stillNumber) override;
    std::shared_ptr<SampleBuffer> captureSound(std::int64_t firstSample, int count, double sampleRate) override;
    void endCapture() override;

    struct Reader;

protected:
    bool applyFocusMode(FocusMode mode) override;
    bool applyExposureMode(ExposureMode mode) override;
    bool applyWhiteBalanceMode(WhiteBalanceMode mode) override;

private:
    // The reader for a camera asked for at `width` × `height`, started anew
    // when a live camera is asked for another size.
    std::shared_ptr<Reader> readerFor(int width, int height, double sampleRate);
    void stopReader();
    // Turns `reader`'s failure into this device's, once.
    void takeFailure(const std::shared_ptr<Reader>& reader);
    bool setControl(std::uint32_t id, std::int32_t value, const char* what);

    const FFmpegInput m_input;
    const std::shared_ptr<VideoDeviceControls> m_controls;

    mutable std::mutex m_readerMutex;
    std::shared_ptr<Reader> m_reader;
    std::pair<int, int> m_readerSize { 0, 0 };
    bool m_failed { false };
};

}
