#pragma once

#include "platform/graphics/Size.hpp"
#include "platform/media/SampleBuffer.hpp"

namespace plat {

// One track of a movie file as found when it was read.
struct AssetTrack {
    // The track's number within its file.
    int trackID { 0 };
    MediaType mediaType { MediaType::Video };
    // Video: the frame size in pixels.
    Size naturalSize;
    // Audio: samples per second and channels.
    double sampleRate { 0 };
    int channelCount { 0 };
};

}
