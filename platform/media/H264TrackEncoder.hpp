#pragma once

// Internal to the media library.

#include "platform/media/MovieTrackEncoder.hpp"

#include <deque>
#include <memory>

namespace plat {

// BGRA frames to H.264 with libx264, at the even size at or below the one
// asked for. No B-frames, so packets come in presentation order.
class H264TrackEncoder : public MovieTrackEncoder {
public:
    static constexpr AVRational kTimeBase { 1, 90000 };

    // How many frames the encoder may hold at once. Many: threads that each
    // take a frame, and a look ahead, as a recording wants for speed. Few:
    // threads that share one frame's slices and no look ahead, for frames so
    // large that dozens of them would not fit in memory. One: as Few, with
    // motion searched at whole pixels only and a constant quantizer, which
    // spare the half-pixel and quarter-size copies x264 makes of every
    // frame (about 500 MB at 8K).
    enum class FramesInFlight {
        Many,
        Few,
        One
    };
    // Few for frames larger than full HD: the dozens that threads and
    // look-ahead keep took 1.7 GB for UHD; One beyond UHD.
    static FramesInFlight framesInFlightFor(int width, int height);

    // Nothing, with `error` set, when the encoder cannot be opened.
    static std::unique_ptr<H264TrackEncoder> create(
        int width, int height, Error* error, FramesInFlight inFlight = FramesInFlight::Many);
    ~H264TrackEncoder() override;

    const AVCodecParameters* codecParameters() const override { return m_parameters; }
    AVRational timeBase() const override { return kTimeBase; }
    std::optional<Error> encode(const SampleBuffer& sample, std::int64_t time, const PacketSink& sink) override;
    std::optional<Error> finish(const PacketSink& sink) override;

    int encodedWidth() const { return m_context->width; }
    int encodedHeight() const { return m_context->height; }

private:
    H264TrackEncoder() = default;
    std::optional<Error> receivePackets(const PacketSink& sink);
    // Through swscale into the encoder's frame, at the encoder's size.
    std::optional<Error> scale(const PixelBuffer& pixels, int sourceWidth, int sourceHeight);
    // Hands an I420 frame of the encoder's size over without copying it.
    std::optional<Error> encodeInPlace(const std::shared_ptr<PixelBuffer>& pixels, std::int64_t time, const PacketSink& sink);

    ffmpeg::CodecContextPtr m_context;
    AVCodecParameters* m_parameters { nullptr };
    ffmpeg::FramePtr m_frame;
    ffmpeg::PacketPtr m_packet;
    SwsContext* m_scale { nullptr };
    // Times of frames sent and not yet out, to give each packet its duration.
    std::deque<std::int64_t> m_framesInFlight;
    std::int64_t m_lastFrameDuration { kTimeBase.den / 30 };
};

}
