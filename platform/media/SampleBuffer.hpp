#pragma once

#include "platform/core/Value.hpp"
#include "platform/media/MediaTime.hpp"
#include "platform/media/PixelBuffer.hpp"

#include <memory>
#include <optional>

namespace plat {

enum class MediaType {
    Video,
    Audio,
};

// How the bytes of an audio sample buffer are laid out.
struct AudioFormat {
    enum class FormatID {
        // Interleaved signed integers, little-endian.
        LinearPCM,
        // Compressed packets carried as they are stored, for passthrough.
        MPEG4AAC,
    };

    FormatID formatID { FormatID::LinearPCM };
    double sampleRate { 0 };
    int channelsPerFrame { 0 };
    // Per sample and channel; 0 for compressed formats.
    int bitsPerChannel { 0 };
    // Compressed formats: the set-up bytes a decoder needs (for AAC, the
    // AudioSpecificConfig), carried so samples can be stored as they are.
    Data magicCookie;

    static AudioFormat linearPCM16(double sampleRate, int channels)
    {
        return { FormatID::LinearPCM, sampleRate, channels, 16, {} };
    }
    // Bytes per frame of every channel's sample; 0 for compressed formats.
    int bytesPerFrame() const { return formatID == FormatID::LinearPCM ? channelsPerFrame * bitsPerChannel / 8 : 0; }

    bool operator==(const AudioFormat&) const = default;
};

// One delivery of media with its timing: a video frame (an image buffer) or a
// run of audio samples in a format. Immutable once made; shared between the
// stages that hold it.
class SampleBuffer {
public:
    static std::shared_ptr<SampleBuffer> createWithImageBuffer(
        std::shared_ptr<PixelBuffer> imageBuffer, MediaTime presentationTime, MediaTime duration = MediaTime::invalid());
    // `numSamples` frames of audio (every channel's sample counts once).
    static std::shared_ptr<SampleBuffer> createWithAudio(
        const AudioFormat& format, Data bytes, int numSamples, MediaTime presentationTime);

    MediaType mediaType() const { return m_mediaType; }
    // The frame of a video sample; null for audio.
    const std::shared_ptr<PixelBuffer>& imageBuffer() const { return m_imageBuffer; }
    // The format of an audio sample; nothing for video.
    const std::optional<AudioFormat>& audioFormat() const { return m_audioFormat; }
    // The audio bytes; empty for video.
    const Data& dataBuffer() const { return m_bytes; }
    int numSamples() const { return m_numSamples; }

    MediaTime presentationTimeStamp() const { return m_presentationTime; }
    // No edits are applied here, so the time a sample is shown at is the
    // time it was stamped with.
    MediaTime outputPresentationTimeStamp() const { return m_presentationTime; }
    MediaTime duration() const { return m_duration; }

private:
    SampleBuffer() = default;

    MediaType m_mediaType { MediaType::Video };
    std::shared_ptr<PixelBuffer> m_imageBuffer;
    std::optional<AudioFormat> m_audioFormat;
    Data m_bytes;
    int m_numSamples { 0 };
    MediaTime m_presentationTime;
    MediaTime m_duration;
};

}
