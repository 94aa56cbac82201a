#include "platform/media/H264TrackEncoder.hpp"

#include "platform/core/Log.hpp"

extern "C" {
#include <libavutil/opt.h>
}

namespace plat {

using namespace ffmpeg;

H264TrackEncoder::FramesInFlight H264TrackEncoder::framesInFlightFor(int width, int height)
{
    constexpr std::int64_t kMostPixelsForManyFrames = 1920 * 1088;
    constexpr std::int64_t kMostPixelsForFewFrames = 4096 * 2304;
    const std::int64_t pixels = std::int64_t(width) * height;
    if (pixels > kMostPixelsForFewFrames)
        return FramesInFlight::One;
    return pixels > kMostPixelsForManyFrames ? FramesInFlight::Few : FramesInFlight::Many;
}

std::unique_ptr<H264TrackEncoder> H264TrackEncoder::create(int width, int height, Error* error, FramesInFlight inFlight)
{
    initialize();
    auto fail = [&](Error failure) -> std::unique_ptr<H264TrackEncoder> {
        if (error)
            *error = std::move(failure);
        return nullptr;
    };
    const AVCodec* codec = ffmpeg::avcodec().avcodec_find_encoder_by_name("libx264");
    if (!codec)
        return fail(mediaError(kMediaErrorEncoderNotFound, "No H.264 encoder"));
    // libx264 refuses odd sizes.
    const int evenWidth = width & ~1;
    const int evenHeight = height & ~1;
    if (evenWidth <= 0 || evenHeight <= 0)
        return fail(mediaError(kMediaErrorUnknown, plat::format("Cannot encode frames of %d x %d", width, height)));

    std::unique_ptr<H264TrackEncoder> encoder(new H264TrackEncoder);
    encoder->m_context.reset(ffmpeg::avcodec().avcodec_alloc_context3(codec));
    AVCodecContext* context = encoder->m_context.get();
    context->width = evenWidth;
    context->height = evenHeight;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = kTimeBase;
    // Only a hint for rate control; frames carry their own times.
    context->framerate = AVRational { 30, 1 };
    context->gop_size = 30;
    context->max_b_frames = 0;
    context->colorspace = AVCOL_SPC_SMPTE170M;
    context->color_primaries = AVCOL_PRI_SMPTE170M;
    context->color_trc = AVCOL_TRC_SMPTE170M;
    context->color_range = AVCOL_RANGE_MPEG;
    // The movie keeps the stream set-up once, in its header.
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ffmpeg::avutil().av_opt_set(context->priv_data, "preset", "veryfast", 0);
    if (inFlight != FramesInFlight::Many) {
        context->thread_type = FF_THREAD_SLICE;
        ffmpeg::avutil().av_opt_set(context->priv_data, "rc-lookahead", "0", 0);
        // Without a look-ahead there is no tree to build; asked for, x264 says so.
        ffmpeg::avutil().av_opt_set(context->priv_data, "mbtree", "0", 0);
    }
    // A constant quantizer, and no scene-cut, weighting or adaptive
    // quantization, which need the quarter-size copy of every frame.
    if (inFlight == FramesInFlight::One)
        ffmpeg::avutil().av_opt_set(
            context->priv_data, "x264-params", "subme=0:qp=23:scenecut=0:weightp=0:aq-mode=0", 0);
    int result = ffmpeg::avcodec().avcodec_open2(context, codec, nullptr);
    if (result < 0)
        return fail(mediaErrorFromFFmpeg(kMediaErrorEncoderNotFound, "Cannot open the H.264 encoder", result));

    encoder->m_parameters = ffmpeg::avcodec().avcodec_parameters_alloc();
    if (!encoder->m_parameters)
        throw std::bad_alloc();
    ffmpeg::avcodec().avcodec_parameters_from_context(encoder->m_parameters, context);
    encoder->m_frame = makeFrame();
    encoder->m_frame->format = context->pix_fmt;
    encoder->m_frame->width = context->width;
    encoder->m_frame->height = context->height;
    if (ffmpeg::avutil().av_frame_get_buffer(encoder->m_frame.get(), 0) < 0)
        throw std::bad_alloc();
    encoder->m_packet = makePacket();
    return encoder;
}

H264TrackEncoder::~H264TrackEncoder()
{
    ffmpeg::avcodec().avcodec_parameters_free(&m_parameters);
    ffmpeg::swscale().sws_freeContext(m_scale);
}

std::optional<Error> H264TrackEncoder::encode(const SampleBuffer& sample, std::int64_t time, const PacketSink& sink)
{
    const auto& pixels = sample.imageBuffer();
    if (!pixels)
        return std::nullopt;
    const int width = m_context->width;
    const int height = m_context->height;
    // A frame one pixel larger than the even size loses its last row or
    // column; any other size is scaled.
    const bool crops = (pixels->width() & ~1) == width && (pixels->height() & ~1) == height;
    const int sourceWidth = crops ? width : pixels->width();
    const int sourceHeight = crops ? height : pixels->height();
    if (crops && pixels->pixelFormat() == PixelFormat::I420)
        return encodeInPlace(pixels, time, sink);
    if (ffmpeg::avutil().av_frame_make_writable(m_frame.get()) < 0)
        throw std::bad_alloc();
    pixels->lockBaseAddress();
    const std::uint8_t* source = pixels->baseAddress();
    const int sourceStride = static_cast<int>(pixels->bytesPerRow());
    std::optional<Error> failure;
    if (sourceWidth == width && sourceHeight == height) {
        // The usual case: only the colours change. libyuv names the bytes
        // of a little-endian word: its ABGR is R, G, B, A in memory.
        const auto& yuv = ffmpeg::libyuv();
        const auto convert = pixels->pixelFormat() == PixelFormat::RGBA32 ? yuv.ABGRToI420 : yuv.ARGBToI420;
        convert(source, sourceStride, m_frame->data[0], m_frame->linesize[0], m_frame->data[1], m_frame->linesize[1],
            m_frame->data[2], m_frame->linesize[2], width, height);
    } else {
        failure = scale(*pixels, sourceWidth, sourceHeight);
    }
    pixels->unlockBaseAddress();
    if (failure)
        return failure;

    m_frame->pts = time;
    m_framesInFlight.push_back(time);
    int result = ffmpeg::avcodec().avcodec_send_frame(m_context.get(), m_frame.get());
    if (result < 0)
        return mediaErrorFromFFmpeg(kMediaErrorUnknown, "Cannot encode a video frame", result);
    return receivePackets(sink);
}

std::optional<Error> H264TrackEncoder::encodeInPlace(
    const std::shared_ptr<PixelBuffer>& pixels, std::int64_t time, const PacketSink& sink)
{
    // Frames already in the encoder's format go in as they are: for the
    // largest frames a converted copy would cost as much as the frame.
    // The buffer stays locked and held until the encoder lets the frame go.
    FramePtr frame = makeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = m_context->width;
    frame->height = m_context->height;
    pixels->lockBaseAddress();
    for (int plane = 0; plane < 3; ++plane) {
        frame->data[plane] = pixels->planeAddress(plane);
        frame->linesize[plane] = static_cast<int>(pixels->bytesPerRowOfPlane(plane));
    }
    // The frame's only reference is to this holder, which lets the pixels go.
    auto* held = new std::shared_ptr<PixelBuffer>(pixels);
    frame->buf[0] = ffmpeg::avutil().av_buffer_create(
        reinterpret_cast<std::uint8_t*>(held), sizeof *held,
        [](void* opaque, std::uint8_t*) {
            auto* buffer = static_cast<std::shared_ptr<PixelBuffer>*>(opaque);
            (*buffer)->unlockBaseAddress();
            delete buffer;
        },
        held, AV_BUFFER_FLAG_READONLY);
    if (!frame->buf[0]) {
        pixels->unlockBaseAddress();
        delete held;
        throw std::bad_alloc();
    }
    frame->pts = time;
    m_framesInFlight.push_back(time);
    int result = ffmpeg::avcodec().avcodec_send_frame(m_context.get(), frame.get());
    if (result < 0)
        return mediaErrorFromFFmpeg(kMediaErrorUnknown, "Cannot encode a video frame", result);
    return receivePackets(sink);
}

std::optional<Error> H264TrackEncoder::scale(const PixelBuffer& pixels, int sourceWidth, int sourceHeight)
{
    // The conversion takes any of the formats, so nobody reorders colours first.
    const PixelFormat format = pixels.pixelFormat();
    const AVPixelFormat sourceFormat = format == PixelFormat::I420 ? AV_PIX_FMT_YUV420P
        : format == PixelFormat::RGBA32                            ? AV_PIX_FMT_RGBA
                                                                   : AV_PIX_FMT_BGRA;
    m_scale = ffmpeg::swscale().sws_getCachedContext(m_scale, sourceWidth, sourceHeight, sourceFormat, m_context->width,
        m_context->height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!m_scale)
        return mediaError(kMediaErrorUnknown, "Cannot convert the frame for encoding");
    const std::uint8_t* sourcePlanes[3] {};
    int sourceStrides[3] {};
    for (int plane = 0; plane < pixels.planeCount(); ++plane) {
        sourcePlanes[plane] = pixels.planeAddress(plane);
        sourceStrides[plane] = static_cast<int>(pixels.bytesPerRowOfPlane(plane));
    }
    ffmpeg::swscale().sws_scale(m_scale, sourcePlanes, sourceStrides, 0, sourceHeight, m_frame->data, m_frame->linesize);
    return std::nullopt;
}

std::optional<Error> H264TrackEncoder::finish(const PacketSink& sink)
{
    int result = ffmpeg::avcodec().avcodec_send_frame(m_context.get(), nullptr);
    if (result < 0 && result != AVERROR_EOF)
        return mediaErrorFromFFmpeg(kMediaErrorUnknown, "Cannot finish the video", result);
    return receivePackets(sink);
}

std::optional<Error> H264TrackEncoder::receivePackets(const PacketSink& sink)
{
    for (;;) {
        int result = ffmpeg::avcodec().avcodec_receive_packet(m_context.get(), m_packet.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return std::nullopt;
        if (result < 0)
            return mediaErrorFromFFmpeg(kMediaErrorUnknown, "Cannot encode a video frame", result);
        // A frame lasts until the next one; the last keeps the spacing before it.
        while (!m_framesInFlight.empty() && m_framesInFlight.front() <= m_packet->pts)
            m_framesInFlight.pop_front();
        if (!m_framesInFlight.empty())
            m_lastFrameDuration = m_framesInFlight.front() - m_packet->pts;
        m_packet->duration = m_lastFrameDuration;
        if (auto error = sink(m_packet.get()))
            return error;
        ffmpeg::avcodec().av_packet_unref(m_packet.get());
    }
}

}
