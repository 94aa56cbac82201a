#pragma once

#include "platform/media/CaptureDevice.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {

// A Video4Linux2 camera as the driver describes it.
struct V4L2CameraDescription {
    std::string path;
    std::string cardName;
    // Discrete sizes, largest first; stepwise ones at their usual points.
    std::vector<std::pair<int, int>> frameSizes;
    // FFmpeg's names of the formats it offers ("mjpeg", "yuyv422", "nv12"...).
    std::vector<std::string> pixelFormats;
    std::vector<double> frameRates;
};

// The Video4Linux2 nodes `videoN` under `directory` that capture video, in
// the order of their numbers.
std::vector<V4L2CameraDescription> findV4L2Cameras(const std::filesystem::path& directory = "/dev");
// Whether `path` is a Video4Linux2 node that captures video; its description.
std::optional<V4L2CameraDescription> describeV4L2Camera(const std::string& path);
// The format a camera is best read in: MJPEG (decoded), else NV12 or YUYV
// (converted); empty when it offers none of these.
std::string preferredPixelFormat(const std::vector<std::string>& pixelFormats);

// The devices the program films with, from the person's choices: a camera
// is "" (the machine's), "synthetic", a device path, a movie file, or
// "lavfi:GRAPH"; a microphone is "" (the machine's, or the movie's sound
// when the camera is a movie with sound), "synthetic", "pulse[:SOURCE]",
// "alsa[:DEVICE]", "lavfi:GRAPH" or a movie file; a movie camera without
// sound and no microphone named gives a silent synthetic microphone.
// Nothing, with one line naming the choice and the cause in `error`, for a
// camera or microphone that does not exist, cannot be read or is not one. `note` gets the line to log when the machine has no
// camera or microphone and synthetic ones stand in.
std::optional<std::vector<std::shared_ptr<CaptureDevice>>> chooseCaptureDevices(
    const std::string& camera, const std::string& microphone, std::string* error, std::string* note = nullptr);

// One line per device: kind, position, name and where it reads from.
std::vector<std::string> describeCaptureDevices(const std::vector<std::shared_ptr<CaptureDevice>>& devices);

}
