/*
 * Wraps AAC packets that are already compressed into movie packets, with no re-encoding. The first
 * sample buffer that carries an audio format fills the codec parameters and the time base, and
 * codecParameters() reports them only after that. Each later buffer with a format is copied into
 * the one reused packet, stamped with the caller's time, passed to the sink and then released.
 */
#include "platform/media/PassthroughTrackEncoder.hpp"

#include <cmath>
#include <cstring>

namespace plat {

using namespace ffmpeg;

PassthroughTrackEncoder::PassthroughTrackEncoder()
    : m_parameters(ffmpeg::avcodec().avcodec_parameters_alloc())
    , m_packet(makePacket())
{
    if (!m_parameters)
        throw std::bad_alloc();
}

PassthroughTrackEncoder::~PassthroughTrackEncoder()
{
    ffmpeg::avcodec().avcodec_parameters_free(&m_parameters);
}

bool PassthroughTrackEncoder::canStore(const AudioFormat& format)
{
    // A rate that rounds to zero, such as 0.4 Hz, would make timeBaseFor build a time base of 1/0,
    // so it is refused here.
    return format.formatID == AudioFormat::FormatID::MPEG4AAC && std::lround(format.sampleRate) > 0
        && format.channelsPerFrame > 0;
}

AVRational PassthroughTrackEncoder::timeBaseFor(const AudioFormat& format)
{
    return AVRational { 1, static_cast<int>(std::lround(format.sampleRate)) };
}

std::optional<Error> PassthroughTrackEncoder::encode(const SampleBuffer& sample, std::int64_t time, const PacketSink& sink)
{
    const auto& format = sample.audioFormat();
    // A buffer without an audio format is dropped and reported as no error.
    if (!format)
        return std::nullopt;
    if (!m_described) {
        m_parameters->codec_type = AVMEDIA_TYPE_AUDIO;
        m_parameters->codec_id = AV_CODEC_ID_AAC;
        m_parameters->sample_rate = static_cast<int>(std::lround(format->sampleRate));
        ffmpeg::avutil().av_channel_layout_default(&m_parameters->ch_layout, format->channelsPerFrame);
        // Each AAC frame holds 1024 samples.
        m_parameters->frame_size = 1024;
        const auto& cookie = format->magicCookie;
        if (!cookie.empty()) {
            // The extradata gets zeroed padding past its end, as the codec library requires for
            // any extradata it reads.
            m_parameters->extradata = static_cast<std::uint8_t*>(ffmpeg::avutil().av_mallocz(cookie.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!m_parameters->extradata)
                throw std::bad_alloc();
            std::memcpy(m_parameters->extradata, cookie.data(), cookie.size());
            m_parameters->extradata_size = static_cast<int>(cookie.size());
        }
        m_timeBase = timeBaseFor(*format);
        m_described = true;
    }
    const auto& bytes = sample.dataBuffer();
    if (ffmpeg::avcodec().av_new_packet(m_packet.get(), static_cast<int>(bytes.size())) < 0)
        throw std::bad_alloc();
    std::memcpy(m_packet->data, bytes.data(), bytes.size());
    // Times count samples, so at 44100 Hz the second AAC frame starts at 1024.
    m_packet->pts = m_packet->dts = time;
    m_packet->duration = sample.numSamples();
    // Each packet is marked as a key packet, so every one can be cut or seeked to on its own.
    m_packet->flags |= AV_PKT_FLAG_KEY;
    auto error = sink(m_packet.get());
    // The packet is emptied after the sink returns, whatever it returned, so the sink must copy or
    // reference anything it keeps.
    ffmpeg::avcodec().av_packet_unref(m_packet.get());
    return error;
}

}
