#pragma once

// Internal to the media library.

#include "platform/media/AssetWriterInput.hpp"
#include "platform/media/MovieTrackEncoder.hpp"

#include <memory>

namespace plat {

// 16-bit PCM to AAC with FFmpeg's own encoder. The encoder takes frames of
// 1024 samples in its own sample format, so sound is resampled into a FIFO
// and taken out a frame at a time. Each run is placed at its own time: a gap
// is filled with silence, a run that would overlap the sound before it is
// dropped.
class AacTrackEncoder : public MovieTrackEncoder {
public:
    // Nothing, with `error` set, when the encoder cannot be opened.
    static std::unique_ptr<AacTrackEncoder> create(const AudioOutputSettings& settings, Error* error);
    ~AacTrackEncoder() override;

    const AVCodecParameters* codecParameters() const override { return m_parameters; }
    AVRational timeBase() const override { return m_context->time_base; }
    std::optional<Error> encode(const SampleBuffer& sample, std::int64_t time, const PacketSink& sink) override;
    std::optional<Error> finish(const PacketSink& sink) override;

private:
    AacTrackEncoder() = default;
    bool prepareResampler(const AudioFormat& format);
    void appendSilence(int samples);
    std::optional<Error> encodeFullFrames(const PacketSink& sink, bool includingLastPartialFrame);
    std::optional<Error> sendFrame(AVFrame* frame, const PacketSink& sink);

    ffmpeg::CodecContextPtr m_context;
    AVCodecParameters* m_parameters { nullptr };
    ffmpeg::ResampleContextPtr m_resampler;
    AudioFormat m_inputFormat;
    ffmpeg::AudioFifoPtr m_fifo;
    ffmpeg::FramePtr m_frame;
    ffmpeg::PacketPtr m_packet;
    bool m_started { false };
    // Time of the first sample in the FIFO, and of the sample after the
    // last one put in, in the encoder's time base (one unit per sample).
    std::int64_t m_fifoTime { 0 };
    std::int64_t m_nextTime { 0 };
};

}
