/*
 * Turns 16-bit interleaved PCM runs into AAC packets through FFmpeg. create opens the encoder and
 * a sample FIFO, encode converts each run to the encoder's planar float format and queues it, and
 * finish drains what remains and flushes the encoder. Each run is placed by its timestamp against
 * m_nextTime, the sample after the last one queued: a small mismatch is absorbed, an earlier start
 * drops the run, and a later start of up to ten seconds is padded with silence. encodeFullFrames
 * takes the FIFO out one encoder frame at a time, stamping each with m_fifoTime, and sendFrame
 * passes every packet that comes back to the sink.
 */
#include "platform/media/AacTrackEncoder.hpp"

#include "platform/core/Log.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace plat {

using namespace ffmpeg;

namespace {

// Timestamps closer than this to where the sound already reaches count as
// continuous.
constexpr double kContinuityTolerance = 0.002;
// A gap longer than this is not filled (a clock jump, not lost sound).
constexpr double kLongestFilledGap = 10;

}

// Opens the encoder for planar float at the settings' rounded rate. A stereo layout means two
// channels; any other layout uses the settings' channel count, at least 1. More than two channels,
// or a rate that rounds to zero or less, is refused. The time base is one unit per sample, so
// times and sample counts can be mixed freely everywhere else.
std::unique_ptr<AacTrackEncoder> AacTrackEncoder::create(const AudioOutputSettings& settings, Error* error)
{
    initialize();
    auto fail = [&](Error failure) -> std::unique_ptr<AacTrackEncoder> {
        if (error)
            *error = std::move(failure);
        return nullptr;
    };
    const AVCodec* codec = ffmpeg::avcodec().avcodec_find_encoder_by_name("aac");
    if (!codec)
        return fail(mediaError(kMediaErrorEncoderNotFound, "No AAC encoder"));
    const int sampleRate = static_cast<int>(std::lround(settings.sampleRate));
    // For example, a non-stereo layout with numberOfChannels 0 gives max(1, 0) = 1 channel.
    const int channels = settings.channelLayout == AudioChannelLayoutTag::Stereo ? 2 : std::max(1, settings.numberOfChannels);
    if (sampleRate <= 0 || channels > 2)
        return fail(mediaError(kMediaErrorUnknown, plat::format("Cannot encode %d channels at %d Hz", channels, sampleRate)));

    std::unique_ptr<AacTrackEncoder> encoder(new AacTrackEncoder);
    encoder->m_context.reset(ffmpeg::avcodec().avcodec_alloc_context3(codec));
    AVCodecContext* context = encoder->m_context.get();
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->sample_rate = sampleRate;
    ffmpeg::avutil().av_channel_layout_default(&context->ch_layout, channels);
    context->bit_rate = settings.encoderBitRate;
    context->time_base = AVRational { 1, sampleRate };
    // The global header puts the codec setup in the context's extradata, which
    // avcodec_parameters_from_context then copies into m_parameters for the container.
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = ffmpeg::avcodec().avcodec_open2(context, codec, nullptr);
    if (result < 0)
        return fail(mediaErrorFromFFmpeg(kMediaErrorEncoderNotFound, "Cannot open the AAC encoder", result));

    encoder->m_parameters = ffmpeg::avcodec().avcodec_parameters_alloc();
    if (!encoder->m_parameters)
        throw std::bad_alloc();
    ffmpeg::avcodec().avcodec_parameters_from_context(encoder->m_parameters, context);
    // The FIFO starts with room for four encoder frames, which is 4096 samples when frame_size is
    // 1024; av_audio_fifo_write grows it when more is queued.
    encoder->m_fifo.reset(ffmpeg::avutil().av_audio_fifo_alloc(context->sample_fmt, channels, context->frame_size * 4));
    encoder->m_frame = makeFrame();
    encoder->m_packet = makePacket();
    if (!encoder->m_fifo)
        throw std::bad_alloc();
    return encoder;
}

AacTrackEncoder::~AacTrackEncoder()
{
    // Only the parameters are freed by hand; the context, resampler, FIFO, frame and packet live
    // in the pointer members.
    ffmpeg::avcodec().avcodec_parameters_free(&m_parameters);
}

// Keeps the resampler while the input format is unchanged. Otherwise it builds one from the
// format's channel count (as a default layout) and rounded rate to the encoder's layout, planar
// float and rate. The old resampler and m_inputFormat are replaced only after the new one
// initialises, so a failure leaves them as they were.
bool AacTrackEncoder::prepareResampler(const AudioFormat& format)
{
    if (m_resampler && format == m_inputFormat)
        return true;
    AVChannelLayout inputLayout {};
    ffmpeg::avutil().av_channel_layout_default(&inputLayout, format.channelsPerFrame);
    SwrContext* resampler = nullptr;
    int result = ffmpeg::swresample().swr_alloc_set_opts2(&resampler, &m_context->ch_layout, m_context->sample_fmt, m_context->sample_rate,
        &inputLayout, AV_SAMPLE_FMT_S16, static_cast<int>(std::lround(format.sampleRate)), 0, nullptr);
    // The input layout is needed only while the options are set, so it is released straight away.
    ffmpeg::avutil().av_channel_layout_uninit(&inputLayout);
    if (result < 0 || ffmpeg::swresample().swr_init(resampler) < 0) {
        ffmpeg::swresample().swr_free(&resampler);
        return false;
    }
    m_resampler.reset(resampler);
    m_inputFormat = format;
    return true;
}

// Writes `samples` zero samples into every channel; all plane pointers share one zero buffer
// because the FIFO only reads them. The silence extends the queued sound, so m_nextTime advances
// and m_fifoTime does not.
void AacTrackEncoder::appendSilence(int samples)
{
    const int channels = m_context->ch_layout.nb_channels;
    std::vector<float> zeros(static_cast<std::size_t>(samples), 0.0f);
    std::vector<void*> planes(static_cast<std::size_t>(channels), zeros.data());
    ffmpeg::avutil().av_audio_fifo_write(m_fifo.get(), planes.data(), samples);
    m_nextTime += samples;
}

std::optional<Error> AacTrackEncoder::encode(const SampleBuffer& sample, std::int64_t time, const PacketSink& sink)
{
    const auto& format = sample.audioFormat();
    if (!format || sample.numSamples() <= 0)
        return std::nullopt;
    if (!prepareResampler(*format))
        return mediaError(kMediaErrorUnknown, "Cannot convert the sound for encoding");

    // Tolerance in samples. At 44100 Hz, 0.002 s is 88.2, truncated to 88 samples.
    const auto tolerance = static_cast<std::int64_t>(kContinuityTolerance * m_context->sample_rate);
    if (!m_started) {
        m_started = true;
        m_fifoTime = m_nextTime = time;
    } else if (time < m_nextTime - tolerance) {
        return std::nullopt;
    } else if (time > m_nextTime + tolerance) {
        // At 48000 Hz, with m_nextTime 1000 and time 5800, 4800 samples of silence go in first. A
        // gap above 480000 samples (ten seconds) is left unfilled, so the new run follows the
        // previous sound directly.
        const auto gap = time - m_nextTime;
        if (gap <= static_cast<std::int64_t>(kLongestFilledGap * m_context->sample_rate))
            appendSilence(static_cast<int>(gap));
    }

    // swr_get_out_samples bounds what this input plus the samples held in the resampler can
    // produce, so one buffer per channel of that size is enough.
    const int capacity = ffmpeg::swresample().swr_get_out_samples(m_resampler.get(), sample.numSamples());
    const int channels = m_context->ch_layout.nb_channels;
    std::vector<std::vector<float>> converted(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(capacity)));
    std::vector<std::uint8_t*> outputPlanes;
    for (auto& plane : converted)
        outputPlanes.push_back(reinterpret_cast<std::uint8_t*>(plane.data()));
    // S16 is an interleaved format, so the whole run is a single input plane.
    const std::uint8_t* input = sample.dataBuffer().data();
    const int produced = ffmpeg::swresample().swr_convert(m_resampler.get(), outputPlanes.data(), capacity, &input, sample.numSamples());
    if (produced < 0)
        return mediaErrorFromFFmpeg(kMediaErrorUnknown, "Cannot convert the sound for encoding", produced);
    ffmpeg::avutil().av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(outputPlanes.data()), produced);
    // m_nextTime moves by the samples that actually came out at the encoder's rate. Because the
    // resampler can hold samples back, that count can be lower than the input count.
    m_nextTime += produced;
    // Only whole frames go out here; any remainder waits in the FIFO for the next run or for
    // finish.
    return encodeFullFrames(sink, false);
}

// Converting with no input drains the resampler. Every remaining sample is then sent, a short last
// frame included, and a null frame flushes the encoder so its held-back packets reach the sink.
// With no earlier encode call there is no resampler and the FIFO is empty, so only the flush runs.
std::optional<Error> AacTrackEncoder::finish(const PacketSink& sink)
{
    if (m_resampler) {
        // What the resampler still holds.
        const int capacity = std::max(0, ffmpeg::swresample().swr_get_out_samples(m_resampler.get(), 0));
        if (capacity > 0) {
            const int channels = m_context->ch_layout.nb_channels;
            std::vector<std::vector<float>> converted(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(capacity)));
            std::vector<std::uint8_t*> planes;
            for (auto& plane : converted)
                planes.push_back(reinterpret_cast<std::uint8_t*>(plane.data()));
            const int produced = ffmpeg::swresample().swr_convert(m_resampler.get(), planes.data(), capacity, nullptr, 0);
            if (produced > 0)
                ffmpeg::avutil().av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(planes.data()), produced);
        }
    }
    if (auto error = encodeFullFrames(sink, true))
        return error;
    return sendFrame(nullptr, sink);
}

std::optional<Error> AacTrackEncoder::encodeFullFrames(const PacketSink& sink, bool includingLastPartialFrame)
{
    const int frameSize = m_context->frame_size;
    // Each pass reads min(available, frameSize) samples. For example, with frameSize 1024 and 2500
    // samples left when finishing, frames of 1024 and 1024 go out. Then 452 samples remain:
    // without the small-last-frame capability they are padded with 572 silent samples, and with it
    // they go out as a short frame.
    const bool takesShortLastFrame = m_context->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
    for (;;) {
        const int available = ffmpeg::avutil().av_audio_fifo_size(m_fifo.get());
        if (available == 0 || (available < frameSize && !includingLastPartialFrame))
            return std::nullopt;
        const int count = std::min(available, frameSize);
        if (count < frameSize && !takesShortLastFrame)
            appendSilence(frameSize - count);
        // Each frame gets a fresh buffer, because the encoder may keep a reference to the buffer
        // of the frame sent before.
        ffmpeg::avutil().av_frame_unref(m_frame.get());
        m_frame->nb_samples = takesShortLastFrame ? count : frameSize;
        m_frame->format = m_context->sample_fmt;
        m_frame->sample_rate = m_context->sample_rate;
        ffmpeg::avutil().av_channel_layout_copy(&m_frame->ch_layout, &m_context->ch_layout);
        if (ffmpeg::avutil().av_frame_get_buffer(m_frame.get(), 0) < 0)
            throw std::bad_alloc();
        ffmpeg::avutil().av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(m_frame->data), m_frame->nb_samples);
        m_frame->pts = m_fifoTime;
        m_fifoTime += m_frame->nb_samples;
        if (auto error = sendFrame(m_frame.get(), sink))
            return error;
    }
}

// A null frame starts the flush. AVERROR_EOF in answer to it means the encoder was already flushed
// and is not an error. Every ready packet is then received and passed to the sink, until the
// encoder needs more input (EAGAIN) or has ended (EOF).
std::optional<Error> AacTrackEncoder::sendFrame(AVFrame* frame, const PacketSink& sink)
{
    int result = ffmpeg::avcodec().avcodec_send_frame(m_context.get(), frame);
    if (result < 0 && !(frame == nullptr && result == AVERROR_EOF))
        return mediaErrorFromFFmpeg(kMediaErrorUnknown, "Cannot encode sound", result);
    for (;;) {
        result = ffmpeg::avcodec().avcodec_receive_packet(m_context.get(), m_packet.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return std::nullopt;
        if (result < 0)
            return mediaErrorFromFFmpeg(kMediaErrorUnknown, "Cannot encode sound", result);
        if (auto error = sink(m_packet.get()))
            return error;
        // The packet is unreferenced after the sink returns, so the sink only borrows it for the
        // call.
        ffmpeg::avcodec().av_packet_unref(m_packet.get());
    }
}

}
