#include "platform/media/MovieTrim.hpp"

#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/media/AacTrackEncoder.hpp"
#include "platform/media/AssetWriter.hpp"
#include "platform/media/FFmpegSupport.hpp"
#include "platform/media/H264TrackEncoder.hpp"
#include "platform/media/MovieMuxer.hpp"
#include "platform/media/PixelBufferPool.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <vector>

namespace plat {

using namespace ffmpeg;

// Why the whole range is encoded again rather than only the frames before
// the first key frame in it: the stream-copied rest would need a head
// encoded with the source's own stream set-up (its SPS and PPS, profile,
// reference frames, B-frame order), which libx264 cannot be made to match
// for every camera's or editor's movie, nor for other codecs; and an edit
// list that hides the head is honoured by some readers and not others, and
// still hands the hidden frames to whoever uploads the file. Encoding the
// range costs time (bench_trim) but holds in every reader.

namespace {

// The sound is decoded from a little before the start: an AAC frame comes
// out whole only after the one before it was decoded.
constexpr double kSoundLeadIn = 0.25;
// Frames that start within a microsecond after a time count as at it, as
// on the trimming screen's preview.
constexpr double kTimeSlack = 1e-6;

// One track of the source with its own input, so that the picture and the
// sound each start reading where they need to.
struct SourceTrack {
    InputContextPtr input;
    AVStream* stream { nullptr };
    CodecContextPtr decoder;
    FramePtr frame = makeFrame();
    PacketPtr packet = makePacket();
    bool flushed { false };
    bool ended { false };
};

// The source's first track of `type` with its decoder open, read from the
// last point to start from at or before `seconds`; no stream when the source
// has no such track.
std::optional<Error> openTrack(const std::filesystem::path& source, AVMediaType type, double seconds, SourceTrack& track)
{
    Error error;
    track.input = openInput(source.string(), &error);
    if (!track.input)
        return error;
    AVFormatContext* context = track.input.get();
    const int index = ffmpeg::avformat().av_find_best_stream(context, type, -1, -1, nullptr, 0);
    if (index < 0)
        return std::nullopt;
    track.stream = context->streams[index];
    for (unsigned other = 0; other < context->nb_streams; ++other)
        context->streams[other]->discard = int(other) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVCodec* codec = ffmpeg::avcodec().avcodec_find_decoder(track.stream->codecpar->codec_id);
    if (!codec)
        return mediaError(kMediaErrorDecodeFailed, "No decoder for a track of the movie");
    track.decoder.reset(ffmpeg::avcodec().avcodec_alloc_context3(codec));
    if (!track.decoder)
        throw std::bad_alloc();
    ffmpeg::avcodec().avcodec_parameters_to_context(track.decoder.get(), track.stream->codecpar);
    track.decoder->pkt_timebase = track.stream->time_base;
    // Decoding keeps pace with the encoder on its own threads, each with a
    // frame of its own unless frames are few.
    if (type == AVMEDIA_TYPE_VIDEO) {
        track.decoder->thread_count = 0;
        // Frames larger than full HD are decoded with few in flight, as
        // they are encoded.
        if (H264TrackEncoder::framesInFlightFor(track.stream->codecpar->width, track.stream->codecpar->height)
            != H264TrackEncoder::FramesInFlight::Many)
            track.decoder->thread_type = FF_THREAD_SLICE;
    }
    int result = ffmpeg::avcodec().avcodec_open2(track.decoder.get(), codec, nullptr);
    if (result < 0)
        return mediaErrorFromFFmpeg(kMediaErrorDecodeFailed, "Cannot open a decoder for the movie", result);
    if (seconds > 0) {
        const AVRational base = track.stream->time_base;
        const auto target = static_cast<std::int64_t>(std::floor(seconds * base.den / base.num));
        // A movie that cannot seek is read from its start instead.
        ffmpeg::avformat().av_seek_frame(context, index, target, AVSEEK_FLAG_BACKWARD);
    }
    return std::nullopt;
}

// The track's next decoded frame into `track.frame`; false at the track's end.
std::optional<Error> decodeNext(SourceTrack& track, bool& got)
{
    got = false;
    for (;;) {
        int result = ffmpeg::avcodec().avcodec_receive_frame(track.decoder.get(), track.frame.get());
        if (result == 0) {
            got = true;
            return std::nullopt;
        }
        if (result == AVERROR_EOF) {
            track.ended = true;
            return std::nullopt;
        }
        // A frame cut off by the end of the file is skipped, as a player skips it.
        if (result == AVERROR_INVALIDDATA)
            continue;
        if (result != AVERROR(EAGAIN))
            return mediaErrorFromFFmpeg(kMediaErrorDecodeFailed, "Cannot decode the movie", result);
        if (track.flushed) {
            track.ended = true;
            return std::nullopt;
        }
        result = ffmpeg::avformat().av_read_frame(track.input.get(), track.packet.get());
        if (result == AVERROR_EOF) {
            track.flushed = true;
            result = ffmpeg::avcodec().avcodec_send_packet(track.decoder.get(), nullptr);
        } else if (result < 0) {
            return mediaErrorFromFFmpeg(kMediaErrorFileFailedToParse, "Cannot read the movie", result);
        } else {
            if (track.packet->stream_index == track.stream->index)
                result = ffmpeg::avcodec().avcodec_send_packet(track.decoder.get(), track.packet.get());
            ffmpeg::avcodec().av_packet_unref(track.packet.get());
        }
        // A damaged packet is skipped, as a player skips it.
        if (result < 0 && result != AVERROR(EAGAIN) && result != AVERROR_EOF && result != AVERROR_INVALIDDATA)
            return mediaErrorFromFFmpeg(kMediaErrorDecodeFailed, "Cannot decode the movie", result);
    }
}

std::int64_t presentationTimeOf(const AVFrame& frame)
{
    return frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
}

class Trimmer {
public:
    Trimmer(std::filesystem::path source, std::filesystem::path target, double start, double end, const std::atomic<bool>* stop)
        : m_source(std::move(source))
        , m_target(std::move(target))
        , m_start(std::max(0.0, start))
        , m_end(std::max(m_start, end))
        , m_stop(stop)
    {
    }
    ~Trimmer() { ffmpeg::swscale().sws_freeContext(m_scale); }
    Trimmer(const Trimmer&) = delete;
    Trimmer& operator=(const Trimmer&) = delete;

    std::optional<Error> run();

private:
    std::optional<Error> openPicture();
    std::optional<Error> openSound();
    std::vector<MetadataItem> sourceMetadata() const;
    std::optional<Error> pictureStep();
    std::optional<Error> soundStep();
    std::optional<Error> encodePicture(const AVFrame& frame, std::int64_t time);
    std::optional<Error> checkLength() const;
    MovieTrackEncoder::PacketSink sinkFor(std::size_t track)
    {
        return [this, track](AVPacket* packet) { return m_muxer->writePacket(track, packet); };
    }

    const std::filesystem::path m_source;
    const std::filesystem::path m_target;
    const double m_start;
    const double m_end;
    const std::atomic<bool>* m_stop;
    std::unique_ptr<MovieMuxer> m_muxer;

    SourceTrack m_picture;
    std::unique_ptr<H264TrackEncoder> m_pictureEncoder;
    std::size_t m_pictureTrack { 0 };
    // The last frame that starts at or before the start, until a later
    // frame shows that it is the one shown at the start.
    FramePtr m_firstFrame = makeFrame();
    bool m_haveFirstFrame { false };
    bool m_firstFrameWritten { false };
    bool m_pictureDone { false };
    bool m_readFromStart { false };
    double m_lastPictureSeconds { 0 };
    double m_frameInterval { 1.0 / 30 };
    std::int64_t m_lastPictureTime { 0 };
    std::unique_ptr<PixelBufferPool> m_pool;
    SwsContext* m_scale { nullptr };

    SourceTrack m_sound;
    std::unique_ptr<AacTrackEncoder> m_soundEncoder;
    std::size_t m_soundTrack { 0 };
    bool m_soundDone { true };
    int m_sampleRate { 0 };
    int m_channels { 0 };
    std::int64_t m_firstSample { 0 };
    std::int64_t m_endSample { std::numeric_limits<std::int64_t>::max() };
    std::int64_t m_nextSample { 0 };
    ResampleContextPtr m_converter;
    std::vector<std::uint8_t> m_converted;

    // How far each side has been written, in seconds of the new movie: the
    // one behind is read next, so the file's tracks stay interleaved.
    double m_pictureReached { 0 };
    double m_soundReached { 0 };
};

std::vector<MetadataItem> Trimmer::sourceMetadata() const
{
    // The source's own items; its file type belongs to its file, not to ours.
    std::vector<MetadataItem> items;
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = ffmpeg::avutil().av_dict_get(m_picture.input->metadata, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        const std::string key = entry->key;
        if (key != "major_brand" && key != "minor_version" && key != "compatible_brands")
            items.push_back({ kMetadataKeySpaceCommon, key, entry->value });
    }
    return items;
}

std::optional<Error> Trimmer::openPicture()
{
    if (auto error = openTrack(m_source, AVMEDIA_TYPE_VIDEO, m_start + kTimeSlack, m_picture))
        return error;
    if (!m_picture.stream)
        return mediaError(kMediaErrorDecodeFailed, plat::format("%s has no picture", m_source.c_str()));
    const int width = m_picture.decoder->width;
    const int height = m_picture.decoder->height;
    if (auto refused = framesTooLargeForH264(m_source.string() + " cannot be trimmed", width, height))
        return refused;
    Error error;
    m_pictureEncoder = H264TrackEncoder::create(width, height, &error, H264TrackEncoder::framesInFlightFor(width, height));
    if (!m_pictureEncoder)
        return error;
    return std::nullopt;
}

std::optional<Error> Trimmer::openSound()
{
    if (auto error = openTrack(m_source, AVMEDIA_TYPE_AUDIO, m_start - kSoundLeadIn, m_sound))
        return error;
    if (!m_sound.stream)
        return std::nullopt;
    const AVCodecParameters& parameters = *m_sound.stream->codecpar;
    m_sampleRate = parameters.sample_rate;
    m_channels = std::clamp(parameters.ch_layout.nb_channels, 1, 2);
    if (m_sampleRate <= 0)
        return mediaError(kMediaErrorDecodeFailed, "The movie's sound has no sample rate");
    AudioOutputSettings settings;
    settings.sampleRate = m_sampleRate;
    settings.numberOfChannels = m_channels;
    settings.channelLayout = m_channels == 2 ? AudioChannelLayoutTag::Stereo : AudioChannelLayoutTag::Mono;
    // The source's rate where it says one, else the recorder's 64 kbit/s a channel.
    settings.encoderBitRate = parameters.bit_rate >= 32000 && parameters.bit_rate <= 320000
        ? static_cast<int>(parameters.bit_rate)
        : 64000 * m_channels;
    Error error;
    m_soundEncoder = AacTrackEncoder::create(settings, &error);
    if (!m_soundEncoder)
        return error;
    m_firstSample = std::llround(m_start * m_sampleRate);
    if (m_end * m_sampleRate < double(std::numeric_limits<std::int64_t>::max() / 2))
        m_endSample = std::llround(m_end * m_sampleRate);
    m_soundDone = false;
    return std::nullopt;
}

std::optional<Error> Trimmer::run()
{
    // The source is opened first: one that cannot be read leaves no file.
    if (auto error = openPicture())
        return error;
    if (auto error = openSound())
        return error;
    m_muxer = std::make_unique<MovieMuxer>(m_target, sourceMetadata());
    m_pictureTrack = m_muxer->addTrack();
    // Frames are written as stored, so they keep the source's turn.
    m_muxer->setTrackTransform(m_pictureTrack, preferredTransformOf(*m_picture.stream));
    if (m_soundEncoder)
        m_soundTrack = m_muxer->addTrack();
    if (auto error = m_muxer->open())
        return error;
    if (auto error = m_muxer->setTrackFormat(m_pictureTrack, *m_pictureEncoder->codecParameters(), m_pictureEncoder->timeBase()))
        return error;
    if (m_soundEncoder) {
        if (auto error = m_muxer->setTrackFormat(m_soundTrack, *m_soundEncoder->codecParameters(), m_soundEncoder->timeBase()))
            return error;
    }

    while (!m_pictureDone || !m_soundDone) {
        if (m_stop && *m_stop)
            return posixError(ECANCELED, m_target);
        const bool pictureNext = !m_pictureDone && (m_soundDone || m_pictureReached <= m_soundReached);
        if (auto error = pictureNext ? pictureStep() : soundStep())
            return error;
    }
    if (!m_firstFrameWritten)
        return mediaError(kMediaErrorDecodeFailed, plat::format("%s has no picture to keep", m_source.c_str()));
    if (auto error = checkLength())
        return error;
    if (auto error = m_pictureEncoder->finish(sinkFor(m_pictureTrack)))
        return error;
    if (m_soundEncoder) {
        if (auto error = m_soundEncoder->finish(sinkFor(m_soundTrack)))
            return error;
    }
    return m_muxer->finish();
}

// A header may claim more than the movie holds (or its data be cut short):
// a copy short of the range by more than a frame is not that range.
std::optional<Error> Trimmer::checkLength() const
{
    const AVFormatContext& input = *m_picture.input;
    const double stated = input.duration != AV_NOPTS_VALUE && input.duration > 0 ? double(input.duration) / AV_TIME_BASE : m_end;
    const double wanted = std::min(m_end, stated) - m_start;
    const double kept = std::max(m_pictureReached + m_frameInterval, m_soundReached);
    if (wanted - kept <= m_frameInterval + 1e-3)
        return std::nullopt;
    return mediaError(kMediaErrorDecodeFailed,
        plat::format("%s holds less than it says: %.1f s of the %.1f s chosen.", m_source.c_str(), kept, wanted));
}

std::optional<Error> Trimmer::pictureStep()
{
    bool got = false;
    if (auto error = decodeNext(m_picture, got))
        return error;
    if (!got) {
        // The start lies in the movie's last frame.
        if (!m_firstFrameWritten && m_haveFirstFrame) {
            m_firstFrameWritten = true;
            if (auto error = encodePicture(*m_firstFrame, 0))
                return error;
        }
        m_pictureDone = true;
        return std::nullopt;
    }
    AVFrame& frame = *m_picture.frame;
    const std::int64_t time = presentationTimeOf(frame);
    // A frame without a time follows the one before.
    const double seconds = time != AV_NOPTS_VALUE ? double(time) * av_q2d(m_picture.stream->time_base) : m_lastPictureSeconds + 1.0 / 30;
    if (seconds > m_lastPictureSeconds)
        m_frameInterval = seconds - m_lastPictureSeconds;
    m_lastPictureSeconds = seconds;
    if (!m_firstFrameWritten && !m_haveFirstFrame && seconds > m_start + kTimeSlack && m_start > 0 && !m_readFromStart) {
        // The seek went past the start: from the movie's start, as the
        // trimming screen's preview does.
        m_readFromStart = true;
        ffmpeg::avutil().av_frame_unref(&frame);
        ffmpeg::avformat().av_seek_frame(m_picture.input.get(), m_picture.stream->index, 0, AVSEEK_FLAG_BACKWARD);
        ffmpeg::avcodec().avcodec_flush_buffers(m_picture.decoder.get());
        return std::nullopt;
    }
    if (!m_firstFrameWritten) {
        if (seconds <= m_start + kTimeSlack) {
            ffmpeg::avutil().av_frame_unref(m_firstFrame.get());
            ffmpeg::avutil().av_frame_move_ref(m_firstFrame.get(), &frame);
            m_haveFirstFrame = true;
            return std::nullopt;
        }
        m_firstFrameWritten = true;
        // A movie whose first frame starts after the start begins with it.
        auto error = encodePicture(m_haveFirstFrame ? *m_firstFrame : frame, 0);
        ffmpeg::avutil().av_frame_unref(m_firstFrame.get());
        if (error || !m_haveFirstFrame) {
            ffmpeg::avutil().av_frame_unref(&frame);
            return error;
        }
    }
    if (seconds >= m_end - kTimeSlack) {
        ffmpeg::avutil().av_frame_unref(&frame);
        m_pictureDone = true;
        return std::nullopt;
    }
    // Each frame keeps its place from the start; the first one is shown from 0.
    const std::int64_t outputTime = std::max(m_lastPictureTime + 1,
        static_cast<std::int64_t>(std::llround((seconds - m_start) * H264TrackEncoder::kTimeBase.den)));
    auto error = encodePicture(frame, outputTime);
    ffmpeg::avutil().av_frame_unref(&frame);
    return error;
}

std::optional<Error> Trimmer::encodePicture(const AVFrame& frame, std::int64_t time)
{
    const int width = frame.width;
    const int height = frame.height;
    if (!m_pool || m_pool->width() != width || m_pool->height() != height)
        m_pool = std::make_unique<PixelBufferPool>(width, height);
    auto pixels = m_pool->createPixelBuffer();
    m_scale = ffmpeg::swscale().sws_getCachedContext(m_scale, width, height, static_cast<AVPixelFormat>(frame.format), width, height,
        AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!m_scale)
        return mediaError(kMediaErrorDecodeFailed, "Cannot convert a decoded frame");
    // The source's colours as the movie reader shows them.
    const int* coefficients = ffmpeg::swscale().sws_getCoefficients(frame.colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
    ffmpeg::swscale().sws_setColorspaceDetails(
        m_scale, coefficients, frame.color_range == AVCOL_RANGE_JPEG, coefficients, 1, 0, 1 << 16, 1 << 16);
    pixels->lockBaseAddress();
    std::uint8_t* planes[1] = { pixels->baseAddress() };
    const int strides[1] = { static_cast<int>(pixels->bytesPerRow()) };
    ffmpeg::swscale().sws_scale(m_scale, frame.data, frame.linesize, 0, height, planes, strides);
    pixels->unlockBaseAddress();
    auto sample = SampleBuffer::createWithImageBuffer(std::move(pixels), MediaTime::make(time, H264TrackEncoder::kTimeBase.den));
    m_lastPictureTime = time;
    m_pictureReached = double(time) / H264TrackEncoder::kTimeBase.den;
    return m_pictureEncoder->encode(*sample, time, sinkFor(m_pictureTrack));
}

std::optional<Error> Trimmer::soundStep()
{
    bool got = false;
    if (auto error = decodeNext(m_sound, got))
        return error;
    if (!got) {
        m_soundDone = true;
        return std::nullopt;
    }
    AVFrame& frame = *m_sound.frame;
    const std::int64_t time = presentationTimeOf(frame);
    const AVRational sampleBase { 1, m_sampleRate };
    const std::int64_t first = time != AV_NOPTS_VALUE ? ffmpeg::avutil().av_rescale_q(time, m_sound.stream->time_base, sampleBase) : m_nextSample;
    const int count = frame.nb_samples;
    m_nextSample = first + count;
    if (first >= m_endSample) {
        ffmpeg::avutil().av_frame_unref(&frame);
        m_soundDone = true;
        return std::nullopt;
    }
    const std::int64_t from = std::max(first, m_firstSample);
    const std::int64_t to = std::min(first + count, m_endSample);
    if (to <= from || frame.sample_rate != m_sampleRate) {
        ffmpeg::avutil().av_frame_unref(&frame);
        return std::nullopt;
    }
    // To 16-bit samples, as the sound encoder takes them, with the channels it encodes.
    if (!m_converter) {
        AVChannelLayout layout {};
        ffmpeg::avutil().av_channel_layout_default(&layout, m_channels);
        SwrContext* converter = nullptr;
        int result = ffmpeg::swresample().swr_alloc_set_opts2(&converter, &layout, AV_SAMPLE_FMT_S16, m_sampleRate, &frame.ch_layout,
            static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
        ffmpeg::avutil().av_channel_layout_uninit(&layout);
        if (result >= 0)
            result = ffmpeg::swresample().swr_init(converter);
        if (result < 0) {
            ffmpeg::swresample().swr_free(&converter);
            ffmpeg::avutil().av_frame_unref(&frame);
            return mediaErrorFromFFmpeg(kMediaErrorDecodeFailed, "Cannot convert the movie's sound", result);
        }
        m_converter.reset(converter);
    }
    const int bytesPerFrame = 2 * m_channels;
    m_converted.resize(static_cast<std::size_t>(count) * std::size_t(bytesPerFrame));
    std::uint8_t* output[1] = { m_converted.data() };
    const int converted = ffmpeg::swresample().swr_convert(
        m_converter.get(), output, count, const_cast<const std::uint8_t**>(frame.extended_data), count);
    ffmpeg::avutil().av_frame_unref(&frame);
    if (converted < 0)
        return mediaErrorFromFFmpeg(kMediaErrorDecodeFailed, "Cannot convert the movie's sound", converted);
    const std::int64_t kept = std::min<std::int64_t>(to, first + converted) - from;
    if (kept <= 0)
        return std::nullopt;
    const auto skip = static_cast<std::size_t>(from - first) * std::size_t(bytesPerFrame);
    Data bytes(m_converted.begin() + std::ptrdiff_t(skip), m_converted.begin() + std::ptrdiff_t(skip + std::size_t(kept) * std::size_t(bytesPerFrame)));
    const std::int64_t outputTime = from - m_firstSample;
    auto sample = SampleBuffer::createWithAudio(
        AudioFormat::linearPCM16(m_sampleRate, m_channels), std::move(bytes), int(kept), MediaTime::make(outputTime, m_sampleRate));
    m_soundReached = double(outputTime + kept) / m_sampleRate;
    return m_soundEncoder->encode(*sample, outputTime, sinkFor(m_soundTrack));
}

}

std::optional<Error> writeTrimmedMovie(const std::filesystem::path& source, const std::filesystem::path& target,
    double start, double end, const std::atomic<bool>* stop)
{
    initialize();
    auto error = Trimmer(source, target, start, end, stop).run();
    if (!error)
        return error;
    if (error->domain == kMediaErrorDomain && error->code == kMediaErrorDiskFull)
        return mediaError(kMediaErrorDiskFull, "The disk is full: the trimmed movie could not be written", error);
    return errorNamingUnreadableMovie(*error, source.string());
}

}
