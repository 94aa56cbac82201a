#pragma once

// What a source needs of the movie writer that records its sound: being told
// that there will be an audio track. Sources hand it their samples as they
// arrive; the writer defines that delivery.
class FxAudioEncodingTarget {
public:
    virtual ~FxAudioEncodingTarget() = default;
    virtual void setHasAudioTrack(bool hasAudioTrack) = 0;
};
