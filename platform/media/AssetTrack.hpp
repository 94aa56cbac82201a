#pragma once

#include "platform/graphics/AffineTransform.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/graphics/Size.hpp"
#include "platform/media/SampleBuffer.hpp"

namespace plat {

// One track of a movie file as found when it was read.
struct AssetTrack {
    // The track's number within its file.
    int trackID { 0 };
    MediaType mediaType { MediaType::Video };
    // Video: the frame size in pixels, as stored.
    Size naturalSize;
    // Video: how a frame is turned to be shown (a phone's portrait movie is
    // stored on its side with a quarter turn here); identity for most.
    AffineTransform preferredTransform;
    // Audio: samples per second and channels.
    double sampleRate { 0 };
    int channelCount { 0 };
};

// `frame` (row 0 on top) turned as `transform`'s quarter or half turn says,
// as the track is meant to be shown; the frame itself for any other transform.
Image imageApplyingPreferredTransform(const Image& frame, const AffineTransform& transform);

}
