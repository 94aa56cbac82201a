#pragma once

#include "platform/media/AssetTrack.hpp"
#include "platform/media/SampleBuffer.hpp"

#include <memory>
#include <optional>

namespace plat {

class AssetReader;

struct AssetReaderOutputSettings {
    PixelFormat pixelFormat { PixelFormat::BGRA32 };
    // Zero: frames at their own size. Otherwise they are scaled, as they
    // are converted, to fit inside it (in pixels, as stored), their aspect
    // kept, never enlarged: a picture shown small never exists full size.
    Size maximumSize {};
};

// Hands out the samples of one track, in order, as its reader reads them.
class AssetReaderTrackOutput {
public:
    // With settings, a video track's frames come decoded in that pixel
    // format; without, an audio track's samples come as stored (compressed,
    // with their format's set-up bytes).
    static std::shared_ptr<AssetReaderTrackOutput> create(
        const AssetTrack& track, std::optional<AssetReaderOutputSettings> outputSettings);

    const AssetTrack& track() const { return m_track; }
    MediaType mediaType() const { return m_track.mediaType; }
    const std::optional<AssetReaderOutputSettings>& outputSettings() const { return m_outputSettings; }

    // The next sample; nothing at the end of the track, or when the reader
    // is not reading or has failed (its status says which). Safe from any
    // thread; the reader serialises its outputs.
    std::shared_ptr<SampleBuffer> copyNextSampleBuffer();

private:
    friend class AssetReader;
    AssetReaderTrackOutput(const AssetTrack& track, std::optional<AssetReaderOutputSettings> outputSettings);

    const AssetTrack m_track;
    const std::optional<AssetReaderOutputSettings> m_outputSettings;
    std::weak_ptr<AssetReader> m_reader;
};

}
