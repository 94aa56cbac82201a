#pragma once

#include "platform/media/CaptureDeviceInput.hpp"
#include "platform/media/MediaTime.hpp"

#include <memory>
#include <mutex>
#include <vector>

namespace plat {

class CaptureOutput;

enum class VideoOrientation {
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,
    LandscapeLeft = 4
};

// The link a session makes between an input's port and an output of the
// same medium. Frames come landscape left, as the sensor sees them; a
// portrait orientation makes them come upright, width and height exchanged.
// The frame durations pace the camera: it delivers one frame per minimum
// frame duration (1/30 s while none is set).
class CaptureConnection {
public:
    CaptureConnection(std::shared_ptr<CaptureDeviceInput> input, MediaType mediaType, std::weak_ptr<CaptureOutput> output);

    MediaType mediaType() const { return m_mediaType; }
    const std::shared_ptr<CaptureDeviceInput>& input() const { return m_input; }
    std::vector<CaptureInputPort> inputPorts() const;
    std::shared_ptr<CaptureOutput> output() const { return m_output.lock(); }

    bool isEnabled() const;
    void setEnabled(bool enabled);

    bool isVideoOrientationSupported() const;
    VideoOrientation videoOrientation() const;
    // Raises an invalid argument where orientation is not supported.
    void setVideoOrientation(VideoOrientation orientation);

    bool isVideoMinFrameDurationSupported() const;
    bool isVideoMaxFrameDurationSupported() const;
    // Invalid while none was set. Setting one where it is not supported is
    // raised as an invalid argument.
    MediaTime videoMinFrameDuration() const;
    void setVideoMinFrameDuration(MediaTime duration);
    MediaTime videoMaxFrameDuration() const;
    void setVideoMaxFrameDuration(MediaTime duration);

    // The time between two frames the camera keeps to.
    MediaTime framePacingDuration() const;

private:
    bool supportsFrameDurations() const;

    const std::shared_ptr<CaptureDeviceInput> m_input;
    const MediaType m_mediaType;
    const std::weak_ptr<CaptureOutput> m_output;

    mutable std::mutex m_mutex;
    bool m_enabled { true };
    VideoOrientation m_videoOrientation { VideoOrientation::LandscapeLeft };
    MediaTime m_minFrameDuration;
    MediaTime m_maxFrameDuration;
};

}
