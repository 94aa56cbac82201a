#pragma once

#include "platform/media/SampleBuffer.hpp"

#include <memory>

// What a source needs of the movie writer that records its sound: being told
// that there will be an audio track, and being handed the sound as it
// arrives.
class FxAudioEncodingTarget {
public:
    virtual ~FxAudioEncodingTarget() = default;
    virtual void setHasAudioTrack(bool hasAudioTrack) = 0;
    // One run of audio samples with its time, in the order they were captured.
    virtual void processAudioBuffer(const std::shared_ptr<plat::SampleBuffer>& sampleBuffer) { }
};
