#pragma once

// Internal to the media library.

#include "platform/media/MovieTrackEncoder.hpp"

namespace plat {

// Stores compressed AAC packets as they come; the first one's format
// describes the track.
class PassthroughTrackEncoder : public MovieTrackEncoder {
public:
    PassthroughTrackEncoder();
    ~PassthroughTrackEncoder() override;

    // Only AAC is stored this way.
    static bool canStore(const AudioFormat& format);

    const AVCodecParameters* codecParameters() const override { return m_described ? m_parameters : nullptr; }
    AVRational timeBase() const override { return m_timeBase; }
    std::optional<Error> encode(const SampleBuffer& sample, std::int64_t time, const PacketSink& sink) override;
    std::optional<Error> finish(const PacketSink&) override { return std::nullopt; }

    // The time base samples of `format` are counted in.
    static AVRational timeBaseFor(const AudioFormat& format);

private:
    AVCodecParameters* m_parameters { nullptr };
    AVRational m_timeBase { 0, 1 };
    bool m_described { false };
    ffmpeg::PacketPtr m_packet;
};

}
